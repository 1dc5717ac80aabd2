/*
 * Solves a homogeneous linear recurrence with constant coefficients by finding the roots of its
 * characteristic polynomial and attaching one free constant to each basis term.
 * homogeneous_solution branches on the order: order 1 divides, order 2 uses the quadratic formula,
 * and other orders factor the polynomial over Q and need rational roots. Each route ends in a
 * HomogeneousSolution whose constants and basis run in step. quadratic_char_roots_over_root is a
 * separate entry for coefficients in Q(√d), and its roots have the form order_two_solution takes.
 * Nodes are interned in the caller's pool, so the root 1 is detected by comparing ids.
 */
#include "core/sum/characteristic_roots.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/quadratic_tower.hpp"
#include "core/kernel/queries.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

struct Root {
  BigRat value;
  uint32_t multiplicity;
};

// n^j · r^n for the root r, simplified; r^n alone for j = 0. The root 1
// leaves n^j (the simplifier keeps 1^n).
ExprId basis_term(ExprPool& pool, ExprId root, ExprId n, uint32_t j, Budget* budget) {
  const ExprId one = pool.integer_i64(1);
  if (root == one) return j == 0 ? one : simplified_value(pool, pool.pow(n, pool.integer_i64(j)), budget);
  const ExprId power = pool.pow(root, n);
  if (j == 0) return simplified_value(pool, power, budget);
  return simplified_value(pool, pool.mul({pool.pow(n, pool.integer_i64(j)), power}), budget);
}

// The roots with their multiplicities in ascending order, or the failure.
std::variant<std::vector<Root>, std::string> characteristic_roots(std::span<const BigRat> v, Budget* budget) {
  // v runs from the highest shift down while a QPoly runs from the constant term up. For v = (1,
  // -4, 5, -2) this gives -2 + 5x - 4x² + x³ = (x - 1)²(x - 2), hence the root 1 twice and the
  // root 2 once.
  const QPoly p = reverse_coefficients(v, v.size());
  std::vector<Root> roots;
  QPoly rest = qpoly_one();
  for (MonicFactor& f : monic_factors_over_q(p, budget)) {
    if (qpoly_degree(f.coefficients) == 1) {
      // A monic linear factor c + x has the root -c: x - 2 is stored as (-2, 1) and yields 2.
      BigRat r = f.coefficients[0];
      roots.push_back({std::move(r.negate()), f.multiplicity});
      continue;
    }
    // A repeated factor enters rest once per multiplicity, so the leftover degree counts
    // repetitions: (x² - 2)² leaves degree 4, not 2.
    for (uint32_t i = 0; i < f.multiplicity; ++i) rest = qpoly_mul(rest, f.coefficients);
  }
  // Sorting makes the pairing of C0, C1, ... with the roots independent of the order in which the
  // factors come back.
  std::sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) { return a.value < b.value; });
  // rest is 1 (degree 0) when every factor was linear. Degree 1 cannot occur, since linear factors
  // never reach rest.
  const int64_t left = qpoly_degree(rest);
  if (left >= 3) return "characteristic leftover degree " + std::to_string(left);
  if (left == 2) {
    // Monic and irreducible over Q: its discriminant is no rational square.
    BigRat disc = BigRat::pow(rest[1], 2);
    // With rest = x² + rest[1]·x + rest[0] the discriminant is rest[1]² - 4·rest[0]. Its sign
    // picks the failure text: x² + 1 gives -4 and complex roots, x² - 2 gives 8 and the
    // irreducible tail.
    BigRat four_q = rest[0];
    four_q *= BigRat::from_i64(4);
    disc -= four_q;
    if (disc.sign() < 0) return std::string("the characteristic roots are complex");
    return std::string("order-3+ with irreducible quadratic characteristic tail");
  }
  return roots;
}

