/*
 * Turns an expression into a polynomial in x over K, or into a numerator and denominator pair of
 * such polynomials. The four entry points choose an algebra, polynomial or fraction, and run it
 * through PolyWalk, which uses it to read leaves and to combine sums, products and powers. Both
 * algebras share one base for recognising leaves and bounding exponents, so they differ in how a
 * value is stored and in what a negative power means. The generator entry points take the same
 * route as the atom-table ones by first building a table with a single entry.
 */
#include "core/integrate/risch/nf_convert.hpp"

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "core/algebra/field_reading.hpp"
#include "core/algebra/poly_walk.hpp"

namespace quorvane {

namespace {

// The bounds admit the whole signed 64-bit exponent range; the tighter 32-bit limit is applied
// later, in NfLeaves::count.
constexpr ReadingRules kNfRules{true, true, std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max()};

// What both readings share: the leaves (x, the listed atoms, numbers) and the
// exponents. A leaf is an element of K[x].
class NfLeaves {
 public:
  // The pool and the field are held by reference and must outlive this object. The table is copied
  // into a map, so a temporary table, as generator_table returns, need not last.
  NfLeaves(const ExprPool& pool, const NumberField& k, ExprId x, const AtomTable& table)
      : pool_(pool), k_(k), x_(x) {
    for (const auto& [node, element] : table) atoms_.emplace(node, element);  // the first entry wins
  }

  // True for listed atoms alone, so a compound node can be taken whole instead of being entered. x
  // and plain numbers answer false although poly_leaf reads them; x keeps its own meaning even if
  // the table lists it.
  bool is_leaf(ExprId id, const ExprNode&) const { return id != x_ && atoms_.count(id) != 0; }
  // Atoms are accepted before the number tests, so a listed Integer node is not held to the 64-bit
  // limit. Rational nodes pass without a size test.
  void check_leaf(ExprId id, const ExprNode& n) const {
    if (id == x_ || atoms_.count(id) != 0) return;
    if (const auto* i = n.get_if<IntegerNode>()) {
      if (!i->value.fits_i64()) refuse_large_integer();
      return;
    }
    if (n.kind() != NodeKind::Rational) refuse_reading_leaf(n);
  }
  // Coefficients run from the constant term upwards, so x is {0, 1}. check_leaf must come before
  // the casts below: once it returns, a node that is no atom can only be Integer or Rational.
  // Trimming gives a zero constant the same empty form as zero(), on which the degree tests in pow
  // depend.
  NfPoly poly_leaf(ExprId id, const ExprNode& n) const {
    if (id == x_) return NfPoly{k_.zero(), k_.one()};
    check_leaf(id, n);
    if (auto it = atoms_.find(id); it != atoms_.end()) return nf_poly_trim(k_, NfPoly{k_.reduce(it->second)});
    const BigRat q = n.kind() == NodeKind::Integer ? BigRat(n.as<IntegerNode>().value) : n.as<RationalNode>().value;
    return nf_poly_trim(k_, NfPoly{k_.from_base(q)});
  }
  int64_t exponent(ExprId e) const { return reading_exponent(pool_, e, kNfRules); }
  // |e| as a power count; beyond 32 bits the reading declines.
  static uint32_t count(int64_t e) {
    // Subtracting in unsigned arithmetic avoids negating the smallest int64_t, which would
    // overflow: −3 becomes 2^64 − 3, and 0 minus that wraps round to 3.
    const uint64_t magnitude = e < 0 ? uint64_t(0) - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
    if (magnitude > std::numeric_limits<uint32_t>::max()) {
      throw_conversion_error(ConversionErrorKind::ExponentTooLarge, "exponent beyond 32 bits");
    }
    return static_cast<uint32_t>(magnitude);
  }

  const NumberField& k() const { return k_; }

 private:
  const ExprPool& pool_;
  const NumberField& k_;
  ExprId x_;
  std::unordered_map<ExprId, QPoly> atoms_;
};

class NfPolyAlgebra : public NfLeaves {
 public:
  using Value = NfPoly;
  NfPolyAlgebra(const ExprPool& pool, const NumberField& k, ExprId x, const AtomTable& table, Budget* budget)
      : NfLeaves(pool, k, x, table), budget_(budget) {}

  Value leaf(ExprId id, const ExprNode& n) const { return poly_leaf(id, n); }
  Value zero() const { return {}; }
  Value one() const { return NfPoly{k().one()}; }
  void add_into(Value& acc, Value&& term) const { acc = nf_poly_add(k(), acc, term); }
  // Each add_into already leaves a complete sum, so no work is pending after the last term.
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const { return nf_poly_mul(k(), a, b); }
  // The exponent is bounded before the base is examined. For a negative power the constant is
  // inverted once and the inverse is then raised: 2^(−3) becomes (1/2)^3 = 1/8.
  Value pow(const Value& base, int64_t e) const {
    const uint32_t n = count(e);
    if (e >= 0) return nf_poly_pow(k(), base, n, budget_);
    // Only a nonzero constant has an inverse among polynomials.
    if (nf_poly_degree(k(), base) != 0) {
      throw_conversion_error(ConversionErrorKind::NegativeExponent, "negative power of a non-constant polynomial");
    }
    const std::optional<QPoly> inverse = k().inv(base[0]);
    if (!inverse) refuse_zero_inverse();
    return nf_poly_pow(k(), NfPoly{*inverse}, n, budget_);
  }

