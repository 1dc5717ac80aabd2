/*
 * Finds the irrational roots of integers in an expression and decides whether they fit one of
 * three generator shapes: one square root, two square roots, or a single n-th root. One walk
 * serves both public collections and appends every occurrence with its node, repeats included.
 * find_alg_field_generators then drops the repeats and picks the shape by counting what is left.
 * Perfect powers are sifted out by exact integer arithmetic, since their roots are rational.
 */
#include "core/integrate/risch/algebraic_constants.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/base/bignum.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/search.hpp"

namespace quorvane {

namespace {

// ⌊c^(1/n)⌋ for c ≥ 1: the double estimate, corrected exactly.
BigInt floor_root(int64_t c, uint32_t n) {
  // c < 2^63 ≤ 2^n: the root lies in [1, 2), and 2^n is never formed.
  if (n >= 63) return BigInt(int64_t{1});
  // The estimate can land just beside an integer: for c = 64, n = 3 it may come out slightly under
  // 4 and floor to 3, and the first loop then raises it, as 4³ ≤ 64. The second loop lowers an
  // estimate that is too high.
  BigInt r(static_cast<int64_t>(std::floor(std::pow(static_cast<double>(c), 1.0 / n))));
  const BigInt target(c);
  const BigInt one(int64_t{1});
  while (BigInt::pow(r + one, n) <= target) r += one;
  while (r > int64_t{0} && BigInt::pow(r, n) > target) r -= one;
  return r;
}

// The Integer value of a node within 64 bits.
std::optional<int64_t> small_integer(const ExprPool& pool, ExprId id) {
  const auto* i = pool.node(id).get_if<IntegerNode>();
  if (i == nullptr || !i->value.fits_i64()) return std::nullopt;
  return i->value.to_i64();
}

// The walk of both collections; roots are gathered only when asked.
void collect_constants(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts,
                       std::vector<IntegerRoot>* roots) {
  visit_powers_and_calls(
      pool, e,
      [&](ExprId id, const PowNode&) {
        const std::optional<RadicalRead> r = read_radical(pool, id);
        const std::optional<int64_t> c = r ? small_integer(pool, r->radicand) : std::nullopt;
        if (roots != nullptr && c && r->numerator == 1) {
          const uint64_t den = static_cast<uint64_t>(r->index);
          // The index is checked against 32 bits before it is narrowed. An index of 1 is not
          // collected, because is_perfect_power answers true for it.
          if (den <= UINT32_MAX && *c >= 2 && !is_perfect_power(*c, static_cast<uint32_t>(den))) {
            roots->push_back({*c, static_cast<uint32_t>(den), id});
            return SearchAnswer::Absent;
          }
        }
        // A power that is not collected, such as 2^(2/3) with numerator 2, still has its operands
        // searched.
        return SearchAnswer::Look;
      },
      [&](ExprId id, const FuncNode& call) {
        const std::optional<RadicalRead> r = read_radical(pool, id);
        const bool is_sqrt = r && r->index == 2;
        // Without a roots list a cube root counts as any other call and is entered, so the square
        // root in cbrt(sqrt(2)) is found by collect_integer_sqrts but not by
        // collect_algebraic_constants.
        const bool is_cbrt = roots != nullptr && r && r->index == 3;
        if (call.args.size() != 1) return roots == nullptr ? SearchAnswer::Look : SearchAnswer::Absent;
        // Another call is entered; a square or cube root of anything but an
        // Integer is not.
        if (!is_sqrt && !is_cbrt) return SearchAnswer::Look;
        if (const std::optional<int64_t> v = small_integer(pool, r->radicand); v && *v >= 2) {
          if (is_sqrt && !is_perfect_square(*v)) sqrts.push_back({*v, id});
          if (is_cbrt && !is_perfect_power(*v, 3)) roots->push_back({*v, 3, id});
        }
        return SearchAnswer::Absent;
      });
}

}  // namespace

bool is_perfect_square(int64_t n) { return n >= 0 && BigInt::exact_sqrt(BigInt(n)).has_value(); }

bool is_perfect_power(int64_t a, uint32_t n) {
  if (n == 0 || a <= 0) return false;
  // Every integer is its own first power; the double estimate of a^(1/1)
  // may round past 2^63 and leave the 64-bit range.
  if (n == 1) return true;
  // Comparing the floor root's power with a is exact: 8 with n = 3 gives 2³ = 8, while 10 gives 8
  // and fails. From n = 63 on the root is 1, so only a = 1 passes.
  return BigInt::pow(floor_root(a, n), n) == BigInt(a);
}

void collect_integer_sqrts(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts) {
  collect_constants(pool, e, sqrts, nullptr);
}

void collect_algebraic_constants(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts,
                                 std::vector<IntegerRoot>& roots) {
  collect_constants(pool, e, sqrts, &roots);
}

std::optional<AlgFieldGenerators> find_alg_field_generators(const ExprPool& pool, ExprId e) {
  std::vector<IntegerSqrt> found_sqrts;
  std::vector<IntegerRoot> found_roots;
  collect_algebraic_constants(pool, e, found_sqrts, found_roots);
  std::vector<IntegerSqrt> sqrts;
  for (const IntegerSqrt& s : found_sqrts) {
    // Repeats are recognised by value, not by node, and the first node found stands for them.
    if (std::none_of(sqrts.begin(), sqrts.end(), [&](const IntegerSqrt& t) { return t.m == s.m; })) sqrts.push_back(s);
  }
  std::vector<IntegerRoot> roots;
  for (const IntegerRoot& r : found_roots) {
    // Both radicand and index must agree: 2^(1/3) and 2^(1/4) stay two roots, and the result is
    // then absent.
    if (std::none_of(roots.begin(), roots.end(), [&](const IntegerRoot& t) { return t.c == r.c && t.n == r.n; })) {
      roots.push_back(r);
    }
  }
  if (sqrts.size() == 1 && roots.empty()) return AlgFieldSqrt{sqrts[0].node, sqrts[0].m};
  if (sqrts.size() == 2 && roots.empty()) {
    // Ordering by radicand makes the result independent of the walk: √3 met before √2 still gives
    // 2 as the lower one.
    const IntegerSqrt& lo = sqrts[0].m < sqrts[1].m ? sqrts[0] : sqrts[1];
    const IntegerSqrt& hi = sqrts[0].m < sqrts[1].m ? sqrts[1] : sqrts[0];
    return AlgFieldCompositum{lo.node, hi.node, lo.m, hi.m};
  }
  if (sqrts.empty() && roots.size() == 1) return AlgFieldRadical{roots[0].n, roots[0].node, roots[0].c};
  // No constants at all, three or more square roots, or square roots mixed with other roots end
  // here.
  return std::nullopt;
}

}  // namespace quorvane