// Builds h from rational roots: a root r of multiplicity m contributes r^n, n·r^n, ...,
// n^(m-1)·r^n, each with its own constant. The roots 1 (twice) and 2 give C0 + C1·n + C2·2^n.
HomogeneousSolution general_route(ExprPool& pool, ExprId n, const std::set<std::string>& input_names,
                                  std::vector<Root> roots, Budget* budget) {
  HomogeneousSolution out{pool.integer_i64(0), {}, {}};
  std::vector<ExprId> terms;
  for (const Root& root : roots) {
    const ExprId r = rational_to_expr(pool, root.value);
    for (uint32_t j = 0; j < root.multiplicity; ++j) {
      // The number of constants made so far is the next index, so the numbering runs on from one
      // root to the next and constants[i] belongs to basis[i].
      const ExprId c = recurrence_constant(pool, out.constants.size(), n, input_names);
      const ExprId b = basis_term(pool, r, n, j, budget);
      out.constants.push_back(c);
      out.basis.push_back(b);
      terms.push_back(simplified_value(pool, pool.mul({c, b}), budget));
    }
  }
  // A single term is already simplified and is used without a sum around it; with no roots h keeps
  // the 0 it was built with.
  if (terms.size() == 1) out.h = terms[0];
  if (terms.size() > 1) out.h = simplified_value(pool, pool.add(std::move(terms)), budget);
  return out;
}

// The root of v0·x + v1 is -v1/v0: v = (2, -6) gives -3, negated to 3, so h = C0·3^n. v[0] must be
// nonzero.
HomogeneousSolution order_one(ExprPool& pool, std::span<const BigRat> v, ExprId n,
                              const std::set<std::string>& input_names, Budget* budget) {
  BigRat r = v[1];
  r /= v[0];
  r.negate();
  return order_one_solution(pool, rational_to_expr(pool, r), n, input_names, budget);
}

std::variant<HomogeneousSolution, std::string> order_two(ExprPool& pool, std::span<const BigRat> v, ExprId n,
                                                         const std::set<std::string>& input_names,
                                                         Budget* budget) {
  const std::optional<QuadraticRoots> roots = quadratic_char_roots(pool, v, budget);
  // A negative discriminant is the one case in which quadratic_char_roots returns nothing, so the
  // text can name that reason.
  if (!roots) return std::string("the characteristic roots are complex");
  return order_two_solution(pool, *roots, n, input_names, budget);
}

// a + b·√d in the one-level tower over Q.
QuadraticTower::Element tower_element(const QuadraticTower& t, const QuadraticNumber& z) {
  // The length of an element carries meaning for the two readers below: empty is zero, one entry
  // is a rational, two entries are a + b·g. A zero b therefore goes through from_rational and is
  // not stored as a pair.
  if (z.b.is_zero()) return t.from_rational(z.a);
  return {z.a, z.b};
}

// The element a + b·g as a + b·sqrt(d), simplified.
ExprId tower_number_expr(ExprPool& pool, const QuadraticTower::Element& z, ExprId root, Budget* budget) {
  if (z.empty()) return pool.integer_i64(0);
  if (z.size() == 1) return rational_to_expr(pool, z[0]);
  return simplified_value(pool, pool.add({rational_to_expr(pool, z[0]), pool.mul({rational_to_expr(pool, z[1]), root})}),
                          budget);
}

// An approximation in doubles, with root standing for √d. The callers below use just its sign; the
// roots themselves are computed exactly.
double tower_number_value(const QuadraticTower::Element& z, double root) {
  if (z.empty()) return 0.0;
  return z[0].to_double() + (z.size() > 1 ? z[1].to_double() * root : 0.0);
}

}  // namespace

HomogeneousSolution order_two_solution(ExprPool& pool, const QuadraticRoots& roots, ExprId n,
                                       const std::set<std::string>& input_names, Budget* budget) {
  const ExprId one = pool.integer_i64(1);
  const ExprId c0 = recurrence_constant(pool, 0, n, input_names);
  const ExprId c1 = recurrence_constant(pool, 1, n, input_names);
  auto simple_basis = [&](ExprId root) { return root == one ? one : pool.pow(root, n); };
  const ExprId b0 = simple_basis(roots.r1);
  // A double root would give the same basis term twice, so the second becomes n·r^n: a double root
  // 3 gives the basis 3^n, n·3^n.
  const ExprId b1 = roots.double_root ? basis_term(pool, roots.r1, n, 1, budget) : simple_basis(roots.r2);
  // A basis term of 1 leaves the bare constant, so the roots 1 and 2 give C0 + C1·2^n.
  auto term = [&](ExprId c, ExprId b) { return b == one ? c : simplified_value(pool, pool.mul({c, b}), budget); };
  const ExprId h = simplified_value(pool, pool.add({term(c0, b0), term(c1, b1)}), budget);
  return HomogeneousSolution{h, {c0, c1}, {b0, b1}};
}

