#include "core/poly/generator_poly.hpp"

#include <flint/fmpz_mpoly.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/algebra/poly_walk.hpp"
#include "core/base/contract.hpp"
#include "core/base/memory_room.hpp"
#include "core/flint/mpoly.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// What the reading takes apart: polynomials (natural exponents, Rationals
// through the unit generator) or fractions (exponents of either sign,
// Rationals as coefficients).
enum class Reading : uint8_t { Polynomial, Fraction };

// The exponent of a power the reading takes, or absent for a generator.
std::optional<int32_t> ring_exponent(const ExprPool& pool, const PowNode& p, Reading reading) {
  const auto* e = pool.node(p.exponent).get_if<IntegerNode>();
  const int64_t least = reading == Reading::Fraction ? -kMaxRingExponent : 0;
  if (e == nullptr || e->value < least || e->value > kMaxRingExponent) return std::nullopt;
  return static_cast<int32_t>(*as_i64(pool, p.exponent));
}

// The sub-expressions whose values a ring node combines; none for a generator.
void ring_children(const ExprPool& pool, ExprId id, Reading reading, std::vector<ExprId>& out) {
  const ExprNode& n = pool.node(id);
  if (const auto* a = n.get_if<AddNode>()) {
    out.insert(out.end(), a->terms.begin(), a->terms.end());
  } else if (const auto* m = n.get_if<MulNode>()) {
    out.insert(out.end(), m->factors.begin(), m->factors.end());
  } else if (const auto* p = n.get_if<PowNode>(); p != nullptr && ring_exponent(pool, *p, reading)) {
    out.push_back(p->base);
  }
}

bool is_generator(const ExprNode& n, const ExprPool& pool, Reading reading) {
  switch (n.kind()) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Integer: return false;
    case NodeKind::Rational: return reading == Reading::Polynomial;
    case NodeKind::Float: return reading == Reading::Polynomial || !exact_float_value(n.as<FloatNode>());
    case NodeKind::Pow: return !ring_exponent(pool, n.as<PowNode>(), reading);
    default: return true;
  }
}

// Operands past this many term pairs are polled for before FLINT works on
// them (its calls cannot be stopped inside).
inline constexpr uint64_t kPollTermPairs = uint64_t{1} << 12;

uint64_t term_pairs(const MultiPoly& a, const MultiPoly& b) {
  return static_cast<uint64_t>(a.term_count()) * static_cast<uint64_t>(b.term_count());
}

MultiPoly polled_mul(const MultiPoly& a, const MultiPoly& b) {
  if (term_pairs(a, b) > kPollTermPairs) poll(nullptr);
  return MultiPoly::mul(a, b);
}

// A sum merges its operands' terms, each an exponent per generator: a sum of
// 3000 sin(k)^2 + cos(k)^2 merges some 6000 terms of 6000 exponents per
// operand, milliseconds each, while the walk polls once per thousand nodes.
// Past kPollTermPairs terms times generators the sum is polled for first.
MultiPoly polled_add(const MultiPoly& a, const MultiPoly& b) {
  if ((uint64_t(a.term_count()) + uint64_t(b.term_count())) * uint64_t(a.vars().size()) > kPollTermPairs) {
    poll(nullptr);
  }
  return MultiPoly::add(a, b);
}

MultiPoly polled_sub(const MultiPoly& a, const MultiPoly& b) {
  if ((uint64_t(a.term_count()) + uint64_t(b.term_count())) * uint64_t(a.vars().size()) > kPollTermPairs) {
    poll(nullptr);
  }
  return MultiPoly::sub(a, b);
}

// The reading's products of quotients: past kMaxReadingGcdPairs their gcd is
// skipped, and the unreduced numerators and denominators multiply on, their
// sizes compounding (one 6×6 elimination's zero test reached 23 GB). Past
// kMaxReadingProductPairs term pairs the reading gives up before FLINT
// allocates.
void check_reading_product(const MultiPoly& a, const MultiPoly& b) {
  const uint64_t pairs = term_pairs(a, b);
  if (pairs > kMaxReadingProductPairs) {
    throw ReadingPastSizeCap("a product of " + std::to_string(pairs) + " term pairs, above the reading's cap of " +
                             std::to_string(kMaxReadingProductPairs));
  }
}

MultiPoly fraction_mul(const MultiPoly& a, const MultiPoly& b) {
  check_reading_product(a, b);
  return polled_mul(a, b);
}

