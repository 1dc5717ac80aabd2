// The modular_* module functions: reduction, CRT lifting, the Mignotte bound,
// rational reconstruction and lucky primes. Integers that may pass 64 bits
// cross as decimal strings.
#include "core/modular/crt.hpp"
#include "core/modular/lucky_prime.hpp"
#include "core/modular/rational_reconstruction.hpp"
#include "core/modular/reduce.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/modular/registration.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

// A str parameter read as a base-10 integer; ValueError "invalid integer for
// {what}" when it does not parse.
BigInt integer_text_arg(PyObject* value, const char* param, const char* what) {
  // `param` is the Python parameter name passed on to the str conversion, while `what` is the
  // wording of the parse error. They differ on purpose: for the parameter n_str the message reads
  // "invalid integer for n".
  auto parsed = parse_integer_text(str_arg(value, param));
  if (!parsed) throw_value_error(std::string("invalid integer for ") + what);
  return std::move(*parsed);
}

constexpr Param kReduceParams[] = {{"poly"}, {"p"}};
constexpr Signature kReduceSig{"modular_reduce", nullptr, SigKind::Function, kReduceParams,
                               "The MultiPolyFp of `poly` modulo the prime p: coefficients as residues in [0, p), "
                               "zero residues dropped; ModularError unless p is prime."};
// Each coefficient is replaced by its residue: 7*x - 4 modulo 3 becomes x + 2, and 3*x modulo 3
// becomes the zero polynomial. Primality of p is not tested here but left to modular_reduce. The
// result keeps the pool of `poly`, since its variables are symbols of that pool.
PyRef modular_reduce_py(ModuleState& st, const BoundArgs<2>& a) {
  const Pooled<MultiPoly>& poly = PyMultiPoly::arg(st, a[0], "poly").value;
  const uint64_t p = u64_arg(a[1], "p");
  return wrap_pooled<MultiPolyFpClass>(st, modular_reduce(poly.poly, p, &st.interrupt), poly.pool.get());
}

constexpr Param kLiftParams[] = {{"polys"}, {"primes"}};
// The symmetric range is what lets negative coefficients come back. With primes 3 and 5, M is 15;
// the residues 2 and 3 give 8 modulo 15, which lies above 7.5 and so becomes -7. The product of
// the primes must exceed twice the largest absolute coefficient for the original to be recovered.
constexpr Signature kLiftSig{"modular_lift_crt", nullptr, SigKind::Function, kLiftParams,
                             "The MultiPoly whose coefficients, in (-M/2, M/2] for M the product of `primes`, "
                             "reduce to polys[i] modulo primes[i]; the moduli must be at least 2 and pairwise "
                             "coprime."};
PyRef modular_lift_crt_py(ModuleState& st, const BoundArgs<2>& a) {
  std::vector<const Pooled<MultiPolyFp>*> polys;
  for_each_sequence_item(a[0], "polys", [&](PyObject* item) {
    polys.push_back(&PyMultiPolyFp::item(st, item).value);
  });
  std::vector<uint64_t> primes = u64_list_arg(a[1], "primes");
  // Has to precede the loop below, which uses one index for both lists; a shorter list of primes
  // would be read past its end.
  if (polys.size() != primes.size()) throw_value_error("polys and primes must have the same length");
  std::vector<CrtImage> images;
  images.reserve(polys.size());
  // Pairs image i with modulus i. The order of the pairs has to be that of the arguments, as
  // nothing in a pair says which prime was meant for it.
  for (size_t i = 0; i < polys.size(); ++i) images.push_back({polys[i]->poly, primes[i]});
  MultiPoly lifted = lift_crt(images, &st.interrupt);
  return wrap_pooled<MultiPolyClass>(st, std::move(lifted), polys.front()->pool.get());
}

constexpr Param kMignotteParams[] = {{"poly"}};
// For 3*x^2 - 2*x + 1 the total degree is 2 and the absolute values sum to 6, which gives 2^2 * 6
// = "24". The value is text because it can pass 64 bits even for modest input.
constexpr Signature kMignotteSig{"modular_mignotte_bound", nullptr, SigKind::Function, kMignotteParams,
                                 "2^(total degree) times the sum of the absolute coefficient values, as decimal "
                                 "text; \"1\" for the zero polynomial."};
PyRef modular_mignotte_bound_py(ModuleState& st, const BoundArgs<1>& a) {
  return py_str(mignotte_bound(PyMultiPoly::arg(st, a[0], "poly").value.poly, &st.interrupt).to_string(10));
}

constexpr Param kReconstructionParams[] = {{"n_str"}, {"m_str"}};
constexpr Signature kReconstructionSig{
    "modular_rational_reconstruction", nullptr, SigKind::Function, kReconstructionParams,
    "(a_str, b_str) with a/b = n (mod m), |a| and b at most floor(sqrt(m/2)), b > 0 and prime to m; None when no "
    "such fraction exists or m <= 1."};
// For n = 34 and m = 101 the bound is floor(sqrt(50.5)) = 7, and 1/3 fits because 3 * 34 = 102
// leaves 1 modulo 101; the answer is ("1", "3").
PyObject* modular_rational_reconstruction(ModuleState& st, const BoundArgs<2>& a) {
  BigInt n = integer_text_arg(a[0], "n_str", "n");
  BigInt m = integer_text_arg(a[1], "m_str", "m");
  auto fraction = rational_reconstruction(n, m, &st.interrupt);
  // A missing fraction is an ordinary answer and gives None. Text that is not an integer has
  // already raised ValueError above, so a caller can tell the two apart.
  if (!fraction) Py_RETURN_NONE;
  PyRef num = py_str(fraction->first.to_string(10));
  PyRef den = py_str(fraction->second.to_string(10));
  return PyTuple_Pack(2, num.get(), den.get());
}

constexpr Param kLuckyPrimeParams[] = {{"avoid_divisor_str"}, {"used"}};
constexpr Signature kLuckyPrimeSig{"modular_select_lucky_prime", nullptr, SigKind::Function, kLuckyPrimeParams,
                                   "The smallest prime p <= 1,000,000 not in `used` that does not divide the integer "
                                   "text `avoid_divisor_str` (\"0\": no constraint)."};
// With "6" and used = [5], the primes 2 and 3 divide 6 and 5 is taken, so the answer is 7. The
// search keeps no state between calls: a caller who wants a series of different primes adds each
// answer to `used`.
PyObject* modular_select_lucky_prime(ModuleState& st, const BoundArgs<2>& a) {
  BigInt avoid = integer_text_arg(a[0], "avoid_divisor_str", "avoid_divisor");
  std::vector<uint64_t> used = u64_list_arg(a[1], "used");
  const std::optional<uint64_t> prime = select_lucky_prime(avoid, used, &st.interrupt);
  // An empty result means that the bounded search found no prime, which is reported as a
  // ValueError, not as None.
  if (!prime) throw_value_error(kNoLuckyPrimeMessage);
  return PyLong_FromUnsignedLongLong(*prime);
}

}  // namespace

// The order matters beyond style: register_module compares the names added here, one by one, with
// the modular row of its table. Adding, removing or moving a function needs the same change in
// that row, or the import fails.
void add_modular_functions(ModuleBuilder& m) {
  m.add_function(function<kReduceSig, modular_reduce_py>());
  m.add_function(function<kLiftSig, modular_lift_crt_py>());
  m.add_function(function<kReconstructionSig, modular_rational_reconstruction>());
  m.add_function(function<kMignotteSig, modular_mignotte_bound_py>());
  m.add_function(function<kLuckyPrimeSig, modular_select_lucky_prime>());
}

}  // namespace quorvane::py
