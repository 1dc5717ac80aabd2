// Complex balls: a pair of real balls, real and imaginary part.
//
// The two parts are independent balls with their own precisions; the modulus
// is a real ball at the real part's precision and always encloses |z|.
#pragma once

#include <string>

#include "core/ball/arb_ball.hpp"

namespace quorvane {

class ComplexBall {
 public:
  ComplexBall(ArbBall re, ArbBall im) : re_(std::move(re)), im_(std::move(im)) {}

  static ComplexBall from_f64(double re, double im, uint32_t prec);
  static ComplexBall from_real(ArbBall re);

  const ArbBall& re() const noexcept { return re_; }
  const ArbBall& im() const noexcept { return im_; }

  // sqrt(re² + im²) with the general products; the whole line when the sum
  // of squares reaches below zero (a part's ball holds 0).
  ArbBall abs() const;

  // "[1.000000 ± 0.00e0] + [-2.000000 ± 0.00e0]·i".
  std::string to_string() const;

 private:
  ArbBall re_;
  ArbBall im_;
};

}  // namespace quorvane