template <MultiPoly (*Mul)(const MultiPoly&, const MultiPoly&)>
MultiPoly power_by(const MultiPoly& base, uint32_t e, const std::vector<ExprId>& vars) {
  MultiPoly result = MultiPoly::constant(vars, 1);
  MultiPoly square = base;
  while (e != 0) {
    if (e & 1u) result = Mul(result, square);
    e >>= 1;
    if (e != 0) square = Mul(square, square);
  }
  return result;
}

MultiPoly power(const MultiPoly& base, uint32_t e, const std::vector<ExprId>& vars) {
  return power_by<polled_mul>(base, e, vars);
}

MultiPoly fraction_power(const MultiPoly& base, uint32_t e, const std::vector<ExprId>& vars) {
  return power_by<fraction_mul>(base, e, vars);
}

// The generators below the entries and the common denominator of their
// Rationals: a walk of the kernel that stops at generators, its operands
// taken last first (the order in which the generators are numbered). A
// non-commutative node ends it.
class GeneratorScan {
 public:
  using Result = Unit;
  struct Frame {
    std::vector<ExprId> kids;
    size_t next;
  };

  GeneratorScan(const ExprPool& pool, Reading reading) : pool_(pool), reading_(reading) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.kids.clear();
    f.next = 0;
    const ExprId id = key.id;
    const ExprNode& n = pool_.node(id);
    if (noncommutative_ || !pool_.is_commutative(id)) {
      noncommutative_ = true;
    } else if (n.kind() == NodeKind::Float && !is_generator(n, pool_, reading_)) {
      // A coefficient of the quotient reading.
    } else if (const auto* q = n.get_if<RationalNode>()) {
      if (reading_ == Reading::Polynomial) {
        common_ = BigInt::lcm(common_, q->value.denominator());
        any_rational_ = true;
      }
    } else if (is_generator(n, pool_, reading_)) {
      generators_.push_back(id);
      // A root's relation to its base needs the base's generators too.
      if (reading_ == Reading::Fraction) {
        if (std::optional<GeneratorRoot> r = generator_root(pool_, id)) {
          roots_.push_back(*r);
          f.kids.push_back(r->base);
        }
      }
    } else {
      ring_children(pool_, id, reading_, f.kids);
    }
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

  bool noncommutative() const { return noncommutative_; }
  std::vector<ExprId>& generators() { return generators_; }
  const std::vector<GeneratorRoot>& roots() const { return roots_; }
  const BigInt& common_denominator() const { return common_; }
  bool any_rational() const { return any_rational_; }

 private:
  static WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<Unit>::visit(f.kids[f.kids.size() - 1 - f.next++]);
    return WalkStep<Unit>::finish({});
  }

  const ExprPool& pool_;
  Reading reading_;
  std::vector<ExprId> generators_;
  std::vector<GeneratorRoot> roots_;
  // Every Rational p/q is (p·D/q)·t with D the common denominator and the one
  // generator t = 1/D: a generator per distinct rational would make the
  // determinant of a matrix of rationals and one symbol a sum of n! terms.
  BigInt common_{int64_t{1}};
  bool any_rational_ = false;
  bool noncommutative_ = false;
};

// The conversion walk's algebra (core/algebra/poly_walk.hpp) into
// Z[generators]: a generator (every maximal node that is not a sum, a product,
// a number or a ring power) is its variable, a Rational its multiple of the
// unit generator 1/D.
class GeneratorAlgebra {
 public:
  using Value = MultiPoly;

  GeneratorAlgebra(const ExprPool& pool, const std::vector<ExprId>& vars, std::optional<size_t> unit_position,
                   BigInt common)
      : pool_(pool), vars_(vars), unit_position_(unit_position), common_(std::move(common)) {
    for (size_t i = 0; i < vars.size(); ++i) position_.emplace(vars[i], i);
  }

