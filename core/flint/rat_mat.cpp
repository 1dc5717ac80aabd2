#include "core/flint/rat_mat.hpp"

#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>
#include <flint/fmpz_poly.h>
#include <flint/fmpz_vec.h>
#include <flint/nmod.h>
#include <flint/nmod_mat.h>
#include <flint/nmod_poly.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/base/contract.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {

namespace {

constexpr slong kDixonInverseRows = 20;

// Word primes tried in turn where a prime may fail (divide a denominator, or
// let two bounds miss each other).
constexpr std::array<mp_limb_t, 3> kDistinctPrimes = {4611686018427388039ULL, 4611686018427388073ULL,
                                                      4611686018427388093ULL};
constexpr std::pair<size_t, size_t> kBerkowitzCharpolyRows = {4, 11};
constexpr uint64_t kBerkowitzCharpolyBitsPerRow = 8;

void check_square_refs(size_t n, const std::vector<RationalRef>& entries) {
  if (n > static_cast<size_t>(std::numeric_limits<slong>::max()) / (n == 0 ? 1 : n)) {
    contract_fail("FlintRatMat: dimension exceeds 2^63 - 1");
  }
  if (entries.size() != n * n) contract_fail("FlintRatMat: the entries do not make a square matrix");
}

// An integer matrix owned for one call, its entries written in place.
class ScaledRows : public FlintOwner<ScaledRows, FmpzMatOps> {
 public:
  explicit ScaledRows(size_t n) : FlintOwner(n, n) {}
  fmpz* entry(size_t i, size_t j) noexcept { return fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j)); }
  const fmpz_mat_struct* get() const noexcept { return v_; }
  fmpz_mat_struct* raw() noexcept { return v_; }
};

// Rationals owned for one call.
struct TraceRow {
  explicit TraceRow(size_t n) : v(n) {
    for (fmpq& q : v) fmpq_init(&q);
  }
  TraceRow(const TraceRow&) = delete;
  TraceRow& operator=(const TraceRow&) = delete;
  ~TraceRow() {
    for (fmpq& q : v) fmpq_clear(&q);
  }
  std::vector<fmpq> v;
};

}  // namespace

std::vector<RationalRef> square_row_refs(const std::vector<std::vector<BigRat>>& rows) {
  const size_t n = rows.size();
  std::vector<RationalRef> refs;
  refs.reserve(n * n);
  for (const auto& r : rows) {
    if (r.size() != n) contract_fail("FlintRatMat: the rows do not make a square matrix");
    for (const BigRat& q : r) refs.push_back({mpq_numref(q.get()), mpq_denref(q.get())});
  }
  return refs;
}

FlintRatMat FlintRatMat::from_square_rows(const std::vector<std::vector<BigRat>>& rows) {
  return from_square_refs(rows.size(), square_row_refs(rows));
}

FlintRatMat FlintRatMat::from_square_refs(size_t n, const std::vector<RationalRef>& entries) {
  check_square_refs(n, entries);
  FlintRatMat m(static_cast<slong>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const RationalRef& e = entries[i * n + j];
      fmpq* q = fmpq_mat_entry(m.v_, static_cast<slong>(i), static_cast<slong>(j));
      fmpz_set_mpz(fmpq_numref(q), e.num);
      if (e.den != nullptr) fmpz_set_mpz(fmpq_denref(q), e.den);
    }
  }
  return m;
}

