// The MultiPoly operations that are FLINT algorithms: gcd, exact division,
// division with remainder, factorisation, and the crossings to one variable.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/base/contract.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_divide_terms.hpp"
#include "core/algebra/size_caps.hpp"

namespace quorvane {

namespace {

// Divisions take their divisor over the dividend's own list and never zero:
// FLINT stops the process on a zero divisor.
// A quotient can hold a term for every exponent vector between the two
// leading monomials, (x^(2^32-1) + 1) / (x^2 + 1) some 2^31 of them, all
// computed before FLINT can tell the division is not exact: a division whose
// quotient could pass the size caps is refused before it starts. A monomial
// divisor maps terms one to one and is never refused.
void check_operands(const MultiPoly& a, const MultiPoly& b, const char* op) {
  if (!MultiPoly::vars_match(a, b)) {
    contract_fail(std::string("MultiPoly::") + op + ": operands over different variable lists");
  }
  if (b.is_zero()) contract_fail(std::string("MultiPoly::") + op + ": division by the zero polynomial");
}

// The size caps' refusal when the quotient's degree box could pass them;
// absent when FLINT may divide (b a single term, or a zero, included).
std::optional<std::string> box_refusal(const MultiPoly& a, const MultiPoly& b) {
  if (b.term_count() == 1 || a.is_zero()) return std::nullopt;
  std::vector<uint64_t> da = a.flint().degrees(), db = b.flint().degrees();
  for (size_t i = 0; i < da.size(); ++i) da[i] = da[i] > db[i] ? da[i] - db[i] : 0;
  const uint64_t terms = monomial_count_bound(da.data(), da.size(), a.total_degree());
  try {
    check_product_size(terms, static_cast<double>(a.flint().max_bits()));
  } catch (const ConversionError& e) {
    return e.message();
  }
  return std::nullopt;
}

void check_divisor(const MultiPoly& a, const MultiPoly& b, const char* op) {
  check_operands(a, b, op);
  if (std::optional<std::string> refusal = box_refusal(a, b)) {
    throw LimitExceeded(std::string("MultiPoly::") + op + ": the quotient could pass the size cap (" + *refusal + ")");
  }
}

// The largest degree of p in one variable.
uint64_t max_degree(const MultiPoly& p) {
  uint64_t best = 0;
  for (uint64_t d : p.flint().degrees()) best = std::max(best, d);
  return best;
}

// FLINT's gcd and factorisation may go through a dense polynomial in one
// variable: past kMaxDenseDegree that allocation alone would stop the process.
void check_dense_degree_for(const MultiPoly& p, const char* op) {
  const uint64_t d = max_degree(p);
  if (d > kMaxDenseDegree) {
    throw LimitExceeded(std::string("MultiPoly::") + op + ": degree " + std::to_string(d) +
                        " in one variable passes the cap of " + std::to_string(kMaxDenseDegree));
  }
}

}  // namespace

std::optional<MultiPoly> MultiPoly::gcd(const MultiPoly& a, const MultiPoly& b) {
  if (!vars_match(a, b) || a.is_zero() || b.is_zero()) return std::nullopt;
  check_dense_degree_for(a, "gcd");
  check_dense_degree_for(b, "gcd");
  auto g = FlintMpoly::gcd(a.terms_, b.terms_);
  if (!g) return std::nullopt;
  MultiPoly out(a.vars_, std::move(*g));
  if (out.leading_sign() < 0) out = neg(out);
  return out;
}

std::optional<MultiPoly> MultiPoly::divides(const MultiPoly& a, const MultiPoly& b) {
  check_operands(a, b, "divides");
  if (box_refusal(a, b)) return divides_by_terms(a, b, kMaxTermDivisionWork, "divides");
  auto q = FlintMpoly::divides(a.terms_, b.terms_);
  if (!q) return std::nullopt;
  return MultiPoly(a.vars_, std::move(*q));
}

MultiPoly::DivRem MultiPoly::divrem(const MultiPoly& a, const MultiPoly& b) {
  check_divisor(a, b, "divrem");
  FlintMpoly::DivRem qr = FlintMpoly::divrem(a.terms_, b.terms_);
  return DivRem{MultiPoly(a.vars_, std::move(qr.quotient)), MultiPoly(a.vars_, std::move(qr.remainder))};
}

MultiPolyFactorization MultiPoly::factor_z(Budget* budget) const {
  if (is_zero()) {
    throw FactorError(FactorErrorKind::ZeroPolynomial, "cannot factor the zero polynomial");
  }
  check_dense_degree_for(*this, "factor_z");
  // FLINT splits off the monomial content, then factors an image in one
  // variable and lifts it; the variable whose exponents span least (above
  // zero) is the cheapest it can take.
  std::vector<uint64_t> lo, hi;
  terms_.exponent_range(lo, hi);
  uint64_t least = 0;
  for (size_t i = 0; i < hi.size(); ++i) {
    const uint64_t span = hi[i] - lo[i];
    if (span > 0 && (least == 0 || span < least)) least = span;
  }
  check_factor_size("MultiPoly::factor_z", least, terms_.max_bits());
  poll(budget);
  auto f = terms_.factor();
  poll(budget);
  if (!f) throw FactorError(FactorErrorKind::FlintFailure, "FLINT failed to factor the multivariate polynomial");
  MultiPolyFactorization out{{}, integer_from_fmpz(f->constant)};
  out.factors.reserve(f->factors.size());
  for (auto& [base, e] : f->factors) {
    if (e > INT32_MAX || e < INT32_MIN) contract_fail("MultiPoly::factor_z: multiplicity beyond 32 bits");
    out.factors.emplace_back(MultiPoly(vars_, std::move(base)), static_cast<int32_t>(e));
  }
  return out;
}

MultiPoly MultiPolyFactorization::expand() const {
  std::vector<ExprId> vars = factors.empty() ? std::vector<ExprId>{} : factors.front().first.vars();
  MpolyCtxRef ctx = context_for(vars.size());
  MultiPoly acc(vars, FlintMpoly::constant(std::move(ctx), constant));
  for (const auto& [factor, e] : factors) {
    if (e <= 0) continue;
    acc = MultiPoly::mul(acc, MultiPoly(factor.vars(), terms_pow(factor.flint(), static_cast<uint32_t>(e))));
  }
  return acc;
}

std::optional<FlintPoly> MultiPoly::to_univariate_flint() const {
  const auto all = terms();
  for (const auto& [key, c] : all) {
    if (key.size() > 1) return std::nullopt;
    if (!key.empty() && key[0] > kMaxDenseDegree) return std::nullopt;
  }
  FlintPoly out;
  for (const auto& [key, c] : all) out.set_coeff(key.empty() ? 0 : key[0], fmpz_from_integer(c));
  return out;
}

MultiPoly MultiPoly::from_univariate_flint(const FlintPoly& f, std::vector<ExprId> vars) {
  std::vector<std::pair<ExponentKey, BigInt>> terms;
  for (uint64_t k = 0; k < f.length(); ++k) {
    FlintInteger c = f.coeff(k);
    if (c.is_zero()) continue;
    ExponentKey key;
    if (k > 0) key.push_back(static_cast<uint32_t>(k));
    terms.emplace_back(std::move(key), integer_from_fmpz(c));
  }
  if (vars.empty() && f.degree() > 0) contract_fail("MultiPoly::from_univariate_flint: no variable to carry x");
  return from_terms(std::move(vars), terms);
}

}  // namespace quorvane
