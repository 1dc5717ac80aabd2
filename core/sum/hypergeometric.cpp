#include "core/sum/hypergeometric.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/algebra/expr_qpoly.hpp"
#include "core/kernel/dependence.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/base/contract.hpp"
#include "core/flint/integer.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/render/display.hpp"

namespace quorvane {

void throw_not_hypergeometric(const std::string& reason) {
  throw SumError(SumErrorKind::NotHypergeometric, "sum: not hypergeometric: " + reason);
}

namespace {

BigRat q(int64_t v) { return BigRat::from_i64(v); }

using Reading = HypergeometricReading;

Reading ratio_only(RatFnK ratio) { return Reading{std::move(ratio), RatFnK::constant(1), {}, {}, {}, std::nullopt}; }

void merge_polys(std::vector<QPoly>& into, const std::vector<QPoly>& from) {
  for (const QPoly& p : from) {
    if (std::find(into.begin(), into.end(), p) == into.end()) into.push_back(p);
  }
}

void merge_bound(std::optional<BigInt>& into, const std::optional<BigInt>& from) {
  if (from && (!into || *from > *into)) into = from;
}

// The factors of `b` joined to `a` (a product of the two terms).
void multiply_into(Reading& a, const Reading& b) {
  a.ratio = RatFnK::mul(a.ratio, b.ratio);
  a.rational = RatFnK::mul(a.rational, b.rational);
  merge_polys(a.upper, b.upper);
  merge_polys(a.lower, b.lower);
  merge_polys(a.denominators, b.denominators);
  merge_bound(a.gamma_poles_up_to, b.gamma_poles_up_to);
}

// A power free of k whose exponent is no integer the reading raises to (2^n,
// 2^(1/2)) is a constant of the term, read whole; one of an integer exponent
// is read through its base, so that a sum under it stays in the rational part.
bool constant_power(const ExprPool& pool, Dependence& dependence, ExprId id, const ExprNode& n) {
  const auto* p = n.get_if<PowNode>();
  int64_t e = 0;
  return p != nullptr && read_term_exponent(pool, p->exponent, e) != TermExponentFault::None &&
         dependence.free_of(id);
}

// A sum free of k that no reading over Q takes (1 + sqrt(2), 2 + 2^n,
// 1 + log(2)) is a constant of the term, read whole, as a call free of k is.
bool constant_sum(const ExprPool& pool, Dependence& dependence, ExprId id, ExprId k, Budget* budget) {
  if (pool.kind(id) != NodeKind::Add || dependence.depends(id)) return false;
  try {
    (void)read_sum_in_k(pool, id, k, budget);
    return false;
  } catch (const ConversionError&) {
    return true;
  }
}

// r(k+1)/r(k).
RatFnK shift_ratio(const RatFnK& r) { return RatFnK::mul(RatFnK::compose_linear(r, q(1), q(1)), *RatFnK::inv(r)); }

// k or a sum n/d standing over the bar as written: undefined where d
// vanishes, and where n does once it stands under the bar.
Reading rational_factor(const QRatFnPair& pair) {
  RatFnK value(pair.numerator, pair.denominator);
  Reading r{value.is_zero() ? RatFnK() : shift_ratio(value), std::move(value), {}, {}, {}, std::nullopt};
  if (qpoly_degree(pair.numerator) > 0) r.upper.push_back(qpoly_trim(pair.numerator));
  if (qpoly_degree(pair.denominator) > 0) r.denominators.push_back(qpoly_trim(pair.denominator));
  return r;
}

// The gamma argument as (slope, offset): a polynomial in k whose
// coefficients are integers, or whose slope is an integer beside a rational
// offset (k + 1/2); any other rational reading is refused with the integer
// reading's message.
Reading gamma_factor(const ExprPool& pool, ExprId arg, ExprId k, Budget* budget) {
  PolynomialInK p;
  try {
    p = read_polynomial_in_k(pool, arg, k, budget);
  } catch (const ConversionError& e) {
    throw_not_hypergeometric("gamma argument must be polynomial in k: " + e.message());
  }
  const QPoly& c = p.coefficients;
  if (p.not_integer && !(qpoly_degree(c) <= 1 && qpoly_coeff(c, 1).is_integer())) {
    throw_not_hypergeometric("gamma argument must be polynomial in k: " + *p.not_integer);
  }
  if (qpoly_degree(c) >= 2) throw_not_hypergeometric("gamma argument must be linear in k");
  const BigRat slope = qpoly_coeff(c, 1);
  if (!slope.numerator().fits_i64()) throw_not_hypergeometric("gamma slope");
  const BigRat offset = qpoly_coeff(c, 0);
  Reading r = ratio_only(gamma_linear_ratio(slope.numerator().to_i64(), offset));
  // a·k + b is a pole of Γ (a ≥ 1) exactly at the integers k ≤ −b/a when b is
  // an integer; a constant argument is no pole in k.
  if (slope.is_integer() && slope > BigRat() && offset.is_integer()) {
    BigInt minus_b = offset.numerator();
    minus_b.negate();
    r.gamma_poles_up_to = BigInt::fdiv(minus_b, slope.numerator());
  }
  return r;
}

// The term's reading as an algebra of the one conversion walk (PolyWalk):
// a sum is read whole as a polynomial in k, a product multiplies its
// factors' readings in stored order, a power raises its base's (the exponent
// judged first; a zero exponent never looks at its base).
class RatioAlgebra {
 public:
  using Value = Reading;

