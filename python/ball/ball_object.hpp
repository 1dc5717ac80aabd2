// quorvane.ArbBall: the Python owner of one core ball, shared by every
// binding that returns or takes balls (interval evaluation, the class itself).
#pragma once

#include "core/ball/arb_ball.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

struct BallObject {
  PyObject_HEAD
  ArbBall ball;
};

PyTypeObject* arb_ball_type();

inline bool is_ball(PyObject* o) { return PyObject_TypeCheck(o, arb_ball_type()); }
inline const ArbBall& ball_of(PyObject* o) { return reinterpret_cast<BallObject*>(o)->ball; }

// A new ArbBall object owning `ball`.
PyRef make_ball(ArbBall ball);

// The precision argument of the ball bindings: an int in [1, kMaxUserPrecision],
// else ValueError (OverflowError beyond 32 bits, TypeError for a non-int).
uint32_t ball_precision_arg(PyObject* value, const char* param);

}  // namespace quorvane::py
