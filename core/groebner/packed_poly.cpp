#include "core/groebner/packed_poly.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/algebra/clear_denominators.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

PackedPoly::PackedPoly(const PackedPoly& other) : words_(other.words_), size_(other.size_) {
  mons_.assign(other.mons_.begin(), other.mons_.begin() + static_cast<std::ptrdiff_t>(size_ * words_));
  coeffs_.assign(other.coeffs_.begin(), other.coeffs_.begin() + static_cast<std::ptrdiff_t>(size_));
}

PackedPoly& PackedPoly::operator=(const PackedPoly& other) {
  if (this != &other) *this = PackedPoly(other);
  return *this;
}

void PackedPoly::reserve(size_t terms, size_t words) {
  words_ = words;
  if (coeffs_.size() < terms) coeffs_.resize(terms);
  if (mons_.size() < terms * words) mons_.resize(terms * words);
}

void PackedPoly::grow(size_t words) {
  const size_t terms = std::max<size_t>(2 * size_, 8);
  if (coeffs_.size() < terms) coeffs_.resize(terms);
  if (mons_.size() < terms * words) mons_.resize(terms * words);
}

void scale_coefficients(PackedPoly& p, const FlintInteger& f) {
  if (f.is_one()) return;
  for (FlintInteger* c = p.coeffs_begin(); c != p.coeffs_end(); ++c) c->mul_assign(f);
}

void make_primitive(PackedPoly& p, Budget* budget) {
  if (p.empty()) return;
  // The contents here are often as wide as the coefficients (the factors a
  // fraction-free reduction applied), and a gcd of wide integers costs many
  // divisions. So the candidate g starts from two coefficients and each
  // coefficient is divided by it once: c = q*g + r; when r is not zero, g
  // shrinks to g' = gcd(g, r), c/g' = q*(g/g') + r/g', and the quotients
  // already taken are multiplied by g/g'.
  FlintInteger* const coeffs = p.coeffs_begin();
  const size_t n = p.size();
  FlintInteger g;
  g.set_gcd(coeffs[0], coeffs[n - 1]);
  FlintInteger r;
  FlintInteger smaller;
  FlintInteger shrink;
  Budget* const charged = budget_or_current(budget);
  for (size_t k = 0; k < n && !g.is_one(); ++k) {
    // A division of coefficients of tens of millions of bits takes a second:
    // charged by size, so a stop is heard between two of them, not after
    // the whole polynomial.
    if (charged != nullptr) charged->charge(1 + coeffs[k].bits() / 64);
    coeffs[k].tdiv_qr_assign(g, r);
    if (r.is_zero()) continue;
    smaller.set_gcd(g, r);
    shrink.set_divexact(g, smaller);
    g.swap(smaller);
    for (size_t j = 0; j <= k; ++j) coeffs[j].mul_assign(shrink);
    r.divexact_assign(g);
    coeffs[k].add_assign(r);
  }
  if (coeffs[0].sign() < 0) {
    for (FlintInteger* c = coeffs; c != p.coeffs_end(); ++c) c->neg_assign();
  }
}

uint64_t max_term_degree(const PackedPoly& p, const MonomialLayout& layout) {
  uint64_t best = 0;
  const size_t w = layout.words();
  for (size_t k = 0; k < p.size(); ++k) best = std::max(best, layout.degree(p.mon(k, w)));
  return best;
}

PackedPoly pack_poly(const GbPoly& p, const MonomialLayout& layout, BigRat* factor) {
  PackedPoly out;
  const size_t n = p.term_count();
  const size_t w = layout.words();
  if (n == 0) {
    if (factor != nullptr) *factor = BigRat(BigInt(1), BigInt(1));
    return out;
  }
  // Clear denominators with their lcm, then divide by the content.
  const BigInt lcm = denominator_lcm(p.coefficients());
  std::vector<BigInt> numerators = scaled_numerators(p.coefficients(), lcm);
  std::vector<uint64_t> packed(n * w);
  BigInt content;
  for (size_t k = 0; k < n; ++k) {
    if (!layout.pack(p.exponents(k), packed.data() + k * w)) throw PackedOverflow();
    content = BigInt::gcd(content, numerators[k]);
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  if (layout.order() == MonomialOrder::Lex) {
    std::reverse(order.begin(), order.end());
  } else {
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return layout.compare(packed.data() + a * w, packed.data() + b * w) > 0; });
  }
  if (numerators[order[0]].sign() < 0) content.negate();
  out.reserve(n, w);
  for (size_t k : order) {
    numerators[k].divexact_by(content);
    out.push(packed.data() + k * w, w, fmpz_from_integer(numerators[k]));
  }
  if (factor != nullptr) *factor = BigRat(lcm, content);
  return out;
}

GbPoly unpack_poly(const PackedPoly& p, const MonomialLayout& layout, const BigRat& divisor) {
  if (divisor.is_zero()) contract_fail("unpack_poly: division by zero");
  const size_t n = layout.n_vars();
  const size_t w = layout.words();
  std::vector<uint32_t> exps(p.size() * n);
  std::vector<BigRat> coeffs;
  coeffs.reserve(p.size());
  for (size_t k = 0; k < p.size(); ++k) {
    layout.unpack(p.mon(k, w), exps.data() + k * n);
    BigRat c(integer_from_fmpz(p.coeff(k)));
    c /= divisor;
    coeffs.push_back(std::move(c));
  }
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs));
}

GbPoly unpack_monic(const PackedPoly& p, const MonomialLayout& layout) {
  if (p.empty()) return GbPoly(layout.n_vars());
  return unpack_poly(p, layout, BigRat(integer_from_fmpz(p.leading_coeff()), BigInt(1)));
}

namespace {

bool packed_equal(const PackedPoly& a, const PackedPoly& b, size_t w) {
  if (a.size() != b.size()) return false;
  if (a.size() != 0 && std::memcmp(a.mon(0, w), b.mon(0, w), a.size() * w * sizeof(uint64_t)) != 0) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (fmpz_equal(a.coeff(k).get(), b.coeff(k).get()) == 0) return false;
  }
  return true;
}

// Of the monomials and the coefficients' residues modulo a word prime.
uint64_t packed_hash(const PackedPoly& p, size_t w) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ p.size();
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
  for (size_t k = 0; k < p.size(); ++k) {
    const uint64_t* m = p.mon(k, w);
    for (size_t i = 0; i < w; ++i) mix(m[i]);
    mix(fmpz_fdiv_ui(p.coeff(k).get(), UWORD(4294967291)));
  }
  return h;
}

}  // namespace

bool PackedGenerators::first_time(const PackedPoly& p) {
  std::vector<PackedPoly>& alike = by_hash_[packed_hash(p, words_)];
  for (const PackedPoly& q : alike) {
    if (packed_equal(q, p, words_)) return false;
  }
  alike.push_back(p);
  return true;
}

}  // namespace quorvane
