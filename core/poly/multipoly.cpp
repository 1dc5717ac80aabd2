/*
 * Holds the arithmetic, term access and text output of integer polynomials, leaving storage and
 * computation to FLINT. Products and powers estimate their result from degrees, lengths and
 * coefficient bits, and are refused before FLINT builds anything too large. The class methods
 * check that the variable lists match, then hand the term maps to the free functions or to FLINT.
 * Terms are stored greatest first but presented smallest first, so the accessors translate indices
 * and trim exponent vectors to keys.
 */
#include "core/poly/multipoly.hpp"

#include <algorithm>
#include <cmath>

#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"
#include "core/algebra/size_caps.hpp"

namespace quorvane {

namespace {

constexpr const char* kVarsMismatch =
    "MultiPoly arithmetic requires both operands to share the same variable list";

// A product past 64 bits becomes UINT64_MAX, so an oversized estimate still compares as large
// instead of wrapping to a small one.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(p);
}

// C(e + k - 1, k - 1): the most terms a k-term polynomial to the power e can
// have; saturating.
uint64_t multiset_count_bound(uint64_t e, uint64_t k) {
  if (k <= 1) return 1;
  // The smaller of the two equivalent binomial indices keeps the loop short.
  const uint64_t m = std::min<uint64_t>(e, k - 1);
  unsigned __int128 r = 1;
  for (uint64_t i = 1; i <= m; ++i) {
    // After step i, r is a binomial coefficient, so the division is exact. For e = 3, k = 3: m =
    // 2, r goes 1, 4, 10, and C(5, 2) = 10. r never shrinks, so passing 64 bits at one step
    // settles the result, and 128 bits hold each intermediate product.
    r = r * (static_cast<unsigned __int128>(e + k - 1 - m) + i) / i;
    if (r > UINT64_MAX) return UINT64_MAX;
  }
  return static_cast<uint64_t>(r);
}

double log2_count(size_t n) { return n > 1 ? std::log2(static_cast<double>(n)) : 0.0; }

// An upper bound on log2 of the largest coefficient's magnitude: exact (0)
// when every coefficient is 1 or -1, so x^(2^32 - 1) is not taken for big.
double log2_coeff_bound(const FlintMpoly& p) {
  const uint64_t bits = p.max_bits();
  return bits <= 1 ? 0.0 : static_cast<double>(bits);
}

// The key of term `i` (FLINT's index) with its entries checked against 32 bits.
ExponentKey key_of(const FlintMpoly& p, size_t i, std::vector<uint64_t>& scratch) {
  // `scratch` is the caller's, so a loop over many terms reuses one buffer.
  p.term_exponents(i, scratch);
  size_t len = scratch.size();
  while (len > 0 && scratch[len - 1] == 0) --len;
  ExponentKey key(len);
  for (size_t j = 0; j < len; ++j) {
    // Must come before the cast, which would otherwise silently drop the high bits.
    check_exponent(scratch[j]);
    key[j] = static_cast<uint32_t>(scratch[j]);
  }
  return key;
}

}  // namespace

MpolyCtxRef context_for(size_t n) { return FlintMpolyCtx::create(std::max<size_t>(1, n)); }

// --- term maps -----------------------------------------------------------------------

FlintMpoly terms_add(FlintMpoly&& a, const FlintMpoly& b) {
  a.add_assign(b);
  return std::move(a);
}

uint64_t terms_mul_bound(const FlintMpoly& a, const FlintMpoly& b) {
  if (a.is_zero() || b.is_zero()) return 0;
  std::vector<uint64_t> da = a.degrees(), db = b.degrees();
  for (size_t i = 0; i < da.size(); ++i) da[i] += db[i];
  // Either bound can be the tighter one: squaring 1 + x + ... + x^9 makes 100 term pairs, but
  // degree 18 in one variable leaves room for 19 monomials.
  return std::min(saturating_mul(a.length(), b.length()),
                  monomial_count_bound(da.data(), da.size(), a.total_degree() + b.total_degree()));
}

uint64_t terms_pow_bound(const FlintMpoly& a, uint32_t e) {
  if (e == 0) return 1;
  // Zero stays without terms and a single term stays single, whatever the exponent.
  if (a.length() <= 1) return a.length();
  std::vector<uint64_t> degrees = a.degrees();
  // terms_pow has passed these same products through check_exponent before it calls here.
  for (uint64_t& d : degrees) d *= e;
  return std::min(multiset_count_bound(e, a.length()),
                  monomial_count_bound(degrees.data(), degrees.size(), saturating_mul(a.total_degree(), e)));
}

