#include "core/primitive/poles.hpp"

namespace quorvane {

bool at_listed_pole(const PrimitiveRow& row, std::span<const BigRat> args) {
  if (args.size() != 1) return false;
  switch (row.singularities) {
    case RealSingularities::ZeroOfArgument: return args[0].sign() == 0;
    case RealSingularities::NonPositiveIntegers: return args[0].is_integer() && args[0].sign() <= 0;
    default: return false;
  }
}

}  // namespace quorvane