namespace {

void fmpq_to_rational(const fmpq* value, BigRat& out) {
  mpq_ptr q = out.get_mutable();
  fmpz_get_mpz(mpq_numref(q), fmpq_numref(value));
  fmpz_get_mpz(mpq_denref(q), fmpq_denref(value));  // an fmpq is canonical already
}

// One FLINT rational, for the determinant's value.
struct FmpqOps {
  using Raw = fmpq;
  static void init(Raw* v) noexcept { fmpq_init(v); }
  static void clear(Raw* v) noexcept { fmpq_clear(v); }
};

class FlintRational : public FlintOwner<FlintRational, FmpqOps> {
 public:
  FlintRational() : FlintOwner() {}
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

}  // namespace

namespace {

// Writes `count` rationals times the least common multiple of their
// denominators, integers, to out(0), ..., out(count − 1), and that multiple
// to `scale`.
template <class Out>
void write_cleared(const RationalRef* refs, size_t count, Out&& out, FlintInteger& scale) {
  FlintInteger den, quotient;
  // The lcm of the denominators, in a word while it fits one (the common
  // case, and most of the cost of reading the matrix otherwise).
  ulong word_scale = 1;
  bool in_word = true;
  for (size_t k = 0; k < count && in_word; ++k) {
    if (refs[k].den == nullptr) continue;
    if (mpz_fits_ulong_p(refs[k].den) == 0) {
      in_word = false;
      break;
    }
    const ulong d = mpz_get_ui(refs[k].den);
    in_word = !__builtin_mul_overflow(word_scale, d / n_gcd(word_scale, d), &word_scale);
  }
  if (in_word) {
    fmpz_set_ui(scale.get_mutable(), word_scale);
  } else {
    fmpz_one(scale.get_mutable());
    for (size_t k = 0; k < count; ++k) {
      if (refs[k].den == nullptr) continue;
      fmpz_set_mpz(den.get_mutable(), refs[k].den);
      fmpz_lcm(scale.get_mutable(), scale.get(), den.get());
    }
  }
  for (size_t k = 0; k < count; ++k) {
    fmpz* target = out(k);
    const RationalRef& e = refs[k];
    if (in_word && mpz_fits_slong_p(e.num) != 0) {
      fmpz_set_si(target, mpz_get_si(e.num));
      fmpz_mul_ui(target, target, e.den == nullptr ? word_scale : word_scale / mpz_get_ui(e.den));
      continue;
    }
    fmpz_set_mpz(target, e.num);
    if (e.den == nullptr) {
      if (!fmpz_is_one(scale.get())) fmpz_mul(target, target, scale.get());
    } else {
      fmpz_set_mpz(den.get_mutable(), e.den);
      fmpz_divexact(quotient.get_mutable(), scale.get(), den.get());
      fmpz_mul(target, target, quotient.get());
    }
  }
}

}  // namespace

BigRat FlintRatMat::determinant(size_t n, const std::vector<RationalRef>& entries) {
  check_square_refs(n, entries);
  ScaledRows z(n);
  FlintInteger scale;
  // The product of the row scales: det = det(z) / total_scale.
  FlintInteger total_scale = FlintInteger::from_i64(1);
  for (size_t i = 0; i < n; ++i) {
    write_cleared(entries.data() + i * n, n, [&](size_t j) { return z.entry(i, j); }, scale);
    fmpz_mul(total_scale.get_mutable(), total_scale.get(), scale.get());
  }
  FlintRational d;
  fmpz_mat_det(fmpq_numref(d.get_mutable()), z.get());
  fmpz_swap(fmpq_denref(d.get_mutable()), total_scale.get_mutable());
  fmpq_canonicalise(d.get_mutable());
  BigRat out;
  fmpq_to_rational(d.get(), out);
  return out;
}

namespace {

// Whether Berkowitz's division-free recurrence is the faster of FLINT's two
// characteristic polynomials of this integer matrix: its O(n⁴) products of
// long entries cost less than the images modulo word primes, each of which
// reads every entry, from order 4 to 11 on entries of 8·n bits or more (0.1 s
// against 1.5 s at 5×5 of 100,000 bits, 0.4 s against 140 s at 4×4 of 10^6
// bits, even at 11×11 of 2000 bits: bench/python/matrix.py and
// timings of the two calls alone). Below order 4 FLINT's closed forms win,
// from order 12 on the images.
bool charpoly_by_berkowitz(size_t n, const fmpz_mat_struct* a) {
  if (n < kBerkowitzCharpolyRows.first || n > kBerkowitzCharpolyRows.second) return false;
  slong bits = 0;
  for (size_t i = 0; i < n; ++i) {
    bits = std::max(bits, std::abs(_fmpz_vec_max_bits(fmpz_mat_entry(a, static_cast<slong>(i), 0), static_cast<slong>(n))));
  }
  return static_cast<uint64_t>(bits) >= kBerkowitzCharpolyBitsPerRow * n;
}

}  // namespace

FlintRatMat::ScaledCharpoly FlintRatMat::integer_charpoly(size_t n, const std::vector<RationalRef>& entries) {
  check_square_refs(n, entries);
  ScaledCharpoly out{{}, BigInt(int64_t{1})};
  if (n == 0) {
    out.coefficients.emplace_back(int64_t{1});
    return out;
  }
  ScaledRows a(n);
  FlintInteger scale;
  write_cleared(entries.data(), n * n, [&](size_t k) { return a.entry(k / n, k % n); }, scale);
  FlintPoly p;
  if (charpoly_by_berkowitz(n, a.get())) {
    fmpz_mat_charpoly_berkowitz(p.get_mutable(), a.get());
  } else {
    fmpz_mat_charpoly_modular(p.get_mutable(), a.get());
  }
  out.coefficients.resize(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    // A characteristic polynomial is monic of degree n: every coefficient is there.
    fmpz_get_mpz(out.coefficients[i].get_mutable(), fmpz_poly_get_coeff_ptr(p.get(), static_cast<slong>(i)));
  }
  fmpz_get_mpz(out.scale.get_mutable(), scale.get());
  return out;
}

bool FlintRatMat::nonderogatory_modulo_prime(size_t n, const std::vector<RationalRef>& entries) {
  check_square_refs(n, entries);
  for (const mp_limb_t p : kDistinctPrimes) {
    NmodMat image(static_cast<slong>(n), static_cast<slong>(n), p);
    const nmod_t mod = image.get()->mod;
    bool defined = true;
    for (size_t k = 0; k < n * n && defined; ++k) {
      const RationalRef& e = entries[k];
      mp_limb_t value = mpz_fdiv_ui(e.num, p);
      if (e.den != nullptr) {
        const mp_limb_t den = mpz_fdiv_ui(e.den, p);
        defined = den != 0;
        if (defined) value = nmod_mul(value, n_invmod(den, p), mod);
      }
      nmod_mat_entry(image.get_mutable(), static_cast<slong>(k / n), static_cast<slong>(k % n)) = value;
    }
    if (!defined) continue;
    NmodPoly minimal(p);
    nmod_mat_minpoly(minimal.get_mutable(), image.get());
    return minimal.degree() == static_cast<int64_t>(n);
  }
  return false;
}

std::optional<std::vector<std::vector<BigRat>>> FlintRatMat::inverse() const {
  const slong n = fmpq_mat_nrows(v_);
  FlintRatMat inv(n);
  // From 20 rows on FLINT's p-adic solver against the identity is a few per
  // cent faster than its inverse (multimodular, then a gcd per entry), and
  // far slower below; the inverse is one value either way.
  if (n >= kDixonInverseRows) {
    FlintRatMat identity(n);
    fmpq_mat_one(identity.v_);
    if (!fmpq_mat_solve_dixon(inv.v_, v_, identity.v_)) return std::nullopt;
  } else if (!fmpq_mat_inv(inv.v_, v_)) {
    return std::nullopt;
  }
  std::vector<std::vector<BigRat>> rows(static_cast<size_t>(n), std::vector<BigRat>(static_cast<size_t>(n)));
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < n; ++j) {
      fmpq_to_rational(fmpq_mat_entry(inv.v_, i, j), rows[static_cast<size_t>(i)][static_cast<size_t>(j)]);
    }
  }
  return rows;
}

