// IdealError: how the radical and the primary decomposition fail.
//
// Contract: the binding layer raises it as a plain ValueError carrying
// message() (no code, remediation or span), so it is not an area error. The
// variant order is part of the interface. NotCertified is reported where no
// method at hand can show a component primary or an ideal radical: a result is
// never labelled primary or radical unless it was shown to be.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace quorvane {

class GbPoly;

class IdealError : public std::exception {
 public:
  enum class Kind : uint8_t { EmptyGenerators, InconsistentNVars, RecursionDepth, FactorizationFailed, NotCertified };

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

  Kind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  IdealError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// Throws EmptyGenerators for an empty list and InconsistentNVars when some
// generator's n_vars differs from the first one's, checked in that order.
void check_generators(const std::vector<GbPoly>& generators);

}  // namespace quorvane