FlintMpoly terms_mul(const FlintMpoly& a, const FlintMpoly& b) {
  if (a.is_zero() || b.is_zero()) return FlintMpoly(a.ctx());
  // The degrees in each variable add up exactly (Z has no zero divisors).
  // They are read from the packed exponents at a word operation a term,
  // where FLINT's total degree sums every term's exponents in big integers
  // (a fifth of the product's own time on (1+x+y+z+t)^10 times its
  // successor).
  std::vector<uint64_t> da = a.degrees(), db = b.degrees();
  for (size_t i = 0; i < da.size(); ++i) check_exponent(da[i] + db[i]);
  // A product coefficient sums at most min(length) pairwise products. For (3 + 3x)(5 + 5x + 5x^2)
  // the bound is 2 + 3 + 1 = 6 bits, and the largest coefficient, 30, is below 2^6.
  const double bits = log2_coeff_bound(a) + log2_coeff_bound(b) + log2_count(std::min(a.length(), b.length()));
  // A cheap first test: the pair count is itself an upper bound on the terms, so a small product
  // skips terms_mul_bound and the total degrees it needs.
  if (static_cast<double>(saturating_mul(a.length(), b.length())) * (bits + 1.0) > static_cast<double>(kMaxPowerBits)) {
    check_product_size(terms_mul_bound(a, b), bits);
  }
  return FlintMpoly::mul(a, b);
}

FlintMpoly terms_pow(const FlintMpoly& a, uint32_t e) {
  // Tested before the zero case, so 0^0 gives 1.
  if (e == 0) return FlintMpoly::constant(a.ctx(), BigInt(int64_t{1}));
  if (e == 1 || a.is_zero()) return a;
  // Both factors are below 2^32, so the products cannot wrap.
  for (uint64_t d : a.degrees()) check_exponent(d * e);
  // Coefficients of a^e are at most (length · largest coefficient)^e. For (1 + x)^10 that is 10 ·
  // (0 + 1) = 10 bits, and the largest coefficient, 252, is below 2^10.
  const double bits = static_cast<double>(e) * (log2_coeff_bound(a) + log2_count(a.length()));
  check_product_size(terms_pow_bound(a, e), bits);
  return a.pow(e);
}

// --- construction ------------------------------------------------------------------------

MultiPoly::MultiPoly(std::vector<ExprId> vars) : vars_(std::move(vars)), terms_(context_for(vars_.size())) {}

MultiPoly::MultiPoly(std::vector<ExprId> vars, FlintMpoly terms) : vars_(std::move(vars)), terms_(std::move(terms)) {
  // Reads the members, since both parameters have been moved from by now.
  if (terms_.nvars() != std::max<size_t>(1, vars_.size())) {
    contract_fail("MultiPoly: the term map's context does not match the variable list");
  }
}

MultiPoly MultiPoly::constant(std::vector<ExprId> vars, int64_t c) {
  // The context is made first because the next line moves `vars` away.
  MpolyCtxRef ctx = context_for(vars.size());
  return MultiPoly(std::move(vars), FlintMpoly::constant(std::move(ctx), BigInt(c)));
}

MultiPoly MultiPoly::from_terms(std::vector<ExprId> vars, const std::vector<std::pair<ExponentKey, BigInt>>& terms) {
  MultiPoly out(std::move(vars));
  std::vector<uint64_t> exps(out.terms_.nvars(), 0);
  for (const auto& [key, c] : terms) {
    if (key.size() > out.vars_.size()) contract_fail("MultiPoly::from_terms: key longer than the variable list");
    // Keys may be shorter than the list, so exponents left by the previous key must be cleared.
    std::fill(exps.begin(), exps.end(), 0);
    std::copy(key.begin(), key.end(), exps.begin());
    if (!c.is_zero()) out.terms_.push_term(c, exps.data());
  }
  // Terms were pushed in the caller's order, repeats included; the accessors rely on sorted,
  // merged terms, so this must run before `out` is used.
  out.terms_.finish_terms();
  return out;
}

// --- arithmetic ----------------------------------------------------------------------------

void MultiPoly::require_same_vars(const MultiPoly& a, const MultiPoly& b) {
  if (!vars_match(a, b)) contract_fail(kVarsMismatch);
}

MultiPoly MultiPoly::add(const MultiPoly& a, const MultiPoly& b) {
  require_same_vars(a, b);
  return MultiPoly(a.vars_, FlintMpoly::add(a.terms_, b.terms_));
}

MultiPoly MultiPoly::sub(const MultiPoly& a, const MultiPoly& b) {
  require_same_vars(a, b);
  return MultiPoly(a.vars_, FlintMpoly::sub(a.terms_, b.terms_));
}