std::variant<QuadraticRoots, std::string> quadratic_char_roots_over_root(ExprPool& pool, std::span<const ExprId> v,
                                                                         Budget* budget) {
  const std::vector<ExprId> ids(v.begin(), v.end());
  const std::optional<SquareRoot> root = single_square_root(pool, ids);
  std::optional<std::vector<QuadraticNumber>> values;
  if (root) values = exact_quadratic_values(pool, ids, *root, budget);
  if (!values) return std::string("the coefficients are not read as numbers of one field Q(sqrt(d))");
  const std::string field = "Q(sqrt(" + root->d.to_string() + "))";
  // This return has to precede the real square root of d taken for g below.
  if (root->d.sign() < 0) return "the coefficients are complex numbers of " + field;
  const QuadraticTower K = QuadraticTower().adjoin(QuadraticTower().from_rational(root->d));
  // The inverse is dereferenced without a test, which relies on the precondition that v0 is
  // nonzero.
  const QuadraticTower::Element lead_inverse = *K.inv(tower_element(K, (*values)[0]));
  const QuadraticTower::Element p = K.mul(tower_element(K, (*values)[1]), lead_inverse);
  const QuadraticTower::Element q = K.mul(tower_element(K, (*values)[2]), lead_inverse);
  const QuadraticTower::Element disc = K.sub(K.mul(p, p), K.scale(q, BigRat::from_i64(4)));
  const double g = std::sqrt(root->d.to_double());
  // The square root is sought inside Q(√d) itself. Without one, the sign of the discriminant
  // decides whether the roots are complex or real but outside the field.
  std::optional<QuadraticTower::Element> s = K.sqrt(disc);
  if (!s) {
    if (tower_number_value(disc, g) < 0) return std::string("the characteristic roots are complex");
    return "the characteristic roots are not in " + field;
  }
  // Either square root of the discriminant may come back. Taking the non-negative one makes r1 the
  // larger root and keeps s equal to r1 - r2.
  if (tower_number_value(*s, g) < 0) *s = K.neg(*s);
  const BigRat half(BigInt(1), BigInt(2));
  // Over Q(√2) with p = 1 - √2 and q = -√2 the discriminant is 3 + 2√2 and s = 1 + √2, so r1 = (s
  // - p)/2 = √2 and r2 = -(p + s)/2 = -1.
  const QuadraticTower::Element r1 = K.scale(K.sub(*s, p), half);
  const QuadraticTower::Element r2 = K.scale(K.neg(K.add(p, *s)), half);
  return QuadraticRoots{tower_number_expr(pool, r1, root->node, budget), tower_number_expr(pool, r2, root->node, budget),
                        tower_number_expr(pool, *s, root->node, budget), K.is_zero(*s)};
}

