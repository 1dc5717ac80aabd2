#include "core/sum/hypergeometric.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/base/contract.hpp"
#include "core/flint/integer.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/poly/unipoly.hpp"

namespace quorvane {

void throw_not_hypergeometric(const std::string& reason) {
  throw SumError(SumErrorKind::NotHypergeometric, "sum: not hypergeometric: " + reason);
}

namespace {

BigRat q(int64_t v) { return BigRat::from_i64(v); }

using Reading = HypergeometricReading;

Reading ratio_only(RatFnK ratio) { return Reading{std::move(ratio), {}, {}, std::nullopt}; }

// The polynomial factor `id` (k or a sum) standing in the numerator.
Reading polynomial_factor(RatFnK ratio, ExprId id) { return Reading{std::move(ratio), {id}, {}, std::nullopt}; }

void merge_ids(std::vector<ExprId>& into, const std::vector<ExprId>& from) {
  if (from.empty()) return;
  into.insert(into.end(), from.begin(), from.end());
  std::sort(into.begin(), into.end());
  into.erase(std::unique(into.begin(), into.end()), into.end());
}

void merge_bound(std::optional<BigInt>& into, const std::optional<BigInt>& from) {
  if (from && (!into || *from > *into)) into = from;
}

// The factors of `b` joined to `a` (a product of the two terms).
void multiply_into(Reading& a, const Reading& b) {
  a.ratio = RatFnK::mul(a.ratio, b.ratio);
  merge_ids(a.upper, b.upper);
  merge_ids(a.lower, b.lower);
  merge_bound(a.gamma_poles_up_to, b.gamma_poles_up_to);
}

RatUniPoly from_integer_poly(const UniPoly& p) {
  QPoly coeffs;
  for (const BigInt& c : p.integer_coefficients()) coeffs.emplace_back(c);
  return RatUniPoly::normalize(std::move(coeffs));
}

// p(k+1)/p(k).
RatFnK shift_ratio(const RatUniPoly& p) {
  return RatFnK::normalize(RatUniPoly::compose_linear(p, q(1), q(1)), p);
}

// A sum as a polynomial in k with rational coefficients (its ratio does not
// change with a constant factor, so the integer multiple serves).
RatFnK sum_ratio(const ExprPool& pool, ExprId sum, ExprId k, Budget* budget) {
  try {
    return shift_ratio(from_integer_poly(UniPoly::from_symbolic_rational(sum, k, pool, budget)));
  } catch (const ConversionError& e) {
    throw_not_hypergeometric("expected polynomial in k: " + e.message());
  }
}

// The gamma argument as (slope, offset): read over Z first, as the term
// analysis reads polynomials; an argument with fractional coefficients whose
// slope is still an integer (k + 1/2) is taken from its rational reading.
Reading gamma_factor(const ExprPool& pool, ExprId arg, ExprId k, Budget* budget) {
  RatUniPoly p;
  try {
    p = from_integer_poly(UniPoly::from_symbolic(arg, k, pool, budget));
  } catch (const ConversionError& e) {
    std::optional<QPoly> rational = e.kind() == ConversionErrorKind::NonIntegerCoefficient
                                        ? expr_to_qpoly(pool, arg, k, budget)
                                        : std::nullopt;
    const bool integer_slope = rational && qpoly_degree(*rational) <= 1 && qpoly_coeff(*rational, 1).is_integer();
    if (!integer_slope) throw_not_hypergeometric("gamma argument must be polynomial in k: " + e.message());
    p = RatUniPoly::normalize(std::move(*rational));
  }
  if (p.degree() >= 2) throw_not_hypergeometric("gamma argument must be linear in k");
  const BigRat slope = qpoly_coeff(p.coeffs(), 1);
  if (!slope.numerator().fits_i64()) throw_not_hypergeometric("gamma slope");
  const BigRat& offset = qpoly_coeff(p.coeffs(), 0);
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

struct RatioFrame {
  ExprId id;
  size_t next = 0;
  int64_t exponent = 0;
  HypergeometricReading acc;
};

class RatioWalk {
 public:
  using Result = Reading;
  using Frame = RatioFrame;

  RatioWalk(const ExprPool& pool, ExprId k, Budget* budget) : pool_(pool), k_(k), budget_(budget) {}

  WalkStep<Reading> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    if (key.id == k_) return WalkStep<Reading>::finish(polynomial_factor(shift_ratio(RatUniPoly::x()), key.id));
    const ExprNode& n = pool_.node(key.id);
    switch (n.kind()) {
      case NodeKind::Symbol:
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float:
        return WalkStep<Reading>::finish(ratio_only(RatFnK::one()));
      case NodeKind::Add:
        return WalkStep<Reading>::finish(polynomial_factor(sum_ratio(pool_, key.id, k_, budget_), key.id));
      case NodeKind::Mul: {
        const auto& factors = n.as<MulNode>().factors;
        f.acc = ratio_only(RatFnK::one());
        if (factors.empty()) return WalkStep<Reading>::finish(ratio_only(RatFnK::one()));
        f.next = 1;
        return WalkStep<Reading>::visit(factors[0]);
      }
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        const std::optional<BigInt> e = integer_value(pool_, p.exponent);
        if (!e) throw_not_hypergeometric("non-integer exponent");
        if (!e->fits_i64() || e->to_i64() < std::numeric_limits<int32_t>::min() ||
            e->to_i64() > std::numeric_limits<int32_t>::max()) {
          throw_not_hypergeometric("exponent too large");
        }
        f.exponent = e->to_i64();
        if (f.exponent == 0) return WalkStep<Reading>::finish(ratio_only(RatFnK::one()));
        return WalkStep<Reading>::visit(p.base);
      }
      case NodeKind::Func: {
        const auto& call = n.as<FuncNode>();
        if (pool_.function_head(key.id) != FunctionHead::Gamma || call.args.size() != 1) {
          throw_not_hypergeometric("unsupported hypergeometric factor `" + call.name + "`");
        }
        return WalkStep<Reading>::finish(gamma_factor(pool_, call.args[0], k_, budget_));
      }
      default:
        throw_not_hypergeometric("unsupported expression shape");
    }
  }

