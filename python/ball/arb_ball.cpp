// quorvane.ArbBall: constructor, read-only number properties, membership,
// five elementary functions and the arithmetic operators.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/kernel/pool.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

namespace {

using BallObject = PyArbBall::Object;

// An int past 2^53 loses bits on its way to a float. |n − v| exactly, for the
// int n and the value v it became.
BigRat integer_error(PyObject* value, const BigFloat& v) {
  BigRat err(bigint_from_pylong(value));
  err -= v.to_rational();
  return err.abs();
}

// Widens the radius by what the int arguments lost in conversion, so the ball
// still holds the int midpoint with the int radius around it.
ArbBall with_integer_error(ArbBall ball, PyObject* mid, PyObject* rad) {
  if (!ball.mid().is_finite() || !ball.rad().is_finite()) return ball;
  BigRat pad;
  if (PyLong_Check(mid)) pad = integer_error(mid, ball.mid());
  if (rad != nullptr && PyLong_Check(rad)) {
    // The radius is |rad| rounded up from its float; only an int above that float adds.
    if (BigRat(bigint_from_pylong(rad).abs()) > ball.rad().to_rational()) pad += integer_error(rad, ball.rad());
  }
  if (!pad.is_zero()) ball.add_to_radius(pad);
  return ball;
}

constexpr Param kNewParams[] = {{"mid"}, {"rad", "0.0"}, {"prec", "128"}};
constexpr Signature kNewSig{"ArbBall", "ArbBall", SigKind::Constructor, kNewParams};

PyRef ball_new(ModuleState&, PyTypeObject* type, const BoundArgs<3>& a) {
  double mid = f64_arg(a[0], "mid");
  double rad = a[1] != nullptr ? f64_arg(a[1], "rad") : 0.0;
  // A negative radius is a mistake (arguments swapped, a difference taken the
  // wrong way round), not a ball: taking its magnitude would hide it.
  if (rad < 0.0) throw_value_error("ArbBall(): the radius rad must not be negative");
  uint32_t prec = a[2] != nullptr ? ball_precision_arg(a[2], "prec") : 128;
  ArbBall ball(mid, rad, prec);
  return PyArbBall::emplace_in(type, with_integer_error(std::move(ball), a[0], a[1]));
}

PyRef ball_repr(ModuleState&, BallObject& self) {
  const ArbBall& b = self.value;
  return py_str("ArbBall(" + b.text_body() + ")");
}

// --- properties ---------------------------------------------------------------------

template <double (ArbBall::*Reader)() const noexcept>
PyObject* float_property(ModuleState&, BallObject& self) {
  return PyFloat_FromDouble((self.value.*Reader)());
}

// The midpoint to the nearest float; a finite midpoint beyond the float range
// is an OverflowError, as float() of such an int is, never a false inf.
PyObject* mid_property(ModuleState&, BallObject& self) {
  const double mid = self.value.mid_f64();
  if (std::isinf(mid) && self.value.mid().is_finite()) {
    PyErr_SetString(PyExc_OverflowError, "ArbBall midpoint is beyond the float range; its text shows its digits");
    return nullptr;
  }
  return PyFloat_FromDouble(mid);
}

// --- methods --------------------------------------------------------------------------

constexpr Param kContainsParams[] = {{"v"}};
constexpr Signature kContainsSig{"contains", "ArbBall", SigKind::Method, kContainsParams,
                                 "Whether the float v lies in the ball (ends included); exact."};
PyObject* ball_contains(ModuleState&, BallObject& self, const BoundArgs<1>& a) {
  double v = f64_arg(a[0], "v");
  const ArbBall& ball = self.value;
  // An int is tested as itself, not as the float it rounds to.
  if (PyLong_Check(a[0])) return PyBool_FromLong(ball.contains(BigRat(bigint_from_pylong(a[0]))));
  return PyBool_FromLong(ball.contains(v));
}

constexpr Signature kIsExactSig{"is_exact", "ArbBall", SigKind::Method, kNone, "Whether the radius is zero."};
PyObject* ball_is_exact(ModuleState&, BallObject& self, const BoundArgs<0>&) {
  return PyBool_FromLong(self.value.is_exact());
}

using Enclosure = std::optional<ArbBall> (ArbBall::*)() const;

// The five function enclosures; a ball without one is a ValueError with `Failure`.
template <Enclosure F, const char* Failure>
PyRef ball_enclosure(ModuleState& st, BallObject& self, const BoundArgs<0>&) {
  auto r = (self.value.*F)();
  if (!r) throw_value_error(Failure);
  return PyArbBall::wrap(st, std::move(*r));
}

constexpr Signature kSinSig{"sin", "ArbBall", SigKind::Method, kNone, "Enclosure of sin over the ball."};
constexpr Signature kCosSig{"cos", "ArbBall", SigKind::Method, kNone, "Enclosure of cos over the ball."};
constexpr Signature kExpSig{"exp", "ArbBall", SigKind::Method, kNone, "Enclosure of exp over the ball."};
constexpr Signature kLogSig{"log", "ArbBall", SigKind::Method, kNone,
                            "Enclosure of the natural logarithm over the ball."};
constexpr Signature kSqrtSig{"sqrt", "ArbBall", SigKind::Method, kNone, "Enclosure of the square root over the ball."};
constexpr char kSinFailure[] = "sin has no enclosure for this ball";
constexpr char kCosFailure[] = "cos has no enclosure for this ball";
constexpr char kExpFailure[] = "exp has no enclosure for this ball";
constexpr char kLogFailure[] = "log undefined for a ball containing non-positive values";
constexpr char kSqrtFailure[] = "sqrt undefined for a ball containing negative values";

// --- operators ------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, Div };

template <Op O>
PyRef ball_binary(ModuleState& st, BallObject& a, BallObject& b) {
  ArbBall x = a.value.clone();
  ArbBall y = b.value.clone();
  switch (O) {
    case Op::Add: return PyArbBall::wrap(st, ArbBall::add(std::move(x), std::move(y)));
    case Op::Sub: return PyArbBall::wrap(st, ArbBall::sub(std::move(x), std::move(y)));
    case Op::Mul: return PyArbBall::wrap(st, ArbBall::mul(std::move(x), std::move(y)));
    case Op::Div: {
      const bool zero = y.contains_zero();
      auto q = ArbBall::div(std::move(x), std::move(y));
      if (q) return PyArbBall::wrap(st, std::move(*q));
      if (zero) throw_zero_division_error("division by a ball containing zero");
      throw_value_error("quotient has no enclosure: an operand holds NaN");
    }
  }
  return PyRef::borrow(Py_NotImplemented);
}

PyRef ball_neg(ModuleState& st, BallObject& a) { return PyArbBall::wrap(st, ArbBall::neg(a.value.clone())); }

}  // namespace

