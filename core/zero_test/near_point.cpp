/*
 * Decides whether an expression stays real near a point and splits one that does not into real and
 * imaginary parts. Both readings use rewrite_bottom_up purely as a walk: the callbacks hand every
 * id back unchanged and leave their results in memo maps, which hold for the one variable and
 * point given at construction. The split runs the reality reading first, because it looks up that
 * verdict for each node it meets. Powers and calls with branch cuts rest on a proof that an
 * argument is positive around the point, which joins domain signs, the sign at the point and a
 * search for jumps.
 */
#include "core/zero_test/near_point.hpp"

#include <utility>
#include <vector>

#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Zero terms are found by id, so a sum of nothing but zeros comes back as the shared zero node.
// Callers rely on this when they test a part with im != zero_.
ExprId sum_of(ExprPool& pool, std::vector<ExprId> terms, ExprId zero) {
  std::erase(terms, zero);
  if (terms.empty()) return zero;
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

ExprId product_of(ExprPool& pool, ExprId a, ExprId b, ExprId zero) {
  if (a == zero || b == zero) return zero;
  return pool.mul({a, b});
}

// A number is negated by value, so −3 becomes the number 3 and not a product (−1)·(−3).
ExprId negative_of(ExprPool& pool, ExprId a, ExprId zero) {
  if (a == zero) return zero;
  if (const std::optional<BigRat> q = rational_value(pool, a)) return rational_to_expr(pool, -*q);
  return pool.mul({pool.integer_i32(-1), a});
}

// (a.re·b.re − a.im·b.im) + i·(a.re·b.im + a.im·b.re). For two real factors both cross products
// are the zero id, so the imaginary part stays exactly that id.
ComplexParts times(ExprPool& pool, ComplexParts a, ComplexParts b, ExprId zero) {
  return {sum_of(pool, {product_of(pool, a.re, b.re, zero), negative_of(pool, product_of(pool, a.im, b.im, zero), zero)},
                 zero),
          sum_of(pool, {product_of(pool, a.re, b.im, zero), product_of(pool, a.im, b.re, zero)}, zero)};
}

}  // namespace

ValuesNearPoint::ValuesNearPoint(ExprPool& pool, ExprId var, ExprId point, Budget* budget)
    : pool_(pool), budget_(budget), signs_(pool, var, point, budget), domains_(pool, budget),
      depends_(pool, var, budget), zero_(pool.integer_i32(0)) {}

bool ValuesNearPoint::positive_at_point(ExprId e) {
  // A domain sign holds for all values, so it needs no jump check; the sign at the point says
  // nothing about its neighbours until jumps are excluded. An absent sign compares unequal to 1
  // and counts as not positive.
  return domains_.signs(e) == kSignPositive || (sign_at_point(e) == int8_t{1} && !may_jump(e));
}

// A constant is the same near every point: real where its value is, as
// acos(−1) = π is at the end of acos's cut, where its argument is no
// value inside (−1, 1).
bool ValuesNearPoint::real_constant(ExprId e) {
  return !depends_.depends(e) && decide_sign(e, pool_, budget_).has_value();
}

bool ValuesNearPoint::may_jump(ExprId e) {
  return search_dag(
      pool_, e,
      [&](ExprId id, const ExprNode& node) {
        // A step whose argument is free of the variable stays put near the point: floor(y) is
        // passed over when the variable is x.
        if (!depends_.depends(id)) return SearchAnswer::Absent;
        if (node.kind() == NodeKind::Piecewise) return SearchAnswer::Found;
        if (node.kind() != NodeKind::Func) return SearchAnswer::Look;
        const PrimitiveRow* row = builtin_row(pool_.function_head(id));
        if (row == nullptr) return SearchAnswer::Look;
        switch (row->singularities) {
          case RealSingularities::Integers:
          case RealSingularities::HalfIntegers:
          case RealSingularities::SignChange:
          case RealSingularities::CutOnNegativeAxis:
            return SearchAnswer::Found;
          default:
            // The function itself does not jump, but its arguments may, as in sin(floor(x)), so
            // the search goes on below it.
            return SearchAnswer::Look;
        }
      },
      jumps_, budget_);
}

