// Expressions read as elements of a field: the conversion walk's algebra
// (poly_walk.hpp) for any Field, so Q, the number fields, Q(x) and the tower
// fields share one reading.
//
// Contract: a reading takes Integer and Rational nodes (through the field's
// embedding of Q, field_from_rational), the atoms it is given (any node with
// its element: the variable of Q(x), a generator sqrt(d) or exp(x), a node
// of any kind), sums and products, and powers to Integer exponents within
// its rules' range; a negative exponent takes the field's inverse. It
// refuses (ConversionError) everything else: another symbol
// (UnexpectedSymbol), a Float (NonIntegerCoefficient), an exponent that is
// no Integer (NonConstantExponent) or lies outside the range
// (NegativeExponent, ExponentTooLarge), the inverse of zero
// (ZeroDenominator), a sum where the rules take none and every other node
// (UnsupportedFunction). The shape is judged in the walk's first pass, before
// any arithmetic: an expression without a reading is refused before a power
// or product reaches a size cap. Powers are the field's power(a, n) when it
// offers one, else field_pow (0 and ±1 settled at once; caps as there);
// products and sums are the field's own (in place where it offers
// mul_to(r, a): r = r·a), so a field that caps its products caps them here.
// The reading holds references to the pool, the field and the atoms, which
// must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/algebra/field_pow.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// Which nodes a reading takes besides numbers and atoms.
struct ReadingRules {
  bool sums = true;              // Add nodes; without them a sum is refused whole
  bool integers_fit_i64 = false;  // Integer nodes beyond the signed 64-bit range are refused
  // Pow nodes whose exponent is an Integer in [min_exponent, max_exponent];
  // an empty range takes no powers.
  int64_t min_exponent = 0;
  int64_t max_exponent = std::numeric_limits<int64_t>::max();
};

// The image of an integer or a rational in a field of characteristic zero:
// the field's from_rational where it has one, else from_i64 pieces (32 bits
// at a time for a large integer) and one inverse.
template <Field F>
FieldElement<F> field_from_integer(const F& f, const BigInt& n) {
  if (n.fits_i64()) return f.from_i64(n.to_i64());
  const FieldElement<F> base = f.from_i64(int64_t{1} << 32);
  FieldElement<F> acc = f.zero();
  const auto limbs = n.limbs();
  for (size_t i = limbs.size(); i-- > 0;) {
    const uint64_t limb = limbs[i];
    for (int half = 1; half >= 0; --half) {
      acc = f.add(f.mul(acc, base), f.from_i64(static_cast<int64_t>((limb >> (32 * half)) & 0xFFFFFFFFu)));
    }
  }
  return n.sign() < 0 ? f.neg(acc) : acc;
}

template <Field F>
FieldElement<F> field_from_rational(const F& f, const BigRat& q) {
  if constexpr (requires { { f.from_rational(q) } -> std::same_as<FieldElement<F>>; }) {
    return f.from_rational(q);
  } else if constexpr (std::same_as<FieldElement<F>, BigRat>) {
    return q;
  } else {
    const FieldElement<F> num = field_from_integer(f, q.numerator());
    if (q.is_integer()) return num;
    return f.mul(num, *f.inv(field_from_integer(f, q.denominator())));
  }
}

// Refusals shared by the readings (ConversionError, see above).
[[noreturn]] void refuse_reading_leaf(const ExprNode& node);
[[noreturn]] void refuse_large_integer();
[[noreturn]] void refuse_zero_inverse();
// The exponent of a Pow node as the rules take it.
int64_t reading_exponent(const ExprPool& pool, ExprId exponent, const ReadingRules& rules);
// What a reading under these rules does with one node: reads it as a number
// (Integer, Rational), takes it apart (products, sums when the rules take
// them, powers to an exponent they take), or must be given it as an atom
// (symbols, calls, floats, other powers, every other kind).
enum class ReadingRole : uint8_t { Number, TakenApart, Atom };
ReadingRole reading_role(const ExprPool& pool, const ExprNode& n, const ReadingRules& rules);
// The nodes of e whose role is Atom: the atoms the reading must be given to
// read e. Distinct, in first-seen order; each node of e is looked at once.
// Where `opens` names an atom, the atoms among its children are sought too
// (a reader that reads inside powers or calls to relate its atoms).
std::vector<ExprId> reading_atoms(const ExprPool& pool, ExprId e, const ReadingRules& rules,
                                  const std::function<bool(ExprId, const ExprNode&)>& opens = {},
                                  Budget* budget = nullptr);

