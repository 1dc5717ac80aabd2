/*
 * Does 64-bit addition, multiplication and powers with an overflow check at each arithmetic step,
 * giving nothing instead of a wrapped value. apply_primitive picks the function for an operator.
 */
#include "core/egraph/checked_i64.hpp"

namespace quorvane::egraph_detail {

std::optional<int64_t> checked_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::optional<int64_t> checked_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::optional<int64_t> checked_pow(int64_t base, int64_t exponent) {
  if (exponent < 0) return std::nullopt;
  // Square and multiply; the base is squared only while exponent bits remain,
  // so 2^62 succeeds although 2^64 would not fit.
  int64_t result = 1;
  while (exponent > 0) {
    if (exponent & 1) {
      // For 3^5 the result becomes 3, the base 9 and then 81, and the last bit gives 3·81 = 243.
      // The loop runs at most 63 times, whatever the exponent.
      if (__builtin_mul_overflow(result, base, &result)) return std::nullopt;
    }
    exponent >>= 1;
    if (exponent > 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

std::optional<int64_t> apply_primitive(EgraphPrimitive op, int64_t a, int64_t b) {
  switch (op) {
    case EgraphPrimitive::Add:
      return checked_add(a, b);
    case EgraphPrimitive::Mul:
      return checked_mul(a, b);
    case EgraphPrimitive::Pow:
      return checked_pow(a, b);
  }
  // Reached only by a value that is none of the enumerators.
  return std::nullopt;
}

}  // namespace quorvane::egraph_detail
