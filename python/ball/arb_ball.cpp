// quorvane.ArbBall: constructor, read-only number properties, membership,
// five elementary functions and the arithmetic operators.
#include <new>
#include <string>
#include <vector>

#include "python/ball/ball_object.hpp"
#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/constructor_args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane::py {

namespace {

PyTypeObject* g_ball_type = nullptr;
constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

const BallObject* ball_self(PyObject* self) {
  if (self == nullptr || !is_ball(self)) throw_conversion_error(self != nullptr ? self : Py_None, "ArbBall");
  return reinterpret_cast<BallObject*>(self);
}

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

const Param kNewParams[] = {{"mid"}, {"rad", "0.0"}, {"prec", "128"}};
const Signature kNewSig{"ArbBall", "ArbBall", SigKind::Constructor, kNewParams};

PyObject* ball_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    ConstructorArgs call(args, kwargs);
    BoundArgs<3> a(kNewSig, call.data(), call.nargs(), call.kwnames());
    double mid = f64_arg(a[0], "mid");
    double rad = a[1] != nullptr ? f64_arg(a[1], "rad") : 0.0;
    uint32_t prec = a[2] != nullptr ? ball_precision_arg(a[2], "prec") : 128;
    ArbBall ball(mid, rad, prec);
    ball = with_integer_error(std::move(ball), a[0], a[1]);
    auto* obj = alloc_instance<BallObject>(type);
    new (&obj->ball) ArbBall(std::move(ball));
    return reinterpret_cast<PyObject*>(obj);
  });
}

void ball_dealloc(PyObject* self) {
  reinterpret_cast<BallObject*>(self)->ball.~ArbBall();
  free_instance(self);
}

PyObject* ball_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    const ArbBall& b = ball_self(self)->ball;
    return py_str("ArbBall(" + format_fixed6(b.mid_f64()) + " \xC2\xB1 " + format_exp2(b.rad_f64()) + ")").release();
  });
}

// --- properties ---------------------------------------------------------------------

template <double (ArbBall::*Reader)() const noexcept>
PyObject* float_property(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* { return PyFloat_FromDouble((ball_self(self)->ball.*Reader)()); });
}

PyGetSetDef kGetSet[] = {
    {"mid", float_property<&ArbBall::mid_f64>, nullptr, "Midpoint, rounded to the nearest float.", nullptr},
    {"rad", float_property<&ArbBall::rad_f64>, nullptr, "Radius, rounded up to a float.", nullptr},
    {"lo", float_property<&ArbBall::lo_f64>, nullptr, "Lower end, rounded down to a float.", nullptr},
    {"hi", float_property<&ArbBall::hi_f64>, nullptr, "Upper end, rounded up to a float.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- methods --------------------------------------------------------------------------

const Param kContainsParams[] = {{"v"}};
const Signature kContainsSig{"contains", "ArbBall", SigKind::Method, kContainsParams,
                             "Whether the float v lies in the ball (ends included); exact."};
QV_FAST(ball_contains) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kContainsSig, args, nargs, kwnames);
    const BallObject* b = ball_self(self);
    double v = f64_arg(a[0], "v");
    const ArbBall& ball = b->ball;
    // An int is tested as itself, not as the float it rounds to.
    if (PyLong_Check(a[0])) return PyBool_FromLong(ball.contains(BigRat(bigint_from_pylong(a[0]))));
    return PyBool_FromLong(ball.contains(v));
  });
}

const Signature kIsExactSig{"is_exact", "ArbBall", SigKind::Method, kNone, "Whether the radius is zero."};
QV_FAST(ball_is_exact) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsExactSig, args, nargs, kwnames);
    return PyBool_FromLong(ball_self(self)->ball.is_exact());
  });
}

using Enclosure = std::optional<ArbBall> (ArbBall::*)() const;

PyObject* enclosure_call(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, Enclosure f, const char* failure) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(sig, args, nargs, kwnames);
    auto r = (ball_self(self)->ball.*f)();
    if (!r) throw_value_error(failure);
    return make_ball(std::move(*r)).release();
  });
}