bool ValuesNearPoint::real_near_point(ExprId root) {
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    if (real_.count(id) != 0) return id;
    return std::nullopt;
  };
  auto finish = [&](RebuildFrame& f) {
    bool real = true;
    // The lookup by new_kids works because finish returns f.id, which keeps the children's ids the
    // ones stored in real_.
    for (ExprId k : f.new_kids) real = real && real_.at(k);
    // node_real is asked only when all children are real; one child that is not settles the node
    // as not real.
    real_.emplace(f.id, real && node_real(f.id, *f.node));
    return f.id;
  };
  rewrite_bottom_up(pool_, root, whole, finish, budget_);
  return real_.at(root);
}

// The node's own condition, its children being real.
bool ValuesNearPoint::node_real(ExprId id, const ExprNode& node) {
  switch (node.kind()) {
    case NodeKind::Integer:
    case NodeKind::Rational:
    case NodeKind::Float:
    case NodeKind::Add:
    case NodeKind::Mul:
      return true;
    case NodeKind::Symbol: {
      const SymbolNode& s = node.as<SymbolNode>();
      return s.domain != Domain::Complex && s.commutative;
    }
    case NodeKind::Pow: {
      const PowNode& p = node.as<PowNode>();
      if (pool_.kind(p.exponent) == NodeKind::Integer) return true;
      // The mask leaves 0 only if the domain signs include neither negative nor unknown, so a base
      // that may be 0 passes here. For x of unknown sign, x^(1/3) passes at the point 2 through
      // positive_at_point and fails at 0.
      return (domains_.signs(p.base) & ~(kSignPositive | kSignZero)) == 0 || positive_at_point(p.base) ||
             real_constant(id);
    }
    case NodeKind::Func: {
      const auto& args = node.as<FuncNode>().args;
      const PrimitiveRow* row = builtin_row(pool_.function_head(id));
      if (row == nullptr) return true;
      switch (row->branch_cuts) {
        case BranchCuts::None:
        case BranchCuts::ImaginaryBeyondOne:
          return true;
        case BranchCuts::NegativeReals:
          return (args.size() == 1 && positive_at_point(args[0])) || real_constant(id);
        case BranchCuts::RealsBeyondOne: {
          if (args.size() != 1) return false;
          const ExprId one = pool_.integer_i32(1), minus_one = pool_.integer_i32(-1);
          // Both 1 − u and 1 + u must be positive, which is −1 < u < 1. With u = x, the point 1/2
          // gives 1/2 and 3/2 and passes; the point 1 gives 0 for the first and fails.
          return (positive_at_point(pool_.add({one, pool_.mul({minus_one, args[0]})})) &&
                  positive_at_point(pool_.add({one, args[0]}))) ||
                 real_constant(id);
        }
        case BranchCuts::Unlisted:
          return false;
      }
      return false;
    }
    default:
      return false;
  }
}

std::optional<ComplexParts> ValuesNearPoint::parts(ExprId root) {
  // Fills real_ for the nodes below root; node_parts reads it with at(), which throws on a missing
  // id.
  real_near_point(root);
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    // Absent results are stored too, so a node that could not be split is not tried again.
    if (parts_.count(id) != 0) return id;
    return std::nullopt;
  };
  auto finish = [&](RebuildFrame& f) {
    parts_.emplace(f.id, node_parts(f.id, *f.node, f.new_kids));
    return f.id;
  };
  rewrite_bottom_up(pool_, root, whole, finish, budget_);
  return parts_.at(root);
}

