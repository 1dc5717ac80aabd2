/*
 * Holds the rules that rows of the built-in table refer to: exact values at rational arguments,
 * and rewrites of calls into powers, exponentials or algebraic expressions. fold_exact_values
 * walks an expression from the leaves up and asks exact_call_value at each one-argument call with
 * a rational argument, which in turn consults the row of that function. The reading forms split an
 * angle into integer multiples and compose them, looking up the row of each part for an algebraic
 * cosine and sine. The forms build their results in the pool they are given.
 */
#include "core/primitive/series_rules.hpp"

#include "core/kernel/arity.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace exact_values {

std::optional<BigRat> one_at_zero(const BigRat& a) {
  if (a.is_zero()) return BigRat::from_i64(1);
  return std::nullopt;
}

std::optional<BigRat> zero_at_zero(const BigRat& a) {
  if (a.is_zero()) return BigRat();
  return std::nullopt;
}

std::optional<BigRat> zero_at_one(const BigRat& a) {
  if (a.is_one()) return BigRat();
  return std::nullopt;
}

// A fraction in lowest terms is a square exactly when its numerator and denominator both are, so
// each is tested alone. 9/4 gives roots 3 and 2, hence 3/2; for 2 the integer root is 1, and 1·1
// is not 2, so there is no value.
std::optional<BigRat> sqrt(const BigRat& a) {
  if (a.sign() < 0) return std::nullopt;
  const BigInt n = a.numerator(), d = a.denominator();
  const BigInt rn = BigInt::isqrt(n), rd = BigInt::isqrt(d);
  if (rn * rn != n || rd * rd != d) return std::nullopt;
  return BigRat(rn, rd);
}

std::optional<BigRat> abs(const BigRat& a) { return a.abs(); }

std::optional<BigRat> sign(const BigRat& a) { return BigRat::from_i64(a.sign()); }

// fdiv rounds towards minus infinity, not towards zero: −7/2 gives −4.
std::optional<BigRat> floor(const BigRat& a) { return BigRat(BigInt::fdiv(a.numerator(), a.denominator())); }

// Uses ceil(a) = −floor(−a): 7/2 becomes −7/2, which rounds down to −4, so the result is 4.
std::optional<BigRat> ceil(const BigRat& a) {
  return BigRat(-BigInt::fdiv(-a.numerator(), a.denominator()));
}

std::optional<BigRat> round(const BigRat& a) {
  // |a| + 1/2 rounded down, with a's sign.
  const BigRat shifted = a.abs() + BigRat(BigInt(1), BigInt(2));
  // For −5/2 the shifted value is 3, giving −3; for 7/3 it is 17/6, giving 2.
  const BigInt magnitude = BigInt::fdiv(shifted.numerator(), shifted.denominator());
  return BigRat(a.sign() < 0 ? -magnitude : magnitude);
}

std::optional<BigRat> gamma(const BigRat& a) {
  // Rejects the poles at zero and the negative integers, and bounds a before to_i64, so that the
  // conversion cannot overflow.
  if (!a.is_integer() || a.sign() <= 0 || a > BigRat::from_i64(kMaxExactGammaArgument)) return std::nullopt;
  BigInt f(1);
  const int64_t n = a.numerator().to_i64();
  // Γ(n) is (n − 1)!, so the product stops before n: Γ(5) = 2·3·4 = 24. For n = 1 and n = 2 the
  // loop does not run and the value is 1.
  for (int64_t i = 2; i < n; ++i) f *= static_cast<uint64_t>(i);
  return BigRat(f);
}

}  // namespace exact_values