ExprId simplified_value(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

HomogeneousSolution order_one_solution(ExprPool& pool, ExprId root, ExprId n,
                                       const std::set<std::string>& input_names, Budget* budget) {
  const ExprId c = recurrence_constant(pool, 0, n, input_names);
  const ExprId one = pool.integer_i64(1);
  // The basis still receives the node 1, so that it stays as long as constants.
  if (root == one) return {c, {c}, {one}};
  const ExprId b = pool.pow(root, n);
  return {simplified_value(pool, pool.mul({c, b}), budget), {c}, {b}};
}

// Walks C0, C1, ... and returns the free name at position index. With n named C1 and input_names
// holding C0 and C2, index 0 gives C3 and index 1 gives C4. The result depends on n and
// input_names, so the constants of one solution must be requested with the same values or their
// names may collide.
ExprId recurrence_constant(ExprPool& pool, size_t index, ExprId n, const std::set<std::string>& input_names) {
  // The constants keep their documented names C0, C1, ... but a name the
  // input already holds (the recurrence variable, a symbol of the equation or
  // of the initial values) is counted past: a constant that is the user's
  // symbol would tie a free constant to it, and fixing it from the initial
  // values would substitute into the user's symbol too.
  const std::string* variable = nullptr;
  // When n is not a symbol there is no variable name to avoid, and input_names alone is skipped.
  if (const auto* symbol = pool.node(n).get_if<SymbolNode>()) variable = &symbol->name;
  size_t free_seen = 0;
  for (size_t j = 0;; ++j) {
    const std::string name = "C" + std::to_string(j);
    if ((variable != nullptr && *variable == name) || input_names.count(name) != 0) continue;
    // Taken names leave the loop body before this count, so free_seen advances on free names
    // alone. The loop ends because input_names is finite.
    if (free_seen++ == index) return pool.symbol("C" + std::to_string(j), Domain::Real, true);
  }
}

ExprId expr_quotient(ExprPool& pool, ExprId a, ExprId b) {
  return pool.mul({a, pool.pow(b, pool.integer_i64(-1))});
}

// Reads the first d entries of list, so d must not exceed its length. Zeros at the front of list
// become leading coefficients and are trimmed away.
QPoly reverse_coefficients(std::span<const BigRat> list, size_t d) {
  QPoly p;
  p.reserve(d);
  for (size_t i = 0; i < d; ++i) p.push_back(list[d - 1 - i]);
  return qpoly_trim(std::move(p));
}

std::optional<QuadraticRoots> quadratic_char_roots(ExprPool& pool, std::span<const BigRat> v, Budget* budget) {
  BigRat p = v[1];
  p /= v[0];
  BigRat q = v[2];
  q /= v[0];
  BigRat disc = BigRat::pow(p, 2);
  // From here on q holds 4q, so that the next line completes D = p² - 4q. For v = (1, -5, 6) this
  // is 25 - 24 = 1, and the roots are (5 + 1)/2 = 3 and (5 - 1)/2 = 2.
  q *= BigRat::from_i64(4);
  disc -= q;
  if (disc.sign() < 0) return std::nullopt;
  BigRat minus_p = p;
  minus_p.negate();
  // A rational square root gives rational roots, written as numbers: the
  // simplifier does not fold sqrt(36)/4.
  if (const std::optional<BigRat> root = exact_rational_sqrt(disc)) {
    const BigRat& s = *root;
    BigRat r1 = minus_p;
    r1 += s;
    r1 /= BigRat::from_i64(2);
    BigRat r2 = minus_p;
    r2 -= s;
    r2 /= BigRat::from_i64(2);
    return QuadraticRoots{rational_to_expr(pool, r1), rational_to_expr(pool, r2), rational_to_expr(pool, s),
                          disc.is_zero()};
  }
  // Uses √(a/m) = √(a·m)/m to keep an integer under the root: D = 17/4 becomes sqrt(68)/4.
  const BigInt& den = disc.denominator();
  BigInt radicand = disc.numerator();
  radicand *= den;
  const ExprId root_of_disc =
      expr_quotient(pool, pool.func("sqrt", {pool.integer(radicand)}), pool.integer(den));
  const ExprId p0 = rational_to_expr(pool, minus_p);
  const ExprId half = pool.rational_i32(1, 2);
  const ExprId s1 = simplified_value(pool, pool.add({p0, root_of_disc}), budget);
  const ExprId s2 =
      simplified_value(pool, pool.add({p0, pool.mul({root_of_disc, pool.integer_i64(-1)})}), budget);
  return QuadraticRoots{simplified_value(pool, pool.mul({half, s1}), budget),
                        simplified_value(pool, pool.mul({half, s2}), budget),
                        simplified_value(pool, root_of_disc, budget), disc.is_zero()};
}

std::variant<HomogeneousSolution, std::string> homogeneous_solution(ExprPool& pool, std::span<const BigRat> v,
                                                                    ExprId n, Budget* budget,
                                                                    const std::set<std::string>& input_names) {
  // v must hold at least one coefficient, because the subtraction is unsigned.
  const size_t order = v.size() - 1;
  if (order == 1) return order_one(pool, v, n, input_names, budget);
  // Order 2 has to branch off before the factorisation, which accepts rational roots only: x² - x
  // - 1 is solved here with sqrt(5) but would be an irreducible leftover there.
  if (order == 2) return order_two(pool, v, n, input_names, budget);
  auto roots = characteristic_roots(v, budget);
  if (auto* failure = std::get_if<std::string>(&roots)) return std::move(*failure);
  return general_route(pool, n, input_names, std::move(std::get<std::vector<Root>>(roots)), budget);
}

}  // namespace quorvane
