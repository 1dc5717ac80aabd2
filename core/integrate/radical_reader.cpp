/*
 * Reads root calls and fractional powers into one form of radicand, numerator and index, and
 * writes powers of a root back. The two directions must agree on the branch: root_branch
 * classifies the radicals, and the flag of root_power has to match, since a cbrt call and a
 * principal power differ for a negative radicand.
 */
#include "core/integrate/radical_reader.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <string_view>

namespace quorvane {

namespace {

constexpr std::string_view kCubeRoot = "cbrt";

// The index of a root call: sqrt 2, cbrt 3, else 0.
int64_t root_call_index(const ExprPool& pool, ExprId id, const FuncNode& call) {
  // The callers rely on this check when they read args[0].
  if (call.args.size() != 1) return 0;
  if (pool.function_head(id) == FunctionHead::Sqrt) return 2;
  return call.name == kCubeRoot ? 3 : 0;
}

// std::cbrt is overloaded, so this wrapper gives the point kernel one plain double function to
// hold.
double real_cube_root(double v) { return std::cbrt(v); }

}  // namespace

std::optional<RadicalRead> read_radical(const ExprPool& pool, ExprId id) {
  const ExprNode& node = pool.node(id);
  if (const auto* p = node.get_if<PowNode>()) {
    // An Integer exponent is another node kind, so x^2 is absent, while x^(−2/3) reads as
    // numerator −2 and index 3.
    const auto* q = pool.node(p->exponent).get_if<RationalNode>();
    if (q == nullptr) return std::nullopt;
    const BigInt num = q->value.numerator(), den = q->value.denominator();
    if (!num.fits_i64() || !den.fits_i64()) return std::nullopt;
    return RadicalRead{p->base, num.to_i64(), den.to_i64(), false};
  }
  if (const auto* f = node.get_if<FuncNode>()) {
    const int64_t index = root_call_index(pool, id, *f);
    if (index == 0) return std::nullopt;
    return RadicalRead{f->args[0], 1, index, true};
  }
  return std::nullopt;
}

PointKernel radical_call_kernel(const ExprPool& pool, ExprId id) {
  if (!is_real_cube_root_call(pool, id)) return {};
  return PointKernel{real_cube_root, nullptr};
}

bool is_real_cube_root_call(const ExprPool& pool, ExprId id) {
  const auto* f = pool.node(id).get_if<FuncNode>();
  return f != nullptr && pool.function_head(id) == FunctionHead::Other && root_call_index(pool, id, *f) == 3;
}

RootBranch root_branch(const ExprPool& pool, std::span<const ExprId> radicals) {
  const auto real = [&](ExprId id) { return is_real_cube_root_call(pool, id); };
  // An empty list also lands here, as do sqrt calls: only cbrt calls count as real.
  if (std::none_of(radicals.begin(), radicals.end(), real)) return RootBranch::Principal;
  return std::all_of(radicals.begin(), radicals.end(), real) ? RootBranch::RealCubeRoot : RootBranch::Mixed;
}

ExprId root_power(ExprPool& pool, ExprId radicand, int64_t k, int64_t n, bool real_cube_root) {
  if (!real_cube_root) return pool.pow(radicand, pool.rational_i32(int32_t(k), int32_t(n)));
  // Division in C++ truncates toward zero, so a negative k needs its own form to round down and
  // keep r in 0..2: k = −1 gives q = −1, r = 2, that is g^−1·cbrt(g)^2.
  const int64_t q = k >= 0 ? k / 3 : -((2 - k) / 3);
  const int64_t r = k - 3 * q;
  std::vector<ExprId> parts;
  if (q != 0) parts.push_back(q == 1 ? radicand : pool.pow(radicand, pool.integer_i64(q)));
  const ExprId y = pool.func(std::string(kCubeRoot), {radicand});
  if (r != 0) parts.push_back(r == 1 ? y : pool.pow(y, pool.integer_i64(r)));
  // Reached only for k = 0, where q and r are both 0.
  if (parts.empty()) return pool.integer_i64(1);
  return parts.size() == 1 ? parts[0] : pool.mul(std::move(parts));
}

}  // namespace quorvane