std::optional<ComplexParts> ValuesNearPoint::node_parts(ExprId id, const ExprNode& node,
                                                        const std::vector<ExprId>& kid_ids) {
  // A real node is itself, whatever its kind.
  if (real_.at(id)) return ComplexParts{id, zero_};
  std::vector<ComplexParts> kids;
  for (ExprId k : kid_ids) {
    const std::optional<ComplexParts>& p = parts_.at(k);
    if (!p) return std::nullopt;
    kids.push_back(*p);
  }
  switch (node.kind()) {
    case NodeKind::Add: {
      std::vector<ExprId> re, im;
      for (const ComplexParts& k : kids) {
        re.push_back(k.re);
        im.push_back(k.im);
      }
      return ComplexParts{sum_of(pool_, std::move(re), zero_), sum_of(pool_, std::move(im), zero_)};
    }
    case NodeKind::Mul: {
      size_t off_reals = 0;
      ComplexParts acc{pool_.integer_i32(1), zero_};
      for (const ComplexParts& k : kids) {
        // Only factors with a nonzero imaginary part count towards the cap; real ones may be any
        // number.
        if (k.im != zero_ && ++off_reals > kMaxComplexFactors) return std::nullopt;
        acc = times(pool_, acc, k, zero_);
      }
      return acc;
    }
    case NodeKind::Pow:
      // The children are the base, then the exponent.
      if (kids[1].im != zero_) return std::nullopt;
      return power_parts(node.as<PowNode>().exponent, kids[0]);
    case NodeKind::Func: {
      const PrimitiveRow* row = builtin_row(pool_.function_head(id));
      if (row == nullptr || row->complex_parts == nullptr || kids.size() != 1) return std::nullopt;
      return row->complex_parts(pool_, kids[0], sign_at_point(kids[0].re));
    }
    default:
      return std::nullopt;
  }
}

std::optional<ComplexParts> ValuesNearPoint::power_parts(ExprId exponent, ComplexParts base) {
  if (const std::optional<int64_t> k = as_i64(pool_, exponent)) {
    if (*k < -kMaxPartsPower || *k > kMaxPartsPower) return std::nullopt;
    ComplexParts b = base;
    if (*k < 0) {
      // 1/(re + i·im) = (re − i·im)/(re² + im²).
      const ExprId two = pool_.integer_i32(2);
      // Shared by both parts: for 3 + 4i it is 1/25, giving 3/25 and −4/25.
      const ExprId inverse_norm =
          pool_.pow(sum_of(pool_, {pool_.pow(base.re, two), pool_.pow(base.im, two)}, zero_), pool_.integer_i32(-1));
      b = {product_of(pool_, base.re, inverse_norm, zero_),
           negative_of(pool_, product_of(pool_, base.im, inverse_norm, zero_), zero_)};
    }
    ComplexParts acc{pool_.integer_i32(1), zero_};
    // Starting from 1, exponent 0 yields 1 + 0i. For (1 + 2i)^2 the rounds give 1 + 2i, then −3 +
    // 4i; a negative exponent multiplies the inverse |k| times.
    for (int64_t i = 0; i < (*k < 0 ? -*k : *k); ++i) acc = times(pool_, acc, b, zero_);
    return acc;
  }
  // A real base negative at the point, to a rational power q: the principal
  // value (−b)^q·exp(iπq).
  const std::optional<BigRat> q = rational_value(pool_, exponent);
  // The sign must be proven negative; zero, positive or undecided all end here.
  if (!q || base.im != zero_ || sign_at_point(base.re) != int8_t{-1}) return std::nullopt;
  // With −b positive the modulus is a positive real. (−8)^(1/3) has modulus 2 and angle π/3, so
  // its value is 1 + i·√3, not −2.
  const ExprId modulus = pool_.pow(negative_of(pool_, base.re, zero_), exponent);
  // Written directly so that the real part is the zero id; the general form would leave it as a
  // product with cos(π/2), which the id tests do not see as zero.
  if (*q == BigRat(BigInt(1), BigInt(2))) return ComplexParts{zero_, modulus};
  const ExprId angle = pool_.mul({exponent, pi_expr(pool_)});
  return ComplexParts{product_of(pool_, modulus, pool_.func(FunctionHead::Cos, {angle}), zero_),
                      product_of(pool_, modulus, pool_.func(FunctionHead::Sin, {angle}), zero_)};
}

}  // namespace quorvane
