// IdealError: how the radical and the primary decomposition fail.
//
// Contract: an area error (core/errors/area_error.hpp) raised as a plain
// ValueError carrying message() alone (no code, remediation or span reach
// Python). The variant order is part of the interface. NotCertified is
// reported where no method at hand can show a component primary or an ideal
// radical: a result is never labelled primary or radical unless it was shown
// to be.
#pragma once

#include <string>
#include <vector>

#include "core/errors/area_error.hpp"

namespace quorvane {

class GbPoly;

class IdealError : public IdealErrorBase {
 public:
  using IdealErrorBase::IdealErrorBase;

  static IdealError empty_generators() { return {Kind::EmptyGenerators, "ideal generators must be non-empty"}; }
  static IdealError inconsistent_n_vars() {
    return {Kind::InconsistentNVars, "inconsistent n_vars across generators"};
  }
  static IdealError recursion_depth() {
    return {Kind::RecursionDepth, "primary decomposition exceeded recursion depth"};
  }
  // `detail`: "internal: expected univariate in var 0", "could not build
  // integer model" or "FLINT factor_over_z".
  static IdealError factorization_failed(const std::string& detail) {
    return {Kind::FactorizationFailed, "univariate factorization failed: " + detail};
  }
  // `what`: "primary decomposition" or "radical"; `reason` says which ideal.
  static IdealError not_certified(const std::string& what, const std::string& reason) {
    return {Kind::NotCertified, what + " could not be certified: " + reason};
  }
};

// Throws EmptyGenerators for an empty list and InconsistentNVars when some
// generator's n_vars differs from the first one's, checked in that order.
void check_generators(const std::vector<GbPoly>& generators);

}  // namespace quorvane
