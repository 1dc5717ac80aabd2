/*
 * Finds radicals of polynomials in x and reads expressions as elements of an algebraic field over
 * Q(x). One search records the radical occurrences, and the collectors filter or compare that
 * list. The readings share a helper that first assigns a field element to each atom and then
 * leaves the arithmetic to read_in_field; they differ in the callback that maps a power u^(m/b)
 * into the field. The polynomial square root at the end works separately, through a squarefree
 * factorization.
 */
#include "core/integrate/risch/radical_coefficients.hpp"

#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/squarefree_factorization.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/search.hpp"

namespace quorvane {

namespace {

// The polynomial of e when it has positive degree.
std::optional<QPoly> positive_degree_poly(const ExprPool& pool, ExprId e, ExprId x) {
  std::optional<QPoly> p = expr_to_qpoly(pool, e, x);
  if (!p) return std::nullopt;
  // Trimming comes first so that the degree test sees the true degree. Constant radicands, such as
  // the 2 in sqrt(2), are turned away here.
  QPoly t = qpoly_trim(std::move(*p));
  if (qpoly_degree(t) < 1) return std::nullopt;
  return t;
}


// The power u^(m/b) of a radical, by (u, m, b); absent when the node is no
// radical the reading knows.
using RadicalPower = std::function<std::optional<AlgField::Element>(ExprId u, int64_t m, int64_t b)>;

constexpr ReadingRules kRadicalRules{true, false, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max()};

// The field reading with x and the radicals as its atoms.
std::optional<AlgField::Element> read_with_radicals(const ExprPool& pool, ExprId e, const AlgField& f, ExprId x,
                                                    const RadicalPower& power, Budget* budget) {
  FieldReading<AlgField>::Atoms atoms;
  // All atoms get their values before any arithmetic starts, so one atom without a value ends the
  // reading early.
  for (ExprId id : reading_atoms(pool, e, kRadicalRules)) {
    std::optional<AlgField::Element> value;
    if (id == x) {
      value = f.from_ratfn(RatFn::from_poly(QPoly{BigRat(), BigRat::from_i64(1)}));
    } else if (const std::optional<RadicalRead> r = read_radical(pool, id)) {
      value = power(r->radicand, r->numerator, r->index);
    }
    // One exit serves both an atom that is neither x nor a radical and a radical the callback
    // declines.
    if (!value) return std::nullopt;
    atoms.emplace(id, std::move(*value));
  }
  return read_in_field(pool, e, f, kRadicalRules, &atoms, budget);
}

// Equality is exact, not up to a factor: with P = x, a radicand x + 0 matches but 4·x does not, so
// sqrt(4·x) is not read as 2·sqrt(x).
bool same_poly(const ExprPool& pool, ExprId u, const QPoly& p, ExprId x) {
  const std::optional<QPoly> v = expr_to_qpoly(pool, u, x);
  return v && qpoly_trim(*v) == qpoly_trim(p);
}

}  // namespace

void collect_radical_occurrences(const ExprPool& pool, ExprId e, ExprId x, std::vector<RadicalOccurrence>& out) {
  visit_powers_and_calls(
      pool, e,
      [&](ExprId id, const PowNode&) {
        if (const std::optional<RadicalRead> r = read_radical(pool, id)) {
          if (std::optional<QPoly> p = positive_degree_poly(pool, r->radicand, x)) {
            out.push_back({static_cast<uint64_t>(r->index), std::move(*p), id, r->radicand, r->numerator});
            return SearchAnswer::Absent;
          }
        }
        // Reached for an ordinary power, so the search goes on inside it: in (sqrt(x) + 1)^3 the
        // outer power is no radical, but the sqrt(x) in its base is still found.
        return SearchAnswer::LookFirst;
      },
      [&](ExprId id, const FuncNode&) {
        if (const std::optional<RadicalRead> r = read_radical(pool, id)) {
          if (std::optional<QPoly> p = positive_degree_poly(pool, r->radicand, x)) {
            out.push_back({static_cast<uint64_t>(r->index), std::move(*p), id, r->radicand, r->numerator});
          }
        }
        // The same answer whether or not a radical was recorded, so sin(sqrt(x)) contributes
        // nothing.
        return SearchAnswer::Absent;
      });
}

// Appends without clearing the output, so one list can gather radicands from several expressions.
// Repeated radicands are kept.
void collect_radicand_polys(const ExprPool& pool, ExprId e, ExprId x, std::vector<QPoly>& out) {
  std::vector<RadicalOccurrence> found;
  collect_radical_occurrences(pool, e, x, found);
  for (RadicalOccurrence& r : found) {
    if (r.index == 2) out.push_back(std::move(r.radicand));
  }
}

void push_radicand_poly(const ExprPool& pool, ExprId e, ExprId x, std::vector<QPoly>& out) {
  if (std::optional<QPoly> p = positive_degree_poly(pool, e, x)) out.push_back(std::move(*p));
}

std::optional<Radical> collect_radicals(const ExprPool& pool, ExprId e, ExprId x) {
  std::vector<RadicalOccurrence> found;
  collect_radical_occurrences(pool, e, x, found);
  if (found.empty()) return std::nullopt;
  std::vector<ExprId> nodes;
  for (const RadicalOccurrence& r : found) {
    // Comparing with the first occurrence is enough to show that all agree. Radicands are compared
    // as polynomials, so sqrt(2·x) and sqrt(x + x) count as one radical, while x^(1/2) beside
    // x^(1/3) is refused although both are powers of x^(1/6).
    if (r.index != found[0].index || r.radicand != found[0].radicand) return std::nullopt;
    nodes.push_back(r.node);
  }
  const RootBranch branch = root_branch(pool, nodes);
  if (branch == RootBranch::Mixed) return std::nullopt;
  return Radical{found[0].index, found[0].radicand, branch == RootBranch::RealCubeRoot, found[0].base};
}

std::optional<AlgField::Element> radical_power(const ExprPool& pool, ExprId u, int64_t m, int64_t b, uint64_t n,
                                               const QPoly& p, const AlgField& f, ExprId x) {
  // The test on b comes first because it also protects the remainder from a zero divisor and the
  // cast from a negative value. The costlier polynomial comparison runs last.
  if (b < 2 || n % static_cast<uint64_t>(b) != 0 || !same_poly(pool, u, p, x)) return std::nullopt;
  const uint64_t step = n / static_cast<uint64_t>(b);
  if (step > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  int64_t exponent = 0;
  // With n = 6 and u^(2/3), step is 6/3 = 2 and the exponent is 2·2 = 4, so the result is y^4. The
  // product is checked because m may be large: step 4 with m = 2^61 would reach 2^63, one past the
  // int64_t range.
  if (__builtin_mul_overflow(static_cast<int64_t>(step), m, &exponent)) return std::nullopt;
  return f.pow(AlgField::gen(), exponent);
}

std::optional<AlgField::Element> expr_to_radical_field(const ExprPool& pool, ExprId e, uint64_t n, const QPoly& p,
                                                       const AlgField& f, ExprId x, Budget* budget) {
  return read_with_radicals(
      pool, e, f, x, [&](ExprId u, int64_t m, int64_t b) { return radical_power(pool, u, m, b, n, p, f, x); },
      budget);
}

std::optional<SqrtElem> expr_to_sqrt_elem(const ExprPool& pool, ExprId e, const QPoly& p, ExprId x,
                                          Budget* budget) {
  const AlgField f = AlgField::radical(2, p);
  std::optional<AlgField::Element> v = expr_to_radical_field(pool, e, 2, p, f, x, budget);
  if (!v) return std::nullopt;
  // An element may hold fewer than two coefficients, for example when no root is present. Padding
  // to two makes both accesses below valid.
  v->resize(2);
  return SqrtElem{std::move((*v)[0]), std::move((*v)[1])};
}

std::optional<AlgField::Element> expr_to_compositum_field(const ExprPool& pool, ExprId e, const QPoly& p,
                                                          const QPoly& q, const AlgField::Element& e_p,
                                                          const AlgField::Element& e_q, const AlgField& f, ExprId x,
                                                          Budget* budget) {
  return read_with_radicals(
      pool, e, f, x,
      [&](ExprId u, int64_t m, int64_t b) -> std::optional<AlgField::Element> {
        // This field offers just two square roots, so other indices are declined. With b = 2 the
        // numerator is the exponent itself: p^(3/2) becomes e_p^3.
        if (b != 2) return std::nullopt;
        if (same_poly(pool, u, p, x)) return f.pow(f.reduce(e_p), m);
        if (same_poly(pool, u, q, x)) return f.pow(f.reduce(e_q), m);
        return std::nullopt;
      },
      budget);
}

// Takes the root of the leading coefficient and halves each factor's multiplicity. For 4x² + 8x +
// 4 = 4·(x + 1)² these are 2 and 1, giving 2x + 2.
std::optional<QPoly> qpoly_square_root(const QPoly& p, Budget* budget) {
  const QPoly t = qpoly_trim(p);
  if (t.empty()) return std::nullopt;
  const std::optional<BigRat> lc = exact_rational_sqrt(t.back());
  if (!lc || t.back().sign() < 0) return std::nullopt;
  const std::optional<std::vector<SquarefreeFactor>> factors = squarefree_factorization(t, budget);
  if (!factors) return std::nullopt;
  // The leading coefficient enters here alone, which relies on the squarefree factors being monic.
  QPoly root{*lc};
  for (const SquarefreeFactor& sf : *factors) {
    // One odd multiplicity rules out a square: x²·(x + 1)³ has no polynomial root.
    if (sf.multiplicity % 2 != 0) return std::nullopt;
    root = qpoly_mul(root, qpoly_pow(sf.factor, static_cast<uint32_t>(sf.multiplicity / 2), budget));
  }
  return root;
}

}  // namespace quorvane
