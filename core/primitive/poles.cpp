/*
 * Exact rational tests for arguments at which a call has no value, reached through a row's
 * function pointer. Each predicate checks the argument count before it indexes the span, so a
 * wrong count gives false.
 */
#include "core/primitive/poles.hpp"

#include "core/primitive/primitive_row.hpp"

namespace quorvane {

namespace {

// Just above π/2 (π/2 = 1.57079632679489661923132169163975144209858469968755…):
// an amplitude at least this far out is proven past it.
const BigRat& half_pi_above() {
  // The last digit is rounded up; rounded down, the bound would admit amplitudes still short of
  // π/2.
  static const BigRat b(BigInt(*BigInt::from_string("15707963267948966192313216916397514420985846996876")),
                        BigInt(*BigInt::from_string("10000000000000000000000000000000000000000000000000")));
  return b;
}

// |φ| > π/2, proven by the bound.
bool past_quarter_period(const BigRat& phi) { return phi.abs() >= half_pi_above(); }

}  // namespace

namespace exact_poles {

bool zero_argument(std::span<const BigRat> args) { return args.size() == 1 && args[0].is_zero(); }

bool non_positive_integer(std::span<const BigRat> args) {
  return args.size() == 1 && args[0].is_integer() && args[0].sign() <= 0;
}

bool parameter_one(std::span<const BigRat> args) { return args.size() == 1 && args[0].is_one(); }

bool elliptic_f(std::span<const BigRat> args) {
  return args.size() == 2 && args[1].is_one() && past_quarter_period(args[0]);
}

bool elliptic_pi(std::span<const BigRat> args) {
  // The order is n, φ, m: (1, 2, 0) is a pole since 2 exceeds the bound, (1, 1, 0) is not.
  return args.size() == 3 && (args[0].is_one() || args[2].is_one()) && past_quarter_period(args[1]);
}

bool unit_magnitude(std::span<const BigRat> args) { return args.size() == 1 && args[0].abs().is_one(); }

// Leaves the amplitude untested; the caller must place φ itself.
bool either_is_one(std::span<const BigRat> args) {
  return args.size() == 2 && (args[0].is_one() || args[1].is_one());
}

}  // namespace exact_poles

bool at_listed_pole(const PrimitiveRow& row, std::span<const BigRat> args) {
  return row.exact_pole != nullptr && row.exact_pole(args);
}

}  // namespace quorvane
