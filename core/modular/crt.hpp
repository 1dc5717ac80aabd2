// Chinese-remainder lifting of modular images of a polynomial back to Z.
//
// Each image is a MultiPolyFp paired with the modulus it is read under (the
// image's own `modulus` field is not consulted). The moduli must be at least
// 2 and pairwise coprime; each coefficient is read as a residue modulo its
// paired modulus. Every coefficient of the result is the unique value in the
// symmetric range (-M/2, M/2], M the product of the moduli, that agrees with
// every image: reducing the result modulo any paired modulus gives that image
// back.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_fp.hpp"

namespace quorvane {

struct CrtImage {
  MultiPolyFp poly;
  uint64_t modulus;
};

// Errors, in the order they are checked: ModularError::NoImages for an empty
// list; IncompatibleImages when an image's variable list differs from the
// first's; InvalidModulus (m) for the first paired modulus m below 2;
// IncompatibleImages when two moduli share a factor (a repeated prime
// included). Work is linear in the number of images per step, quadratic in
// all: about 1000 images of 64-bit primes lift in a millisecond per term.
// The result is over the first image's variable list. A budget, when given, is
// charged a unit per term of each image lifted (Ctrl-C stops a long lift).
MultiPoly lift_crt(const std::vector<CrtImage>& images, Budget* budget = nullptr);

}  // namespace quorvane
