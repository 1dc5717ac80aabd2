// The nt_* module functions: integers of any size cross as decimal text.
#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/ntheory/decimal_text.hpp"
#include "python/ntheory/registration.hpp"
#include "core/ntheory/discrete_log.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/jacobi.hpp"
#include "core/ntheory/nthroot_mod.hpp"
#include "core/ntheory/primes.hpp"

namespace quorvane::py {

namespace {

#define QV_FAST(fn) PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

const Param kN[] = {{"n"}};

const Signature kIsprimeSig{"nt_isprime", nullptr, SigKind::Function, kN,
                            "Whether the integer n (an int or its decimal text) is prime; proved, not guessed "
                            "(about 2 s at 300 digits, minutes at 1000). n must be positive."};
QV_FAST(nt_isprime) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsprimeSig, args, nargs, kwnames);
    return PyBool_FromLong(isprime(decimal_text(a[0])));
  });
}

const Signature kFactorintSig{"nt_factorint", nullptr, SigKind::Function, kN,
                              "(sign, [(prime as str, exponent), ...]) for a nonzero integer n, the primes "
                              "increasing."};
QV_FAST(nt_factorint) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kFactorintSig, args, nargs, kwnames);
    IntegerFactorization f = factorint(decimal_text(a[0]));
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(f.factors.size())));
    for (size_t i = 0; i < f.factors.size(); ++i) {
      PyRef prime = py_str(f.factors[i].first);
      PyRef exponent = PyRef::checked(PyLong_FromUnsignedLongLong(f.factors[i].second));
      PyRef item = PyRef::checked(PyTuple_Pack(2, prime.get(), exponent.get()));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    PyRef sign = PyRef::checked(PyLong_FromLong(f.sign));
    return PyTuple_Pack(2, sign.get(), list.get());
  });
}

const Param kNextprimeParams[] = {{"n"}, {"proved", "True"}};
const Signature kNextprimeSig{"nt_nextprime", nullptr, SigKind::Function, kNextprimeParams,
                              "The least prime above n as decimal text; with proved=False a BPSW probable prime."};
QV_FAST(nt_nextprime) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kNextprimeSig, args, nargs, kwnames);
    const bool proved = a[1] != nullptr ? bool_arg(a[1], "proved") : true;
    return py_str(nextprime(decimal_text(a[0]), proved)).release();
  });
}

const Signature kTotientSig{"nt_totient", nullptr, SigKind::Function, kN,
                            "Euler's phi(n) as decimal text, for a positive integer n."};
QV_FAST(nt_totient) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kTotientSig, args, nargs, kwnames);
    return py_str(totient(decimal_text(a[0]))).release();
  });
}

const Param kJacobiParams[] = {{"a"}, {"n"}};
const Signature kJacobiSig{"nt_jacobi", nullptr, SigKind::Function, kJacobiParams,
                           "The Jacobi symbol (a | n), -1, 0 or 1, for an odd n above 1."};
QV_FAST(nt_jacobi) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kJacobiSig, args, nargs, kwnames);
    std::string a_text = decimal_text(a[0]);
    std::string n_text = decimal_text(a[1]);
    return PyLong_FromLong(jacobi(a_text, n_text));
  });
}

const Param kNthrootParams[] = {{"a"}, {"k"}, {"p"}};
const Signature kNthrootSig{"nt_nthroot_mod", nullptr, SigKind::Function, kNthrootParams,
                            "A k-th root of a modulo the prime p as decimal text: k = 2, or k prime to p - 1."};
QV_FAST(nt_nthroot_mod) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kNthrootSig, args, nargs, kwnames);
    const uint64_t k = u64_arg(a[1], "k");
    std::string a_text = decimal_text(a[0]);
    std::string p_text = decimal_text(a[2]);
    return py_str(nthroot_mod(a_text, k, p_text)).release();
  });
}

const Param kDiscreteLogParams[] = {{"residue"}, {"base"}, {"modulus"}};
const Signature kDiscreteLogSig{"nt_discrete_log", nullptr, SigKind::Function, kDiscreteLogParams,
                                "The least e >= 0 with base^e = residue modulo the prime `modulus`, as decimal "
                                "text (Pohlig-Hellman; the base's order may have no prime factor above 2^40)."};
QV_FAST(nt_discrete_log) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kDiscreteLogSig, args, nargs, kwnames);
    std::string residue = decimal_text(a[0]);
    std::string base = decimal_text(a[1]);
    std::string modulus = decimal_text(a[2]);
    return py_str(discrete_log(residue, base, modulus)).release();
  });
}

}  // namespace

void add_number_theory_functions(ModuleBuilder& m) {
  m.add_function(kIsprimeSig, nt_isprime);
  m.add_function(kFactorintSig, nt_factorint);
  m.add_function(kNextprimeSig, nt_nextprime);
  m.add_function(kTotientSig, nt_totient);
  m.add_function(kJacobiSig, nt_jacobi);
  m.add_function(kNthrootSig, nt_nthroot_mod);
  m.add_function(kDiscreteLogSig, nt_discrete_log);
}

}  // namespace quorvane::py