  bool is_leaf(ExprId, const ExprNode& n) const { return is_generator(n, pool_, Reading::Polynomial); }
  uint32_t exponent(ExprId e) const { return static_cast<uint32_t>(*as_i64(pool_, e)); }
  Value leaf(ExprId id, const ExprNode& n) const {
    if (auto it = position_.find(id); it != position_.end()) return variable(it->second, BigInt(int64_t{1}));
    if (const auto* i = n.get_if<IntegerNode>()) return MultiPoly::from_terms(vars_, {{ExponentKey{}, i->value}});
    if (const auto* r = n.get_if<RationalNode>()) {
      const BigRat& q = r->value;
      return variable(*unit_position_, BigInt::divexact(common_, q.denominator()) * q.numerator());
    }
    contract_fail("generator polynomial: a generator was not listed");
  }
  Value zero() const { return MultiPoly(vars_); }
  Value one() const { return MultiPoly::constant(vars_, 1); }
  void add_into(Value& acc, Value&& term) const { acc = polled_add(acc, term); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const { return MultiPoly::mul(a, b); }
  Value pow(const Value& a, uint32_t e) const { return power(a, e, vars_); }

 private:
  Value variable(size_t position, BigInt coefficient) const {
    ExponentKey key(position + 1, 0);
    key[position] = 1;
    return MultiPoly::from_terms(vars_, {{key, std::move(coefficient)}});
  }

  const ExprPool& pool_;
  const std::vector<ExprId>& vars_;
  std::unordered_map<ExprId, size_t> position_;
  std::optional<size_t> unit_position_;
  BigInt common_;
};

void scan_all(GeneratorScan& scan, const std::vector<ExprId>& roots, Budget* budget) {
  std::unordered_map<ExprId, Unit> seen;
  IdMemo<Unit> memo(seen);
  for (size_t k = roots.size(); k-- > 0;) walk(scan, memo, WalkKey{roots[k]}, budget);
}

MultiPoly integer_constant(const std::vector<ExprId>& vars, const BigInt& c) {
  if (c.is_zero()) return MultiPoly(vars);
  return MultiPoly::from_terms(vars, {{ExponentKey{}, c}});
}

// The least a quotient takes, its two polynomials constants: each keeps a
// FLINT context of its own beside its terms (a word or two), with the
// blocks' headers and the memo's entry.
constexpr double kFractionValueBytes =
    2.0 * (sizeof(fmpz_mpoly_ctx_struct) + sizeof(MultiPoly) + sizeof(fmpz_mpoly_struct) + 64.0) + 64.0;

// The conversion walk's algebra into the quotients of Z[generators]: a
// generator is its variable, a Rational p/q the quotient of two constants.
// A value is made for every node the walk reaches, and the memo and the
// frames of a deep walk keep them all (1.5 KiB a level of a chain of 10^5
// quotients, constants alone): their growth asks for room as it goes.
class FractionAlgebra {
 public:
  using Value = GeneratorFraction;

  FractionAlgebra(const ExprPool& pool, const std::vector<ExprId>& vars)
      : pool_(pool), vars_(vars), room_(kFractionValueBytes, "the reading of an expression as a quotient of polynomials") {
    for (size_t i = 0; i < vars.size(); ++i) position_.emplace(vars[i], i);
  }

  bool is_leaf(ExprId, const ExprNode& n) const { return is_generator(n, pool_, Reading::Fraction); }
  int32_t exponent(ExprId e) const { return static_cast<int32_t>(*as_i64(pool_, e)); }
  Value leaf(ExprId id, const ExprNode& n) const {
    room_.add();
    if (auto it = position_.find(id); it != position_.end()) {
      ExponentKey key(it->second + 1, 0);
      key[it->second] = 1;
      return GeneratorFraction::polynomial(MultiPoly::from_terms(vars_, {{key, BigInt(int64_t{1})}}));
    }
    if (const auto* i = n.get_if<IntegerNode>()) return GeneratorFraction::polynomial(integer_constant(vars_, i->value));
    if (const auto* r = n.get_if<RationalNode>()) return constant(r->value);
    if (const auto* f = n.get_if<FloatNode>()) {
      if (std::optional<BigRat> q = exact_float_value(*f)) return constant(*q);
    }
    contract_fail("generator fraction: a generator was not listed");
  }
  Value constant(const BigRat& q) const {
    return {integer_constant(vars_, q.numerator()), integer_constant(vars_, q.denominator())};
  }
  Value zero() const {
    room_.add();
    return GeneratorFraction::polynomial(MultiPoly(vars_));
  }
  Value one() const {
    room_.add();
    return GeneratorFraction::polynomial(MultiPoly::constant(vars_, 1));
  }
  void add_into(Value& acc, Value&& term) const {
    if (!(acc.den == term.den)) {
      check_reading_product(acc.num, term.den);
      check_reading_product(term.num, acc.den);
      check_reading_product(acc.den, term.den);
    }
    acc = acc + term;
  }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    check_reading_product(a.num, b.num);
    check_reading_product(a.den, b.den);
    return a * b;
  }
  Value pow(const Value& a, int32_t e) const {
    if (e < 0 && a.num.is_zero()) {
      throw_conversion_error(ConversionErrorKind::ZeroDenominator, "a negative power of zero");
    }
    const uint32_t k = static_cast<uint32_t>(e < 0 ? -int64_t{e} : int64_t{e});
    // Powers of a quotient in lowest terms stay in lowest terms.
    MultiPoly n = fraction_power(a.num, k, vars_);
    MultiPoly d = fraction_power(a.den, k, vars_);
    if (e < 0) std::swap(n, d);
    return {std::move(n), std::move(d)};
  }

