/*
 * Traces in Q(x)[y]/(F) carry most of the work here. The integrality test turns the traces of an
 * element's powers into the coefficients of its characteristic polynomial, and the discriminant is
 * a determinant of traces of powers of y. The basis for y^n = P takes its denominators from the
 * squarefree parts of P, then passes each element through the integrality test before keeping it.
 */
#include "core/curves/integral_basis.hpp"

#include <utility>

#include "core/algebra/fraction_free.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/algebra/squarefree_factorization.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

CurveModulus radical_modulus(uint64_t n, const QPoly& p) {
  // Must precede the allocation, whose size is n + 1.
  check_dense_degree(n);
  CurveModulus modulus(n + 1);
  modulus[0] = qpoly_neg(p);
  modulus[n] = qpoly_one();
  return modulus;
}

std::vector<QPoly> squarefree_parts(const QPoly& p, Budget* budget) {
  const QPoly trimmed = qpoly_trim(p);
  if (qpoly_degree(trimmed) < 1) return {};
  auto factors = squarefree_factorization(trimmed, budget);
  if (!factors) contract_fail("squarefree factorization of a nonzero polynomial ends");
  // Sizing by the last factor relies on the factors coming in increasing multiplicity; otherwise
  // the index below could run past the end. For 2x^3(x+1) the list becomes [x+1, 1, x], and the
  // scale then makes the first entry 2x+2.
  std::vector<QPoly> parts(factors->back().multiplicity, qpoly_one());
  for (SquarefreeFactor& f : *factors) parts[f.multiplicity - 1] = std::move(f.factor);
  // The factorisation is of the monic form; the first part takes the scale back.
  parts[0] = qpoly_scale(parts[0], trimmed.back());
  return parts;
}

RatFn alg_trace(const AlgField& field, const FunctionFieldElement& a, Budget* budget) {
  // Σ_i (coefficient i of a·y^i): the diagonal of multiplication by a.
  const int64_t n = field.extension().degree();
  RatFn trace;
  FunctionFieldElement product = field.reduce(a);
  for (int64_t i = 0; i < n; ++i) {
    // A product may be shorter than n; its missing coefficients count as zero.
    if (static_cast<int64_t>(product.size()) > i) trace = RatFn::add(trace, product[i]);
    if (i + 1 < n) {
      product = field.mul(product, AlgField::gen());
      charge(budget);
    }
  }
  return trace;
}

bool is_integral_element(const AlgField& field, const FunctionFieldElement& a, Budget* budget) {
  const int64_t n = field.extension().degree();
  if (n < 1) return true;
  const FunctionFieldElement alpha = field.reduce(a);
  // Power sums p_k = Tr(α^k), then Newton's identities give the elementary
  // symmetric functions e_k of the conjugates: the characteristic polynomial.
  std::vector<RatFn> power_sums(n + 1);
  FunctionFieldElement power = field.one();
  for (int64_t k = 1; k <= n; ++k) {
    power = field.mul(power, alpha);
    charge(budget);
    power_sums[k] = alg_trace(field, power, budget);
  }
  const RatFnField qx;
  std::vector<RatFn> e(n + 1);
  e[0] = RatFn::constant(1);
  // Newton's identity k·e_k = Σ (−1)^(i−1)·e_(k−i)·p_i. For α = y on y^2 = P, p_1 = 0 and p_2 =
  // 2P, so e_1 = 0 and e_2 = −2P/2 = −P, both polynomials.
  for (int64_t k = 1; k <= n; ++k) {
    RatFn s;
    for (int64_t i = 1; i <= k; ++i) {
      const RatFn t = RatFn::mul(e[k - i], power_sums[i]);
      s = (i % 2 == 1) ? RatFn::add(s, t) : RatFn::sub(s, t);
    }
    const auto inverse_k = qx.inv(RatFn::constant(k));
    if (!inverse_k) contract_fail("k≠0 is invertible in ℚ(x)");
    e[k] = RatFn::mul(s, *inverse_k);
    if (!e[k].is_polynomial()) return false;
  }
  return true;
}

bool is_integral_element(const CurveModulus& modulus, const FunctionFieldElement& a, Budget* budget) {
  return is_integral_element(AlgField(modulus), a, budget);
}

QPoly row_echelon_qx(const CurveModulus& modulus, Budget* budget) {
  const AlgField field(modulus);
  const int64_t n = field.extension().degree();
  if (n < 1) return qpoly_one();
  // Traces of y^0 … y^(2n−2): the Hankel matrix (Tr(y^(r+c))).
  std::vector<RatFn> traces(2 * n - 1);
  FunctionFieldElement power = field.one();
  for (int64_t k = 0; k < 2 * n - 1; ++k) {
    traces[k] = alg_trace(field, power, budget);
    // The highest trace needed is that of y^(2n−2), so no further power is formed.
    if (k < 2 * (n - 1)) {
      power = field.mul(power, AlgField::gen());
      charge(budget);
    }
  }
  std::vector<std::vector<RatFn>> m(n);
  // Row r holds Tr(y^r) … Tr(y^(r+n−1)); the last row ends exactly at the last trace. For y^2 = P
  // the rows are (2, 0) and (0, 2P).
  for (int64_t r = 0; r < n; ++r) m[r].assign(traces.begin() + r, traces.begin() + r + n);
  const RatFn det = field_determinant(RatFnField{}, std::move(m), budget);
  return qpoly_trim(det.numerator());
}

std::vector<BigRat> integral_basis_local_data(const QPoly& d, Budget* budget) {
  const QPoly trimmed = qpoly_trim(d);
  if (qpoly_degree(trimmed) < 2) return {};
  // The gcd keeps only repeated factors, each one power lower: x^2(x−1) gives x, so the simple
  // root 1 is not reported.
  const QPoly g = qpoly_gcd(trimmed, qpoly_derivative(trimmed), budget);
  if (qpoly_degree(g) < 1) return {};
  return rational_roots(g, budget);
}

std::optional<std::vector<FunctionFieldElement>> integral_basis_radical(uint64_t n, const QPoly& p, Budget* budget) {
  if (n <= 1 || qpoly_is_zero(p)) return std::nullopt;
  const AlgField field(radical_modulus(n, p));
  const std::vector<QPoly> parts = squarefree_parts(p, budget);
  std::vector<FunctionFieldElement> basis;
  basis.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    QPoly denominator = qpoly_one();
    for (uint64_t k = 1; k <= parts.size(); ++k) {
      // k·i < n·k ≤ 2^24·|parts|: no overflow under the dense-degree cap.
      const uint64_t e = k * i / n;
      for (uint64_t j = 0; j < e; ++j) denominator = qpoly_mul(denominator, parts[k - 1]);
    }
    FunctionFieldElement element(i + 1);
    element[i] = RatFn(qpoly_one(), std::move(denominator));
    if (!is_integral_element(field, element, budget)) return std::nullopt;
    basis.push_back(std::move(element));
  }
  return basis;
}

}  // namespace quorvane