namespace pi_multiples {

// asin at ±1 and ±1/2: ±1/2 and ±1/6 of π (its value at 0 is the rational 0).
std::optional<BigRat> asin(const BigRat& a) {
  // asin is odd, so the lookup uses |a| and the sign is put back at the end: −1/2 finds 1/6 and
  // returns −1/6.
  const BigRat m = a.abs();
  std::optional<BigRat> r;
  if (m.is_one()) r = BigRat(BigInt(1), BigInt(2));
  if (m == BigRat(BigInt(1), BigInt(2))) r = BigRat(BigInt(1), BigInt(6));
  if (!r) return std::nullopt;
  return a.sign() < 0 ? -*r : *r;
}

// acos(a) = π/2 − asin(a), at 0, ±1/2 and −1 (its value at 1 is the rational 0).
std::optional<BigRat> acos(const BigRat& a) {
  // Zero needs its own case, because asin above is absent there.
  if (a.is_zero()) return BigRat(BigInt(1), BigInt(2));
  const std::optional<BigRat> s = asin(a);
  if (!s) return std::nullopt;
  // For a = −1/2 this is 1/2 + 1/6 = 2/3. For a = 1 it is 0, which is turned into an absent result
  // below.
  const BigRat r = BigRat(BigInt(1), BigInt(2)) - *s;
  if (r.is_zero()) return std::nullopt;
  return r;
}

}  // namespace pi_multiples

// The rational value is tried first, so a multiple of π is written only where the row gives no
// rational one.
std::optional<ExprId> exact_call_value(ExprPool& pool, FunctionHead head, const BigRat& a, PiMultiples pi) {
  const PrimitiveRow* row = builtin_row(head);
  if (row == nullptr) return std::nullopt;
  if (row->exact_value != nullptr) {
    if (const std::optional<BigRat> v = row->exact_value(a)) return rational_to_expr(pool, *v);
  }
  if (pi == PiMultiples::Fold && row->pi_multiple != nullptr) {
    if (const std::optional<BigRat> m = row->pi_multiple(a)) return pool.mul({rational_to_expr(pool, *m), pi_expr(pool)});
  }
  return std::nullopt;
}

// The walk rebuilds each node from children already folded, which is how cos(sinh(0)) becomes
// cos(0) and then 1.
ExprId fold_exact_values(ExprPool& pool, ExprId e, Budget* budget, PiMultiples pi) {
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    // Atoms and numbers hold no call.
    if (ChildList(pool.node(id)).size() == 0) return id;
    return std::nullopt;
  };
  auto finish = [&](RebuildFrame& f) {
    // The rebuilt node is the answer wherever no exact value applies.
    const ExprId r = f.rebuilt(pool);
    if (f.node->kind() != NodeKind::Func || f.new_kids.size() != 1) return r;
    const PrimitiveRow* row = builtin_row(pool.function_head(r));
    // Skips the reading of the argument when the row has no rule that this mode may use.
    if (row == nullptr || (row->exact_value == nullptr && (pi == PiMultiples::Keep || row->pi_multiple == nullptr))) {
      return r;
    }
    const std::optional<BigRat> a = rational_value(pool, f.new_kids[0]);
    if (!a) return r;
    return exact_call_value(pool, row->head, *a, pi).value_or(r);
  };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

namespace series_forms {

ExprId sqrt(std::span<const ExprId> args, ExprPool& pool) {
  if (args.empty()) fail_index_out_of_bounds(0, 0);
  return pool.pow(args[0], pool.rational_i32(1, 2));
}

}  // namespace series_forms