 private:
  const ExprPool& pool_;
  const std::vector<ExprId>& vars_;
  std::unordered_map<ExprId, size_t> position_;
  mutable GrowthRoom room_;
};

// An argument as r·B: r its rational factor (1 without one), B the ids of its
// other factors in stored order (the argument itself when it is no product,
// none when it is a number: exp(1), exp(−1) and exp(2) are powers of e).
std::pair<BigRat, std::vector<ExprId>> rational_multiple(const ExprPool& pool, ExprId arg) {
  if (std::optional<BigRat> q = rational_value(pool, arg)) return {std::move(*q), {}};
  BigRat r = BigRat::from_i64(1);
  std::vector<ExprId> rest;
  const auto* m = pool.node(arg).get_if<MulNode>();
  if (m == nullptr) return {std::move(r), {arg}};
  for (ExprId f : m->factors) {
    if (std::optional<BigRat> q = rational_value(pool, f)) {
      r *= *q;
    } else {
      rest.push_back(f);
    }
  }
  return {std::move(r), std::move(rest)};
}

}  // namespace

std::optional<BigRat> exact_float_value(const FloatNode& f) {
  if (!f.value.is_finite()) return std::nullopt;
  if (f.value.is_zero()) return BigRat();
  const int64_t e = f.value.exponent();
  if (static_cast<int64_t>(f.value.precision()) + (e < 0 ? -e : e) > kMaxExactFloatBits) return std::nullopt;
  return f.value.to_rational();
}

std::optional<GeneratorRoot> generator_root(const ExprPool& pool, ExprId id) {
  if (pool.function_head(id) == FunctionHead::Sqrt) {
    const auto& f = pool.node(id).as<FuncNode>();
    if (f.args.size() == 1) return GeneratorRoot{id, f.args[0], 1, 2};
    return std::nullopt;
  }
  const auto* pw = pool.node(id).get_if<PowNode>();
  if (pw == nullptr) return std::nullopt;
  const auto* r = pool.node(pw->exponent).get_if<RationalNode>();
  if (r == nullptr) return std::nullopt;
  const BigInt& num = r->value.numerator();
  const BigInt& den = r->value.denominator();
  if (den > kMaxRingExponent || num > kMaxRingExponent || num < -kMaxRingExponent) return std::nullopt;
  return GeneratorRoot{id, pw->base, static_cast<int32_t>(num.to_i64()), static_cast<int32_t>(den.to_i64())};
}

GeneratorFraction GeneratorFraction::polynomial(MultiPoly num) {
  MultiPoly one = MultiPoly::constant(num.vars(), 1);
  return {std::move(num), std::move(one)};
}

GeneratorFraction GeneratorFraction::reduced(MultiPoly num, MultiPoly den) {
  if (den.is_zero()) contract_fail("GeneratorFraction: a zero denominator");
  if (num.is_zero()) return polynomial(std::move(num));
  if (den.is_constant_value(1)) return {std::move(num), std::move(den)};
  // FLINT's gcd cannot be interrupted: the thread's budget is charged by the
  // size of each and polled before a large one. Past kMaxReadingGcdPairs the
  // gcd's time has no useful bound (seconds for 10^4 × 3·10^4 terms in 10
  // generators, where 2.6·10^4 × 8·10^3 takes milliseconds): the quotient
  // stays unreduced, whose value, and so whose zero numerator, is the same.
  charge(nullptr, num.term_count() + den.term_count());
  const uint64_t pairs = term_pairs(num, den);
  if (pairs > kMaxReadingGcdPairs) return {std::move(num), std::move(den)};
  if (pairs > kPollTermPairs) poll(nullptr);
  if (std::optional<MultiPoly> g = MultiPoly::gcd(num, den); g && !g->is_constant_value(1)) {
    num = *MultiPoly::divides(num, *g);
    den = *MultiPoly::divides(den, *g);
  }
  return {std::move(num), std::move(den)};
}

