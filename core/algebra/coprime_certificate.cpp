#include "core/algebra/coprime_certificate.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/flint/word_prime.hpp"

namespace quorvane {

namespace {

using Word = uint64_t;
using WordPoly = std::vector<Word>;  // over Z/p, lowest degree first, trimmed

class ModP {
 public:
  explicit ModP(Word p) : p_(p) {}
  Word p() const { return p_; }
  Word add(Word a, Word b) const { return a >= p_ - b ? a - (p_ - b) : a + b; }
  Word sub(Word a, Word b) const { return a >= b ? a - b : a + (p_ - b); }
  Word mul(Word a, Word b) const { return static_cast<Word>(static_cast<unsigned __int128>(a) * b % p_); }
  Word inv(Word a) const {  // a nonzero; p prime
    Word r = 1, base = a, e = p_ - 2;
    while (e) {
      if (e & 1) r = mul(r, base);
      base = mul(base, base);
      e >>= 1;
    }
    return r;
  }
  // The residue of a rational, or absent when p divides its denominator.
  std::optional<Word> of(const BigRat& q) const {
    const Word den = q.denominator_mod_u64(p_);
    if (den == 0) return std::nullopt;
    return mul(q.numerator_mod_u64(p_), inv(den));
  }

 private:
  Word p_;
};

void trim(WordPoly& p) {
  while (!p.empty() && p.back() == 0) p.pop_back();
}

// (Z/p)[y]/(m): reduction by a monic m and inversion by the extended
// Euclidean algorithm over Z/p (absent for a zero divisor).
class Residues {
 public:
  Residues(const ModP& f, WordPoly monic_m) : f_(f), m_(std::move(monic_m)) {}

  void reduce(WordPoly& r) const {
    const size_t d = m_.size() - 1;
    while (r.size() > d) {
      const Word c = r.back();
      const size_t shift = r.size() - 1 - d;
      for (size_t i = 0; i < d; ++i) r[shift + i] = f_.sub(r[shift + i], f_.mul(c, m_[i]));
      r.pop_back();
      trim(r);
    }
    trim(r);
  }
  WordPoly mul(const WordPoly& a, const WordPoly& b) const {
    if (a.empty() || b.empty()) return {};
    WordPoly r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
      for (size_t j = 0; j < b.size(); ++j) r[i + j] = f_.add(r[i + j], f_.mul(a[i], b[j]));
    }
    reduce(r);
    return r;
  }
  std::optional<WordPoly> inv(const WordPoly& a) const {
    // Extended Euclid on (m, a), tracking a's cofactor.
    WordPoly r0 = m_, r1 = a, t0, t1{1};
    trim(r1);
    while (!r1.empty()) {
      const Word l = f_.inv(r1.back());
      WordPoly q(r0.size() >= r1.size() ? r0.size() - r1.size() + 1 : 0, 0);
      while (r0.size() >= r1.size() && !r0.empty()) {
        const Word c = f_.mul(r0.back(), l);
        const size_t shift = r0.size() - r1.size();
        q[shift] = c;
        for (size_t i = 0; i < r1.size(); ++i) r0[shift + i] = f_.sub(r0[shift + i], f_.mul(c, r1[i]));
        trim(r0);
      }
      WordPoly qt(q.size() + t1.size(), 0);
      for (size_t i = 0; i < q.size(); ++i) {
        for (size_t j = 0; j < t1.size(); ++j) qt[i + j] = f_.add(qt[i + j], f_.mul(q[i], t1[j]));
      }
      WordPoly t2(std::max(t0.size(), qt.size()), 0);
      for (size_t i = 0; i < t2.size(); ++i) {
        t2[i] = f_.sub(i < t0.size() ? t0[i] : 0, i < qt.size() ? qt[i] : 0);
      }
      trim(t2);
      std::swap(r0, r1);
      t0 = std::move(t1);
      t1 = std::move(t2);
    }
    if (r0.size() != 1) return std::nullopt;
    const Word l = f_.inv(r0[0]);
    for (Word& c : t0) c = f_.mul(c, l);
    reduce(t0);
    return t0;
  }
  const ModP& field() const { return f_; }

