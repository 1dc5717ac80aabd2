/*
 * Builds, measures and prints complex balls by delegating the arithmetic to their two real balls.
 */
#include "core/ball/complex_ball.hpp"

namespace quorvane {

ComplexBall ComplexBall::from_f64(double re, double im, uint32_t prec) {
  return ComplexBall(ArbBall::from_f64(re, prec), ArbBall::from_f64(im, prec));
}

// Precision is read before re is moved from.
ComplexBall ComplexBall::from_real(ArbBall re) {
  const uint32_t p = re.prec();
  return ComplexBall(std::move(re), ArbBall::zero(p));
}

// Squares are formed in clones, leaving the parts unchanged: 3 and 4 give 9 + 16 = 25, root 5.
ArbBall ComplexBall::abs() const {
  ArbBall s = re_.clone();
  s.mul_assign(re_);
  ArbBall t = im_.clone();
  t.mul_assign(im_);
  s.add_assign(t);
  if (auto r = s.sqrt()) return std::move(*r);
  return ArbBall::whole_line(re_.prec());
}

std::string ComplexBall::to_string() const { return re_.to_string() + " + " + im_.to_string() + "\xC2\xB7i"; }

}  // namespace quorvane
