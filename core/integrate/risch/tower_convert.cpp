/*
 * Moves values between pool nodes and exact elements in both directions. Reading first prepares
 * elements for the nodes that the shared reading rules cannot split, then read_in_field combines
 * them with the arithmetic of the level or of its radical extension. Writing walks the
 * coefficients in t of a numerator and a denominator and builds one node per nonzero term. A
 * caller working with a radical builds the extension first, since the powers and the reading of
 * radical elements both compute in it.
 */
#include "core/integrate/risch/tower_convert.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/field_pow.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// Sums, products and Integer powers within the conversion cap, integers of
// any size: what the conversions take apart themselves.
constexpr ReadingRules kConversionRules{true, false, -kMaxConversionPower, kMaxConversionPower};

// x, t and numbers; absent for every other node.
std::optional<TExpr> level_leaf(const ExprPool& pool, ExprId id, ExprId x, ExprId t) {
  // Coefficients run from the constant term up, so {0, 1} is the polynomial x. Both generators are
  // matched by id before the node is looked at, so the exp or log node t is taken whole and its
  // argument is not read.
  if (id == x) return TExpr::from_ratfn(RatFn::from_poly(QPoly{BigRat(BigInt(0)), BigRat(BigInt(1))}));
  if (id == t) return TExpr::theta();
  const ExprNode& node = pool.node(id);
  if (const auto* i = node.get_if<IntegerNode>()) return TExpr::from_ratfn(ratfn_from_rational(BigRat(i->value)));
  if (const auto* q = node.get_if<RationalNode>()) return TExpr::from_ratfn(ratfn_from_rational(q->value));
  return std::nullopt;
}

// No terms give 0 and one term is returned bare, so add is called with at least two operands.
ExprId sum_sorted(ExprPool& pool, std::vector<ExprId> terms) {
  if (terms.empty()) return pool.integer_i64(0);
  if (terms.size() == 1) return terms[0];
  std::sort(terms.begin(), terms.end());
  return pool.add(std::move(terms));
}

}  // namespace

RatFn ratfn_from_rational(const BigRat& q) { return RatFn::from_poly(QPoly{q}); }

// The zero exponent is answered first, so 0^0 gives 1. The range test precedes the negation of k,
// which therefore cannot overflow even for the smallest int64_t.
std::optional<TExpr> texpr_pow(const TExpr& t, int64_t k) {
  if (k == 0) return TExpr::from_i64(1);
  if (k < -kMaxConversionPower || k > kMaxConversionPower) return std::nullopt;
  if (k < 0) {
    if (t.is_zero()) return std::nullopt;
    // Swapping numerator and denominator inverts t, so t^(-3) is the cube of the swapped fraction.
    // A zero t has to be refused before this, as its numerator would become the denominator.
    return texpr_pow(TExpr(t.denominator(), t.numerator()), -k);
  }
  return field_pow(TowerField(RatFn()), t, static_cast<uint64_t>(k));
}

std::optional<TExpr> expr_to_texpr(const ExprPool& pool, ExprId e, ExprId x, ExprId t, Budget* budget) {
  // The arithmetic of the level needs no derivation: any datum serves.
  const TowerField level{RatFn()};
  // level_leaf tests for x first, so its result here is present and can be dereferenced.
  const FieldReading<TowerField>::Atoms atoms{{x, *level_leaf(pool, x, x, t)}, {t, TExpr::theta()}};
  return read_in_field(pool, e, level, kConversionRules, &atoms, budget);
}

ExprId theta_poly_to_expr(ExprPool& pool, const TPoly& p, ExprId x, ExprId t) {
  std::vector<ExprId> terms;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].is_zero()) continue;
    const ExprId c = ratfn_to_expr(pool, p[i].numerator(), p[i].denominator(), x);
    // The constant term carries no power of t: coefficients 1/x, 0, 3 give the two terms 1/x and
    // 3·t^2.
    terms.push_back(i == 0 ? c : pool.mul({c, pool.pow(t, pool.integer_i64(static_cast<int64_t>(i)))}));
  }
  return sum_sorted(pool, std::move(terms));
}

ExprId texpr_to_expr(ExprPool& pool, const TExpr& v, ExprId x, ExprId t) {
  const ExprId n = theta_poly_to_expr(pool, v.numerator(), x, t);
  const TPoly& d = v.denominator();
  // A denominator free of t but other than 1 is still written as a factor with exponent -1.
  if (d.size() == 1 && d[0] == RatFn::constant(1)) return n;
  return pool.mul({n, pool.pow(theta_poly_to_expr(pool, d, x, t), pool.integer_i64(-1))});
}

