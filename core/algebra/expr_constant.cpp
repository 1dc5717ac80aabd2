/*
 * Reads purely numeric expressions as exact rationals and reshapes products so that their constant
 * part can be taken out. Evaluation is handed to the shared field reading, over a field that
 * checks sizes before it multiplies. Splitting sorts only the top-level factors of a product, so a
 * caller whose products nest runs flatten_product first and splits its result.
 */
#include "core/algebra/expr_constant.hpp"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/algebra/field_reading.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"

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
    // The sizes are added as doubles, so the sum cannot wrap the way an integer sum could.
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
  // A lone factor is returned as itself, so 3·x splits into (3, x) with no one-factor products.
  auto join = [&](std::vector<ExprId>& part) {
    if (part.empty()) return one;
    if (part.size() == 1) return part[0];
    return pool.mul(std::move(part));
  };
  const ExprId c = join(constant);
  return {c, join(dependent)};
}

ExprId flatten_product(ExprPool& pool, ExprId a) {
  constexpr size_t kMaxFactorsRead = 4096;
  std::vector<ExprId> factors;
  // Each entry is a node with the outer exponent still to be applied to it. For (c·(x·y)^2)^−1 the
  // inner product is reached with −2, giving c^−1·x^−2·y^−2.
  std::vector<std::pair<ExprId, int64_t>> pending{{a, 1}};
  bool changed = false;
  size_t read = 0;
  while (!pending.empty()) {
    if (++read > kMaxFactorsRead) return a;
    const auto [g, k] = pending.back();
    pending.pop_back();
    const ExprNode& n = pool.node(g);
    if (const auto* m = n.get_if<MulNode>()) {
      changed = changed || g != a;
      // Pushed in reverse because the stack pops from the back; the factors come out in their
      // original order, which non-commutative ones need.
      for (size_t i = m->factors.size(); i-- > 0;) pending.emplace_back(m->factors[i], k);
      continue;
    }
    // (a·b)^k is a^k·b^k only where the factors commute.
    if (const auto* p = n.get_if<PowNode>();
        p != nullptr && pool.kind(p->base) == NodeKind::Mul && pool.is_commutative(p->base)) {
      const std::optional<int64_t> e = as_i64(pool, p->exponent);
      // Formed in 128 bits, since two 64-bit exponents can overflow. A result out of range leaves
      // the power whole, as one factor.
      const __int128 ke = e ? static_cast<__int128>(*e) * k : 0;
      if (e && ke >= -INT64_MAX && ke <= INT64_MAX) {
        changed = true;
        pending.emplace_back(p->base, static_cast<int64_t>(ke));
        continue;
      }
    }
    factors.push_back(k == 1 ? g : pool.pow(g, pool.integer_i64(k)));
  }
  return changed ? pool.mul(std::move(factors)) : a;
}

}  // namespace quorvane