template <Field F>
class FieldReading {
 public:
  using Value = FieldElement<F>;
  using Atoms = std::unordered_map<ExprId, Value>;

  FieldReading(const ExprPool& pool, const F& field, ReadingRules rules, const Atoms* atoms = nullptr)
      : pool_(pool), f_(field), rules_(rules), atoms_(atoms) {}

  bool is_leaf(ExprId id, const ExprNode& n) const {
    return atom(id) != nullptr || (n.kind() == NodeKind::Add && !rules_.sums);
  }
  void check_leaf(ExprId id, const ExprNode& n) const {
    if (atom(id) != nullptr) return;
    if (const auto* i = n.get_if<IntegerNode>()) {
      if (rules_.integers_fit_i64 && !i->value.fits_i64()) refuse_large_integer();
      return;
    }
    if (n.kind() != NodeKind::Rational) refuse_reading_leaf(n);
  }
  Value leaf(ExprId id, const ExprNode& n) const {
    if (const Value* a = atom(id)) return *a;
    check_leaf(id, n);
    if (const auto* i = n.get_if<IntegerNode>()) {
      if constexpr (std::same_as<Value, BigRat>) return BigRat(i->value);
      return field_from_rational(f_, BigRat(i->value));
    }
    return field_from_rational(f_, n.as<RationalNode>().value);
  }
  int64_t exponent(ExprId e) const { return reading_exponent(pool_, e, rules_); }

  Value zero() const { return f_.zero(); }
  Value one() const { return f_.one(); }
  void add_into(Value& acc, Value&& term) const { field_add_to(f_, acc, term); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const { return f_.mul(a, b); }
  void mul_into(Value& acc, const Value& b) const {
    if constexpr (requires { f_.mul_to(acc, b); }) {
      f_.mul_to(acc, b);
    } else {
      acc = f_.mul(acc, b);
    }
  }
  Value pow(const Value& base, int64_t k) const {
    if (k >= 0) return power(base, static_cast<uint64_t>(k));
    std::optional<Value> inverse = f_.inv(base);
    if (!inverse) refuse_zero_inverse();
    // The magnitude of a negative 64-bit k is exact in unsigned arithmetic.
    return power(*inverse, uint64_t(0) - static_cast<uint64_t>(k));
  }

 private:
  const Value* atom(ExprId id) const {
    if (atoms_ == nullptr) return nullptr;
    auto it = atoms_->find(id);
    return it == atoms_->end() ? nullptr : &it->second;
  }
  Value power(const Value& a, uint64_t n) const {
    if constexpr (requires { { f_.power(a, n) } -> std::same_as<Value>; }) {
      return f_.power(a, n);
    } else {
      return field_pow(f_, a, n);
    }
  }

  const ExprPool& pool_;
  const F& f_;
  ReadingRules rules_;
  const Atoms* atoms_;
};

// The reading of one expression, or absent when it has none (the walk's
// refusal); caps and budget stops propagate.
template <Field F>
std::optional<FieldElement<F>> read_in_field(const ExprPool& pool, ExprId e, const F& field, const ReadingRules& rules,
                                              const typename FieldReading<F>::Atoms* atoms = nullptr,
                                              Budget* budget = nullptr) {
  FieldReading<F> reading(pool, field, rules, atoms);
  return PolyWalk<FieldReading<F>>(pool, reading, budget).try_run(e);
}

// The readings of several expressions, each distinct node read once across
// them; absent when any one has none.
template <Field F>
std::optional<std::vector<FieldElement<F>>> read_all_in_field(const ExprPool& pool, const std::vector<ExprId>& ids,
                                                              const F& field, const ReadingRules& rules,
                                                              const typename FieldReading<F>::Atoms* atoms = nullptr,
                                                              Budget* budget = nullptr) {
  FieldReading<F> reading(pool, field, rules, atoms);
  return PolyWalk<FieldReading<F>>(pool, reading, budget).try_run_all(ids);
}

}  // namespace quorvane
