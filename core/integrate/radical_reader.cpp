#include "core/integrate/radical_reader.hpp"

#include <cmath>
#include <string_view>

namespace quorvane {

namespace {

constexpr std::string_view kCubeRoot = "cbrt";

// The index of a root call: sqrt 2, cbrt 3, else 0.
int64_t root_call_index(const ExprPool& pool, ExprId id, const FuncNode& call) {
  if (call.args.size() != 1) return 0;
  if (pool.function_head(id) == FunctionHead::Sqrt) return 2;
  return call.name == kCubeRoot ? 3 : 0;
}

double real_cube_root(double v) { return std::cbrt(v); }

}  // namespace

std::optional<RadicalRead> read_radical(const ExprPool& pool, ExprId id) {
  const ExprNode& node = pool.node(id);
  if (const auto* p = node.get_if<PowNode>()) {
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
  const auto* f = pool.node(id).get_if<FuncNode>();
  if (f == nullptr || pool.function_head(id) != FunctionHead::Other || root_call_index(pool, id, *f) != 3) return {};
  return PointKernel{real_cube_root, nullptr};
}

}  // namespace quorvane
