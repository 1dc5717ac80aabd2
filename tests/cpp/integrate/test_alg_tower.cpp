// Towers of two square roots over Q as one simple extension: every result is
// checked by the identities it claims (√d² = d, √α² = α, √ᾱ² = ᾱ modulo the
// minimal polynomial, the conjugates are distinct roots that move √d and √α
// as they should), on the normal, the cyclic and the non-normal case.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "core/integrate/algebraic/alg_tower.hpp"

namespace quorvane {
namespace {

BigRat q(int64_t a, int64_t b = 1) { return BigRat(BigInt(a), BigInt(b)); }

QPoly poly(std::initializer_list<BigRat> c) { return QPoly(c); }

QPoly square_mod(const QPoly& a, const QPoly& mu) { return qpoly_trim(qpoly_rem(qpoly_mul(a, a), mu)); }

const QPoly kSqrt2Base = poly({q(-2), q(0), q(1)});  // z^2 − 2

TEST(AlgTower, NormalQuartic) {
  // α = 3: θ = √3 spans only two dimensions, so θ = √2 + √3.
  const std::optional<GaloisQuartic> t = galois_quartic_tower(kSqrt2Base, poly({q(3)}));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->minpoly, poly({q(1), q(0), q(-10), q(0), q(1)}));
  EXPECT_EQ(t->sqrt_d, poly({q(0), q(-9, 2), q(0), q(1, 2)}));
  EXPECT_EQ(t->sqrt_alpha, poly({q(0), q(11, 2), q(0), q(-1, 2)}));
  EXPECT_EQ(square_mod(t->sqrt_d, t->minpoly), poly({q(2)}));
  EXPECT_EQ(square_mod(t->sqrt_alpha, t->minpoly), poly({q(3)}));
  ASSERT_EQ(t->conjugates.size(), 4u);
  // σ(√d) = ±√d and σ(√α) = ±√α or ±√ᾱ in the order identity, −w, (−z, √ᾱ), (−z, −√ᾱ).
  const int d_sign[] = {1, 1, -1, -1};
  const int a_sign[] = {1, -1, 1, -1};
  for (size_t i = 0; i < 4; ++i) {
    const QPoly& s = t->conjugates[i];
    EXPECT_TRUE(qpoly_trim(poly_compose_mod(t->minpoly, s, t->minpoly)).empty()) << i;
    EXPECT_EQ(poly_compose_mod(t->sqrt_d, s, t->minpoly), qpoly_scale(t->sqrt_d, q(d_sign[i]))) << i;
    // α = 3 is rational, so √ᾱ = √α here.
    EXPECT_EQ(poly_compose_mod(t->sqrt_alpha, s, t->minpoly), qpoly_scale(t->sqrt_alpha, q(a_sign[i]))) << i;
  }
}

TEST(AlgTower, CyclicAndNonNormal) {
  // α = 2 + √2: ᾱ/α = (1 − √2)^2, the cyclic quartic.
  const std::optional<GaloisQuartic> cyclic = galois_quartic_tower(kSqrt2Base, poly({q(2), q(1)}));
  ASSERT_TRUE(cyclic.has_value());
  EXPECT_EQ(square_mod(cyclic->sqrt_alpha, cyclic->minpoly),
            qpoly_trim(qpoly_rem(qpoly_add(poly({q(2)}), cyclic->sqrt_d), cyclic->minpoly)));
  // α = 1 + √2 (N = −1): not normal, the degree-8 closure.
  const QPoly alpha = poly({q(1), q(1)});
  EXPECT_FALSE(galois_quartic_tower(kSqrt2Base, alpha).has_value());
  const std::optional<OcticClosure> o = octic_tower_closure(kSqrt2Base, alpha);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(qpoly_degree(o->minpoly), 8);
  const QPoly& mu = o->minpoly;
  EXPECT_EQ(square_mod(o->sqrt_d, mu), poly({q(2)}));
  EXPECT_EQ(square_mod(o->sqrt_alpha, mu), qpoly_trim(qpoly_rem(qpoly_add(poly({q(1)}), o->sqrt_d), mu)));
  EXPECT_EQ(square_mod(o->sqrt_conj_alpha, mu), qpoly_trim(qpoly_rem(qpoly_sub(poly({q(1)}), o->sqrt_d), mu)));
  // √α·√ᾱ = √N with N = −1.
  EXPECT_EQ(square_mod(qpoly_rem(qpoly_mul(o->sqrt_alpha, o->sqrt_conj_alpha), mu), mu), poly({q(-1)}));
}

TEST(AlgTower, RefusedShapes) {
  const QPoly with_linear_term = poly({q(-1), q(1), q(1)});
  EXPECT_FALSE(galois_quartic_tower(with_linear_term, poly({q(3)})).has_value());
  EXPECT_FALSE(octic_tower_closure(with_linear_term, poly({q(3)})).has_value());
  EXPECT_FALSE(galois_quartic_tower(kSqrt2Base, QPoly{}).has_value());  // α = 0: N = 0
  EXPECT_FALSE(octic_tower_closure(kSqrt2Base, QPoly{}).has_value());
  EXPECT_FALSE(tower_primitive_element(poly({q(1), q(1)}), poly({q(3)})).has_value());  // base of degree 1
}

TEST(AlgTower, SquareRootsInAQuadraticField) {
  struct Case {
    BigRat a, b, c;
    std::optional<std::pair<BigRat, BigRat>> root;
  };
  const std::vector<Case> cases = {
      {q(3), q(-2), q(2), std::pair{q(1), q(-1)}},  // the sign +1 gives h = 2, no square
      {q(4), q(0), q(2), std::pair{q(2), q(0)}},
      {q(2), q(0), q(2), std::pair{q(0), q(1)}},
      {q(-1), q(0), q(2), std::nullopt},
      {q(1), q(1), q(2), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto root = sqrt_in_quadratic_field(c.a, c.b, c.c);
    EXPECT_EQ(root, c.root) << c.a.to_string() << " " << c.b.to_string();
    if (root) {  // (u + v√c)^2 = a + b√c
      EXPECT_EQ(root->first * root->first + root->second * root->second * c.c, c.a);
      EXPECT_EQ(BigRat(BigInt(int64_t(2))) * root->first * root->second, c.b);
    }
  }
}

}  // namespace
}  // namespace quorvane
