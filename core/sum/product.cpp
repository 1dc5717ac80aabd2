#include "core/sum/product.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/integer.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/simplify/engine.hpp"
#include "core/sum/hypergeometric.hpp"
#include "core/sum/read_in_k.hpp"

namespace quorvane {

namespace {

[[noreturn]] void unsupported(const std::string& text) {
  throw ProductError(ProductErrorKind::UnsupportedShape, "product: unsupported term shape: " + text);
}

// A sum as a rational function of k with rational coefficients and the
// same value (the one reading of sums, read_in_k.hpp).
RatFnK sum_in_k(const ExprPool& pool, ExprId sum, ExprId k, Budget* budget) {
  try {
    QRatFnPair pair = read_sum_in_k(pool, sum, k, budget);
    return RatFnK(std::move(pair.numerator), std::move(pair.denominator));
  } catch (const ConversionError& e) {
    unsupported("polynomial expected in k: " + e.message());
  }
}

// The term's value as an algebra of the one conversion walk (PolyWalk): a
// sum is read whole as a polynomial in k, a product multiplies its factors'
// values in stored order, a power raises its base's (the exponent judged
// first).
class TermAlgebra {
 public:
  using Value = RatFnK;

  TermAlgebra(const ExprPool& pool, ExprId k, Budget* budget) : pool_(pool), k_(k), budget_(budget) {}

  bool is_leaf(ExprId id, const ExprNode& n) const { return id == k_ || n.kind() == NodeKind::Add; }

  Value leaf(ExprId id, const ExprNode& n) const {
    if (id == k_) return RatFnK::variable();
    switch (n.kind()) {
      case NodeKind::Symbol:
        unsupported("free symbol `" + n.as<SymbolNode>().name + "` \xE2\x80\x94 term must be unary rational in k");
      case NodeKind::Integer:
        return RatFnK::constant(BigRat(n.as<IntegerNode>().value));
      case NodeKind::Rational:
        return RatFnK::constant(n.as<RationalNode>().value);
      case NodeKind::Add:
        return sum_in_k(pool_, id, k_, budget_);
      default:
        unsupported("expression is not a rational function of k with integer poly factors");
    }
  }

  int64_t exponent(ExprId e) const {
    return term_exponent(pool_, e, [](TermExponentFault fault) {
      unsupported(fault == TermExponentFault::NotInteger ? "non-constant exponent" : "exponent out of range");
    });
  }