  WalkStep<Reading> resume(Frame& f, Reading& child) {
    const ExprNode& n = pool_.node(f.id);
    if (n.kind() == NodeKind::Mul) {
      const auto& factors = n.as<MulNode>().factors;
      multiply_into(f.acc, child);
      if (f.next < factors.size()) return WalkStep<Reading>::visit(factors[f.next++]);
      return WalkStep<Reading>::finish(std::move(f.acc));
    }
    // A power: a negative exponent moves the base's factors across the bar.
    std::optional<RatFnK> power = RatFnK::pow_integer(child.ratio, f.exponent, budget_);
    if (!power) throw_not_hypergeometric("negative power of a vanishing factor");
    Reading r{std::move(*power), child.upper, child.lower, child.gamma_poles_up_to};
    if (f.exponent < 0) std::swap(r.upper, r.lower);
    return WalkStep<Reading>::finish(std::move(r));
  }

 private:
  const ExprPool& pool_;
  ExprId k_;
  Budget* budget_;
};

}  // namespace

RatFnK gamma_linear_ratio(int64_t slope, const BigRat& offset) {
  if (slope == 0) return RatFnK::one();
  if (slope < 0) throw_not_hypergeometric("gamma linear argument with negative slope not supported");
  check_ratfn_k_degree(static_cast<uint64_t>(slope), "gamma factor");
  RatUniPoly acc = RatUniPoly::one();
  const RatUniPoly ak = RatUniPoly::scale(RatUniPoly::x(), q(slope));
  for (int64_t i = 0; i < slope; ++i) {
    acc = RatUniPoly::mul(acc, RatUniPoly::add(ak, RatUniPoly::constant(offset + q(i))));
  }
  return RatFnK::normalize(std::move(acc), RatUniPoly::one());
}

HypergeometricReading read_hypergeometric_term(const ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  RatioWalk visitor(pool, k, budget);
  std::unordered_map<ExprId, Reading> results;
  IdMemo<Reading> memo(results);
  try {
    return std::move(walk(visitor, memo, WalkKey{term}, budget));
  } catch (const RatFnKDegreeCap& e) {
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

TermPoles term_poles(const ExprPool& pool, const HypergeometricReading& reading, ExprId k, Budget* budget) {
  TermPoles poles{{}, reading.gamma_poles_up_to};
  for (const ExprId factor : reading.lower) {
    std::optional<QPoly> p = expr_to_qpoly(pool, factor, k, budget);
    if (!p) contract_fail("term_poles: a factor the term analysis read is no polynomial in k");
    if (qpoly_degree(*p) == 0) continue;
    std::optional<FlintPoly::Factored> f =
        factor_integer_poly(FlintPoly::from_integer_coeffs(integer_multiple(*p)), budget);
    if (!f) throw SumError(SumErrorKind::BoundSubstitution, "sum: bound substitution: the poles of the term could not be found");
    for (const auto& [g, e] : f->factors) {
      if (g.degree() != 1) continue;
      const BigInt a = integer_from_fmpz(g.coeff(1).get());
      const BigInt b = integer_from_fmpz(g.coeff(0).get());
      if (b.divisible_by(a)) poles.points.push_back(-BigInt::divexact(b, a));
    }
  }
  std::sort(poles.points.begin(), poles.points.end());
  poles.points.erase(std::unique(poles.points.begin(), poles.points.end()), poles.points.end());
  return poles;
}

RatFnK hypergeometric_ratio(const ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  return std::move(read_hypergeometric_term(pool, term, k, budget).ratio);
}

}  // namespace quorvane
