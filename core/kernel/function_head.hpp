// Interned heads of Func nodes.
//
// Contract:
// - Every built-in function name has a fixed small id, the same in every pool
//   and every process (the primitive registry's order); every other name is
//   FunctionHead::Other and is told apart by its text. The kernel knows a
//   head's identity only (its id and its name); what a head means (its
//   values, enclosures, printed forms, rules) is its row in the primitive
//   table (core/primitive/builtin_table.hpp).
// - A Func node keeps its name as written; the pool derives the head from the
//   name when the node is interned (ExprPool::function_head reads it back in
//   O(1) without touching the node), so pool files store names and load into
//   the same heads everywhere.
// - Names compare byte for byte: "Sin" is Other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

// In the registration order of the built-in primitives.
enum class FunctionHead : uint8_t {
  Sin, Cos, Exp, Log, Sqrt, Tan, Sinh, Cosh, Tanh, Asin, Acos, Atan, Erf, Erfc,
  EllipticK, EllipticE, EllipticF, EllipticPi, Abs, Sign, Floor, Ceil, Round, Atan2, Gamma, Min, Max,
  Other = 0xFF,  // any other name, and "not a Func node" where a head is asked of another kind
};
inline constexpr size_t kBuiltinHeadCount = 27;

// The head of a function name; Other for every name that is not a built-in's.
FunctionHead function_head(std::string_view name) noexcept;
// The name of a built-in head; the empty text for Other.
std::string_view function_head_name(FunctionHead head) noexcept;

inline constexpr bool is_builtin_head(FunctionHead head) noexcept {
  return static_cast<size_t>(head) < kBuiltinHeadCount;
}

}  // namespace quorvane