 private:
  Budget* budget_;
};

class NfFractionAlgebra : public NfLeaves {
 public:
  using Value = NfFraction;
  NfFractionAlgebra(const ExprPool& pool, const NumberField& k, ExprId x, const AtomTable& table, Budget* budget)
      : NfLeaves(pool, k, x, table), budget_(budget) {}

  // Each leaf enters over the denominator 1; other denominators arise only from negative powers
  // and are then carried along by sums and products.
  Value leaf(ExprId id, const ExprNode& n) const { return {poly_leaf(id, n), NfPoly{k().one()}}; }
  Value zero() const { return {NfPoly{}, NfPoly{k().one()}}; }
  Value one() const { return {NfPoly{k().one()}, NfPoly{k().one()}}; }
  void add_into(Value& acc, Value&& term) const { acc = nf_fraction_add(k(), acc, term); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    return {nf_poly_mul(k(), a.numerator, b.numerator), nf_poly_mul(k(), a.denominator, b.denominator)};
  }
  Value pow(const Value& base, int64_t e) const {
    const uint32_t n = count(e);
    if (e >= 0) return {nf_poly_pow(k(), base.numerator, n, budget_), nf_poly_pow(k(), base.denominator, n, budget_)};
    // A zero numerator has negative degree. It is refused before the exchange below, which would
    // otherwise make it the denominator; for instance (a/b)^(−2) becomes b²/a².
    if (nf_poly_degree(k(), base.numerator) < 0) refuse_zero_inverse();
    return {nf_poly_pow(k(), base.denominator, n, budget_), nf_poly_pow(k(), base.numerator, n, budget_)};
  }

 private:
  Budget* budget_;
};

// The budget goes to both the algebra, which spends it on powers, and the walk. The algebra is a
// local that lives through the whole run.
template <class Algebra>
std::optional<typename Algebra::Value> read_nf(const ExprPool& pool, ExprId e, ExprId x, const AtomTable& table,
                                               const NumberField& k, Budget* budget) {
  Algebra algebra(pool, k, x, table, budget);
  return PolyWalk<Algebra>(pool, algebra, budget).try_run(e);
}

// α is the polynomial 0 + 1·α. Reducing it matters when K has degree 1: with the modulus α − 3 the
// generator is simply the number 3.
AtomTable generator_table(const NumberField& k, ExprId generator) {
  return {{generator, k.reduce(QPoly{BigRat::from_i64(0), BigRat::from_i64(1)})}};
}

}  // namespace

std::optional<NfPoly> expr_to_nf_poly(const ExprPool& pool, ExprId e, ExprId x, ExprId generator, const NumberField& k,
                                      Budget* budget) {
  return read_nf<NfPolyAlgebra>(pool, e, x, generator_table(k, generator), k, budget);
}

// The elements in the table need not be reduced beforehand, since poly_leaf reduces each one
// modulo K's polynomial when it is met.
std::optional<NfPoly> expr_to_nf_poly_atoms(const ExprPool& pool, ExprId e, ExprId x, const AtomTable& atoms,
                                            const NumberField& k, Budget* budget) {
  return read_nf<NfPolyAlgebra>(pool, e, x, atoms, k, budget);
}

std::optional<NfFraction> expr_to_nf_fraction(const ExprPool& pool, ExprId e, ExprId x, ExprId generator,
                                              const NumberField& k, Budget* budget) {
  return read_nf<NfFractionAlgebra>(pool, e, x, generator_table(k, generator), k, budget);
}

std::optional<NfFraction> expr_to_nf_fraction_atoms(const ExprPool& pool, ExprId e, ExprId x, const AtomTable& atoms,
                                                    const NumberField& k, Budget* budget) {
  return read_nf<NfFractionAlgebra>(pool, e, x, atoms, k, budget);
}

// Equal denominators are multiplied like any others: 1/x + 1/x gives (1·x + 1·x, x·x) = (2x, x²).
// Long sums therefore grow in degree even when the value is simple.
NfFraction nf_fraction_add(const NumberField& k, const NfFraction& p, const NfFraction& q) {
  return {nf_poly_add(k, nf_poly_mul(k, p.numerator, q.denominator), nf_poly_mul(k, q.numerator, p.denominator)),
          nf_poly_mul(k, p.denominator, q.denominator)};
}

}  // namespace quorvane