FlintRatPoly FlintRatMat::charpoly() const {
  FlintRatPoly p;
  fmpq_mat_charpoly(p.get_mutable(), v_);
  return p;
}

namespace {

// FLINT's tables for the Chinese remainders of many word primes at once.
struct CombOps {
  using Raw = fmpz_comb_struct;
  static void init(Raw* v, const std::vector<mp_limb_t>& primes) noexcept {
    fmpz_comb_init(v, primes.data(), static_cast<slong>(primes.size()));
  }
  static void clear(Raw* v) noexcept { fmpz_comb_clear(v); }
};
class Comb : public FlintOwner<Comb, CombOps> {
 public:
  explicit Comb(const std::vector<mp_limb_t>& primes) : FlintOwner(primes) {}
  using FlintOwner::get;
};
struct CombTempOps {
  using Raw = fmpz_comb_temp_struct;
  static void init(Raw* v, const fmpz_comb_struct* comb) noexcept { fmpz_comb_temp_init(v, comb); }
  static void clear(Raw* v) noexcept { fmpz_comb_temp_clear(v); }
};
class CombTemp : public FlintOwner<CombTemp, CombTempOps> {
 public:
  explicit CombTemp(const fmpz_comb_struct* comb) : FlintOwner(comb) {}
  using FlintOwner::get_mutable;
};

// Primes reduced and charpolys formed per poll.
constexpr size_t kPrimesPerPoll = 32;

// log2 of the product of (1 + each column's Euclidean norm), an upper bound:
// each column's entries counted at their bit length.
double column_norm_bits(const fmpz_mat_struct* a) {
  const slong n = fmpz_mat_nrows(a);
  double bits = 0.0;
  for (slong j = 0; j < n; ++j) {
    double top = 0.0;
    for (slong i = 0; i < n; ++i) top = std::max(top, static_cast<double>(fmpz_bits(fmpz_mat_entry(a, i, j))));
    bits += top + 0.5 * std::log2(static_cast<double>(n)) + 1.0;
  }
  return bits;
}

}  // namespace

