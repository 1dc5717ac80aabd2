// quorvane.UniPolyFactorization, quorvane.UniPolyFactorModP and
// factor_univariate_mod_p.
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

// (first, second) as a new tuple, taking both references.
PyRef pair(PyRef first, PyRef second) {
  // The tuple is created while both arguments still own their references, so a failure here frees
  // them through their destructors. PyTuple_SET_ITEM takes over a reference without counting it,
  // hence the release() calls.
  PyRef tuple = PyRef::checked(PyTuple_New(2));
  PyTuple_SET_ITEM(tuple.get(), 0, first.release());
  PyTuple_SET_ITEM(tuple.get(), 1, second.release());
  return tuple;
}

// --- UniPolyFactorization ------------------------------------------------------------------

using FactorizationObject = PyUniPolyFactorization::Object;

// The content is given as base-10 text rather than as an int and keeps its sign, so a content of
// -6 reads "-6".
PyRef factorization_unit(ModuleState&, FactorizationObject& f) { return py_str(f.value.poly.content.to_string(10)); }

constexpr Signature kFactorListSig{"factor_list", "UniPolyFactorization", SigKind::Method, kNone,
                                   "The (UniPoly factor, multiplicity) pairs in FLINT's order."};
// Each call builds new UniPoly objects from copies of the stored factors, so the record stays as
// it was and can be listed again. Each factor gets the record's pool, so arithmetic on it still
// detects operands from another pool.
PyRef factorization_factor_list(ModuleState& st, FactorizationObject& f, const BoundArgs<0>&) {
  const auto& factors = f.value.poly.factors;
  // The list starts with empty slots that are filled in order. If a later step throws, the owning
  // PyRef frees the list, and list deallocation accepts slots still empty.
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(factors.size())));
  for (size_t i = 0; i < factors.size(); ++i) {
    PyRef item = pair(wrap_pooled<UniPolyClass>(st, factors[i].first, f.value.pool.get()),
                      PyRef::checked(PyLong_FromUnsignedLong(factors[i].second)));
    // PyList_SET_ITEM takes over the reference, so item must release it; keeping it as well would
    // free the pair twice.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// --- UniPolyFactorModP -----------------------------------------------------------------------

using FactorModPObject = PyUniPolyFactorModP::Object;

PyObject* factor_mod_p_modulus(ModuleState&, FactorModPObject& f) {
  return PyLong_FromUnsignedLongLong(f.value.modulus);
}

constexpr Signature kModPFactorListSig{"factor_list", "UniPolyFactorModP", SigKind::Method, kNone,
                                       "The (coefficients of a monic factor, multiplicity) pairs, constant term "
                                       "first, residues in [0, p)."};
// Factors come out as plain lists of ints, not UniPoly objects, so they carry neither a variable
// nor a pool. Over F_2, x^2 + 1 = (x + 1)^2 is listed as [([1, 1], 2)].
PyRef factor_mod_p_factor_list(ModuleState&, FactorModPObject& f, const BoundArgs<0>&) {
  const auto& factors = f.value.factors;
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(factors.size())));
  for (size_t i = 0; i < factors.size(); ++i) {
    const auto& coeffs = factors[i].first;
    PyRef c = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(coeffs.size())));
    for (size_t k = 0; k < coeffs.size(); ++k) {
      // Residues are unsigned 64-bit words, so the unsigned conversion is needed: a signed one
      // would turn a residue of 2^63 or more negative.
      PyList_SET_ITEM(c.get(), static_cast<Py_ssize_t>(k),
                      PyRef::checked(PyLong_FromUnsignedLongLong(coeffs[k])).release());
    }
    // The finished coefficient list is moved into the pair, which becomes its owner, so c must not
    // be used after this line.
    PyRef item = pair(std::move(c), PyRef::checked(PyLong_FromLong(factors[i].second)));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// --- factor_univariate_mod_p ---------------------------------------------------------------------

constexpr Param kModPParams[] = {{"coeffs"}, {"modulus"}};
constexpr Signature kFactorModPSig{"factor_univariate_mod_p", nullptr, SigKind::Function, kModPParams,
                                   "Factor the polynomial with these int coefficients (constant term first) over "
                                   "F_p for a prime `modulus`; raises FactorError for a modulus that is not prime "
                                   "and for the zero polynomial."};
// Coefficients are converted before the modulus, so when both are bad the error concerns coeffs.
// They must fit in signed 64 bits but may be negative or exceed the modulus.
PyRef factor_univariate_mod_p_py(ModuleState& st, const BoundArgs<2>& a) {
  std::vector<int64_t> coeffs = i64_list_arg(a[0], "coeffs");
  // The modulus is read as a big integer first and then narrowed to one 64-bit word, so an
  // oversized int meets the modulus check rather than a generic integer conversion.
  const uint64_t p = word_modulus(nonnegative_bigint_arg(a[1], "modulus"));
  return PyUniPolyFactorModP::wrap(st, factor_univariate_mod_p(coeffs, p, &st.interrupt));
}

}  // namespace

ClassDef UniPolyFactorizationClass::definition() {
  using C = PyUniPolyFactorization;
  // Neither record type has a constructor: this one is made by UniPoly.factor_z, the other by
  // factor_univariate_mod_p.
  return {
      .methods = {C::method<kFactorListSig, factorization_factor_list>()},
      .properties = {C::property<factorization_unit>("unit", "The signed content as decimal text.")},
  };
}

ClassDef UniPolyFactorModPClass::definition() {
  using C = PyUniPolyFactorModP;
  return {
      .methods = {C::method<kModPFactorListSig, factor_mod_p_factor_list>()},
      .properties = {C::property<factor_mod_p_modulus>("modulus", "The prime modulus p.")},
  };
}

void add_factor_mod_p_functions(ModuleBuilder& m) {
  m.add_function(function<kFactorModPSig, factor_univariate_mod_p_py>());
}

}  // namespace quorvane::py
