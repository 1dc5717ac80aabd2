// quorvane.sum_indefinite, sum_definite, product_indefinite,
// product_definite and verify_wz_pair: the pool of the first expression
// serves the call, and the other expressions must belong to it (PoolError
// otherwise). Failures reach Python as SumError and ProductError through the
// binding layer's one conversion.
#include "core/sum/product.hpp"
#include "core/sum/summation.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"
#include "python/sum/registration.hpp"

namespace quorvane::py {

namespace {

// Binds Gosper summation, Gamma-function products and the Wilf-Zeilberger check to Python. Each
// handler takes its pool from the first expression, reads the remaining arguments against that
// pool, and passes plain ids with the interrupt flag to one core routine. The sum and product
// handlers wrap what they get as a derived result tied to the same pool, while the pair check
// returns a bool.
constexpr Param kIndefiniteParams[] = {{"expr"}, {"k"}};
// The sum and the product share this list, as the indefinite pair shares the one above. Renaming
// or reordering an entry changes both Python signatures, and the handlers read arguments by
// position.
constexpr Param kDefiniteParams[] = {{"expr"}, {"k"}, {"lo"}, {"hi"}};
constexpr Param kWzParams[] = {{"f"}, {"g"}, {"n"}, {"k"}};

constexpr Signature kSumIndefiniteSig{
    "sum_indefinite", nullptr, SigKind::Function, kIndefiniteParams,
    "Antidifference F of the hypergeometric term expr in k by Gosper's algorithm, F(k+1) - F(k) = expr; a "
    "DerivedResult with the step \"gosper_indefinite\"."};
constexpr Signature kSumDefiniteSig{
    "sum_definite", nullptr, SigKind::Function, kDefiniteParams,
    "Sum of the hypergeometric term expr for k from lo to hi, both included, as F(hi + 1) - F(lo) for Gosper's "
    "antidifference F; a DerivedResult with the step \"gosper_definite_telescope\"."};
constexpr Signature kProductIndefiniteSig{
    "product_indefinite", nullptr, SigKind::Function, kIndefiniteParams,
    "F with F(k+1)/F(k) = expr for a rational term in k whose factors over the integers are linear, through the "
    "Gamma function; a DerivedResult with the step \"product_indefinite\"."};
constexpr Signature kProductDefiniteSig{
    "product_definite", nullptr, SigKind::Function, kDefiniteParams,
    "Product of the rational term expr for k from lo to hi, both included, in closed form through the Gamma "
    "function; a DerivedResult with one step."};
constexpr Signature kVerifyWzSig{
    "verify_wz_pair", nullptr, SigKind::Function, kWzParams,
    "True when F(n+1, k) - F(n, k) equals G(n, k+1) - G(n, k) (f, g a Wilf-Zeilberger pair), decided by exact "
    "rational normalisation; else False."};

// For the term k, F = k(k-1)/2 is an antidifference, since F(k+1) - F(k) = k. Any constant added
// to F serves equally well, so callers should rely only on differences of F.
PyRef py_sum_indefinite(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId k = symbol_arg_in(st, a[1], "k", pool_of(e));
  return make_derived_result(st, pool_of(e), gosper_indefinite(core_pool_of(e), e.value.id, k, &st.interrupt));
}

PyRef py_sum_definite(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  // The summation variable must be a symbol, while the bounds below may be any expressions of the
  // same pool, symbolic ones included.
  const ExprId k = symbol_arg_in(st, a[1], "k", pool_of(e));
  const ExprId lo = expr_arg_in(st, a[2], "lo", pool_of(e));
  const ExprId hi = expr_arg_in(st, a[3], "hi", pool_of(e));
  // The upper bound is included, so the telescoped sum ends at hi + 1. For the term k from 1 to 4
  // with F = k(k-1)/2, it is F(5) - F(1) = 10 - 0 = 10.
  return make_derived_result(st, pool_of(e),
                             gosper_definite_telescope(core_pool_of(e), e.value.id, k, lo, hi, &st.interrupt));
}

// The product counterpart of the antidifference: the ratio of neighbouring values gives the term
// back. For the term k, F = Gamma(k) fits, because Gamma(k+1)/Gamma(k) = k.
PyRef py_product_indefinite(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId k = symbol_arg_in(st, a[1], "k", pool_of(e));
  return make_derived_result(st, pool_of(e), product_indefinite(core_pool_of(e), e.value.id, k, &st.interrupt));
}

// Both bounds belong to the product. For the term k from 2 to 4 the closed form amounts to
// Gamma(5)/Gamma(2) = 24/1 = 24, which is 2 * 3 * 4.
PyRef py_product_definite(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId k = symbol_arg_in(st, a[1], "k", pool_of(e));
  const ExprId lo = expr_arg_in(st, a[2], "lo", pool_of(e));
  const ExprId hi = expr_arg_in(st, a[3], "hi", pool_of(e));
  return make_derived_result(st, pool_of(e),
                             product_definite(core_pool_of(e), e.value.id, k, lo, hi, &st.interrupt));
}

// With f = n and g = k both differences are 1, so the answer is True; with g = 2*k the right side
// is 2 and the answer is False. n and k must be symbols because the identity shifts each of them
// by one.
PyRef py_verify_wz_pair(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& f = expr_arg(st, a[0], "f");
  const ExprId g = expr_arg_in(st, a[1], "g", pool_of(f));
  const ExprId n = symbol_arg_in(st, a[2], "n", pool_of(f));
  const ExprId k = symbol_arg_in(st, a[3], "k", pool_of(f));
  // PyBool_FromLong returns a new reference, so it is stolen rather than counted again.
  return PyRef::steal(PyBool_FromLong(check_wz_pair(core_pool_of(f), f.value.id, g, n, k, &st.interrupt)));
}

}  // namespace

void add_sum_product_functions(ModuleBuilder& m) {
  m.add_function(function<kSumIndefiniteSig, py_sum_indefinite>());
  m.add_function(function<kSumDefiniteSig, py_sum_definite>());
  m.add_function(function<kProductIndefiniteSig, py_product_indefinite>());
  m.add_function(function<kProductDefiniteSig, py_product_definite>());
}

// Registered apart from the four functions above, so that the caller can give it its own place in
// the module's order.
void add_verify_wz_pair_function(ModuleBuilder& m) { m.add_function(function<kVerifyWzSig, py_verify_wz_pair>()); }

}  // namespace quorvane::py
