// quorvane.RootInterval, real_roots and refine_root.
#include <charconv>

#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/roots/registration.hpp"

namespace quorvane::py {

namespace {

using RootIntervalObject = PyRootInterval::Object;

// Presents isolating intervals of real roots to Python and offers the two steps that use them:
// real_roots finds one interval per distinct root, and refine_root narrows such an interval to a
// ball. An interval keeps exact rational ends; the float properties and the repr are rounded views
// of them, while lo_exact and hi_exact hand out the full values. refine_root works from the exact
// ends, so no precision is lost between the two calls.
PyObject* root_interval_lo(ModuleState&, RootIntervalObject& r) { return PyFloat_FromDouble(r.value.lo_f64()); }
PyObject* root_interval_hi(ModuleState&, RootIntervalObject& r) { return PyFloat_FromDouble(r.value.hi_f64()); }

// The parts travel as decimal strings, so numerators and denominators of any length arrive
// unrounded. If making the second string throws, the half-filled tuple is still released
// correctly, since tuple deallocation accepts empty slots.
PyRef exact_pair(const BigRat& q) {
  auto [num, den] = RootInterval::exact_text(q);
  PyRef tuple = PyRef::checked(PyTuple_New(2));
  PyTuple_SET_ITEM(tuple.get(), 0, py_str(num).release());
  PyTuple_SET_ITEM(tuple.get(), 1, py_str(den).release());
  return tuple;
}

constexpr Signature kLoExactSig{"lo_exact", "RootInterval", SigKind::Method, kNone,
                                "(numerator, denominator) of the lower end as decimal texts, denominator positive."};
PyRef root_interval_lo_exact(ModuleState&, RootIntervalObject& r, const BoundArgs<0>&) { return exact_pair(r.value.lo); }

constexpr Signature kHiExactSig{"hi_exact", "RootInterval", SigKind::Method, kNone,
                                "(numerator, denominator) of the upper end as decimal texts, denominator positive."};
PyRef root_interval_hi_exact(ModuleState&, RootIntervalObject& r, const BoundArgs<0>&) { return exact_pair(r.value.hi); }

// The shortest decimal that reads back to x, without an exponent.
std::string plain_double(double x) {
  // Fixed notation can be long: the largest double has 309 digits before the point, and the
  // smallest ones need roughly 325 characters after it. 400 bytes hold either with a sign, so the
  // conversion's error code is not consulted.
  char buf[400];
  // Without a precision argument to_chars picks the fewest digits that round-trip: 0.1 gives 0.1,
  // 2.0 gives 2, and 1e22 is written out as 1 followed by 22 zeros.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

PyRef root_interval_repr(ModuleState&, RootIntervalObject& r) {
  const double lo = r.value.lo_f64(), hi = r.value.hi_f64();
  // The comparison is between the rounded floats, not the exact ends. A point interval prints one
  // number, and so does an interval so narrow that both ends become the same double; lo_exact and
  // hi_exact tell the two apart.
  return py_str(lo == hi ? "RootInterval(" + plain_double(lo) + ")"
                         : "RootInterval(" + plain_double(lo) + ", " + plain_double(hi) + ")");
}

// --- functions -------------------------------------------------------------------------------

constexpr Param kRealRootsParams[] = {{"poly"}, {"var"}};
constexpr Signature kRealRootsSig{"real_roots", nullptr, SigKind::Function, kRealRootsParams,
                                  "Isolating intervals with exact rational ends of every distinct real root of a "
                                  "polynomial in `var` with integer or rational coefficients, sorted by lower end, a "
                                  "rational root as the interval [r, r]; raises RealRootError.", CallCost::Long};
PyRef real_roots_py(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& poly = expr_arg(st, a[0], "poly");
  // The variable must come from the polynomial's pool, since both ids are looked up in that one
  // pool.
  ExprId var = expr_arg_in(st, a[1], "var", pool_of(poly));
  std::vector<RootInterval> roots = real_roots(poly.value.id, var, core_pool_of(poly), &st.interrupt);
  return py_list(roots.size(), [&](size_t i) { return PyRootInterval::wrap(st, std::move(roots[i])); });
}

constexpr Param kRefineParams[] = {{"poly"}, {"interval"}, {"var"}};
constexpr Signature kRefineSig{"refine_root", nullptr, SigKind::Function, kRefineParams,
                               "A 53-bit ArbBall enclosing the root of `poly` isolated by `interval`, as narrow as 53 bits "
                               "allow: about one unit in the last place of its midpoint, below 2^-51 of the root's size; "
                               "raises RealRootError when `poly` is not a polynomial in `var` with integer or rational "
                               "coefficients or the interval does not isolate one root of it (a point interval that is no "
                               "root, an interval holding none or several)."};
PyRef refine_root_py(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& poly = expr_arg(st, a[0], "poly");
  // The reference points into the caller's RootInterval object, which the call's arguments keep
  // alive. An interval is not tied to a pool, so only `poly` and `var` are checked against each
  // other.
  const RootInterval& interval = PyRootInterval::arg(st, a[1], "interval").value;
  ExprId var = expr_arg_in(st, a[2], "var", pool_of(poly));
  // The polynomial is rebuilt from the expression on each call, so the caller has to pass the same
  // `poly` and `var` the interval was isolated for.
  const FlintPoly p = real_root_polynomial(poly.value.id, var, core_pool_of(poly), &st.interrupt);
  // 53 is the precision in bits that the signature's text promises; change both together.
  return PyArbBall::wrap(st, refine_root(p, interval, 53));
}

}  // namespace

// str() and repr() share one function, so both show the rounded form.
ClassDef RootIntervalClass::definition() {
  using C = PyRootInterval;
  return {
      .doc = "An isolating interval of one real root: exact rational ends lo <= hi, lo == hi for a rational root.",
      .methods = {C::method<kLoExactSig, root_interval_lo_exact>(), C::method<kHiExactSig, root_interval_hi_exact>(),
                  C::copy_method(), C::deepcopy_method()},
      .properties = {C::property<root_interval_lo>("lo", "The lower end as a float (truncated toward zero)."),
                     C::property<root_interval_hi>("hi", "The upper end as a float (truncated toward zero).")},
      .slots = {C::unary<Py_tp_repr, root_interval_repr>(), C::unary<Py_tp_str, root_interval_repr>()},
  };
}

void add_real_root_functions(ModuleBuilder& m) {
  m.add_function(function<kRealRootsSig, real_roots_py>());
  m.add_function(function<kRefineSig, refine_root_py>());
}

}  // namespace quorvane::py