  RatioAlgebra(const ExprPool& pool, ExprId term, ExprId k, Budget* budget)
      : pool_(pool), term_(term), k_(k), budget_(budget), dependence_(pool, k, budget) {}

  bool is_leaf(ExprId id, const ExprNode& n) const {
    if (id == k_ || n.kind() == NodeKind::Add) return true;
    if (constant_power(pool_, dependence_, id, n)) return true;
    // A zero exponent takes the power whole; a bad one is judged where the
    // walk reads the power, in operand order.
    const auto* p = n.get_if<PowNode>();
    int64_t e = 0;
    return p != nullptr && read_term_exponent(pool_, p->exponent, e) == TermExponentFault::None && e == 0;
  }

  Value leaf(ExprId id, const ExprNode& n) const {
    if (id == k_) return rational_factor(QRatFnPair{QPoly{BigRat(), BigRat::from_i64(1)}, qpoly_one()});
    switch (n.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational:
        // A zero factor makes the term vanish wherever it is defined.
        if (is_zero(pool_, id)) return Reading{RatFnK(), RatFnK(), {}, {}, {}, std::nullopt};
        return ratio_only(RatFnK::constant(1));
      case NodeKind::Symbol:
      case NodeKind::Float:
      case NodeKind::Pow:  // a zero exponent, or a constant power
        return ratio_only(RatFnK::constant(1));
      case NodeKind::Add:
        if (constant_sum(pool_, dependence_, id, k_, budget_)) return ratio_only(RatFnK::constant(1));
        try {
          return rational_factor(read_sum_in_k(pool_, id, k_, budget_));
        } catch (const ConversionError& e) {
          throw_not_hypergeometric("expected a rational function of k: " + e.message());
        }
      case NodeKind::Func: {
        const auto& call = n.as<FuncNode>();
        // A call free of k (sqrt(6), log(2)) is a constant of the term.
        if (dependence_.free_of(id)) return ratio_only(RatFnK::constant(1));
        if (pool_.function_head(id) != FunctionHead::Gamma || call.args.size() != 1) {
          throw_not_hypergeometric("unsupported hypergeometric factor `" + call.name + "`");
        }
        return gamma_factor(pool_, call.args[0], k_, budget_);
      }
      default:
        throw_not_hypergeometric("unsupported expression shape");
    }
  }

  int64_t exponent(ExprId e) const {
    return term_exponent(pool_, e, [&](TermExponentFault fault) {
      if (fault == TermExponentFault::OutOfRange) throw_not_hypergeometric("exponent too large");
      // 2^k is hypergeometric, but its ratio is no rational function of k
      // over Q, the only ratios this reading makes.
      if (!free_of(pool_, e, k_)) throw_exponent_in_k();
      throw_exponent_not_integer(e);
    });
  }

  std::string k_name() const {
    const auto* symbol = pool_.node(k_).get_if<SymbolNode>();
    return symbol != nullptr ? symbol->name : "k";
  }

  [[noreturn]] void throw_exponent_in_k() const {
    const std::string k = k_name();
    throw SumError(SumErrorKind::NotHypergeometric,
                   "sum: a power whose exponent depends on " + k + " (such as 2^" + k +
                       ") is not taken: terms are read as products of rational functions of " + k + " and gamma(a*" +
                       k + " + b), each to an integer power");
  }

  // Names the power of the term whose exponent is e (k^(1/2), k^n): one that
  // depends on k, as a power free of k is a constant of the term, read whole.
  [[noreturn]] void throw_exponent_not_integer(ExprId e) const {
    ExprId power = e;
    search_dag(pool_, term_, [&](ExprId id, const ExprNode& n) {
      const auto* p = n.get_if<PowNode>();
      if (p == nullptr || p->exponent != e || dependence_.free_of(id)) return SearchAnswer::Look;
      power = id;
      return SearchAnswer::Found;
    });
    throw SumError(SumErrorKind::NotHypergeometric,
                   "sum: not hypergeometric: non-integer exponent in " + to_plain_capped(pool_, power, 200));
  }