template <class Level>
TowerRadicalExt<Level> tower_radical_extension(const Level& level, int64_t n, const TExpr& a) {
  // For n = 3 the coefficients become -a, 0, 0, 1, which is y^3 - a. With n = 0 both writes would
  // hit the same entry and the leading 1 would replace -a.
  DensePoly<Level> m(static_cast<size_t>(n) + 1, TExpr());
  m[0] = TExpr::neg(a);
  m[static_cast<size_t>(n)] = TExpr::from_i64(1);
  return TowerRadicalExt<Level>(level, std::move(m));
}

template <class Level>
TowerRadicalElem<Level> radical_generator() {
  return TowerRadicalElem<Level>{TExpr(), TExpr::from_i64(1)};
}

template <class Level>
std::optional<TowerRadicalElem<Level>> tower_radical_pow(const TowerRadicalExt<Level>& ext,
                                                        const TowerRadicalElem<Level>& v, int64_t k) {
  if (k == 0) return ext.from_i64(1);
  if (k < -kMaxConversionPower || k > kMaxConversionPower) return std::nullopt;
  if (k < 0) {
    // The modulus may be reducible, so a nonzero element can lack an inverse: with a = x^2 and n =
    // 2, y - x divides y^2 - x^2.
    std::optional<TowerRadicalElem<Level>> w = ext.inv(v);
    if (!w) return std::nullopt;
    return tower_radical_pow(ext, *w, -k);
  }
  return field_pow(ext, v, static_cast<uint64_t>(k));
}

template <class Level>
std::optional<TowerRadicalElem<Level>> expr_to_tower_radical_elem(const ExprPool& pool, ExprId e, int64_t n, ExprId r,
                                                                 const TowerRadicalExt<Level>& ext, ExprId x, ExprId t,
                                                                 Budget* budget) {
  using Elem = TowerRadicalElem<Level>;
  const Elem y = radical_generator<Level>();
  auto power_of_y = [&](int64_t p, int64_t q) -> std::optional<Elem> {
    // r^(p/q) = y^(p·n/q) when q divides n.
    if (q < 1 || n % q != 0) return std::nullopt;
    // With n = 6, r^(2/3) has m = 2 and becomes y^4, while r^(1/4) has been refused because 4 does
    // not divide 6.
    const int64_t m = n / q;
    // Bounding both factors by 512 keeps p·m within 262144, so the product cannot overflow;
    // tower_radical_pow then applies the cap to the product itself.
    if (p > kMaxConversionPower || p < -kMaxConversionPower || m > kMaxConversionPower) return std::nullopt;
    return tower_radical_pow(ext, y, p * m);
  };
  // The nodes the reading cannot take apart are x, t and the radicals of r;
  // each is an element of E given to the reading, any other one makes e
  // unreadable.
  typename FieldReading<TowerRadicalExt<Level>>::Atoms atoms;
  for (ExprId id : reading_atoms(pool, e, kConversionRules)) {
    std::optional<Elem> v;
    if (std::optional<TExpr> leaf = level_leaf(pool, id, x, t)) {
      v = ext.from_base(std::move(*leaf));
    } else if (const std::optional<RadicalRead> rad = read_radical(pool, id); rad && rad->radicand == r) {
      // The radicand is compared by node id, so an equal expression held under another id is not
      // recognised as r.
      v = power_of_y(rad->numerator, rad->index);
    }
    if (!v) return std::nullopt;
    atoms.emplace(id, std::move(*v));
  }
  return read_in_field(pool, e, ext, kConversionRules, &atoms, budget);
}

// The template bodies are in this source file, so other sources can link only to the
// instantiations made here; a further kind of level needs its own line below.
#define QUORVANE_TOWER_RADICAL(Level)                                                                             \
  template TowerRadicalExt<Level> tower_radical_extension<Level>(const Level&, int64_t, const TExpr&);          \
  template TowerRadicalElem<Level> radical_generator<Level>();                                                   \
  template std::optional<TowerRadicalElem<Level>> tower_radical_pow<Level>(const TowerRadicalExt<Level>&,       \
                                                                           const TowerRadicalElem<Level>&, int64_t); \
  template std::optional<TowerRadicalElem<Level>> expr_to_tower_radical_elem<Level>(                            \
      const ExprPool&, ExprId, int64_t, ExprId, const TowerRadicalExt<Level>&, ExprId, ExprId, Budget*);
QUORVANE_TOWER_RADICAL(ExpTowerField)
QUORVANE_TOWER_RADICAL(LogTowerField)
#undef QUORVANE_TOWER_RADICAL

}  // namespace quorvane