namespace exponential_forms {

namespace {

// Shared by the forms below, including those for readings and angles; further arguments are
// ignored.
ExprId argument(std::span<const ExprId> args) {
  if (args.empty()) fail_index_out_of_bounds(0, 0);
  return args[0];
}

// (exp(u) + sign·exp(−u))/2.
ExprId half_sum_of_exponentials(ExprId u, int32_t sign, ExprPool& pool) {
  // With sign −1 the result is sinh(u), with 1 it is cosh(u).
  const ExprId up = pool.func(FunctionHead::Exp, {u});
  const ExprId down = pool.func(FunctionHead::Exp, {pool.mul({pool.integer_i32(-1), u})});
  return pool.mul({pool.rational_i32(1, 2), pool.add({up, pool.mul({pool.integer_i32(sign), down})})});
}

}  // namespace

ExprId sinh(std::span<const ExprId> args, ExprPool& pool) { return half_sum_of_exponentials(argument(args), -1, pool); }

ExprId cosh(std::span<const ExprId> args, ExprPool& pool) { return half_sum_of_exponentials(argument(args), 1, pool); }

// This form holds a single exponential, and its constant 1 is the limit for large u. At u = 0 it
// gives 1 − 2/2 = 0.
ExprId tanh(std::span<const ExprId> args, ExprPool& pool) {
  const ExprId twice = pool.func(FunctionHead::Exp, {pool.mul({pool.integer_i32(2), argument(args)})});
  return pool.add({pool.integer_i32(1), pool.mul({pool.integer_i32(-2),
                                                  pool.pow(pool.add({twice, pool.integer_i32(1)}),
                                                           pool.integer_i32(-1))})});
}

ExprId sqrt(std::span<const ExprId> args, ExprPool& pool) {
  return pool.func(FunctionHead::Exp,
                   {pool.mul({pool.rational_i32(1, 2), pool.func(FunctionHead::Log, {argument(args)})})});
}

}  // namespace exponential_forms

namespace reading_forms {

namespace {

// cos u + i·sin u, as the pair (cos, sin).
struct Angle {
  ExprId cos;
  ExprId sin;
};

// The pair for the sum of the two angles.
Angle compose(const Angle& a, const Angle& b, ExprPool& pool) {
  const ExprId minus_one = pool.integer_i32(-1);
  return {pool.add({pool.mul({a.cos, b.cos}), pool.mul({minus_one, a.sin, b.sin})}),
          pool.add({pool.mul({a.sin, b.cos}), pool.mul({a.cos, b.sin})})};
}

// The term as n·u for an Integer factor n (n = 1 without one).
std::pair<int64_t, ExprId> integer_multiple(ExprId t, ExprPool& pool) {
  // The first integer factor that fits 64 bits becomes n, and later ones stay in u: 2·x·3 gives n
  // = 2 and u = x·3. A product such as (1/2)·x has no integer factor and is returned whole with n
  // = 1.
  const auto* m = pool.node(t).get_if<MulNode>();
  if (m == nullptr) return {1, t};
  std::optional<int64_t> n;
  std::vector<ExprId> rest;
  for (ExprId f : m->factors) {
    const std::optional<BigRat> q = n ? std::nullopt : rational_value(pool, f);
    if (q && q->is_integer() && q->numerator().fits_i64()) {
      n = q->numerator().to_i64();
    } else {
      rest.push_back(f);
    }
  }
  if (!n || rest.empty()) return {1, t};
  return {*n, rest.size() == 1 ? rest[0] : pool.mul(std::move(rest))};
}

// The angle of the argument expanded, or absent when there is nothing to
// expand or it is past the caps.
std::optional<Angle> expanded(ExprId u, ExprPool& pool) {
  const auto* sum = pool.node(u).get_if<AddNode>();
  const std::vector<ExprId> terms = sum != nullptr ? sum->terms : std::vector<ExprId>{u};
  if (terms.size() > kMaxAngleTerms) return std::nullopt;
  // Stays false for a lone term with n = 1 and no angle form; the caller then keeps the plain
  // call.
  bool expands = terms.size() > 1;
  // The expansion is a polynomial of degree Σ|n_k| in the sines and cosines:
  // capped as a whole before anything is built.
  std::vector<std::pair<int64_t, ExprId>> multiples;
  int64_t degree = 0;
  for (ExprId t : terms) {
    const auto [n, v] = integer_multiple(t, pool);
    // Each n is bounded before it is negated or added, so neither step can overflow, even for the
    // smallest 64-bit value.
    if (n == 0 || n > kMaxAngleMultiple || n < -kMaxAngleMultiple) return std::nullopt;
    degree += n < 0 ? -n : n;
    // With 10·x + 7·y the degree reaches 17, past the cap of 16, and nothing has been built yet.
    if (degree > kMaxAngleMultiple) return std::nullopt;
    multiples.emplace_back(n, v);
  }
  std::optional<Angle> total;
  for (const auto& [n, v] : multiples) {
    expands = expands || n != 1;
    Angle unit{pool.func(FunctionHead::Cos, {v}), pool.func(FunctionHead::Sin, {v})};
    if (const PrimitiveRow* row = builtin_row(pool.function_head(v)); row != nullptr && row->angle_form != nullptr) {
      // A copy, so that the arguments do not refer to the pool's node while angle_form adds new
      // ones.
      const std::vector<ExprId> inner = pool.node(v).as<FuncNode>().args;
      const auto [c, s] = row->angle_form(inner, pool);
      unit = Angle{c, s};
      expands = true;
    }
    Angle a = unit;
    // Composes n times by repetition: for n = 3, unit is joined to itself twice.
    for (int64_t k = 1; k < (n < 0 ? -n : n); ++k) a = compose(a, unit, pool);
    // Cosine is even and sine is odd, so a negative multiple changes only the sine.
    if (n < 0) a.sin = pool.mul({pool.integer_i32(-1), a.sin});
    total = total ? compose(*total, a, pool) : a;
  }
  if (!expands) return std::nullopt;
  return total;
}

// The member pointer picks the cosine or the sine of the expanded angle; without an expansion the
// call is built again on its first argument.
ExprId call_or(FunctionHead head, std::span<const ExprId> args, ExprPool& pool, ExprId Angle::*part) {
  const ExprId u = exponential_forms::argument(args);
  if (std::optional<Angle> a = expanded(u, pool)) return (*a).*part;
  return pool.func(head, {u});
}

}  // namespace

ExprId sin(std::span<const ExprId> args, ExprPool& pool) { return call_or(FunctionHead::Sin, args, pool, &Angle::sin); }

ExprId cos(std::span<const ExprId> args, ExprPool& pool) { return call_or(FunctionHead::Cos, args, pool, &Angle::cos); }

ExprId tan(std::span<const ExprId> args, ExprPool& pool) {
  // Where the argument does not expand, this is still the quotient of the two plain calls.
  return pool.mul({sin(args, pool), pool.pow(cos(args, pool), pool.integer_i32(-1))});
}

}  // namespace reading_forms

