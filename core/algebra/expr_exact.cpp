/*
 * Gives exact values to a list of expressions, over Q or over an extension of Q generated by one
 * radical found among their nodes. A scan over the reachable nodes builds a descriptor that ties
 * each root node to a single generator, and the matching values function passes those ties as
 * atoms to the shared field reading. The descriptor should therefore come from a scan of the same
 * expressions. A scan gives up at the first root that does not fit, which makes the answer absent
 * for the whole list.
 */
#include "core/algebra/expr_exact.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/kernel/queries.hpp"
#include "core/kernel/reachable.hpp"

namespace quorvane {

namespace {

// Q(√d) with the embedding of Q the reading asks for.
struct QuadraticReading : QuadraticField {
  QuadraticNumber from_rational(const BigRat& q) const { return {q, BigRat()}; }
};

}  // namespace

// Takes the roots of numerator and denominator separately: 4/9 gives 2/3, while 1/2 fails on its
// denominator. This finds every square only because a fraction in lowest terms is a square exactly
// when both parts are; 2/8 left unreduced would be missed.
std::optional<BigRat> exact_rational_sqrt(const BigRat& q) {
  std::optional<BigInt> num = BigInt::exact_sqrt(q.numerator());
  if (!num) return std::nullopt;
  std::optional<BigInt> den = BigInt::exact_sqrt(q.denominator());
  if (!den) return std::nullopt;
  return BigRat(*num, *den);
}

std::optional<std::vector<BigRat>> exact_rational_values(const ExprPool& pool, const std::vector<ExprId>& ids,
                                                         Budget* budget) {
  return read_all_in_field(pool, ids, RationalField{}, kExactReadingRules, nullptr, budget);
}

std::optional<SquareRoot> single_square_root(const ExprPool& pool, const std::vector<ExprId>& ids) {
  std::unordered_set<ExprId> seen;
  for (ExprId e : ids) add_reachable(e, pool, seen);
  std::vector<std::pair<ExprId, BigRat>> roots;
  for (ExprId e : seen) {
    std::optional<ExprId> arg = unary_call_arg(pool, e, FunctionHead::Sqrt);
    if (!arg) continue;
    std::optional<BigRat> d = rational_value(pool, *arg);
    // A root of a rational square, such as sqrt(4), ends the search too: adjoining it as a new
    // generator would not give a field, since x² − 4 factors over Q.
    if (!d || exact_rational_sqrt(*d)) return std::nullopt;
    roots.emplace_back(e, std::move(*d));
  }
  if (roots.empty()) return std::nullopt;
  // The base root: least |d|, then least id, so the choice does not hang on
  // the order of the walk.
  const auto base = std::min_element(roots.begin(), roots.end(), [](const auto& x, const auto& y) {
    const BigRat ax = x.second.abs(), ay = y.second.abs();
    return ax != ay ? ax < ay : x.first < y.first;
  });
  SquareRoot found{base->first, base->second, {}};
  // The division is defined because 0 is itself a rational square, so sqrt(0) was already turned
  // away above. The base root passes through here as well, with ratio 1.
  for (const auto& [node, d] : roots) {
    // sqrt(d_k) = r·sqrt(d) for the principal roots when d_k/d = r² with r > 0.
    const BigRat ratio = d / found.d;
    // With sqrt(2) as base, sqrt(8) has ratio 4 and is stored as 2. sqrt(3) has ratio 3/2, which
    // is no square, and sqrt(−2) has ratio −1; either makes the result absent.
    std::optional<BigRat> r = ratio.sign() > 0 ? exact_rational_sqrt(ratio) : std::nullopt;
    if (!r) return std::nullopt;
    found.multiples.emplace(node, std::move(*r));
  }
  return found;
}

std::optional<std::vector<QuadraticNumber>> exact_quadratic_values(const ExprPool& pool,
                                                                   const std::vector<ExprId>& ids,
                                                                   const SquareRoot& root, Budget* budget) {
  const QuadraticReading f{QuadraticField{root.d}};
  FieldReading<QuadraticReading>::Atoms atoms;
  // A root node stands for 0 + r·√d, so its rational part is zero.
  for (const auto& [node, r] : root.multiples) atoms.emplace(node, QuadraticNumber{BigRat(), r});
  return read_all_in_field(pool, ids, f, kExactReadingRules, &atoms, budget);
}

std::optional<std::vector<BigRat>> exact_rational_values_through_root(const ExprPool& pool,
                                                                      const std::vector<ExprId>& ids, Budget* budget) {
  // Plain Q goes first, as expressions without any root have nothing for the scan below to find.
  // The same budget serves both readings.
  if (std::optional<std::vector<BigRat>> q = exact_rational_values(pool, ids, budget)) return q;
  const std::optional<SquareRoot> root = single_square_root(pool, ids);
  if (!root) return std::nullopt;
  std::optional<std::vector<QuadraticNumber>> z = exact_quadratic_values(pool, ids, *root, budget);
  if (!z) return std::nullopt;
  std::vector<BigRat> out;
  out.reserve(z->size());
  for (QuadraticNumber& v : *z) {
    // As d is not a square, a + b·√d is rational only when b is 0. One irrational value, such as 1
    // + sqrt(2), discards the whole list.
    if (!v.b.is_zero()) return std::nullopt;
    out.push_back(std::move(v.a));
  }
  return out;
}

std::optional<RadicalOfNumber> single_radical(const ExprPool& pool, const std::vector<ExprId>& ids) {
  std::unordered_set<ExprId> seen;
  for (ExprId e : ids) add_reachable(e, pool, seen);
  std::optional<BigRat> d;
  std::vector<std::pair<ExprId, BigRat>> roots;  // node, its exponent p/q
  for (ExprId e : seen) {
    std::optional<BigRat> base;
    // The exponent of a Sqrt node; a power overwrites it with its own.
    BigRat exponent(BigInt(int64_t{1}), BigInt(int64_t{2}));
    if (std::optional<ExprId> arg = unary_call_arg(pool, e, FunctionHead::Sqrt)) {
      base = rational_value(pool, *arg);
      if (!base) return std::nullopt;
    } else if (const auto* p = pool.node(e).get_if<PowNode>()) {
      const auto* r = pool.node(p->exponent).get_if<RationalNode>();
      // Powers with any other kind of exponent are no radicals and are passed over here; the field
      // reading later decides whether it accepts them.
      if (r == nullptr) continue;
      base = rational_value(pool, p->base);
      if (!base) return std::nullopt;
      exponent = r->value;
    } else {
      continue;
    }
    // Bases must be equal, not merely related: sqrt(2) beside sqrt(8) is refused here, though
    // single_square_root accepts the pair.
    if (d && *d != *base) return std::nullopt;
    d = *base;
    roots.emplace_back(e, std::move(exponent));
  }
  // The emptiness test has to come first, since d holds a value only once a root was recorded. A
  // zero d is refused because negative powers of α are later formed by dividing by a power of d.
  if (roots.empty() || d->is_zero()) return std::nullopt;
  BigInt n(int64_t{1});
  for (const auto& [node, r] : roots) {
    n = BigInt::lcm(n, r.denominator());
    // Tested inside the loop, so the multiple stops growing as soon as it passes the cap.
    if (n > kMaxRadicalDegree) return std::nullopt;
  }
  RadicalOfNumber found{*d, n.to_i64(), {}};
  for (const auto& [node, r] : roots) {
    // Exponents 1/2 and 2/3 give n = 6, hence k = 3 and k = 4. The division is exact because n is
    // a multiple of every denominator.
    const BigInt k = r.numerator() * BigInt::divexact(n, r.denominator());
    // With n at most 64 this keeps |k| within 4096, so the conversion to 64 bits below cannot
    // overflow.
    if (k > kMaxRadicalDegree * found.n || k < -kMaxRadicalDegree * found.n) return std::nullopt;
    found.powers.emplace(node, k.to_i64());
  }
  return found;
}

std::optional<std::vector<QPoly>> exact_radical_values(const ExprPool& pool, const std::vector<ExprId>& ids,
                                                       const RadicalOfNumber& radical, Budget* budget) {
  // Coefficients run from the constant term upwards: for n = 2 and d = 2 the modulus α² − 2 is
  // [−2, 0, 1].
  QPoly modulus(static_cast<size_t>(radical.n) + 1);
  modulus[0] = -radical.d;
  modulus[static_cast<size_t>(radical.n)] = BigRat::from_i64(1);
  const AlgExt<RationalField> field(RationalField{}, std::move(modulus));
  FieldReading<AlgExt<RationalField>>::Atoms atoms;
  for (const auto& [node, k] : radical.powers) {
    // α^k = d^j·α^r with k = j·n + r, 0 ≤ r < n.
    const int64_t r = ((k % radical.n) + radical.n) % radical.n;
    const int64_t j = (k - r) / radical.n;
    BigRat c = BigRat::pow(radical.d, static_cast<uint64_t>(j < 0 ? -j : j));
    if (j < 0) c = BigRat::from_i64(1) / c;
    QPoly element(static_cast<size_t>(r) + 1);
    element[static_cast<size_t>(r)] = std::move(c);
    atoms.emplace(node, field.reduce(std::move(element)));
  }
  return read_all_in_field(pool, ids, field, kExactReadingRules, &atoms, budget);
}

}  // namespace quorvane