MultiPoly MultiPoly::mul(const MultiPoly& a, const MultiPoly& b) {
  require_same_vars(a, b);
  return MultiPoly(a.vars_, terms_mul(a.terms_, b.terms_));
}

MultiPoly MultiPoly::neg(const MultiPoly& a) { return MultiPoly(a.vars_, a.terms_.neg()); }

BigInt MultiPoly::integer_content() const { return integer_from_fmpz(terms_.content()); }

MultiPoly MultiPoly::primitive_part() const {
  FlintInteger content = terms_.content();
  // Zero has content 0, which cannot be divided by. Otherwise the content is positive, so signs
  // survive: 6 - 4x becomes 3 - 2x.
  if (content.is_zero()) return *this;
  return MultiPoly(vars_, terms_.scalar_divexact(content));
}

MultiPoly MultiPoly::div_integer(const BigInt& d) const {
  if (d.is_zero()) contract_fail("division by zero");
  return MultiPoly(vars_, terms_.scalar_divexact(fmpz_from_integer(d)));
}

uint64_t MultiPoly::total_degree() const { return terms_.total_degree(); }

// --- terms ------------------------------------------------------------------------------------

ExponentKey MultiPoly::key(size_t k) const {
  // Guards flint_index too, whose unsigned subtraction would wrap for k past the end.
  if (k >= term_count()) contract_fail("MultiPoly: term index out of range");
  std::vector<uint64_t> scratch;
  return key_of(terms_, flint_index(k), scratch);
}

BigInt MultiPoly::coeff(size_t k) const {
  if (k >= term_count()) contract_fail("MultiPoly: term index out of range");
  return terms_.term_coeff(flint_index(k));
}

// Index 0 in FLINT's descending storage is the greatest term, so no flint_index is needed; zero
// has no term to ask for.
int MultiPoly::leading_sign() const { return is_zero() ? 0 : terms_.term_sign(0); }

bool MultiPoly::is_constant_value(int64_t c) const {
  // Zero has no terms, so it answers false even for c = 0; is_zero covers that case.
  if (term_count() != 1 || !terms_.is_constant()) return false;
  return terms_.term_coeff(0) == BigInt(c);
}

std::vector<std::pair<ExponentKey, BigInt>> MultiPoly::terms() const {
  std::vector<std::pair<ExponentKey, BigInt>> out;
  out.reserve(term_count());
  std::vector<uint64_t> scratch;
  for (size_t k = 0; k < term_count(); ++k) {
    out.emplace_back(key_of(terms_, flint_index(k), scratch), terms_.term_coeff(flint_index(k)));
  }
  return out;
}

// --- text ----------------------------------------------------------------------------------

namespace {

template <class Name>
std::string format_terms(const MultiPoly& p, Name&& name) {
  if (p.is_zero()) return "0";
  std::string out;
  const auto terms = p.terms();
  for (size_t k = 0; k < terms.size(); ++k) {
    const auto& [key, c] = terms[k];
    const bool negative = c.sign() < 0;
    if (k == 0) {
      if (negative) out += "-";
    } else {
      // The sign goes into the separator and the magnitude is printed after it, giving "1 - 2x1"
      // rather than "1 + -2x1".
      out += negative ? " - " : " + ";
    }
    BigInt magnitude = c;
    if (negative) magnitude.negate();
    // A coefficient of 1 is left out before variables, but a constant term (empty key) must print
    // it or nothing would appear.
    if (key.empty() || magnitude != 1) out += magnitude.to_string(10);
    for (size_t j = 0; j < key.size(); ++j) {
      if (key[j] == 0) continue;
      out += name(j);
      if (key[j] != 1) out += "^" + std::to_string(key[j]);
    }
  }
  return out;
}

}  // namespace

std::string MultiPoly::display_with_pool(const ExprPool& pool) const {
  return format_terms(*this, [&](size_t j) -> std::string {
    // An empty variable list still has a one-variable context, so j can lie past the end of vars_.
    if (j < vars_.size()) {
      if (const auto* s = pool.node(vars_[j]).get_if<SymbolNode>()) return s->name;
    }
    return "x" + std::to_string(j);
  });
}

std::string MultiPoly::to_string() const {
  return format_terms(*this, [](size_t j) { return "x" + std::to_string(j); });
}

std::string MultiPoly::debug_string() const {
  std::string out = "MultiPoly(vars=[";
  for (size_t i = 0; i < vars_.size(); ++i) {
    if (i > 0) out += ", ";
    out += "ExprId(" + std::to_string(vars_[i]) + ")";
  }
  return out + "], " + to_string() + ")";
}

}  // namespace quorvane