#define QV_ENCLOSURE(fn, pyname, method, doc, failure)                                  \
  const Signature k_##fn##_sig{pyname, "ArbBall", SigKind::Method, kNone, doc};          \
  QV_FAST(fn) {                                                                          \
    return enclosure_call(k_##fn##_sig, self, args, nargs, kwnames, &ArbBall::method, failure); \
  }

QV_ENCLOSURE(ball_sin, "sin", sin, "Enclosure of sin over the ball.", "sin has no enclosure for this ball")
QV_ENCLOSURE(ball_cos, "cos", cos, "Enclosure of cos over the ball.", "cos has no enclosure for this ball")
QV_ENCLOSURE(ball_exp, "exp", exp, "Enclosure of exp over the ball.", "exp has no enclosure for this ball")
QV_ENCLOSURE(ball_log, "log", log, "Enclosure of the natural logarithm over the ball.",
             "log undefined for a ball containing non-positive values")
QV_ENCLOSURE(ball_sqrt, "sqrt", sqrt, "Enclosure of the square root over the ball.",
             "sqrt undefined for a ball containing negative values")

// --- operators ------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, Div };

PyObject* binary(PyObject* a, PyObject* b, Op op) {
  return call_frame([&]() -> PyObject* {
    if (!is_ball(a) || !is_ball(b)) Py_RETURN_NOTIMPLEMENTED;
    ArbBall x = ball_of(a).clone();
    ArbBall y = ball_of(b).clone();
    switch (op) {
      case Op::Add: return make_ball(ArbBall::add(std::move(x), std::move(y))).release();
      case Op::Sub: return make_ball(ArbBall::sub(std::move(x), std::move(y))).release();
      case Op::Mul: return make_ball(ArbBall::mul(std::move(x), std::move(y))).release();
      case Op::Div: {
        const bool zero = y.contains_zero();
        auto q = ArbBall::div(std::move(x), std::move(y));
        if (q) return make_ball(std::move(*q)).release();
        if (zero) throw_zero_division_error("division by a ball containing zero");
        throw_value_error("quotient has no enclosure: an operand holds NaN");
      }
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

PyObject* ball_add(PyObject* a, PyObject* b) { return binary(a, b, Op::Add); }
PyObject* ball_sub(PyObject* a, PyObject* b) { return binary(a, b, Op::Sub); }
PyObject* ball_mul(PyObject* a, PyObject* b) { return binary(a, b, Op::Mul); }
PyObject* ball_div(PyObject* a, PyObject* b) { return binary(a, b, Op::Div); }
PyObject* ball_neg(PyObject* a) {
  return call_frame([&]() -> PyObject* { return make_ball(ArbBall::neg(ball_self(a)->ball.clone())).release(); });
}

}  // namespace

uint32_t ball_precision_arg(PyObject* value, const char* param) {
  uint32_t prec = u32_arg(value, param);
  if (prec == 0 || prec > kMaxUserPrecision) {
    throw_value_error("ball precision must be between 1 and " + std::to_string(kMaxUserPrecision) +
                      " bits, got " + std::to_string(prec));
  }
  return prec;
}

PyRef make_ball(ArbBall ball) {
  auto* obj = alloc_instance<BallObject>(arb_ball_type());
  new (&obj->ball) ArbBall(std::move(ball));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyTypeObject* arb_ball_type() {
  if (g_ball_type != nullptr) return g_ball_type;
  static PyMethodDef* methods = make_method_table({
      {&kContainsSig, ball_contains},
      {&kIsExactSig, ball_is_exact},
      {&k_ball_sin_sig, ball_sin},
      {&k_ball_cos_sig, ball_cos},
      {&k_ball_exp_sig, ball_exp},
      {&k_ball_log_sig, ball_log},
      {&k_ball_sqrt_sig, ball_sqrt},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(ball_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(ball_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(ball_repr)},
      {Py_tp_str, reinterpret_cast<void*>(ball_repr)},
      {Py_tp_getset, kGetSet},
      {Py_tp_methods, methods},
      {Py_nb_add, reinterpret_cast<void*>(ball_add)},
      {Py_nb_subtract, reinterpret_cast<void*>(ball_sub)},
      {Py_nb_multiply, reinterpret_cast<void*>(ball_mul)},
      {Py_nb_true_divide, reinterpret_cast<void*>(ball_div)},
      {Py_nb_negative, reinterpret_cast<void*>(ball_neg)},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.ArbBall", sizeof(BallObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"ArbBall", "(mid, rad=0.0, prec=128)", nullptr, &type_spec};
  return class_type(cls, g_ball_type);
}

}  // namespace quorvane::py
