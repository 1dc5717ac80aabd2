#include "core/primitive/branch_cuts.hpp"

#include "core/algebra/rational_field.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

ExprId neg(ExprPool& pool, ExprId a) { return pool.mul({pool.integer_i32(-1), a}); }
ExprId imaginary_unit(ExprPool& pool) { return pool.func(FunctionHead::Sqrt, {pool.integer_i32(-1)}); }
ExprId plus_one(ExprPool& pool, ExprId a, int32_t k) { return pool.add({a, pool.integer_i32(k)}); }

ComplexParts negated(ExprPool& pool, ComplexParts z) { return {neg(pool, z.re), neg(pool, z.im)}; }

// z² − 1 by parts.
ComplexParts square_minus_one(ExprPool& pool, ComplexParts z) {
  const ExprId two = pool.integer_i32(2);
  return {pool.add({pool.pow(z.re, two), neg(pool, pool.pow(z.im, two)), pool.integer_i32(-1)}),
          pool.mul({two, z.re, z.im})};
}

// log(w + sqrt(w² − 1)) for w near a real point past 1, where both the
// root's and the log's arguments are positive.
ExprId log_of_w_plus_root(ExprPool& pool, ComplexParts w) {
  const ExprId root = pool.func(FunctionHead::Sqrt, {complex_from_parts(pool, square_minus_one(pool, w))});
  return pool.func(FunctionHead::Log, {pool.add({complex_from_parts(pool, w), root})});
}

// s·i·a.
ExprId times_signed_i(ExprPool& pool, int8_t s, ExprId a) {
  return pool.mul({pool.integer_i32(s), imaginary_unit(pool), a});
}

}  // namespace

ExprId complex_from_parts(ExprPool& pool, ComplexParts z) {
  const ExprId zero = pool.integer_i32(0);
  if (z.im == zero) return z.re;
  const ExprId imaginary = pool.mul({imaginary_unit(pool), z.im});
  return z.re == zero ? imaginary : pool.add({z.re, imaginary});
}

ExprId pi_expr(ExprPool& pool) { return pool.mul({pool.integer_i32(4), pool.func(FunctionHead::Atan, {pool.integer_i32(1)})}); }

namespace cut_side_forms {

// log z = log(−z) ± iπ: −z is near the positive reals.
ExprId log(ExprPool& pool, CutArgument z, int8_t, int8_t side) {
  const ExprId minus_z = neg(pool, z.value);
  return pool.add({pool.func(FunctionHead::Log, {minus_z}), times_signed_i(pool, side, pi_expr(pool))});
}

// sqrt z = ±i·sqrt(−z).
ExprId sqrt(ExprPool& pool, CutArgument z, int8_t, int8_t side) {
  const ExprId minus_z = neg(pool, z.value);
  return times_signed_i(pool, side, pool.func(FunctionHead::Sqrt, {minus_z}));
}

// Past 1, acos z = ∓i·log(z + sqrt(z² − 1)) from above and below; past −1,
// acos z = π − acos(−z), where −z comes from the other side of 1.
ExprId acos(ExprPool& pool, CutArgument z, int8_t piece, int8_t side) {
  const auto minus_side = static_cast<int8_t>(-side);
  if (piece > 0) return times_signed_i(pool, minus_side, log_of_w_plus_root(pool, z.parts));
  return pool.add({pi_expr(pool), times_signed_i(pool, minus_side, log_of_w_plus_root(pool, negated(pool, z.parts)))});
}

// asin z = π/2 − acos z.
ExprId asin(ExprPool& pool, CutArgument z, int8_t piece, int8_t side) {
  const ExprId half_pi = pool.mul({pool.rational(BigInt(1), BigInt(2)), pi_expr(pool)});
  return pool.add({half_pi, neg(pool, acos(pool, z, piece, side))});
}

// atan z = (i/2)·(log(1 − iz) − log(1 + iz)); near i·(1, ∞) the second log's
// argument crosses log's cut, and log(1 + iz) = log(−1 − iz) ± iπ by the
// sign of Re z; near i·(−∞, −1) the first one does.
ExprId atan(ExprPool& pool, CutArgument z, int8_t piece, int8_t side) {
  // iz = −im + i·re.
  const ExprId re = z.parts.re, im = z.parts.im;
  ComplexParts a, b;  // atan z = (i/2)(log a − log b) + side·π/2
  if (piece > 0) {
    a = {plus_one(pool, im, 1), neg(pool, re)};                // 1 − iz
    b = {plus_one(pool, im, -1), neg(pool, re)};               // −1 − iz
  } else {
    a = {plus_one(pool, neg(pool, im), -1), re};               // −1 + iz
    b = {plus_one(pool, neg(pool, im), 1), re};                // 1 + iz
  }
  const ExprId difference = pool.add({pool.func(FunctionHead::Log, {complex_from_parts(pool, a)}),
                                      neg(pool, pool.func(FunctionHead::Log, {complex_from_parts(pool, b)}))});
  const ExprId half = pool.rational(BigInt(1), BigInt(2));
  return pool.add({pool.mul({half, imaginary_unit(pool), difference}),
                   pool.mul({pool.integer_i32(side), half, pi_expr(pool)})});
}

}  // namespace cut_side_forms

