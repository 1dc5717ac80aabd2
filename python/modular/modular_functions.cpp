// The modular_* module functions: reduction, CRT lifting, the Mignotte bound,
// rational reconstruction and lucky primes. Integers that may pass 64 bits
// cross as decimal strings.
#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/modular/registration.hpp"
#include "python/poly/objects.hpp"
#include "python/poly/pooled_value.hpp"
#include "core/modular/crt.hpp"
#include "core/modular/lucky_prime.hpp"
#include "core/modular/rational_reconstruction.hpp"
#include "core/modular/reduce.hpp"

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

PooledValueObject<MultiPoly>* multipoly_arg(PyObject* value, const char* param) {
  return pooled_arg<MultiPoly>(value, multipoly_type(), "MultiPoly", param);
}

const Param kReduceParams[] = {{"poly"}, {"p"}};
const Signature kReduceSig{"modular_reduce", nullptr, SigKind::Function, kReduceParams,
                           "The MultiPolyFp of `poly` modulo the prime p: coefficients as residues in [0, p), "
                           "zero residues dropped; ModularError unless p is prime."};
QV_FAST(modular_reduce_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kReduceSig, args, nargs, kwnames);
    PooledValueObject<MultiPoly>* poly = multipoly_arg(a[0], "poly");
    const uint64_t p = u64_arg(a[1], "p");
    return make_multipoly_fp(modular_reduce(poly->value, p), poly->pool.get()).release();
  });
}

const Param kLiftParams[] = {{"polys"}, {"primes"}};
const Signature kLiftSig{"modular_lift_crt", nullptr, SigKind::Function, kLiftParams,
                         "The MultiPoly whose coefficients, in (-M/2, M/2] for M the product of `primes`, "
                         "reduce to polys[i] modulo primes[i]; the moduli must be at least 2 and pairwise "
                         "coprime."};
QV_FAST(modular_lift_crt_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kLiftSig, args, nargs, kwnames);
    std::vector<PooledValueObject<MultiPolyFp>*> polys;
    for_each_sequence_item(a[0], "polys", [&](PyObject* item) {
      if (!PyObject_TypeCheck(item, multipoly_fp_type())) throw_conversion_error(item, "MultiPolyFp");
      polys.push_back(as_pooled<MultiPolyFp>(item));
    });
    std::vector<uint64_t> primes = u64_list_arg(a[1], "primes");
    if (polys.size() != primes.size()) throw_value_error("polys and primes must have the same length");
    std::vector<CrtImage> images;
    images.reserve(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) images.push_back({polys[i]->value, primes[i]});
    MultiPoly lifted = lift_crt(images);
    return make_multipoly(std::move(lifted), polys.front()->pool.get()).release();
  });
}

const Param kMignotteParams[] = {{"poly"}};
const Signature kMignotteSig{"modular_mignotte_bound", nullptr, SigKind::Function, kMignotteParams,
                             "2^(total degree) times the sum of the absolute coefficient values, as decimal "
                             "text; \"1\" for the zero polynomial."};
QV_FAST(modular_mignotte_bound_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kMignotteSig, args, nargs, kwnames);
    return py_str(mignotte_bound(multipoly_arg(a[0], "poly")->value).to_string(10)).release();
  });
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

void add_modular_functions(ModuleBuilder& m) {
  m.add_function(kReduceSig, modular_reduce_py);
  m.add_function(kLiftSig, modular_lift_crt_py);
  m.add_function(kReconstructionSig, modular_rational_reconstruction);
  m.add_function(kMignotteSig, modular_mignotte_bound_py);
  m.add_function(kLuckyPrimeSig, modular_select_lucky_prime);
}

}  // namespace quorvane::py
