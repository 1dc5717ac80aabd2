// A complex number as a pair of doubles: the one type of the double-precision
// numerics (homotopy continuation, polynomial roots, rounded values).
//
// Contract: the textbook product (a·c − b·d, a·d + b·c), sums by parts, the
// modulus by hypot; a real scalar s enters a product as (s, 0). Nothing is
// rounded beyond the doubles' own operations.
#pragma once

#include <cmath>

namespace quorvane {

struct Complex {
  double re = 0.0;
  double im = 0.0;
};

inline Complex operator+(Complex a, Complex b) noexcept { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) noexcept { return {a.re - b.re, a.im - b.im}; }
inline Complex operator-(Complex a) noexcept { return {-a.re, -a.im}; }
inline Complex operator*(Complex a, Complex b) noexcept {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// s · a for a real s, as the product with (s, 0).
inline Complex scale(double s, Complex a) noexcept { return Complex{s, 0.0} * a; }
inline double modulus(Complex a) noexcept { return std::hypot(a.re, a.im); }

}  // namespace quorvane