namespace complex_parts_forms {

// exp(re)·(cos im + i·sin im).
std::optional<ComplexParts> exp(ExprPool& pool, ComplexParts z, std::optional<int8_t>) {
  const ExprId modulus = pool.func(FunctionHead::Exp, {z.re});
  return ComplexParts{pool.mul({modulus, pool.func(FunctionHead::Cos, {z.im})}),
                      pool.mul({modulus, pool.func(FunctionHead::Sin, {z.im})})};
}

// log z = ½·log(re² + im²) + i·atan(im/re) right of the imaginary axis;
// log(−re) + iπ on the cut.
std::optional<ComplexParts> log(ExprPool& pool, ComplexParts z, std::optional<int8_t> re_sign) {
  const ExprId zero = pool.integer_i32(0), two = pool.integer_i32(2);
  if (z.im == zero) {
    if (re_sign != int8_t{-1}) return std::nullopt;
    return ComplexParts{pool.func(FunctionHead::Log, {neg(pool, z.re)}), pi_expr(pool)};
  }
  if (re_sign != int8_t{1}) return std::nullopt;
  const ExprId norm = pool.add({pool.pow(z.re, two), pool.pow(z.im, two)});
  return ComplexParts{pool.mul({pool.rational(BigInt(1), BigInt(2)), pool.func(FunctionHead::Log, {norm})}),
                      pool.func(FunctionHead::Atan, {pool.mul({z.im, pool.pow(z.re, pool.integer_i32(-1))})})};
}

// sqrt z = a + i·im/(2a), a = sqrt((|z| + re)/2), right of the imaginary
// axis; i·sqrt(−re) on the cut.
std::optional<ComplexParts> sqrt(ExprPool& pool, ComplexParts z, std::optional<int8_t> re_sign) {
  const ExprId zero = pool.integer_i32(0), two = pool.integer_i32(2);
  if (z.im == zero) {
    if (re_sign != int8_t{-1}) return std::nullopt;
    return ComplexParts{zero, pool.func(FunctionHead::Sqrt, {neg(pool, z.re)})};
  }
  if (re_sign != int8_t{1}) return std::nullopt;
  const ExprId half = pool.rational(BigInt(1), BigInt(2));
  const ExprId norm = pool.add({pool.pow(z.re, two), pool.pow(z.im, two)});
  const ExprId a =
      pool.func(FunctionHead::Sqrt, {pool.mul({half, pool.add({pool.func(FunctionHead::Sqrt, {norm}), z.re})})});
  return ComplexParts{a, pool.mul({half, z.im, pool.pow(a, pool.integer_i32(-1))})};
}

}  // namespace complex_parts_forms

int8_t continuous_side(BranchCuts cuts, int8_t piece) {
  switch (cuts) {
    case BranchCuts::RealsBeyondOne: return static_cast<int8_t>(-piece);
    case BranchCuts::ImaginaryBeyondOne: return piece;
    default: return 1;
  }
}

// u^c = exp(c·log u) = (−u)^c·exp(±iπc); at a rational u and c the modulus
// is folded where it is rational (1^(1/2) is 1) and the turn where 2c is an
// integer (exp(−iπ/2) is −i), so that values read at a point are plain.
ExprId power_side_form(ExprPool& pool, CutArgument z, ExprId exponent, int8_t side) {
  const std::optional<BigRat> u = rational_value(pool, z.value), c = rational_value(pool, exponent);
  ExprId modulus = pool.pow(neg(pool, z.value), exponent);
  if (u && c && u->sign() < 0) {
    try {
      if (std::optional<BigRat> r = exact_rational_power(-*u, *c)) modulus = rational_to_expr(pool, *r);
    } catch (const LimitExceeded&) {
      // Past the caps of powers the modulus stands as written.
    }
  }
  if (c && (*c + *c).is_integer()) {
    // exp(±iπc) = (±i)^(2c): 1, ±i, −1 or ∓i by 2c mod 4.
    const BigInt quarter_turns = (*c + *c).numerator() * BigInt(int64_t{side});
    const auto k = static_cast<int64_t>(quarter_turns.mod_u64(4));
    const ExprId unit = k % 2 == 0 ? pool.integer_i32(k == 0 ? 1 : -1)
                                   : pool.mul({pool.integer_i32(k == 1 ? 1 : -1), imaginary_unit(pool)});
    return pool.mul({modulus, unit});
  }
  const ExprId turn = pool.func(FunctionHead::Exp, {times_signed_i(pool, side, pool.mul({pi_expr(pool), exponent}))});
  return pool.mul({modulus, turn});
}

}  // namespace quorvane
