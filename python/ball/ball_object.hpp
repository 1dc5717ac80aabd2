// quorvane.ArbBall: the Python owner of one core ball, shared by every
// binding that returns or takes balls (interval evaluation, the class itself).
#pragma once

#include "core/ball/arb_ball.hpp"
#include "python/binding/py_class.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

struct ArbBallClass {
  static constexpr const char* name = "ArbBall";
  using Value = ArbBall;
  static ClassDef definition();
};
using PyArbBall = PyClass<ArbBallClass>;

// The precision argument of the ball bindings: an int in [1, kMaxUserPrecision],
// else ValueError (OverflowError beyond 32 bits, TypeError for a non-int).
uint32_t ball_precision_arg(PyObject* value, const char* param);

}  // namespace quorvane::py
