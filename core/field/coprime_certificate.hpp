// A fast proof that two polynomials over a number field are coprime.
//
// Contract: certify_coprime(k, a, b) returns true only when gcd(a, b) = 1 over
// K = Q[y]/(m); false means "not shown", never "not coprime". It reduces a, b
// and m modulo a few word-size primes p at which every denominator, the
// modulus' leading coefficient and both leading coefficients survive, and
// runs the Euclidean algorithm over (Z/p)[y]/(m mod p). Where that run inverts
// every leading coefficient and ends in a nonzero constant, the resultant of
// a and b is nonzero modulo p, hence nonzero in K, so the gcd over K is 1.
// Cost: a few word-size Euclidean runs, against the rational Euclidean
// algorithm whose coefficients grow with the degree.
#pragma once

#include "core/field/number_field.hpp"

namespace quorvane {

bool certify_coprime(const NumberField& k, const NfPoly& a, const NfPoly& b);

}  // namespace quorvane
