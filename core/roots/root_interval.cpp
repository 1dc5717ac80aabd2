#include "core/roots/root_interval.hpp"

namespace quorvane {

std::pair<std::string, std::string> RootInterval::exact_text(const BigRat& q) {
  return {q.numerator().to_string(10), q.denominator().to_string(10)};
}

namespace {

std::string rational_text(const BigRat& q) {
  if (q.is_integer()) return q.numerator().to_string(10);
  return q.numerator().to_string(10) + "/" + q.denominator().to_string(10);
}

}  // namespace

std::string RootInterval::to_string() const { return "[" + rational_text(lo) + ", " + rational_text(hi) + "]"; }

}  // namespace quorvane
