// The nt_* module functions: integers of any size cross as decimal text, read
// into BigInt here and written back from it.
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/discrete_log.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/jacobi.hpp"
#include "core/ntheory/nthroot_mod.hpp"
#include "core/ntheory/primes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/ntheory/decimal_text.hpp"
#include "python/ntheory/registration.hpp"

namespace quorvane::py {

namespace {

// Shared by nt_isprime, nt_factorint and nt_totient, so a change here changes the signature of all
// three.
constexpr Param kN[] = {{"n"}};

constexpr Signature kIsprimeSig{"nt_isprime", nullptr, SigKind::Function, kN,
                                "Whether the integer n (an int or its decimal text) is prime. Up to 1536 bits "
                                "(462 digits) the answer is proved (about 2 s at 300 digits, 7 s at 462, in one "
                                "call Ctrl-C cannot stop); above, up to 65536 bits, True means a BPSW probable prime "
                                "(no composite is known to pass; 0.03 s at 1000 digits, under a second at 3000), and "
                                "larger n raise NumberTheoryError. n must be positive."};
// The state is left unnamed because isprime takes no interrupt flag, which is why the doc text
// says Ctrl-C cannot stop the call.
PyObject* nt_isprime(ModuleState&, const BoundArgs<1>& a) {
  return PyBool_FromLong(isprime(parse_decimal_integer(decimal_text(a[0]))));
}

constexpr Signature kFactorintSig{"nt_factorint", nullptr, SigKind::Function, kN,
                                  "(sign, [(prime as str, exponent), ...]) for a nonzero integer n, the primes "
                                  "increasing."};
// For -12 the result is (-1, [("2", 2), ("3", 1)]): the sign is kept apart, primes cross as text
// since they may be of any size, and exponents are plain ints.
PyObject* nt_factorint(ModuleState& st, const BoundArgs<1>& a) {
  IntegerFactorization f = factorint(parse_decimal_integer(decimal_text(a[0])), &st.interrupt);
  // PyList_New leaves its slots null, so each index has to be filled before the list reaches
  // Python code. If a conversion throws midway, the PyRef drops the list, and its deallocation
  // copes with null slots.
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(f.factors.size())));
  for (size_t i = 0; i < f.factors.size(); ++i) {
    PyRef prime = py_str(f.factors[i].prime.to_string(10));
    PyRef exponent = PyRef::checked(PyLong_FromUnsignedLongLong(f.factors[i].exponent));
    // PyTuple_Pack takes references of its own, so prime and exponent still give up theirs at the
    // end of the pass.
    PyRef item = PyRef::checked(PyTuple_Pack(2, prime.get(), exponent.get()));
    // PyList_SET_ITEM steals the reference, hence release(); with get() the item would be freed
    // while the list still points to it.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  PyRef sign = PyRef::checked(PyLong_FromLong(f.sign));
  return PyTuple_Pack(2, sign.get(), list.get());
}

// The "True" here is only the text of the default. The value used when the argument is left out is
// set in nt_nextprime, and the two must agree.
constexpr Param kNextprimeParams[] = {{"n"}, {"proved", "True"}};
// CallCost::Long is the mark by which a binding gets into __long_calls__.
constexpr Signature kNextprimeSig{"nt_nextprime", nullptr, SigKind::Function, kNextprimeParams,
                                  "The least prime above n as decimal text; with proved=False a BPSW probable prime.", CallCost::Long};
PyObject* nt_nextprime(ModuleState& st, const BoundArgs<2>& a) {
  // Read before n, so a bad `proved` is reported ahead of a bad n. A null slot means the argument
  // was left out.
  const bool proved = a[1] != nullptr ? bool_arg(a[1], "proved") : true;
  // The bound is strict: for n = 7 the answer is "11", not "7". release() hands the new reference
  // to the caller.
  return py_str(nextprime(parse_decimal_integer(decimal_text(a[0])), proved, &st.interrupt).to_string(10)).release();
}

constexpr Signature kTotientSig{"nt_totient", nullptr, SigKind::Function, kN,
                                "Euler's phi(n) as decimal text, for a positive integer n."};
// For n = 12 = 2^2 * 3 the result is "4", the count of 1, 5, 7 and 11.
PyObject* nt_totient(ModuleState& st, const BoundArgs<1>& a) {
  return py_str(totient(parse_decimal_integer(decimal_text(a[0])), &st.interrupt).to_string(10)).release();
}

constexpr Param kJacobiParams[] = {{"a"}, {"n"}};
constexpr Signature kJacobiSig{"nt_jacobi", nullptr, SigKind::Function, kJacobiParams,
                               "The Jacobi symbol (a | n), -1, 0 or 1, for an odd n above 1."};
// Both texts are taken before either is parsed, so an exception from the str() of n comes ahead of
// a malformed a. A value of 1 does not prove a square when n is composite: (5 | 21) = (-1)(-1) =
// 1, yet 5 is no square modulo 3.
PyObject* nt_jacobi(ModuleState&, const BoundArgs<2>& a) {
  std::string a_text = decimal_text(a[0]);
  std::string n_text = decimal_text(a[1]);
  // Parsed in a statement of its own because C++ leaves the order of evaluating call arguments
  // open. This way a malformed a is reported before a malformed n.
  BigInt top = parse_decimal_integer(a_text);
  return PyLong_FromLong(jacobi(top, parse_decimal_integer(n_text)));
}

constexpr Param kNthrootParams[] = {{"a"}, {"k"}, {"p"}};
constexpr Signature kNthrootSig{"nt_nthroot_mod", nullptr, SigKind::Function, kNthrootParams,
                                "A k-th root of a modulo the prime p as decimal text: k = 2, or k prime to p - 1."};
// With a = 2, k = 3, p = 5 the result is "3", since 27 = 2 modulo 5. The conversion of k and the
// str() of a and p come before the checks on values, so their errors take precedence.
PyObject* nt_nthroot_mod(ModuleState&, const BoundArgs<3>& a) {
  const BigInt k = nonnegative_bigint_arg(a[1], "k");
  std::string a_text = decimal_text(a[0]);
  std::string p_text = decimal_text(a[2]);
  // The checks go in the order k, p, then a: a is read only once p is known prime.
  check_root_degree(k);
  // nthroot_mod is given the modulus as a PrimeModulus, so the primality check cannot be skipped
  // by passing the parsed integer on directly.
  const PrimeModulus p = require_prime_modulus(parse_decimal_integer(p_text));
  return py_str(nthroot_mod(parse_decimal_integer(a_text), k, p).to_string(10)).release();
}

constexpr Param kDiscreteLogParams[] = {{"residue"}, {"base"}, {"modulus"}};
constexpr Signature kDiscreteLogSig{"nt_discrete_log", nullptr, SigKind::Function, kDiscreteLogParams,
                                    "The least e >= 0 with base^e = residue modulo the prime `modulus`, as decimal "
                                    "text (Pohlig-Hellman; the base's order may have no prime factor above 2^40)."};
// With residue 6, base 3 and modulus 7 the powers run 3, 2, 6, so the result is "3". The three
// str() calls go in parameter order, while the parsing below goes modulus, base, residue; that
// order decides which error a call with several bad arguments shows.
PyObject* nt_discrete_log(ModuleState& st, const BoundArgs<3>& a) {
  std::string residue = decimal_text(a[0]);
  std::string base = decimal_text(a[1]);
  std::string modulus = decimal_text(a[2]);
  // The modulus is judged before base and residue are read.
  const PrimeModulus p = discrete_log_modulus(parse_decimal_integer(modulus));
  const BigInt b = parse_decimal_integer(base);
  const BigInt r = parse_decimal_integer(residue);
  // The residue goes first and the base second. Both are BigInt, so the compiler would not notice
  // a swap.
  return py_str(discrete_log(r, b, p, &st.interrupt).to_string(10)).release();
}

}  // namespace

// The order of these calls is the order of the names in __all__. The bodies of nt_isprime,
// nt_factorint and nt_totient have the same C++ type, so the pairing of signature and body has to
// be kept by hand.
void add_number_theory_functions(ModuleBuilder& m) {
  m.add_function(function<kIsprimeSig, nt_isprime>());
  m.add_function(function<kFactorintSig, nt_factorint>());
  m.add_function(function<kNextprimeSig, nt_nextprime>());
  m.add_function(function<kTotientSig, nt_totient>());
  m.add_function(function<kJacobiSig, nt_jacobi>());
  m.add_function(function<kNthrootSig, nt_nthroot_mod>());
  m.add_function(function<kDiscreteLogSig, nt_discrete_log>());
}

}  // namespace quorvane::py