GeneratorFraction operator*(const GeneratorFraction& a, const GeneratorFraction& b) {
  return GeneratorFraction::reduced(polled_mul(a.num, b.num), polled_mul(a.den, b.den));
}

GeneratorFraction operator/(const GeneratorFraction& a, const GeneratorFraction& b) {
  if (b.num.is_zero()) contract_fail("GeneratorFraction: a division by zero");
  return GeneratorFraction::reduced(polled_mul(a.num, b.den), polled_mul(a.den, b.num));
}

GeneratorFraction operator+(const GeneratorFraction& a, const GeneratorFraction& b) {
  // Over one denominator the sum needs no cross products.
  if (a.den == b.den) return GeneratorFraction::reduced(polled_add(a.num, b.num), a.den);
  return GeneratorFraction::reduced(MultiPoly::add(polled_mul(a.num, b.den), polled_mul(b.num, a.den)),
                                    polled_mul(a.den, b.den));
}

GeneratorFraction operator-(const GeneratorFraction& a, const GeneratorFraction& b) {
  if (a.den == b.den) return GeneratorFraction::reduced(polled_sub(a.num, b.num), a.den);
  return GeneratorFraction::reduced(MultiPoly::sub(polled_mul(a.num, b.den), polled_mul(b.num, a.den)),
                                    polled_mul(a.den, b.den));
}

ExprId GeneratorFraction::to_expr(ExprPool& pool) const {
  const ExprId n = num.to_expr(pool);
  if (den.is_constant_value(1)) return n;
  return pool.mul({n, pool.pow(den.to_expr(pool), pool.integer_i64(-1))});
}

std::optional<GeneratorPolys> entries_as_generator_polys(const std::vector<ExprId>& entries, ExprPool& pool,
                                                         Budget* budget) {
  GeneratorScan scan(pool, Reading::Polynomial);
  scan_all(scan, entries, budget);
  if (scan.noncommutative()) return std::nullopt;
  GeneratorPolys out;
  out.generators = std::move(scan.generators());
  std::optional<size_t> unit_position;
  if (scan.any_rational()) {
    unit_position = out.generators.size();
    out.generators.push_back(pool.rational(BigInt(int64_t{1}), scan.common_denominator()));
  }
  GeneratorAlgebra algebra(pool, out.generators, unit_position, scan.common_denominator());
  out.values = PolyWalk<GeneratorAlgebra>(pool, algebra, budget).run_all(entries);
  return out;
}

std::optional<GeneratorFractionReading> read_generator_fraction(ExprId e, const ExprPool& pool, Budget* budget) {
  std::optional<GeneratorFractionsReading> r = read_generator_fractions({e}, pool, budget);
  if (!r) return std::nullopt;
  return GeneratorFractionReading{std::move(r->generators), std::move(r->values[0]), std::move(r->relations)};
}

