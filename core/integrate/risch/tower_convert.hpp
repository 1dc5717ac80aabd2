// Conversions between pool expressions and the exact elements of one
// transcendental level Q(x)(t) (TExpr) and of a radical over it,
// K(t)[y]/(y^n − a), K = Q(x). The radical methods over a tower and the
// residue criterion compute with these elements.
//
// Contract: x and t (the exp or log node of the level) are recognised by id.
// Into elements, every unknown shape gives an absent result (a Float, a
// symbol other than x, a call other than t, a non-integer power other than a
// power of the radicand node r itself), and so does a power beyond
// kMaxConversionPower or a negative power of zero; nothing else fails.
// - expr_to_texpr: x, t, numbers, sums, products, integer powers.
// - expr_to_tower_radical_elem: as expr_to_texpr, and r^(P/Q) with Q | n as
//   y^(P·n/Q), sqrt(r) (n even) as y^(n/2), cbrt(r) (3 | n) as y^(n/3); a
//   negative power is the inverse modulo y^n − a (absent when none exists).
//   The result is reduced modulo the extension's modulus.
// - texpr_to_expr, theta_poly_to_expr: unsimplified read-back, one term per
//   nonzero coefficient in increasing degree, c_i·t^i (also for i = 1), the
//   terms of a sum interned in ascending id order; N·D^(−1) for a quotient
//   whose denominator is not 1.
// Both conversions into elements are the field reading of the algebra layer
// (read_in_field, core/algebra/field_reading.hpp) over the level's field or
// over E, x, t and the radicals of r given as atoms: each distinct node
// converted once, no recursion on nesting depth, a budget unit per node.
// Powers are formed by repeated squaring (field_pow), under the size caps.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/alg_ext.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/risch/texpr.hpp"
#include "core/risch/tower_field.hpp"

namespace quorvane {

// Integer powers beyond this exponent are not converted (absent).
inline constexpr int64_t kMaxConversionPower = 512;

template <class Level>
using TowerRadicalExt = AlgExt<Level>;
template <class Level>
using TowerRadicalElem = typename AlgExt<Level>::Element;

RatFn ratfn_from_rational(const BigRat& q);
std::optional<TExpr> texpr_pow(const TExpr& t, int64_t k);
std::optional<TExpr> expr_to_texpr(const ExprPool& pool, ExprId e, ExprId x, ExprId t, Budget* budget = nullptr);
ExprId theta_poly_to_expr(ExprPool& pool, const TPoly& p, ExprId x, ExprId t);
ExprId texpr_to_expr(ExprPool& pool, const TExpr& v, ExprId x, ExprId t);

// y^n − a over the level, with n ≥ 1.
template <class Level>
TowerRadicalExt<Level> tower_radical_extension(const Level& level, int64_t n, const TExpr& a);
template <class Level>
TowerRadicalElem<Level> radical_generator();
template <class Level>
std::optional<TowerRadicalElem<Level>> tower_radical_pow(const TowerRadicalExt<Level>& ext,
                                                        const TowerRadicalElem<Level>& v, int64_t k);
template <class Level>
std::optional<TowerRadicalElem<Level>> expr_to_tower_radical_elem(const ExprPool& pool, ExprId e, int64_t n, ExprId r,
                                                                 const TowerRadicalExt<Level>& ext, ExprId x, ExprId t,
                                                                 Budget* budget = nullptr);

}  // namespace quorvane