uint32_t ball_precision_arg(PyObject* value, const char* param) {
  return precision_arg(value, param, "ball precision", 1, kMaxUserPrecision);
}

ClassDef ArbBallClass::definition() {
  using C = PyArbBall;
  return {
      .constructor = C::constructor<kNewSig, ball_new>(),
      .methods =
          {
              C::method<kContainsSig, ball_contains>(),
              C::method<kIsExactSig, ball_is_exact>(),
              C::method<kSinSig, ball_enclosure<&ArbBall::sin, kSinFailure>>(),
              C::method<kCosSig, ball_enclosure<&ArbBall::cos, kCosFailure>>(),
              C::method<kExpSig, ball_enclosure<&ArbBall::exp, kExpFailure>>(),
              C::method<kLogSig, ball_enclosure<&ArbBall::log, kLogFailure>>(),
              C::method<kSqrtSig, ball_enclosure<&ArbBall::sqrt, kSqrtFailure>>(),
              C::copy_method(),
              C::deepcopy_method(),
          },
      .properties =
          {
              C::property<mid_property>("mid", "Midpoint, rounded to the nearest float."),
              C::property<float_property<&ArbBall::rad_f64>>("rad", "Radius, rounded up to a float."),
              C::property<float_property<&ArbBall::lo_f64>>("lo", "Lower end, rounded down to a float."),
              C::property<float_property<&ArbBall::hi_f64>>("hi", "Upper end, rounded up to a float."),
          },
      .slots =
          {
              C::unary<Py_tp_repr, ball_repr>(),
              C::unary<Py_tp_str, ball_repr>(),
              C::binary<Py_nb_add, ball_binary<Op::Add>>(),
              C::binary<Py_nb_subtract, ball_binary<Op::Sub>>(),
              C::binary<Py_nb_multiply, ball_binary<Op::Mul>>(),
              C::binary<Py_nb_true_divide, ball_binary<Op::Div>>(),
              C::unary<Py_nb_negative, ball_neg>(),
          },
  };
}

}  // namespace quorvane::py