std::optional<GeneratorFractionsReading> read_generator_fractions(const std::vector<ExprId>& entries,
                                                                  const ExprPool& pool, Budget* budget) {
  GeneratorScan scan(pool, Reading::Fraction);
  scan_all(scan, entries, budget);
  if (scan.noncommutative()) return std::nullopt;
  std::vector<ExprId> generators = std::move(scan.generators());
  FractionAlgebra algebra(pool, generators);
  std::optional<std::vector<GeneratorFraction>> values =
      PolyWalk<FractionAlgebra>(pool, algebra, budget).try_run_all(entries);
  if (!values) return std::nullopt;
  GeneratorFractionsReading out{generators, std::move(*values), {}};
  std::unordered_map<ExprId, size_t> position;
  for (size_t i = 0; i < generators.size(); ++i) position.emplace(generators[i], i);
  auto power_of = [&](size_t i, uint32_t e) {
    ExponentKey key(i + 1, 0);
    key[i] = e;
    return MultiPoly::from_terms(generators, {{key, BigInt(int64_t{1})}});
  };
  // g^q·D − N for g = base^(p/q), base^p = N/D; and g − g' for two roots
  // b^(p/q), b'^(p/q) of bases that read as one quotient (sqrt(1 + x^2) and
  // sqrt(x^2 + 1·1) written apart).
  struct ReadRoot {
    const GeneratorRoot* root;
    GeneratorFraction base;
  };
  std::vector<ReadRoot> read_roots;
  for (const GeneratorRoot& r : scan.roots()) {
    std::optional<GeneratorFraction> base = PolyWalk<FractionAlgebra>(pool, algebra, budget).try_run(r.base);
    if (!base || (r.p < 0 && base->num.is_zero())) continue;
    if (read_roots.size() < kMaxComparedRoots) {
      for (const ReadRoot& o : read_roots) {
        if (o.root->p != r.p || o.root->q != r.q || o.root->generator == r.generator) continue;
        try {
          if (!(polled_mul(o.base.num, base->den) == polled_mul(base->num, o.base.den))) continue;
        } catch (const ConversionError&) {
          continue;
        }
        out.relations.push_back(
            MultiPoly::sub(power_of(position.at(r.generator), 1), power_of(position.at(o.root->generator), 1)));
      }
      read_roots.push_back(ReadRoot{&r, *base});
    }
    try {
      const uint32_t k = static_cast<uint32_t>(r.p < 0 ? -r.p : r.p);
      MultiPoly n = power(base->num, k, generators);
      MultiPoly d = power(base->den, k, generators);
      if (r.p < 0) std::swap(n, d);
      const MultiPoly g = power_of(position.at(r.generator), static_cast<uint32_t>(r.q));
      out.relations.push_back(MultiPoly::sub(MultiPoly::mul(g, d), n));
    } catch (const ConversionError&) {
      // A relation past the size caps is left out: it only proves zeros.
    }
  }
  // exp(r·B)^q = exp(s·B)^p for two exponentials of rational multiples r, s
  // of one argument B with r/s = p/q (exp(x)·exp(−x) = 1, exp(2x) = exp(x)²).
  std::map<std::vector<ExprId>, std::vector<std::pair<size_t, BigRat>>> exponentials;
  for (size_t i = 0; i < generators.size(); ++i) {
    const std::optional<ExprId> arg = unary_call_arg(pool, generators[i], FunctionHead::Exp);
    if (!arg) continue;
    auto [multiple, rest] = rational_multiple(pool, *arg);
    if (!multiple.is_zero()) exponentials[std::move(rest)].emplace_back(i, std::move(multiple));
  }
  for (const auto& [rest, members] : exponentials) {
    for (size_t a = 0; a < members.size(); ++a) {
      for (size_t b = a + 1; b < members.size(); ++b) {
        const BigRat ratio = members[a].second / members[b].second;  // p/q
        const BigInt& p = ratio.numerator();
        const BigInt& q = ratio.denominator();
        if (q > kMaxRingExponent || p > kMaxRingExponent || p < -kMaxRingExponent) continue;
        const MultiPoly left = power_of(members[a].first, static_cast<uint32_t>(q.to_i64()));
        const MultiPoly right = power_of(members[b].first, static_cast<uint32_t>(p.sign() < 0 ? -p.to_i64() : p.to_i64()));
        // e_a^q = e_b^p, or e_a^q·e_b^|p| = 1 for a negative p.
        out.relations.push_back(p.sign() > 0 ? MultiPoly::sub(left, right)
                                             : MultiPoly::sub(MultiPoly::mul(left, right),
                                                              MultiPoly::constant(generators, 1)));
      }
    }
  }
  // sin(u)² + cos(u)² − 1.
  for (size_t i = 0; i < generators.size(); ++i) {
    if (pool.function_head(generators[i]) != FunctionHead::Sin) continue;
    const auto& sine = pool.node(generators[i]).as<FuncNode>();
    if (sine.args.size() != 1) continue;
    for (size_t j = 0; j < generators.size(); ++j) {
      if (pool.function_head(generators[j]) != FunctionHead::Cos) continue;
      const auto& cosine = pool.node(generators[j]).as<FuncNode>();
      if (cosine.args.size() != 1 || cosine.args[0] != sine.args[0]) continue;
      out.relations.push_back(MultiPoly::sub(MultiPoly::add(power_of(i, 2), power_of(j, 2)),
                                             MultiPoly::constant(generators, 1)));
    }
  }
  return out;
}

MultiPoly remainder_by_relations(MultiPoly p, const std::vector<MultiPoly>& relations) {
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    const MultiPoly before = p;
    for (const MultiPoly& relation : relations) {
      if (p.is_zero()) return p;
      p = MultiPoly::divrem(p, relation).remainder;
    }
    if (p == before) break;
  }
  return p;
}

}  // namespace quorvane