FlintRatPoly FlintRatMat::polled_charpoly(Budget* budget) const {
  const slong n = fmpq_mat_nrows(v_);
  if (n == 0) return charpoly();
  ScaledRows a(static_cast<size_t>(n));
  FlintInteger d;
  fmpq_mat_get_fmpz_mat_matwise(a.raw(), d.get_mutable(), v_);
  // Twice the bound, with a bit of margin: the symmetric residues then fix
  // every coefficient.
  const double needed = column_norm_bits(a.get()) + 2.0;
  std::vector<mp_limb_t> primes;
  double have = 0.0;
  for (mp_limb_t p = UWORD(1) << 62; have <= needed;) {
    p = n_nextprime(p, 1);
    primes.push_back(p);
    have += std::log2(static_cast<double>(p));
  }
  const size_t count = primes.size(), length = static_cast<size_t>(n) + 1;
  std::vector<mp_limb_t> residues(length * count);  // coefficient by coefficient
  const uint64_t cube = static_cast<uint64_t>(n) * static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
  for (size_t first = 0; first < count; first += kPrimesPerPoll) {
    const size_t batch = std::min(kPrimesPerPoll, count - first);
    charge(budget, batch * (cube / 16 + static_cast<uint64_t>(n) * static_cast<uint64_t>(n)));
    std::vector<NmodMat> images;
    images.reserve(batch);
    for (size_t k = 0; k < batch; ++k) images.emplace_back(n, n, primes[first + k]);
    // Shallow copies of the images' headers, in the array FLINT takes: they
    // share the images' entries, which the call fills.
    std::vector<nmod_mat_struct> raw;
    raw.reserve(batch);
    for (NmodMat& m : images) raw.push_back(*m.get());
    fmpz_mat_multi_mod_ui(reinterpret_cast<nmod_mat_t*>(raw.data()), static_cast<slong>(batch), a.get());
    for (size_t k = 0; k < batch; ++k) {
      NmodPoly image(primes[first + k]);
      nmod_mat_charpoly(image.get_mutable(), images[k].get());
      for (size_t c = 0; c < length; ++c) residues[c * count + first + k] = image.coeff(c);
    }
  }
  const Comb comb(primes);
  CombTemp temp(comb.get());
  // det(x·I − A) = Σ a_i x^i, and det(x·I − M) = Σ a_i d^(i − n) x^i.
  std::vector<BigRat> coefficients(length);
  FlintInteger value, power = FlintInteger::from_i64(1);
  for (size_t c = length; c-- > 0;) {
    charge(budget, count);
    fmpz_multi_CRT_ui(value.get_mutable(), residues.data() + c * count, comb.get(), temp.get_mutable(), 1);
    BigInt num, den;
    fmpz_get_mpz(num.get_mutable(), value.get());
    fmpz_get_mpz(den.get_mutable(), power.get());
    coefficients[c] = BigRat(num, den);
    fmpz_mul(power.get_mutable(), power.get(), d.get());
  }
  return FlintRatPoly::from_rationals(coefficients);
}