namespace angle_forms {

namespace {

// 1 + sign·t².
ExprId one_plus(int32_t sign, ExprId t, ExprPool& pool) {
  return pool.add({pool.integer_i32(1), pool.mul({pool.integer_i32(sign), pool.pow(t, pool.integer_i32(2))})});
}

}  // namespace

std::pair<ExprId, ExprId> atan(std::span<const ExprId> args, ExprPool& pool) {
  const ExprId t = exponential_forms::argument(args);
  // The cosine is reused as a factor of the sine: for t = 1 both equal 2^(−1/2).
  const ExprId c = pool.pow(one_plus(1, t, pool), pool.rational_i32(-1, 2));
  return {c, pool.mul({t, c})};
}

std::pair<ExprId, ExprId> asin(std::span<const ExprId> args, ExprPool& pool) {
  const ExprId t = exponential_forms::argument(args);
  // asin lies in [−π/2, π/2], where the cosine is not negative, so the positive root is right: t =
  // 1/2 gives (3/4)^(1/2).
  return {pool.pow(one_plus(-1, t, pool), pool.rational_i32(1, 2)), t};
}

std::pair<ExprId, ExprId> acos(std::span<const ExprId> args, ExprPool& pool) {
  const ExprId t = exponential_forms::argument(args);
  // acos lies in [0, π], where the sine is not negative, so its root needs no sign.
  return {t, pool.pow(one_plus(-1, t, pool), pool.rational_i32(1, 2))};
}

}  // namespace angle_forms

}  // namespace quorvane
