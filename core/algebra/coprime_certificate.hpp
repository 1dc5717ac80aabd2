// A fast proof that two polynomials over a number field, or over Q(x), are
// coprime.
//
// Contract: certify_coprime(k, a, b) returns true only when gcd(a, b) = 1 over
// K = Q[y]/(m); false means "not shown", never "not coprime". It reduces a, b
// and m modulo a few word-size primes p (the first three below 2^62, from
// core/algebra/prime_stream.hpp) at which every denominator, the modulus'
// leading coefficient and both leading coefficients survive, and runs the
// dense Euclidean algorithm over F_p[y]/(m mod p) (AlgExt<PrimeField>). Where that run inverts
// every leading coefficient and ends in a nonzero constant, the resultant of
// a and b is nonzero modulo p, hence nonzero in K, so the gcd over K is 1.
// Over Q(x) the coefficients are evaluated at a point x = c modulo p (every
// denominator nonzero there, both leading coefficients too); a nonzero
// constant at the end of the Euclidean run over Z/p shows the resultant in t
// nonzero at (c, p), hence nonzero, so the gcd over Q(x) is 1.
// Cost: a few word-size Euclidean runs, against the rational Euclidean
// algorithm whose coefficients grow with the degree.
#pragma once

#include <vector>

#include "core/algebra/number_field.hpp"
#include "core/algebra/ratfn.hpp"

namespace quorvane {

bool certify_coprime(const NumberField& k, const NfPoly& a, const NfPoly& b);
bool certify_coprime(const RatFnField& k, const std::vector<RatFn>& a, const std::vector<RatFn>& b);

}  // namespace quorvane
