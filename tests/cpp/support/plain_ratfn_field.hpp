// Q(x) without its gcd kernel: the Euclidean algorithm over Q(x) alone, as a
// reference for the kernel and for its benchmark.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/ratfn.hpp"

namespace quorvane::test {

struct PlainRatFnField {
  using Element = RatFn;
  RatFnField k;
  bool eq(const RatFn& a, const RatFn& b) const { return k.eq(a, b); }
  RatFn add(const RatFn& a, const RatFn& b) const { return k.add(a, b); }
  std::optional<RatFn> inv(const RatFn& a) const { return k.inv(a); }
  RatFn mul(const RatFn& a, const RatFn& b) const { return k.mul(a, b); }
  RatFn neg(const RatFn& a) const { return k.neg(a); }
  RatFn one() const { return k.one(); }
  RatFn sub(const RatFn& a, const RatFn& b) const { return k.sub(a, b); }
  RatFn zero() const { return k.zero(); }
  bool is_zero(const RatFn& a) const { return k.is_zero(a); }
  RatFn from_i64(int64_t n) const { return k.from_i64(n); }
  uint64_t size_bits(const RatFn& a) const { return k.size_bits(a); }
};
static_assert(Field<PlainRatFnField>);

}  // namespace quorvane::test