  Value zero() const { return ratio_only(RatFnK()); }
  Value one() const { return ratio_only(RatFnK::constant(1)); }
  void add_into(Value&, Value&&) const { contract_fail("RatioAlgebra: a sum is read whole"); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    Value r = a;
    multiply_into(r, b);
    return r;
  }
  void mul_into(Value& acc, const Value& b) const { multiply_into(acc, b); }

  // A negative exponent moves the base's factors across the bar.
  Value pow(const Value& base, int64_t e) const {
    std::optional<RatFnK> power = power_in_k(base.ratio, e, budget_);
    if (!power) throw_not_hypergeometric("negative power of a vanishing factor");
    std::optional<RatFnK> rational = power_in_k(base.rational, e, budget_);
    if (!rational) throw_not_hypergeometric("negative power of a vanishing factor");
    Value r{std::move(*power), std::move(*rational), base.upper, base.lower, base.denominators,
            base.gamma_poles_up_to};
    if (e < 0) std::swap(r.upper, r.lower);
    return r;
  }

 private:
  const ExprPool& pool_;
  ExprId term_;
  ExprId k_;
  Budget* budget_;
  mutable Dependence dependence_;
};

}  // namespace

RatFnK gamma_linear_ratio(int64_t slope, const BigRat& offset) {
  if (slope == 0) return RatFnK::constant(1);
  if (slope < 0) throw_not_hypergeometric("gamma linear argument with negative slope not supported");
  check_degree_in_k(static_cast<uint64_t>(slope), "gamma factor");
  QPoly acc = qpoly_one();
  for (int64_t i = 0; i < slope; ++i) acc = qpoly_mul(acc, QPoly{offset + q(i), q(slope)});
  return RatFnK::from_poly(acc);
}

HypergeometricReading read_hypergeometric_term(const ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  RatioAlgebra algebra(pool, term, k, budget);
  try {
    return PolyWalk<RatioAlgebra>(pool, algebra, budget).run(term);
  } catch (const DegreeInKCap& e) {
    throw SumError(SumErrorKind::TooLarge, std::string("sum: ") + e.what());
  }
}

bool TermPoles::contains(const BigInt& j) const {
  return (every_integer_up_to && j <= *every_integer_up_to) || std::binary_search(points.begin(), points.end(), j);
}

std::optional<BigInt> TermPoles::first_in(const std::optional<BigInt>& lo, const std::optional<BigInt>& hi) const {
  if (lo && hi && *hi < *lo) return std::nullopt;
  std::optional<BigInt> best;
  if (every_integer_up_to) {
    if (!lo) {
      best = hi && *hi < *every_integer_up_to ? *hi : *every_integer_up_to;
    } else if (*lo <= *every_integer_up_to) {
      best = *lo;
    }
  }
  if (!lo) {
    // Only an upper end: the pole nearest to it.
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
      if (hi && *it > *hi) continue;
      if (!best || *it > *best) best = *it;
      break;
    }
    return best;
  }
  for (const BigInt& j : points) {
    if (j < *lo || (hi && j > *hi)) continue;
    if (!best || j < *best) best = j;
    break;
  }
  return best;
}

TermPoles term_poles(const ExprPool&, const HypergeometricReading& reading, ExprId, Budget* budget) {
  TermPoles poles{{}, reading.gamma_poles_up_to};
  std::vector<QPoly> undefined = reading.lower;
  merge_polys(undefined, reading.denominators);
  for (const QPoly& p : undefined) {
    if (qpoly_degree(p) <= 0) continue;
    for (const BigRat& root : rational_roots(p, budget)) {
      if (root.is_integer()) poles.points.push_back(root.numerator());
    }
  }
  std::sort(poles.points.begin(), poles.points.end());
  poles.points.erase(std::unique(poles.points.begin(), poles.points.end()), poles.points.end());
  return poles;
}

RatFnK hypergeometric_ratio(const ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  return std::move(read_hypergeometric_term(pool, term, k, budget).ratio);
}

ExprId term_without_rational_part(ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  // The reading's structure: products and powers are entered, k and sums are
  // its rational part, and a power to the exponent 0 is read whole.
  Dependence dependence(pool, k, budget);
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    const ExprNode& n = pool.node(id);
    if (constant_sum(pool, dependence, id, k, budget)) return id;
    if (id == k || n.kind() == NodeKind::Add) return pool.integer_i64(1);
    if (n.kind() == NodeKind::Mul) return std::nullopt;
    if (constant_power(pool, dependence, id, n)) return id;
    if (const auto* p = n.get_if<PowNode>(); p != nullptr && !is_zero(pool, p->exponent)) return std::nullopt;
    return id;
  };
  auto finish = [&](RebuildFrame& f) { return f.rebuilt(pool); };
  return rewrite_bottom_up(pool, term, whole, finish, budget);
}

}  // namespace quorvane