 private:
  const ModP& f_;
  WordPoly m_;
};

using ResiduePoly = std::vector<WordPoly>;

std::optional<ResiduePoly> reduce_poly(const ModP& f, const Residues& r, const NfPoly& p) {
  ResiduePoly out;
  for (const QPoly& element : p) {
    WordPoly e;
    for (const BigRat& c : element) {
      std::optional<Word> w = f.of(c);
      if (!w) return std::nullopt;
      e.push_back(*w);
    }
    r.reduce(e);
    out.push_back(std::move(e));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// True when the Euclidean algorithm over the residues inverts every leading
// coefficient and ends in a nonzero constant.
bool coprime_mod_p(const Residues& r, ResiduePoly a, ResiduePoly b) {
  const ModP& f = r.field();
  while (!b.empty()) {
    std::optional<WordPoly> l = r.inv(b.back());
    if (!l) return false;
    while (a.size() >= b.size()) {
      const WordPoly c = r.mul(a.back(), *l);
      const size_t shift = a.size() - b.size();
      for (size_t i = 0; i < b.size(); ++i) {
        WordPoly cb = r.mul(c, b[i]);
        WordPoly& target = a[shift + i];
        if (target.size() < cb.size()) target.resize(cb.size(), 0);
        for (size_t j = 0; j < cb.size(); ++j) target[j] = f.sub(target[j], cb[j]);
        trim(target);
      }
      a.back().clear();  // the leading term cancels
      while (!a.empty() && a.back().empty()) a.pop_back();
    }
    std::swap(a, b);
  }
  return a.size() == 1 && r.inv(a[0]).has_value();
}

// Primes just below 2^62, in order: a prime fails only by dividing a
// denominator or a leading coefficient, which few do.
Word next_prime_below(Word candidate) {
  do candidate -= 2;
  while (!is_prime_u64(candidate));
  return candidate;
}

// q(c) modulo p for a rational polynomial q; absent when p divides a
// coefficient's denominator.
std::optional<Word> eval_mod_p(const ModP& f, const QPoly& q, Word c) {
  Word v = 0;
  for (size_t i = q.size(); i-- > 0;) {
    std::optional<Word> w = f.of(q[i]);
    if (!w) return std::nullopt;
    v = f.add(f.mul(v, c), *w);
  }
  return v;
}

// The polynomial in t at x = c modulo p, as residues of (Z/p)[y]/(y) (one
// coordinate each); absent when a denominator or the leading coefficient
// vanishes there.
std::optional<ResiduePoly> eval_ratfn_poly(const ModP& f, const std::vector<RatFn>& p, Word c) {
  ResiduePoly out;
  for (const RatFn& r : p) {
    std::optional<Word> num = eval_mod_p(f, r.numerator(), c), den = eval_mod_p(f, r.denominator(), c);
    if (!num || !den || *den == 0) return std::nullopt;
    const Word v = f.mul(*num, f.inv(*den));
    out.push_back(v == 0 ? WordPoly{} : WordPoly{v});
  }
  if (out.empty() || out.back().empty()) return std::nullopt;
  return out;
}

}  // namespace

bool certify_coprime(const RatFnField& k, const std::vector<RatFn>& a, const std::vector<RatFn>& b) {
  const std::vector<RatFn> at = poly_trim(k, a), bt = poly_trim(k, b);
  if (at.empty() || bt.empty()) return false;
  Word prime = (Word(1) << 62) - 1;
  for (int tries = 0; tries < 3; ++tries) {
    prime = next_prime_below(prime);
    const ModP f(prime);
    // A point far from the small integers where denominators tend to vanish.
    const Word c = 1000003 + 7919 * static_cast<Word>(tries);
    std::optional<ResiduePoly> ap = eval_ratfn_poly(f, at, c), bp = eval_ratfn_poly(f, bt, c);
    if (!ap || !bp) continue;
    if (coprime_mod_p(Residues(f, WordPoly{0, 1}), std::move(*ap), std::move(*bp))) return true;
  }
  return false;
}

bool certify_coprime(const NumberField& k, const NfPoly& a, const NfPoly& b) {
  if (k.degree() < 1) return false;
  const NfPoly at = nf_poly_trim(k, a), bt = nf_poly_trim(k, b);
  if (at.empty() || bt.empty()) return false;
  Word candidate = (Word(1) << 62) - 1;
  for (int tries = 0; tries < 3; ++tries) {
    candidate = next_prime_below(candidate);
    const ModP f(candidate);
    WordPoly m;
    bool ok = true;
    for (const BigRat& c : k.modulus()) {
      std::optional<Word> w = f.of(c);
      if (!w) {
        ok = false;
        break;
      }
      m.push_back(*w);
    }
    if (!ok || m.back() == 0) continue;
    const Word l = f.inv(m.back());
    for (Word& c : m) c = f.mul(c, l);
    const Residues r(f, std::move(m));
    std::optional<ResiduePoly> ap = reduce_poly(f, r, at), bp = reduce_poly(f, r, bt);
    // Degrees must survive the reduction for the resultant to map over.
    if (!ap || !bp || ap->size() != at.size() || bp->size() != bt.size()) continue;
    if (coprime_mod_p(r, std::move(*ap), std::move(*bp))) return true;
  }
  return false;
}

}  // namespace quorvane