FlintRatPoly FlintRatMat::minpoly() const {
  FlintRatPoly p;
  // FLINT 2.9 answers 1 for a zero matrix of size 2 or more; its minimal
  // polynomial is x.
  if (fmpq_mat_nrows(v_) > 0 && fmpq_mat_is_zero(v_)) {
    fmpq_poly_set_coeff_si(p.get_mutable(), 1, 1);
    return p;
  }
  fmpq_mat_minpoly(p.get_mutable(), v_);
  return p;
}

namespace {

// q modulo p, absent when p divides its denominator.
std::optional<mp_limb_t> residue(const fmpq* q, const nmod_t& mod) {
  const mp_limb_t den = fmpz_fdiv_ui(fmpq_denref(q), mod.n);
  if (den == 0) return std::nullopt;
  return nmod_mul(fmpz_fdiv_ui(fmpq_numref(q), mod.n), n_invmod(den, mod.n), mod);
}

// A matrix modulo p, absent when p divides a denominator.
std::optional<NmodMat> residues(const fmpq_mat_struct* m, mp_limb_t p) {
  NmodMat out(fmpq_mat_nrows(m), fmpq_mat_ncols(m), p);
  for (slong i = 0; i < fmpq_mat_nrows(m); ++i) {
    for (slong j = 0; j < fmpq_mat_ncols(m); ++j) {
      const std::optional<mp_limb_t> r = residue(fmpq_mat_entry(m, i, j), out.get()->mod);
      if (!r) return std::nullopt;
      nmod_mat_entry(out.get_mutable(), i, j) = *r;
    }
  }
  return out;
}

}  // namespace

std::optional<NmodMat> FlintRatMat::modulo(mp_limb_t p) const { return residues(v_, p); }

namespace {

// L_{b_i} modulo p for every basis element of the chain (L_1 = I), from
// the generators' residues.
std::vector<NmodMat> basis_multiplications(const std::vector<NmodMat>& mod,
                                           const std::vector<std::pair<size_t, size_t>>& chain, mp_limb_t p,
                                           Budget* budget) {
  const size_t n = chain.size();
  const slong rows = static_cast<slong>(n);
  const uint64_t cube = static_cast<uint64_t>(n) * n * n;
  std::vector<NmodMat> of_basis;
  of_basis.reserve(n);
  of_basis.emplace_back(rows, rows, p);
  nmod_mat_one(of_basis[0].get_mutable());
  for (size_t i = 1; i < n; ++i) {
    charge(budget, cube / 16 + 1);
    of_basis.emplace_back(rows, rows, p);
    nmod_mat_mul(of_basis[i].get_mutable(), mod[chain[i].second].get(), of_basis[chain[i].first].get());
  }
  return of_basis;
}

// The rank modulo p of the form (b_i, b_j) ↦ tr(L_{h·b_i·b_j}), given the
// row of tr(L_{h·b_l}): row i of the form is that row times L_{b_i}.
size_t trace_form_rank(const std::vector<NmodMat>& of_basis, const NmodMat& traces, mp_limb_t p) {
  const size_t n = of_basis.size();
  const slong rows = static_cast<slong>(n);
  NmodMat form(rows, rows, p), row(1, rows, p);
  for (size_t i = 0; i < n; ++i) {
    nmod_mat_mul(row.get_mutable(), traces.get(), of_basis[i].get());
    for (size_t j = 0; j < n; ++j) nmod_mat_entry(form.get_mutable(), i, j) = nmod_mat_entry(row.get(), 0, j);
  }
  return static_cast<size_t>(nmod_mat_rank(form.get()));
}

// The generators modulo p, absent when p divides a denominator.
std::optional<std::vector<NmodMat>> generator_residues(const std::vector<const fmpq_mat_struct*>& of_generator,
                                                      mp_limb_t p) {
  std::vector<NmodMat> mod;
  for (const fmpq_mat_struct* m : of_generator) {
    std::optional<NmodMat> r = residues(m, p);
    if (!r) return std::nullopt;
    mod.push_back(std::move(*r));
  }
  return mod;
}

}  // namespace

