// sparse_interp_univariate, sparse_interp (black boxes written in Python) and
// gcd_sparse.
#include "core/sparse/ben_or_tiwari.hpp"
#include "core/sparse/sparse_gcd.hpp"
#include "core/sparse/zippel.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/poly/objects.hpp"
#include "python/sparse/registration.hpp"

namespace quorvane::py {

namespace {

// One call of a Python black box: `eval(argument)` read as a 64-bit unsigned
// int through the index protocol. The oracle's own exception (KeyboardInterrupt
// included) ends the computation unchanged; a result that is not an int in
// [0, 2^64) is a TypeError naming the oracle.
uint64_t call_oracle(PyObject* eval, PyRef argument, const char* who) {
  // This frame owns the argument, so it lives through the call. A null result means Python has
  // already set the exception; PythonErrorSet only carries that fact up through the interpolation
  // code that invoked the oracle.
  PyRef result = PyRef::steal(PyObject_CallOneArg(eval, argument.get()));
  if (!result) throw PythonErrorSet{};
  const std::string refusal = std::string(who) + "(): the oracle 'eval' must return an int in [0, 2**64), got ";
  // The index protocol takes ints, bools and objects with __index__ but no floats: an oracle
  // returning 3 or True passes, one returning 3.0 is refused.
  PyRef index = PyRef::steal(PyNumber_Index(result.get()));
  if (!index) {
    // Only the refusal of the index protocol is ours to word; an exception
    // raised by the result's own __index__ is the oracle's and passes.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PythonErrorSet{};
    // The interpreter's TypeError is dropped first, so that the message naming the oracle takes
    // its place.
    PyErr_Clear();
    throw_type_error(refusal + "'" + type_name(result.get()) + "'");
  }
  // The error value -1 becomes 2**64 - 1 when unsigned, which is also a legal result. Only the
  // pending exception tells the two apart, so an oracle that returns 2**64 - 1 passes the test
  // below.
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw PythonErrorSet{};
    PyErr_Clear();
    // Python reports both ends of the range with the same OverflowError, so a comparison with zero
    // picks the wording: -1 gives "a negative int", 2**64 gives "an int of 2**64 or more".
    PyRef zero = PyRef::checked(PyLong_FromLong(0));
    const bool negative = PyObject_RichCompareBool(index.get(), zero.get(), Py_LT) == 1;
    throw_type_error(refusal + (negative ? "a negative int" : "an int of 2**64 or more"));
  }
  return v;
}

constexpr Param kUnivariateParams[] = {{"eval"}, {"term_bound"}, {"prime"}};
constexpr Signature kUnivariateSig{
    "sparse_interp_univariate", nullptr, SigKind::Function, kUnivariateParams,
    "The (coefficient, exponent) terms of the polynomial over F_p that eval(x) computes, from exactly "
    "2 * term_bound calls at the powers of the smallest primitive root; raises SparseInterpError."};
PyRef sparse_interp_univariate_py(ModuleState&, const BoundArgs<3>& a) {
  PyObject* eval = a[0];
  const uint64_t t = u64_arg(a[1], "term_bound");
  const uint64_t p = u64_arg(a[2], "prime");
  // The lambda holds eval by reference, so the oracle is valid only while this frame is live. An
  // exception thrown in it unwinds through the core routine and leaves no partial list behind,
  // since the list is built only after the interpolation returns.
  UnivariateOracle oracle = [&](uint64_t x) {
    return call_oracle(eval, PyRef::checked(PyLong_FromUnsignedLongLong(x)), "sparse_interp_univariate");
  };
  std::vector<SparseTerm> terms = sparse_interp_univariate(oracle, t, p);
  // The new list has null slots until the loop fills them, so it must not reach Python code before
  // then. If an allocation throws midway, the PyRef releases the list, and Python's list
  // deallocation tolerates the empty slots.
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(terms.size())));
  for (size_t i = 0; i < terms.size(); ++i) {
    PyRef c = PyRef::checked(PyLong_FromUnsignedLongLong(terms[i].coeff));
    PyRef e = PyRef::checked(PyLong_FromUnsignedLongLong(terms[i].exponent));
    // PyTuple_Pack takes its own references, so c and e still release theirs, while
    // PyList_SET_ITEM steals the tuple, hence release(). A term with coefficient 3 and exponent 5
    // becomes (3, 5).
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), PyRef::checked(PyTuple_Pack(2, c.get(), e.get())).release());
  }
  return list;
}

