// quorvane.solve_numerical and quorvane.CertifiedSolution: numerical
// solving by homotopy continuation with the certification of each solution.
#include <charconv>
#include <cmath>
#include <string>

#include "core/solver/homotopy.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/groebner/objects.hpp"
#include "python/solver/objects.hpp"

namespace quorvane::py {

namespace {

using Object = PyCertifiedSolution::Object;

// The shortest decimal that reads back to x: plain with at least one digit
// after the point when 1e-4 ≤ |x| < 1e16 or x is zero ("0.25", "3.0"),
// otherwise with an exponent that has no plus sign or leading zeros
// ("1e-12", "1.5e16"); "NaN", "inf", "-inf".
std::string shortest_text(double x) {
  // NaN and the infinities have to leave first: they would fail the range test and reach the
  // exponent branch, which searches for an 'e' that their text does not contain.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // Ample for both formats. A double needs at most 17 significant digits, so the longest exponent
  // form, such as -1.2345678901234567e-308, has 24 characters, and the fixed form is used only in
  // a range where it is no longer than that.
  char buf[64];
  const double a = std::fabs(x);
  // Zero is tested apart because it lies below 1e-4; this also covers negative zero, which prints
  // as "-0.0". The lower bound is included and the upper one is not: 1e-4 gives "0.0001" and 1e16
  // gives "1e16".
  if (a == 0 || (a >= 1e-4 && a < 1e16)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string text(buf, r.ptr);
    // The shortest fixed form of a whole number has no point, so 3 comes out as "3" and becomes
    // "3.0" here, which marks it as a float.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string text(buf, r.ptr);
  // Scientific output always contains an 'e', so the search succeeds and the text splits into
  // mantissa and exponent: "1.5e+16" into "1.5" and "+16".
  const size_t e = text.find('e');
  std::string exponent = text.substr(e + 1);
  // The sign must be noted before the next line strips it.
  const bool negative = exponent[0] == '-';
  exponent.erase(0, exponent.find_first_not_of("+-"));
  // Drops leading zeros but keeps the last digit, thanks to the size - 1 limit, so an exponent of
  // zeros alone would become "0" and not an empty string. For 5e-05, "05" turns into "5" and the
  // result is "5e-5".
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return text.substr(0, e) + "e" + (negative ? "-" : "") + exponent;
}

// Builds a new list on each read, so a caller who alters it leaves the stored record as it was.
PyRef solution_coordinates(ModuleState&, Object& self) {
  const std::vector<double>& c = self.value.record.coordinates;
  return py_list(c.size(), [&](size_t i) { return PyRef::checked(PyFloat_FromDouble(c[i])); });
}

// An absent alpha becomes None and not NaN or zero, so Python code must test for None before
// comparing it with a bound.
PyRef solution_alpha(ModuleState&, Object& self) {
  const std::optional<double>& a = self.value.record.smale_alpha;
  return a ? PyRef::checked(PyFloat_FromDouble(*a)) : PyRef::borrow(Py_None);
}

PyRef solution_residual(ModuleState&, Object& self) {
  return PyRef::checked(PyFloat_FromDouble(self.value.record.max_residual));
}

// Reports the flag the solver stored instead of deriving it from smale_alpha here; a small alpha
// alone does not decide it.
PyRef solution_certified(ModuleState&, Object& self) {
  return PyRef::borrow(self.value.record.smale_certified ? Py_True : Py_False);
}

constexpr Signature kToDictSig{"to_dict", "CertifiedSolution", SigKind::Method, kNone,
                               "A new dict from each variable of the call (an Expr) to its coordinate (a float)."};
// Coordinate i belongs to variable i, so the ids kept in the object must stay in the order given
// to the solver. The keys are new Exprs of the stored pool.
PyRef solution_to_dict(ModuleState& st, Object& self, const BoundArgs<0>&) {
  const NumericSolution& s = self.value;
  return solution_dict(st, s.pool.get(), s.vars,
                       [&](size_t i) { return PyRef::checked(PyFloat_FromDouble(s.record.coordinates[i])); });
}

constexpr Signature kEnclosuresSig{"enclosures", "CertifiedSolution", SigKind::Method, kNone,
                                   "New ArbBall objects, one per coordinate, that hold the root: for a certified "
                                   "solution of radius twice the proven Newton step; otherwise the balls its exact "
                                   "location proves."};
PyRef solution_enclosures(ModuleState& st, Object& self, const BoundArgs<0>&) {
  const std::vector<ArbBall>& e = self.value.record.enclosures;
  // Each ball is cloned, since the wrapper takes over the one it is given and the record must keep
  // its own for the next call.
  return py_list(e.size(), [&](size_t i) { return PyArbBall::wrap(st, e[i].clone()); });
}

// Spells the flag in lower case, unlike Python's True and False: a certified solution with
// residual 0 reads CertifiedSolution(residual=0.0, certified=true).
PyRef solution_repr(ModuleState&, Object& self) {
  const CertifiedSolution& r = self.value.record;
  return py_str("CertifiedSolution(residual=" + shortest_text(r.max_residual) +
                ", certified=" + (r.smale_certified ? "true" : "false") + ")");
}

// The path cap: an int from 0 to 2^64 − 1, else an OverflowError naming it,
// as certify_prec_bits does (the interpreter's own does not say which
// argument).
uint64_t path_cap_arg(PyObject* value) {
  // Read as a BigInt first, so that a value outside the range can still be printed in full. Both
  // -1 and 2^64 fail fits_u64 and raise the error below; 0 is accepted as a cap.
  const BigInt v = bigint_arg(value, "max_bezout_paths");
  if (!v.fits_u64()) {
    throw_overflow_error("max_bezout_paths must be an int from 0 to 18446744073709551615, got " + v.to_string(10));
  }
  return v.to_u64();
}

// The defaults written here are what a signature shows; the numbers that take effect come from
// HomotopyOpts when an argument is missing or None.
constexpr Param kSolveNumericalParams[] = {
    {"equations"}, {"vars"}, {"max_bezout_paths", "None", true}, {"certify_prec_bits", "None", true}};
constexpr Signature kSolveNumericalSig{
    "solve_numerical", nullptr, SigKind::Function, kSolveNumericalParams,
    "The real solutions of the square polynomial system `equations` (each p standing for p = 0) in `vars` by "
    "homotopy continuation, each a CertifiedSolution, sorted by coordinates. `max_bezout_paths` (default 20000) "
    "caps the paths of the start system (the product of the total degrees, or for two equations in two variables "
    "whose terms include constants their mixed volume when it is smaller); `certify_prec_bits` (default 128) is "
    "the precision of the enclosures. Every point is a real root inside its enclosures: a smale_certified one a "
    "simple root proven by Smale's alpha test; the others (multiple roots, where alpha does not apply, and "
    "simple roots that share their nearest doubles) located exactly, each coordinate the double nearest it. "
    "Where the system's Groebner basis comes within reach (always for at most 64 paths), the points are exactly "
    "its real solutions, each once, and solutions that share their nearest doubles once at them: the finite "
    "solutions are "
    "counted exactly, and a run that does not prove as many roots gives way to the exact real solutions of the "
    "quotient. Without that basis a real solution whose path was taken for one going to infinity can be missing, "
    "with no error. Raises SolverError (not a polynomial system of as many equations as variables) and "
    "HomotopyError (more paths than the cap, E-HOMOTOPY-002; dependent equations or a positive-dimensional "
    "solution set such as a curve, reduced or not, E-HOMOTOPY-003; no run and no exact count accounting for "
    "every solution, E-HOMOTOPY-004). The mechanism is described in docs/homotopy.md.", CallCost::Long};
// Runs in three stages: convert the arguments, let solve_homotopy find and certify the roots, then
// wrap each record with the variables and pool that to_dict needs later.
PyRef solve_numerical_py(ModuleState& st, const BoundArgs<4>& a) {
  PolySystemArgs in = poly_system_args(st, a[0], "equations", a[1]);
  HomotopyOpts opts;
  // A missing argument arrives as a null pointer and an explicit None as Py_None; both leave the
  // HomotopyOpts default in place, and the null test has to come first.
  if (a[2] != nullptr && a[2] != Py_None) opts.max_bezout_paths = path_cap_arg(a[2]);
  if (a[3] != nullptr && a[3] != Py_None) {
    opts.certify_prec_bits = precision_arg(a[3], "certify_prec_bits", "certify_prec_bits", 1, kMaxUserPrecision);
  }
  // Checked after the options are converted, so an unusable cap or precision is reported even when
  // the system is empty too.
  if (in.empty()) throw_value_error("solve_numerical requires at least one equation and one variable");
  std::vector<CertifiedSolution> solutions =
      solve_homotopy(core_pool(in.pool), in.exprs, in.vars, opts, &st.interrupt);
  return py_list(solutions.size(), [&](size_t i) {
    // Each record is moved out of `solutions`, so an index may be wrapped once only. The variable
    // ids are copied for each object, because every solution must be able to outlive the others
    // and this call.
    return PyCertifiedSolution::wrap(st, NumericSolution{std::move(solutions[i]), in.vars, PyRef::borrow(in.pool)});
  });
}

}  // namespace

ClassDef CertifiedSolutionClass::definition() {
  using C = PyCertifiedSolution;
  // Methods and properties listed here form the whole Python surface of the class. The getters
  // read the stored record and none of them runs the solver again.
  return {
      .doc = "One homotopy endpoint with optional Smale diagnostics.",
      .methods = {C::method<kToDictSig, solution_to_dict>(), C::method<kEnclosuresSig, solution_enclosures>()},
      .properties = {C::property<solution_coordinates>("coordinates", "The coordinates, one float per variable."),
                     C::property<solution_alpha>("smale_alpha",
                                                 "Smale's alpha estimate, or None when a linear solve of the "
                                                 "certification met a singular matrix."),
                     C::property<solution_residual>("max_residual",
                                                    "The largest absolute value of the equations at the "
                                                    "coordinates, evaluated exactly there (in balls), not "
                                                    "in floats."),
                     C::property<solution_certified>("smale_certified",
                                                     "Whether alpha is below 0.125 with a proven Newton step.")},
      .slots = {C::unary<Py_tp_repr, solution_repr>()},
  };
}

void add_solve_numerical_function(ModuleBuilder& m) { m.add_function(function<kSolveNumericalSig, solve_numerical_py>()); }

}  // namespace quorvane::py