std::optional<size_t> FlintRatMat::distinct_points(const std::vector<std::vector<std::vector<BigRat>>>& generators,
                                                   const std::vector<std::pair<size_t, size_t>>& chain,
                                                   Budget* budget) {
  const size_t n = chain.size();
  if (n == 0) return 0;
  const slong rows = static_cast<slong>(n);
  const uint64_t cube = static_cast<uint64_t>(n) * n * n;
  std::vector<FlintRatMat> of_generator;
  // The square-free part s of each generator's characteristic polynomial:
  // s(g) vanishes at every solution, so it is nilpotent in the algebra.
  std::vector<FlintRatPoly> square_free;
  for (const auto& rows_of : generators) {
    if (rows_of.size() != n) contract_fail("FlintRatMat::distinct_points: a generator is not n×n");
    of_generator.push_back(from_square_rows(rows_of));
    const FlintRatPoly chi = of_generator.back().polled_charpoly(budget);
    std::vector<BigRat> c = chi.to_rationals();
    std::vector<BigRat> derivative;
    for (size_t i = 1; i < c.size(); ++i) derivative.push_back(c[i] * BigRat(BigInt(static_cast<int64_t>(i))));
    const FlintRatPoly g = FlintRatPoly::gcd(chi, FlintRatPoly::from_rationals(derivative));
    square_free.push_back(FlintRatPoly::divrem(chi, g).quotient);
  }
  for (size_t i = 1; i < n; ++i) {
    if (chain[i].first >= i || chain[i].second >= of_generator.size()) {
      contract_fail("FlintRatMat::distinct_points: the chain does not build the basis");
    }
  }
  std::vector<const fmpq_mat_struct*> raw;
  for (const FlintRatMat& m : of_generator) raw.push_back(m.v_);
  // Modulo p the rank of the trace form (a, b) ↦ tr(L_a·L_b) is at most its
  // rank over Q, which is the number of distinct solutions (the form's
  // kernel is the nilradical); and the rank of the span of s_k(g_k)·b_j is
  // at most its rank over Q, which is the dimension of the ideal they
  // generate: by Seidenberg's lemma the ideal with each s_k adjoined is the
  // radical, so that dimension is n minus the number of distinct solutions.
  // Where the two bounds meet, the number is proven.
  for (const mp_limb_t p : kDistinctPrimes) {
    std::optional<std::vector<NmodMat>> residues_mod =
        generator_residues(raw, p);
    if (!residues_mod) continue;
    const std::vector<NmodMat>& mod = *residues_mod;
    const nmod_t field = mod.front().get()->mod;
    const std::vector<NmodMat> of_basis = basis_multiplications(mod, chain, p, budget);
    NmodMat traces(1, rows, p);
    for (size_t l = 0; l < n; ++l) nmod_mat_entry(traces.get_mutable(), 0, l) = nmod_mat_trace(of_basis[l].get());
    const size_t at_least = trace_form_rank(of_basis, traces, p);
    // [s_1(g_1) | ... | s_m(g_m)] by Horner.
    NmodMat nilpotent(rows, rows * static_cast<slong>(mod.size()), p);
    bool reduced = true;
    for (size_t k = 0; k < mod.size() && reduced; ++k) {
      NmodMat value(rows, rows, p), next(rows, rows, p);
      for (int64_t d = square_free[k].degree(); d >= 0 && reduced; --d) {
        charge(budget, cube / 16 + 1);
        nmod_mat_mul(next.get_mutable(), value.get(), mod[k].get());
        const BigRat c = square_free[k].coefficient(d);
        fmpq_t q;
        fmpq_init(q);
        fmpq_set_mpq(q, c.get());
        const std::optional<mp_limb_t> r = residue(q, field);
        fmpq_clear(q);
        if (!r) {
          reduced = false;
          break;
        }
        for (slong t = 0; t < rows; ++t) {
          nmod_mat_entry(next.get_mutable(), t, t) = nmod_add(nmod_mat_entry(next.get(), t, t), *r, field);
        }
        nmod_mat_swap(value.get_mutable(), next.get_mutable());
      }
      for (slong i = 0; i < rows; ++i) {
        for (slong j = 0; j < rows; ++j) {
          nmod_mat_entry(nilpotent.get_mutable(), i, static_cast<slong>(k) * rows + j) = nmod_mat_entry(value.get(), i, j);
        }
      }
    }
    if (!reduced) continue;
    const size_t at_most = n - static_cast<size_t>(nmod_mat_rank(nilpotent.get()));
    if (at_least == at_most) return at_least;
  }
  return std::nullopt;
}

}  // namespace quorvane