  Value zero() const { return RatFnK(); }
  Value one() const { return RatFnK::constant(1); }
  void add_into(Value&, Value&&) const { contract_fail("TermAlgebra: a sum is read whole"); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const { return RatFnK::mul(a, b); }

  Value pow(const Value& base, int64_t e) const {
    if (e == std::numeric_limits<int32_t>::min() && !base.is_zero()) unsupported("exp");
    std::optional<RatFnK> power = power_in_k(base, e, budget_);
    if (!power) unsupported("invert zero");
    return std::move(*power);
  }

 private:
  const ExprPool& pool_;
  ExprId k_;
  Budget* budget_;
};

ExprId simplify_value(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

bool is_one(const ExprPool& pool, ExprId e) { return is_integer_value(pool, e, 1); }

// A Pow whose base is the Integer 1 becomes 1; a product drops its unit
// factors.
ExprId strip_unit_factors(ExprPool& pool, ExprId e) {
  const ExprNode& n = pool.node(e);
  if (const auto* p = n.get_if<PowNode>()) return is_one(pool, p->base) ? pool.integer_i64(1) : e;
  const auto* m = n.get_if<MulNode>();
  if (m == nullptr) return e;
  std::vector<ExprId> kept;
  for (ExprId f : std::vector<ExprId>(m->factors)) {
    const ExprId g = strip_unit_factors(pool, f);
    if (!is_one(pool, g)) kept.push_back(g);
  }
  if (kept.empty()) return pool.integer_i64(1);
  if (kept.size() == 1) return kept[0];
  return pool.mul(std::move(kept));
}

// Γ(arg), or its factorial where arg is a positive Integer the table
// evaluates exactly.
ExprId gamma_of(ExprPool& pool, ExprId arg) {
  if (std::optional<BigRat> v = rational_value(pool, arg)) {
    if (std::optional<BigRat> exact = builtin_row(FunctionHead::Gamma)->exact_value(*v)) {
      return rational_to_expr(pool, *exact);
    }
  }
  return pool.func(FunctionHead::Gamma, {arg});
}

// A nonzero polynomial over Q as γ·Π f^e, f primitive over Z with positive
// leading coefficient.
struct Factored {
  BigRat constant;
  std::vector<std::pair<FlintPoly, uint32_t>> factors;
};

Factored factor_polynomial(const QPoly& p, Budget* budget) {
  const BigInt l = denominator_lcm(p);
  const FlintPoly integer = FlintPoly::from_integer_coeffs(integer_multiple(p));
  std::optional<FlintPoly::Factored> f = factor_integer_poly(integer, budget);
  if (!f) throw ProductError(ProductErrorKind::FactorisationFailed, "product: polynomial factorisation failed");
  return Factored{BigRat(integer_from_fmpz(f->content), l), std::move(f->factors)};
}

// The linear factor a·k + b as (a, b); NonLinearFactor for a higher degree.
std::pair<BigInt, BigInt> linear_coefficients(const FlintPoly& f) {
  if (f.degree() >= 2) {
    throw ProductError(ProductErrorKind::NonLinearFactor,
                       "product: term has a non-linear irreducible factor over \xE2\x84\xA4");
  }
  BigInt a = integer_from_fmpz(f.coeff(1));
  if (a.is_zero()) unsupported("degenerate linear");
  return {std::move(a), integer_from_fmpz(f.coeff(0))};
}

struct Bounds {
  ExprId lo;
  ExprId hi;
  ExprId count;                      // hi − lo + 1, simplified
  std::optional<BigInt> lo_value;   // both present: Integer bounds, of any size
  std::optional<BigInt> hi_value;
};

// The integer k at which a·k + b vanishes, when there is one.
std::optional<BigInt> integer_root(const BigInt& a, const BigInt& b) {
  BigRat r(b, a);
  r.negate();
  if (!r.is_integer()) return std::nullopt;
  return r.numerator();
}

bool in_range(const Bounds& bounds, const BigInt& v) {
  return v >= *bounds.lo_value && v <= *bounds.hi_value;
}

// Π_{k=lo}^{hi} (k + r) as a Gamma quotient, never at a pole of Γ for
// Integer bounds.
ExprId shifted_factorial(ExprPool& pool, const Bounds& b, const BigRat& r, Budget* budget) {
  if (b.lo_value && b.hi_value && r.is_integer() && BigRat(*b.lo_value) + r <= BigRat()) {
    // Every factor negative: Π (k + r) = (−1)^n·Π_{j = −hi−r}^{−lo−r} j.
    BigRat top = BigRat::from_i64(1) - BigRat(*b.lo_value) - r;
    BigRat bottom = BigRat() - BigRat(*b.hi_value) - r;
    const ExprId sign = pool.pow(pool.integer_i64(-1), b.count);
    return simplify_value(pool,
                          pool.mul({sign, gamma_of(pool, rational_to_expr(pool, top)),
                                    pool.pow(gamma_of(pool, rational_to_expr(pool, bottom)), pool.integer_i64(-1))}),
                          budget);
  }
  const ExprId upper = simplify_value(pool, pool.add({b.hi, rational_to_expr(pool, BigRat::from_i64(1) + r)}), budget);
  const ExprId lower = simplify_value(pool, pool.add({b.lo, rational_to_expr(pool, r)}), budget);
  // With one symbolic bound the factor's zero −r may lie inside or outside
  // the range, so no single Gamma quotient (which would stand at a pole of Γ)
  // holds for every value of that bound.
  for (const ExprId arg : {upper, lower}) {
    if (const std::optional<BigInt> v = integer_value(pool, arg); v && *v <= BigInt(int64_t{0})) {
      BigRat root = r;
      root.negate();
      throw ProductError(ProductErrorKind::BoundSubstitution,
                         "product: bound substitution: a factor of the term vanishes at k = " + root.to_string() +
                             ", which the symbolic range may or may not hold");
    }
  }
  return simplify_value(pool,
                        pool.mul({gamma_of(pool, upper), pool.pow(gamma_of(pool, lower), pool.integer_i64(-1))}),
                        budget);
}

ExprId definite_gamma_closed_form(ExprPool& pool, const Factored& f, const Bounds& b, Budget* budget) {
  std::vector<ExprId> parts;
  if (!f.constant.is_one()) parts.push_back(pool.pow(rational_to_expr(pool, f.constant), b.count));
  for (const auto& [factor, e] : f.factors) {
    const auto [a, c] = linear_coefficients(factor);
    const BigRat r(c, a);
    const ExprId multiplicity = pool.integer_i64(e);
    parts.push_back(pool.pow(pool.integer(a), simplify_value(pool, pool.mul({b.count, multiplicity}), budget)));
    parts.push_back(pool.pow(shifted_factorial(pool, b, r, budget), multiplicity));
  }
  if (parts.empty()) return pool.integer_i64(1);
  if (parts.size() == 1) return simplify_value(pool, parts[0], budget);
  return simplify_value(pool, pool.mul(std::move(parts)), budget);
}

ExprId indefinite_gamma_closed_form(ExprPool& pool, const Factored& f, ExprId k, Budget* budget) {
  std::vector<ExprId> parts;
  if (!f.constant.is_one()) parts.push_back(pool.pow(rational_to_expr(pool, f.constant), k));
  for (const auto& [factor, e] : f.factors) {
    const auto [a, c] = linear_coefficients(factor);
    const ExprId multiplicity = pool.integer_i64(e);
    parts.push_back(pool.pow(pool.integer(a), simplify_value(pool, pool.mul({k, multiplicity}), budget)));
    const ExprId arg = simplify_value(pool, pool.add({k, rational_to_expr(pool, BigRat(c, a))}), budget);
    parts.push_back(pool.pow(gamma_of(pool, arg), multiplicity));
  }
  if (parts.empty()) return pool.integer_i64(1);
  if (parts.size() == 1) return simplify_value(pool, parts[0], budget);
  return simplify_value(pool, pool.mul(std::move(parts)), budget);
}

DerivedResult one_step(ExprId term, ExprId value, const char* rule) {
  return DerivedResult::with_step(value, DerivationStep{{}, rule, term, value});
}

// With Integer bounds: whether a factor vanishes at an integer of the range
// (numerator: the product is 0; denominator: a pole, refused).
bool vanishes_in_range(const Factored& numerator, const Factored& denominator, const Bounds& b) {
  if (!b.lo_value || !b.hi_value) return false;
  for (const auto& [factor, e] : denominator.factors) {
    if (factor.degree() != 1) continue;
    const auto [a, c] = linear_coefficients(factor);
    if (std::optional<BigInt> root = integer_root(a, c); root && in_range(b, *root)) {
      throw ProductError(ProductErrorKind::BoundSubstitution,
                         "product: bound substitution: the term has a pole at k = " + root->to_string());
    }
  }
  for (const auto& [factor, e] : numerator.factors) {
    if (factor.degree() != 1) continue;
    const auto [a, c] = linear_coefficients(factor);
    if (std::optional<BigInt> root = integer_root(a, c); root && in_range(b, *root)) return true;
  }
  return false;
}

// The term as written may be undefined where its reduced form is not (a
// factor cancelled by another one, k/k at 0); the product over a range
// holding such a point has no value. With one symbolic bound the range is
// every integer that bound may reach; with two nothing is known. Terms the
// sum reader cannot read keep the checks on the reduced form alone.
void refuse_written_pole_in_range(const ExprPool& pool, ExprId term, ExprId k, const Bounds& b, Budget* budget) {
  if (!b.lo_value && !b.hi_value) return;
  std::optional<BigInt> pole;
  try {
    const HypergeometricReading reading = read_hypergeometric_term(pool, term, k, budget);
    pole = term_poles(pool, reading, k, budget).first_in(b.lo_value, b.hi_value);
  } catch (const SumError&) {
    return;
  }
  if (pole) {
    throw ProductError(ProductErrorKind::BoundSubstitution,
                       "product: bound substitution: the term has a pole at k = " + pole->to_string() +
                           (b.lo_value && b.hi_value ? std::string() : ", which the symbolic range may or may not hold"));
  }
}

// With Integer bounds and at most kMaxExactProductTerms factors the product
// is a rational number: multiplied out factor by factor, so no Gamma quotient
// is left for the simplifier (which keeps Γ(1/2)-style quotients and unfolded
// powers standing). The range holds no pole of the term (checked before).
std::optional<BigRat> exact_product(const RatFnK& f, const Bounds& b, Budget* budget) {
  if (!b.lo_value || !b.hi_value) return std::nullopt;
  const BigInt count = *b.hi_value - *b.lo_value + BigInt(int64_t{1});
  if (count > BigInt(kMaxExactProductTerms)) return std::nullopt;
  BigRat num = BigRat::from_i64(1);
  BigRat den = BigRat::from_i64(1);
  const BigInt one(int64_t{1});
  for (BigRat v(*b.lo_value);; v += one) {
    charge(budget, 1 + f.numerator().size() + f.denominator().size());
    num = num * qpoly_eval(f.numerator(), v);
    den = den * qpoly_eval(f.denominator(), v);
    if (v == *b.hi_value) break;
  }
  num /= den;
  return num;
}

}  // namespace

RatFnK term_to_ratfn_k(ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  const ExprId e = simplify_value(pool, term, budget);
  TermAlgebra algebra(pool, k, budget);
  try {
    return PolyWalk<TermAlgebra>(pool, algebra, budget).run(e);
  } catch (const DegreeInKCap& e) {
    throw ProductError(ProductErrorKind::TooLarge, std::string("product: ") + e.what());
  }
}

DerivedResult product_definite(ExprPool& pool, ExprId term, ExprId k, ExprId lo, ExprId hi, Budget* budget) {
  const RatFnK f = term_to_ratfn_k(pool, term, k, budget);
  Bounds b{lo, hi, ExprId{}, integer_value(pool, lo), integer_value(pool, hi)};
  // The empty product is 1, whatever the term (a zero one included).
  if (b.lo_value && b.hi_value && *b.hi_value < *b.lo_value) {
    return one_step(term, simplify_value(pool, pool.integer_i64(1), budget), "product_definite_empty");
  }
  if (f.is_zero()) return one_step(term, simplify_value(pool, pool.integer_i64(0), budget), "product_definite_zero");
  // Substituting ∞ into the Gamma closed form leaves Γ(∞ + c) and 1^∞, no
  // value: the infinite product is a limit of partial products, not taken here.
  const ExprId infinity = pool.pos_infinity();
  if (!free_of(pool, lo, infinity) || !free_of(pool, hi, infinity)) {
    throw ProductError(ProductErrorKind::BoundSubstitution,
                       "product: bound substitution: an infinite bound needs the limit of the partial products, "
                       "which is not taken here");
  }
  const Factored numerator = factor_polynomial(f.numerator(), budget);
  const Factored denominator = factor_polynomial(f.denominator(), budget);
  // Every factor must be linear whatever the bounds (NonLinearFactor).
  for (const Factored* side : {&numerator, &denominator}) {
    for (const auto& [factor, e] : side->factors) (void)linear_coefficients(factor);
  }
  refuse_written_pole_in_range(pool, term, k, b, budget);
  if (vanishes_in_range(numerator, denominator, b)) {
    return one_step(term, simplify_value(pool, pool.integer_i64(0), budget), "product_definite_zero");
  }
  if (std::optional<BigRat> exact = exact_product(f, b, budget)) {
    return one_step(term, rational_to_expr(pool, *exact), "product_definite");
  }
  b.count = simplify_value(pool, pool.add({hi, pool.mul({lo, pool.integer_i64(-1)}), pool.integer_i64(1)}), budget);
  const ExprId pn = definite_gamma_closed_form(pool, numerator, b, budget);
  const ExprId pd = definite_gamma_closed_form(pool, denominator, b, budget);
  const ExprId value =
      strip_unit_factors(pool, simplify_value(pool, pool.mul({pn, pool.pow(pd, pool.integer_i64(-1))}), budget));
  return one_step(term, value, "product_definite");
}

DerivedResult product_indefinite(ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  const RatFnK f = term_to_ratfn_k(pool, term, k, budget);
  if (f.is_zero()) unsupported("indefinite product of zero unsupported");
  const Factored numerator = factor_polynomial(f.numerator(), budget);
  const Factored denominator = factor_polynomial(f.denominator(), budget);
  const ExprId pn = indefinite_gamma_closed_form(pool, numerator, k, budget);
  const ExprId pd = indefinite_gamma_closed_form(pool, denominator, k, budget);
  const ExprId value = simplify_value(pool, pool.mul({pn, pool.pow(pd, pool.integer_i64(-1))}), budget);
  return one_step(term, value, "product_indefinite");
}

}  // namespace quorvane
