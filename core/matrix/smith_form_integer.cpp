/*
 * Computes the Smith form of an integer matrix by running the shared elimination, smith_form_rec,
 * with integer arithmetic supplied by IntegerDomain. The elimination returns the diagonal as a
 * list beside the cofactors u and v; the list is then spread into a full m × n matrix.
 */
#include "core/matrix/smith_form_integer.hpp"

#include <optional>
#include <utility>

#include "core/base/contract.hpp"
#include "core/matrix/smith_elimination.hpp"

namespace quorvane {

namespace {

// Z as the Euclidean domain of the elimination: units normalise to the
// non-negative associate, cofactors are GMP's.
struct IntegerDomain {
  using Element = BigInt;
  struct Gcd {
    BigInt g, s, t;
  };
  BigInt zero() const { return BigInt(); }
  BigInt one() const { return BigInt(1); }
  bool is_zero(const BigInt& a) const { return a.is_zero(); }
  BigInt mul(const BigInt& a, const BigInt& b) const { return a * b; }
  BigInt add(const BigInt& a, const BigInt& b) const { return a + b; }
  BigInt neg(const BigInt& a) const { return BigInt(a).negate(); }
  // Truncated division drops the remainder, so multiplying back tells whether p divides a: 7 by 2
  // gives 3, and 3·2 ≠ 7 makes the result absent.
  std::optional<BigInt> quotient_if_divides(const BigInt& a, const BigInt& p) const {
    BigInt q = BigInt::tdiv(a, p);
    if (q * p != a) return std::nullopt;
    return q;
  }
  Gcd xgcd(const BigInt& a, const BigInt& b) const {
    BigInt::Gcdext x = BigInt::gcdext(a, b);
    return Gcd{std::move(x.g), std::move(x.s), std::move(x.t)};
  }
  BigInt exquo(const BigInt& a, const BigInt& g) const { return smith_exact_quotient(a, g); }
  // Absent means the corner is already non-negative; for -6 the unit -1 turns it into 6.
  std::optional<BigInt> corner_unit(const BigInt& a) const {
    if (a.sign() >= 0) return std::nullopt;
    return BigInt(-1);
  }
};

}  // namespace

// Here a remainder breaks the contract, whereas quotient_if_divides reports it as an ordinary
// answer.
BigInt smith_exact_quotient(const BigInt& a, const BigInt& b) {
  if (b.is_zero()) contract_fail("division by zero in Smith step");
  BigInt q = BigInt::tdiv(a, b);
  if (q * b != a) contract_fail("exact quotient required in Smith step");
  return q;
}

IntegerSmithRows smith_form_integer(const std::vector<std::vector<BigInt>>& a) {
  const size_t m = a.size();
  const size_t n = m == 0 ? 0 : a[0].size();
  for (const auto& row : a) {
    if (row.size() != n) contract_fail("smith_form_integer: rows differ in length");
  }
  const IntegerDomain domain;
  SmithCore<IntegerDomain> core = smith_form_rec(domain, a, m, n);
  // Positions past the end of the diagonal list keep the zero they are built with.
  std::vector<std::vector<BigInt>> d(m, std::vector<BigInt>(n));
  for (size_t i = 0; i < core.diagonal.size(); ++i) d[i][i] = std::move(core.diagonal[i]);
  return IntegerSmithRows{std::move(d), std::move(core.u), std::move(core.v)};
}

}  // namespace quorvane
