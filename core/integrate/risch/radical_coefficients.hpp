// Coefficients of the exponential Risch equation that hold radicals of
// polynomials in x: finding the radicals, and reading an expression as an
// element of Q(x)(P^(1/n)) or of Q(x)(√p + √q).
//
// The collection walk enters sums, products and the bases of powers; a power
// with a Rational exponent of denominator b ≥ 2 (within 64 bits) over a
// polynomial P of positive degree, sqrt(P) and cbrt(P) are radicals of index
// b, 2 and 3 (the numerator plays no part), and neither their radicands nor
// the arguments of any other call are entered. A power whose base is no such
// polynomial has its base walked. Occurrences come in pre-order, each
// distinct node once; the same polynomial may come several times, under
// different nodes.
//
// The readings (expr_to_radical_field, expr_to_sqrt_elem,
// expr_to_compositum_field) are the field reading of core/algebra/
// field_reading.hpp over the AlgField: numbers, x, sums, products and Integer
// powers (a negative one through the field's inverse, absent when there is
// none); a radical is recognised by the value of its radicand, not by its
// node (sqrt(x + x) is √(2x)): u^(m/b), sqrt(u) and cbrt(u) with u equal to P
// are y^((n/b)·m) when b divides n; in the compositum, u^(m/2) and sqrt(u)
// with u equal to p or q are e_p^m or e_q^m (p tried first). Anything else
// (another radical, a call, a symbol, a float, an exponent product beyond 64
// bits) makes the reading absent. Results beyond the size caps are refused
// with LimitExceeded; a Budget, when given, is charged per node.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct RadicalOccurrence {
  uint64_t index;     // 2 for a square root
  QPoly radicand;     // trimmed, of degree at least 1
  ExprId node;        // the call or the power
  ExprId base;        // the radicand's node
  int64_t numerator;  // p of base^(p/index): 1 for a call
};
void collect_radical_occurrences(const ExprPool& pool, ExprId e, ExprId x, std::vector<RadicalOccurrence>& out);

// The square-root radicands (index 2), occurrence by occurrence.
void collect_radicand_polys(const ExprPool& pool, ExprId e, ExprId x, std::vector<QPoly>& out);
// The polynomial of e when it has positive degree.
void push_radicand_poly(const ExprPool& pool, ExprId e, ExprId x, std::vector<QPoly>& out);

// The one radical of e, as (index, radicand); absent for none or several,
// or for cbrt calls beside other radicals of it (root_branch Mixed).
// real_cube_root: every occurrence a cbrt call, its root the real cube root
// of the radicand node `written` (the first occurrence's).
struct Radical {
  uint64_t index;
  QPoly radicand;
  bool real_cube_root = false;
  ExprId written{};
};
std::optional<Radical> collect_radicals(const ExprPool& pool, ExprId e, ExprId x);

// e in F = Q(x)[y]/(y^n − P).
std::optional<AlgField::Element> expr_to_radical_field(const ExprPool& pool, ExprId e, uint64_t n, const QPoly& p,
                                                       const AlgField& f, ExprId x, Budget* budget = nullptr);
// u^(m/b) in that field: y^((n/b)·m) when b ≥ 2 divides n and u is P.
std::optional<AlgField::Element> radical_power(const ExprPool& pool, ExprId u, int64_t m, int64_t b, uint64_t n,
                                               const QPoly& p, const AlgField& f, ExprId x);

// A + B·√P.
struct SqrtElem {
  RatFn a;
  RatFn b;
};
// e as A + B·√P: the reading in Q(x)[y]/(y² − P).
std::optional<SqrtElem> expr_to_sqrt_elem(const ExprPool& pool, ExprId e, const QPoly& p, ExprId x,
                                          Budget* budget = nullptr);

// e in the field F of g = √p + √q, with e_p = √p and e_q = √q there.
std::optional<AlgField::Element> expr_to_compositum_field(const ExprPool& pool, ExprId e, const QPoly& p,
                                                          const QPoly& q, const AlgField::Element& e_p,
                                                          const AlgField::Element& e_q, const AlgField& f, ExprId x,
                                                          Budget* budget = nullptr);

// The polynomial s with s² = P, s's leading coefficient positive; absent
// when P is no square in Q(x) (or zero).
std::optional<QPoly> qpoly_square_root(const QPoly& p, Budget* budget = nullptr);

}  // namespace quorvane
