#include "core/algebra/expr_constant.hpp"

#include <limits>
#include <vector>

#include "core/algebra/expr_queries.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/size_caps.hpp"

namespace quorvane {

namespace {

// Q with every product checked against the size caps before it is formed.
struct CappedRationalField : RationalField {
  BigRat mul(const BigRat& a, const BigRat& b) const {
    check(a, b);
    return a * b;
  }
  void mul_to(BigRat& r, const BigRat& a) const {
    check(r, a);
    r *= a;
  }
  void check(const BigRat& a, const BigRat& b) const {
    check_result_bits(static_cast<double>(size_bits(a)) + static_cast<double>(size_bits(b)), "product");
  }
};

}  // namespace

std::optional<BigRat> eval_rational_constant(const ExprPool& pool, ExprId e, Budget* budget) {
  constexpr ReadingRules kRules{false, true, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  return read_in_field(pool, e, CappedRationalField{}, kRules, nullptr, budget);
}

std::pair<ExprId, ExprId> split_constant_factor(ExprPool& pool, ExprId e, ExprId var) {
  const ExprId one = pool.integer_i64(1);
  const auto* mul = pool.node(e).get_if<MulNode>();
  if (mul == nullptr) return free_of(pool, e, var) ? std::pair{e, one} : std::pair{one, e};
  std::vector<ExprId> constant, dependent;
  for (ExprId f : mul->factors) (free_of(pool, f, var) ? constant : dependent).push_back(f);
  if (constant.empty()) return {one, e};
  auto join = [&](std::vector<ExprId>& part) {
    if (part.empty()) return one;
    if (part.size() == 1) return part[0];
    return pool.mul(std::move(part));
  };
  const ExprId c = join(constant);
  return {c, join(dependent)};
}

}  // namespace quorvane
