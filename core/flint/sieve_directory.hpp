// A private working directory for FLINT 2's quadratic sieve.
//
// FLINT 2.x keeps the relations of its quadratic sieve (reached by
// fmpz_factor and fmpz_euler_phi on large composites) in a file that it names
// itself in the current working directory: it crashes the process when that
// directory is not writable, and in a shared directory it truncates whatever
// its predictable name points to. While a SieveDirectory lives, the working
// directory is a fresh directory of the platform's temporary area, readable
// by this user only; the destructor restores the previous one and removes
// the directory. FLINT 3 keeps its relations elsewhere, and there the guard
// does nothing.
//
// The working directory belongs to the process: no other thread may use
// relative paths while a guard lives (the Python layer holds the interpreter
// lock throughout).
#pragma once

#include <string>

namespace quorvane {

// Sizes below this many bits never reach the sieve.
inline constexpr unsigned kSieveMinBits = 64;

class SieveDirectory {
 public:
  // `needed` false (a number too small for the sieve) makes the guard inert.
  // Throws LimitExceeded when no private directory can be made.
  explicit SieveDirectory(bool needed);
  ~SieveDirectory();
  SieveDirectory(const SieveDirectory&) = delete;
  SieveDirectory& operator=(const SieveDirectory&) = delete;

 private:
  int saved_ = -1;  // descriptor of the previous working directory
  std::string path_;
};

}  // namespace quorvane
