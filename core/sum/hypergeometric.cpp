#include "core/sum/hypergeometric.hpp"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/algebra/expr_qpoly.hpp"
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
RatFnK gamma_ratio(const ExprPool& pool, ExprId arg, ExprId k, Budget* budget) {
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
  return gamma_linear_ratio(slope.numerator().to_i64(), qpoly_coeff(p.coeffs(), 0));
}

struct RatioFrame {
  ExprId id;
  size_t next = 0;
  int64_t exponent = 0;
  RatFnK acc;
};

class RatioWalk {
 public:
  using Result = RatFnK;
  using Frame = RatioFrame;

  RatioWalk(const ExprPool& pool, ExprId k, Budget* budget) : pool_(pool), k_(k), budget_(budget) {}

  WalkStep<RatFnK> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    if (key.id == k_) return WalkStep<RatFnK>::finish(shift_ratio(RatUniPoly::x()));
    const ExprNode& n = pool_.node(key.id);
    switch (n.kind()) {
      case NodeKind::Symbol:
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float:
        return WalkStep<RatFnK>::finish(RatFnK::one());
      case NodeKind::Add:
        return WalkStep<RatFnK>::finish(sum_ratio(pool_, key.id, k_, budget_));
      case NodeKind::Mul: {
        const auto& factors = n.as<MulNode>().factors;
        f.acc = RatFnK::one();
        if (factors.empty()) return WalkStep<RatFnK>::finish(RatFnK::one());
        f.next = 1;
        return WalkStep<RatFnK>::visit(factors[0]);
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
        if (f.exponent == 0) return WalkStep<RatFnK>::finish(RatFnK::one());
        return WalkStep<RatFnK>::visit(p.base);
      }
      case NodeKind::Func: {
        const auto& call = n.as<FuncNode>();
        if (pool_.function_head(key.id) != FunctionHead::Gamma || call.args.size() != 1) {
          throw_not_hypergeometric("unsupported hypergeometric factor `" + call.name + "`");
        }
        return WalkStep<RatFnK>::finish(gamma_ratio(pool_, call.args[0], k_, budget_));
      }
      default:
        throw_not_hypergeometric("unsupported expression shape");
    }
  }

  WalkStep<RatFnK> resume(Frame& f, RatFnK& child) {
    const ExprNode& n = pool_.node(f.id);
    if (n.kind() == NodeKind::Mul) {
      const auto& factors = n.as<MulNode>().factors;
      f.acc = RatFnK::mul(f.acc, child);
      if (f.next < factors.size()) return WalkStep<RatFnK>::visit(factors[f.next++]);
      return WalkStep<RatFnK>::finish(std::move(f.acc));
    }
    // A power.
    std::optional<RatFnK> power = RatFnK::pow_integer(child, f.exponent, budget_);
    if (!power) throw_not_hypergeometric("negative power of a vanishing factor");
    return WalkStep<RatFnK>::finish(std::move(*power));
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

RatFnK hypergeometric_ratio(const ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  RatioWalk visitor(pool, k, budget);
  std::unordered_map<ExprId, RatFnK> results;
  IdMemo<RatFnK> memo(results);
  return std::move(walk(visitor, memo, WalkKey{term}, budget));
}

}  // namespace quorvane