constexpr Param kInterpParams[] = {{"eval"}, {"vars"}, {"term_bound"}, {"degree_bound"}, {"prime"}, {"seed", "0"}};
constexpr Signature kInterpSig{
    "sparse_interp", nullptr, SigKind::Function, kInterpParams,
    "The MultiPolyFp over `vars` that eval([x0, x1, ...]) computes modulo `prime`, with at most term_bound "
    "terms per univariate image and degree at most degree_bound in each variable; raises SparseInterpError."};
PyRef sparse_interp_py(ModuleState& st, const BoundArgs<6>& a) {
  PyObject* eval = a[0];
  PyObject* pool = nullptr;
  std::vector<ExprId> vars = expr_list_arg_shared_pool(st, a[1], "vars", &pool);
  const uint64_t t = u64_arg(a[2], "term_bound");
  const uint32_t d = u32_arg(a[3], "degree_bound");
  const uint64_t p = u64_arg(a[4], "prime");
  // An omitted seed arrives as null and the value is supplied here. The "0" in kInterpParams must
  // state the same default.
  const uint64_t seed = a[5] != nullptr ? u64_arg(a[5], "seed") : 0;
  // Every evaluation builds a fresh list, so an oracle that keeps or changes its argument cannot
  // disturb a later point. The coordinates follow the order of vars: with vars [x, y], x = 2 and y
  // = 5 arrive as [2, 5].
  PointOracle oracle = [&](std::span<const uint64_t> point) {
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(point.size())));
    for (size_t i = 0; i < point.size(); ++i) {
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                      PyRef::checked(PyLong_FromUnsignedLongLong(point[i])).release());
    }
    return call_oracle(eval, std::move(list), "sparse_interp");
  };
  return wrap_pooled<MultiPolyFpClass>(st, sparse_interp(oracle, std::move(vars), t, d, p, seed), nullptr);
}

constexpr Param kGcdParams[] = {{"f"}, {"g"}, {"term_bound"}, {"degree_bound"}, {"seed", "0"}};
constexpr Signature kGcdSig{"gcd_sparse", nullptr, SigKind::Function, kGcdParams,
                            "The primitive gcd with positive greatest term of two MultiPolys over one variable "
                            "list, by sparse interpolation modulo primes; term_bound bounds the terms of each "
                            "coefficient in the first variable, degree_bound their degree in each other variable; "
                            "raises SparseGcdError."};
// Unlike the two oracle functions, this one does not call a Python black box while it computes, so
// it hands the core the interrupt flag as the way to stop a long run. f and g are references into
// the argument objects, not copies, and those objects must stay alive until the result is wrapped.
PyRef gcd_sparse_py(ModuleState& st, const BoundArgs<5>& a) {
  const Pooled<MultiPoly>& f = PyMultiPoly::arg(st, a[0], "f").value;
  const Pooled<MultiPoly>& g = PyMultiPoly::arg(st, a[1], "g").value;
  const uint64_t t = u64_arg(a[2], "term_bound");
  const uint32_t d = u32_arg(a[3], "degree_bound");
  const uint64_t seed = a[4] != nullptr ? u64_arg(a[4], "seed") : 0;
  return wrap_pooled<MultiPolyClass>(st, gcd_sparse(f.poly, g.poly, t, d, seed, &st.interrupt), pool_of_either(f, g));
}

}  // namespace

// Each handler's BoundArgs size must equal the length of its signature's parameter list, here 3, 6
// and 5. Adding a parameter means changing both, along with the a[i] indices after it.
void add_sparse_functions(ModuleBuilder& m) {
  m.add_function(function<kUnivariateSig, sparse_interp_univariate_py>());
  m.add_function(function<kInterpSig, sparse_interp_py>());
  m.add_function(function<kGcdSig, gcd_sparse_py>());
}

}  // namespace quorvane::py
