// An integrand taken apart with respect to one generator θ (an exp or log
// node, core/risch/tower.hpp): its terms c·θ^k, its coefficients as a
// polynomial in θ, and the degree of a monomial in the variable.
//
// Contract: the functions read nodes and intern new ones with the pool's
// constructors (ExprPool::add, ExprPool::mul); they never simplify. A shape
// they do not handle is an absent result or a false flag, never an error; an
// id the pool never issued fails with "ExprPool: ExprId out of range". A power
// of θ beyond kMaxFieldPolyDegree in a polynomial decomposition is refused
// with LimitExceeded before its coefficient array grows. Exponent sums never
// wrap. The walks read each distinct node once, without recursion: a shared
// DAG costs its distinct nodes, not its tree size. Dependence on θ or on the
// variable is that of free_of (every node kind searched). A Budget, when
// given, is charged by the conversion walks of the decomposition and the
// degree, and may stop them (Interrupted, LimitExceeded).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// One term c·θ^k.
struct ThetaTerm {
  ExprId coefficient;
  int64_t k;
};

struct ExpTermSplit {
  ExprId remainder;              // the Integer 0 when every term is a monomial
  std::vector<ThetaTerm> terms;  // in the stored order of the sum's terms
};

// The term as c·θ^k: θ, θ^n with n an Integer (any sign), or a product whose
// powers of θ add up to k ≠ 0; the other factors, θ to a non-integer power
// included, make the coefficient (the Integer 1 when there is none). Absent
// for anything else, for k = 0 in a product, and for an exponent or sum of
// exponents outside the signed 64-bit range.
std::optional<ThetaTerm> theta_monomial(ExprPool& pool, ExprId term, ExprId theta);

// The terms of a sum (or the single term e) that are monomials in θ, and the
// sum of the others (ExprPool::add; the term itself when there is one).
// Terms with equal k are not merged.
ExpTermSplit split_exp_terms(ExprPool& pool, ExprId e, ExprId theta);

// e as Σ coefficients[i]·θ^i, each coefficient free of θ; absent when e is
// not a polynomial in θ or nests sums more than 20 deep. Untouched slots
// hold the Integer 0; a slot that received terms holds unsimplified sums.
std::optional<std::vector<ExprId>> poly_in_theta(ExprPool& pool, ExprId e, ExprId theta, Budget* budget = nullptr);

// Adds m·e into `coefficients` (an empty array starts as [0]); false, with
// the array unchanged, when e is not a polynomial in θ with coefficients free
// of θ, or when its sums nest deeper than `fuel` levels (fuel 0 fails).
// Terms of a sum are added in stored order: slot i becomes the Add of its old
// value and the term's coefficient. A sum repeated inside e is decomposed
// once and its per-slot sums reused.
bool decompose_in_theta(ExprPool& pool, ExprId e, ExprId theta, std::vector<ExprId>& coefficients, ExprId m,
                        uint32_t fuel, Budget* budget = nullptr);

// e as a Laurent polynomial in θ: Σ c_k·θ^k over finitely many integers k,
// each c_k free of θ (unsimplified; the shares of equal k summed with
// ExprPool::add, products of sums multiplied out, nested products read
// through). Absent when θ occurs inside a function call, under an exponent
// that is not an Integer, in a negative power of a sum that depends on θ or
// a power above kMaxLaurentSumPower of one, or when multiplying out would
// pass kMaxLaurentTerms terms or an exponent would leave the signed 64-bit
// range. Zero coefficients are dropped.
inline constexpr size_t kMaxLaurentTerms = 4096;
inline constexpr size_t kMaxLaurentSumPower = 64;
using LaurentTerms = std::map<int64_t, ExprId>;
std::optional<LaurentTerms> laurent_in_theta(ExprPool& pool, ExprId e, ExprId theta, Budget* budget = nullptr);

// The degree in var of a monomial-like expression: var^n counts n, factors
// free of var (2^x included) count 0, products add (absent above 2^32 − 1),
// sums take the largest; absent for a negative, non-integer or too large
// power of var, a power of another dependent base, and any other dependent
// node.
std::optional<uint32_t> monomial_degree(const ExprPool& pool, ExprId e, ExprId var, Budget* budget = nullptr);

// True exactly for the Integer 1.
bool is_one(const ExprPool& pool, ExprId id);
// b when a is the Integer 1 (no node is made), else ExprPool::mul({a, b}).
ExprId mul_unless_one(ExprPool& pool, ExprId a, ExprId b);

}  // namespace quorvane
