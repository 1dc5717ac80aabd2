// Whether a peer program that a cross-check runs is installed. Where it is
// missing the cross-check is skipped, except in a run that requires its peers
// (QUORVANE_REQUIRE_PEERS, set by make test), where the failure recorded here
// outlasts the skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorvane::testing {

inline bool peer_program_installed(const std::string& command) {
  if (std::system(("command -v " + command + " > /dev/null 2>&1").c_str()) == 0) return true;
  if (std::getenv("QUORVANE_REQUIRE_PEERS") != nullptr) {
    ADD_FAILURE() << command << " is not installed (scripts/install-deps.sh installs it)";
  }
  return false;
}

}  // namespace quorvane::testing
