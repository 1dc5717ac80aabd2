// The modular_* module functions: integers that may pass 64 bits cross as
// decimal strings.
#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/modular/registration.hpp"
#include "core/modular/lucky_prime.hpp"
#include "core/modular/rational_reconstruction.hpp"

namespace quorvane::py {

namespace {

#define QV_FAST(fn) PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// A str parameter read as a base-10 integer; ValueError "invalid integer for
// {what}" when it does not parse.
BigInt integer_text_arg(PyObject* value, const char* param, const char* what) {
  auto parsed = parse_integer_text(str_arg(value, param));
  if (!parsed) throw_value_error(std::string("invalid integer for ") + what);
  return std::move(*parsed);
}

const Param kReconstructionParams[] = {{"n_str"}, {"m_str"}};
const Signature kReconstructionSig{
    "modular_rational_reconstruction", nullptr, SigKind::Function, kReconstructionParams,
    "(a_str, b_str) with a/b = n (mod m), |a| and b at most floor(sqrt(m/2)), b > 0 and prime to m; None when no "
    "such fraction exists or m <= 1."};
QV_FAST(modular_rational_reconstruction) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kReconstructionSig, args, nargs, kwnames);
    BigInt n = integer_text_arg(a[0], "n_str", "n");
    BigInt m = integer_text_arg(a[1], "m_str", "m");
    auto fraction = rational_reconstruction(n, m);
    if (!fraction) Py_RETURN_NONE;
    PyRef num = py_str(fraction->first.to_string(10));
    PyRef den = py_str(fraction->second.to_string(10));
    return PyTuple_Pack(2, num.get(), den.get());
  });
}

const Param kLuckyPrimeParams[] = {{"avoid_divisor_str"}, {"used"}};
const Signature kLuckyPrimeSig{"modular_select_lucky_prime", nullptr, SigKind::Function, kLuckyPrimeParams,
                               "The smallest prime p <= 1,000,000 not in `used` that does not divide the integer "
                               "text `avoid_divisor_str` (\"0\": no constraint)."};
QV_FAST(modular_select_lucky_prime) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kLuckyPrimeSig, args, nargs, kwnames);
    BigInt avoid = integer_text_arg(a[0], "avoid_divisor_str", "avoid_divisor");
    std::vector<uint64_t> used = u64_list_arg(a[1], "used");
    return PyLong_FromUnsignedLongLong(select_lucky_prime(avoid, used));
  });
}

}  // namespace

void add_modular_reconstruction_function(ModuleBuilder& m) {
  m.add_function(kReconstructionSig, modular_rational_reconstruction);
}

void add_modular_lucky_prime_function(ModuleBuilder& m) { m.add_function(kLuckyPrimeSig, modular_select_lucky_prime); }

}  // namespace quorvane::py
