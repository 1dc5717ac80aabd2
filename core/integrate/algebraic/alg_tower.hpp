// Towers of two square roots over Q as one simple extension: K = Q(√d), the
// field K(√α) for α = a0 + a1·√d and, when that field is not normal over Q,
// its closure K(√α, √ᾱ). A primitive element θ is searched among k·√d + √α
// (k = 0 … 8), its minimal polynomial found by linear algebra over Q, and √d,
// √α (and √ᾱ) written as polynomials in θ; a normal quartic also gets the
// images of θ under its four automorphisms.
//
// Contract: exact; every result is verified before it is returned and is
// absent when a check fails (a base field not of the form z^2 − d, N = α·ᾱ = 0,
// no primitive element among the nine tried, a square root missing, a
// conjugate that is no root or repeats). Nothing is raised.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"

namespace quorvane {

struct TowerPrimitive {
  QPoly minpoly;        // monic of degree 2·deg m
  QPoly z_in_theta;     // z as a polynomial in θ
  QPoly root_in_theta;  // √α as a polynomial in θ
};

struct GaloisQuartic {
  QPoly minpoly;  // degree 4
  QPoly sqrt_d;
  QPoly sqrt_alpha;
  // θ under: the identity, √α ↦ −√α, (√d ↦ −√d, √α ↦ √ᾱ), (√d ↦ −√d, √α ↦ −√ᾱ).
  std::vector<QPoly> conjugates;
};

struct OcticClosure {
  QPoly minpoly;  // degree 8
  QPoly sqrt_d;
  QPoly sqrt_alpha;
  QPoly sqrt_conj_alpha;  // with √α·√ᾱ = √N
};

// θ = k·z + √α over K = Q[z]/(m), deg m ≥ 2, α reduced modulo m.
std::optional<TowerPrimitive> tower_primitive_element(const QPoly& m, const QPoly& alpha);
// m = z^2 − d, α = a0 + a1·z.
std::optional<GaloisQuartic> galois_quartic_tower(const QPoly& m, const QPoly& alpha);
std::optional<OcticClosure> octic_tower_closure(const QPoly& m, const QPoly& alpha);
// (u, v) with (u + v·√c)^2 = a + b·√c, u ≥ 0 (u > 0 when b ≠ 0).
std::optional<std::pair<BigRat, BigRat>> sqrt_in_quadratic_field(const BigRat& a, const BigRat& b, const BigRat& c);
// p(q) reduced modulo m.
QPoly poly_compose_mod(const QPoly& p, const QPoly& q, const QPoly& m);

}  // namespace quorvane
