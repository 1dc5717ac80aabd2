// Primality and the next prime, for integers of any size, by FLINT. Up to
// kMaxPrimeProofBits primality is proved (BPSW first, then a proof: about 2 s
// at 300 digits, 7 s at 462); above, a BPSW probable prime counts as prime
// (0.03 s at 1000 digits).
#pragma once

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// n <= 0 is Domain "isprime expects a positive integer". 1 is not prime;
// otherwise true when FLINT's test does not find n composite.
bool isprime(const BigInt& n);

// The least prime above n (2 for every n below 2). With `proved` the answer is
// proved prime, otherwise it is a BPSW probable prime. The budget is polled
// between candidates.
BigInt nextprime(const BigInt& n, bool proved, Budget* budget = nullptr);

}  // namespace quorvane
