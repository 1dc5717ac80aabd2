#include "core/zero_test/zero_test.hpp"

#include <bitset>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/rounded_value.hpp"
#include "core/poly/generator_poly.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/equality_normal_form.hpp"

namespace quorvane {

namespace {

Truth truth_of(bool b) { return b ? Truth::True : Truth::False; }

Truth structural_zero(ExprId id, const ExprPool& pool) {
  const ExprNode& n = pool.node(id);
  if (const auto* i = n.get_if<IntegerNode>()) return truth_of(i->value.is_zero());
  if (const auto* q = n.get_if<RationalNode>()) return truth_of(q->value.is_zero());
  return Truth::Unknown;
}

Truth exact_zero(ExprId id, const ExprPool& pool, Budget* budget) {
  const std::vector<ExprId> ids{id};
  if (std::optional<std::vector<BigRat>> q = exact_rational_values(pool, ids, budget)) {
    return truth_of((*q)[0].is_zero());
  }
  if (std::optional<SquareRoot> root = single_square_root(pool, ids)) {
    if (std::optional<std::vector<QuadraticNumber>> z = exact_quadratic_values(pool, ids, *root, budget)) {
      return truth_of((*z)[0].a.is_zero() && (*z)[0].b.is_zero());
    }
  }
  return Truth::Unknown;
}

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr int64_t kSampleDenominators[16] = {613, 617, 619, 631, 641, 643, 647, 653,
                                             659, 661, 673, 677, 683, 691, 701, 709};

// The values a sample may take, each marked once drawn: a fraction num/p
// with p one of the primes above and p ∤ num (num/p in lowest terms) by
// (num − 1000, p's position); an integer (a symbol of the Integer domain, or
// a num that p divides, below 5) by itself.
class TakenSampleValues {
 public:
  bool take_fraction(int64_t num, size_t prime) { return take(fractions_, static_cast<size_t>(num - 1000) * 16 + prime); }
  bool take_integer(int64_t n) { return take(integers_, static_cast<size_t>(n)); }

 private:
  template <class Bits>
  static bool take(Bits& bits, size_t i) {
    if (bits.test(i)) return false;
    bits.set(i);
    return true;
  }
  std::bitset<2000 * 16> fractions_;
  std::bitset<128> integers_;
};

// The sample points of the header: one value per symbol, in id order, no two
// alike within a sample (a repeat is drawn again, a bounded number of times).
// Past the few tens of thousands of values there are, every symbol draws
// its full count of repeats: each draw is a bit test, and each symbol
// charges the budget (10^5 symbols drew for seconds out of Ctrl-C's reach).
std::vector<BigRat> sample_values(const ExprPool& pool, const std::set<ExprId>& symbols, uint64_t sample,
                                  Budget* budget) {
  std::vector<BigRat> out;
  out.reserve(symbols.size());
  TakenSampleValues taken;
  uint64_t k = 0;
  for (ExprId sym : symbols) {
    charge(budget);
    const bool integer = pool.node(sym).as<SymbolNode>().domain == Domain::Integer;
    std::pair<int64_t, int64_t> value;
    for (uint64_t attempt = 0; attempt < 64; ++attempt) {
      const uint64_t h = splitmix64((sample << 56) ^ (attempt << 40) ^ k);
      bool fresh = false;
      if (integer) {
        value = {3 + static_cast<int64_t>(h % 96), 1};
        fresh = taken.take_integer(value.first);
      } else {
        const int64_t num = 1000 + static_cast<int64_t>(h % 2000);
        const size_t prime = (h >> 32) % 16;
        const int64_t den = kSampleDenominators[prime];
        if (num % den == 0) {
          value = {num / den, 1};
          fresh = taken.take_integer(value.first);
        } else {
          value = {num, den};
          fresh = taken.take_fraction(num, prime);
        }
      }
      if (fresh) break;
    }
    out.emplace_back(BigInt(value.first), BigInt(value.second));
    ++k;
  }
  return out;
}

// True when every ball at the sample points holds zero, False when one
// excludes it, Unknown when one cannot be formed.
Truth numeric_zero(ExprId id, const ExprPool& pool, Budget* budget) {
  // A number's own enclosure holds zero only when the number is zero.
  if (const Truth t = structural_zero(id, pool); t != Truth::Unknown) return t;
  if (has_noncommutative_symbol(pool, id)) return Truth::Unknown;
  std::set<ExprId> symbols;
  collect_symbols(pool, id, symbols);
  // ∞ has no ball: a number put in its place says nothing of it. A Float
  // ∞ or NaN has one, but a NaN ball holds no number (not even 0), so it
  // would pass for nonzero.
  for (ExprId sym : symbols) {
    if (is_pos_infinity(pool, sym)) return Truth::Unknown;
  }
  if (pool.holds_non_finite_float(id)) return Truth::Unknown;
  const uint64_t samples = symbols.empty() ? 1 : 2;
  for (uint64_t s = 0; s < samples; ++s) {
    BallEvaluator eval(kZeroTestPrec);
    const std::vector<BigRat> values = sample_values(pool, symbols, s, budget);
    size_t k = 0;
    for (ExprId sym : symbols) eval.bind(sym, ArbBall::from_rational(values[k++], kZeroTestPrec));
    std::optional<ArbBall> ball = eval.eval(id, pool);
    // An unbounded enclosure (a real power of a negative base is the whole
    // line) holds zero without saying anything of the value.
    if (!ball || ball->has_nan() || !ball->rad().is_finite() || !ball->mid().is_finite()) return Truth::Unknown;
    if (!ball->contains_zero()) return Truth::False;
  }
  return Truth::True;
}

// A LimitExceeded of a size cap leaves the reading that met it undecided; one
// of an exhausted budget (the caller's or the thread's) stops the test.
template <class Reading, class Result = std::invoke_result_t<Reading>>
Result guarded(Budget* budget, Reading&& reading, Result undecided) {
  try {
    return reading();
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    return undecided;
  }
}
template <class Reading>
Truth guarded(Budget* budget, Reading&& reading) {
  return guarded(budget, std::forward<Reading>(reading), Truth::Unknown);
}

bool is_plain_symbol(const ExprPool& pool, ExprId id) {
  const auto* s = pool.node(id).get_if<SymbolNode>();
  return s != nullptr && s->commutative && !is_pos_infinity(pool, id);
}

// The radicands d of the generators when every generator is a plain symbol
// or a root d^(p/2), p odd, of a rational d, and no product of a nonempty
// set of them is a rational square (up to kMaxIndependentRoots of them):
// then the reading's ring modulo the relations g² = d^p is the field of the
// symbols' rational functions over Q(√d_1, …, √d_k), of degree 2^k, in which
// a polynomial of degree at most 1 in each root is zero only when it is the
// zero polynomial. Absent otherwise.
inline constexpr size_t kMaxIndependentRoots = 6;

std::optional<std::vector<size_t>> independent_square_roots(const std::vector<ExprId>& generators,
                                                            const ExprPool& pool) {
  std::vector<size_t> roots;
  std::vector<BigRat> radicands;
  for (size_t i = 0; i < generators.size(); ++i) {
    if (is_plain_symbol(pool, generators[i])) continue;
    const std::optional<GeneratorRoot> r = generator_root(pool, generators[i]);
    if (!r || r->q != 2) return std::nullopt;
    std::optional<BigRat> d;
    if (const auto* n = pool.node(r->base).get_if<IntegerNode>()) d = BigRat(n->value);
    if (const auto* q = pool.node(r->base).get_if<RationalNode>()) d = q->value;
    if (!d || d->is_zero() || roots.size() == kMaxIndependentRoots) return std::nullopt;
    roots.push_back(i);
    radicands.push_back(std::move(*d));
  }
  for (uint32_t set = 1; set < (uint32_t{1} << radicands.size()); ++set) {
    BigRat product = BigRat::from_i64(1);
    for (size_t k = 0; k < radicands.size(); ++k) {
      if ((set >> k) & 1u) product = product * radicands[k];
    }
    if (product.sign() > 0 && exact_rational_sqrt(product)) return std::nullopt;
  }
  return roots;
}

// Whether every term has degree at most 1 in each of the listed variables.
bool reduced_in(const MultiPoly& p, const std::vector<size_t>& variables) {
  for (const auto& [key, coefficient] : p.terms()) {
    for (size_t v : variables) {
      if (v < key.size() && key[v] > 1) return false;
    }
  }
  return true;
}

// Whether a polynomial in the generators is a single term c·∏ g^k whose
// generators each have a value that is not zero: a plain symbol (as the
// quotient reading takes one, an indeterminate), exp(u), or a root b^(p/q)
// of a number b ≠ 0 (|b^(p/q)| = |b|^(p/q)): (−3)^(1/3) is no zero, though
// no real ball holds it.
bool nonzero_monomial(const MultiPoly& p, const std::vector<ExprId>& generators, const ExprPool& pool,
                      Budget* budget) {
  if (p.term_count() != 1) return false;
  const ExponentKey key = p.key(0);
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == 0) continue;
    const ExprId g = generators[i];
    if (is_plain_symbol(pool, g) || pool.function_head(g) == FunctionHead::Exp) continue;
    const std::optional<GeneratorRoot> root = generator_root(pool, g);
    if (!root) return false;
    const std::optional<std::vector<BigRat>> b = exact_rational_values(pool, {root->base}, budget);
    if (!b || (*b)[0].is_zero()) return false;
  }
  return true;
}

// The quotient reading's verdict: True for a zero numerator, False for a
// nonzero one over independent symbols or a single term of values that are
// not zero, Unknown otherwise (no reading, or generators that may be
// related). `past_cap`, when given, is set where the reading met its product
// cap.
Truth fraction_zero(ExprId id, const ExprPool& pool, Budget* budget, bool* past_cap = nullptr) {
  return guarded(budget, [&] {
    std::optional<GeneratorFractionReading> r;
    try {
      r = read_generator_fraction(id, pool, budget);
    } catch (const ReadingPastSizeCap&) {
      if (past_cap != nullptr) *past_cap = true;
      throw;
    }
    if (!r) return Truth::Unknown;
    // A zero remainder by the relations the reading knows proves zero.
    auto remainder = [&](MultiPoly p) { return remainder_by_relations(std::move(p), r->relations); };
    const MultiPoly num = remainder(std::move(r->value.num));
    if (num.is_zero()) return Truth::True;
    if (nonzero_monomial(num, r->generators, pool, budget)) {
      const MultiPoly den = remainder(r->value.den);
      if (nonzero_monomial(den, r->generators, pool, budget)) return Truth::False;
    }
    // Nonzero: over independent symbols, and square roots of rationals
    // whose field the remainders reach (each root's degree below 2 in the
    // numerator and in the denominator, which must not vanish).
    const std::optional<std::vector<size_t>> roots = independent_square_roots(r->generators, pool);
    if (!roots) return Truth::Unknown;
    if (roots->empty()) return Truth::False;
    const MultiPoly den = remainder(std::move(r->value.den));
    if (den.is_zero() || !reduced_in(num, *roots) || !reduced_in(den, *roots)) return Truth::Unknown;
    return Truth::False;
  });
}

// Whether the expression is a quotient of polynomials in plain symbols:
// sums, products, Integer powers, numbers and such symbols only. Its
// quotient reading decides it whenever the reading completes; where the
// reading met a size cap, expanding it for the simplifier is past the cap too.
bool rational_in_symbols(const ExprPool& pool, ExprId id) {
  return !search_dag(pool, id, [&](ExprId e, const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Integer:
      case NodeKind::Rational: return SearchAnswer::Look;
      case NodeKind::Pow:
        return pool.kind(n.as<PowNode>().exponent) == NodeKind::Integer ? SearchAnswer::Look : SearchAnswer::Found;
      case NodeKind::Symbol: return is_plain_symbol(pool, e) ? SearchAnswer::Look : SearchAnswer::Found;
      default: return SearchAnswer::Found;
    }
  });
}

// The expression with the numbers written as they are exactly where the
// readings and the function table's values would not see it: a Float whose
// value is an integer is that Integer (log(1.0) folds to 0, 1.0^k is 1^k),
// and 1^e is 1 for an exponent that holds no ∞ (1^e = exp(e·log 1) on the
// principal branch). One walk, each node once.
ExprId exact_numbers_written(ExprPool& pool, ExprId id, Budget* budget) {
  if (!search_dag(pool, id, [&](ExprId, const ExprNode& n) {
        const auto* p = n.get_if<PowNode>();
        const bool found = n.kind() == NodeKind::Float || (p != nullptr && is_integer_value(pool, p->base, 1));
        return found ? SearchAnswer::Found : SearchAnswer::Look;
      })) {
    return id;
  }
  auto whole = [&](ExprId e) -> std::optional<ExprId> {
    const ExprNode& n = pool.node(e);
    if (const auto* f = n.get_if<FloatNode>()) {
      const std::optional<BigRat> q = exact_float_value(*f);
      return q && q->is_integer() ? pool.integer(q->numerator()) : e;
    }
    if (ChildList(n).size() == 0) return e;
    return std::nullopt;
  };
  auto finish = [&](RebuildFrame& f) {
    const ExprId r = f.rebuilt(pool);
    if (f.node->kind() == NodeKind::Pow && is_integer_value(pool, f.new_kids[0], 1) &&
        !holds_non_value(pool, f.new_kids[1])) {
      return pool.integer_i64(1);
    }
    return r;
  };
  return rewrite_bottom_up(pool, id, whole, finish, budget);
}

// The tests that read an expression as it is: the literal, the exact
// readings, the quotient reading.
Truth exact_verdict(ExprId e, const ExprPool& pool, Budget* budget, bool read_fraction) {
  if (const Truth t = structural_zero(e, pool); t != Truth::Unknown) return t;
  if (const Truth t = guarded(budget, [&] { return exact_zero(e, pool, budget); }); t != Truth::Unknown) return t;
  return read_fraction ? fraction_zero(e, pool, budget) : Truth::Unknown;
}

}  // namespace

std::vector<BigRat> zero_test_sample(const ExprPool& pool, const std::set<ExprId>& symbols, uint64_t sample,
                                     Budget* budget) {
  return sample_values(pool, symbols, sample, budget);
}

Truth zero_test(ExprId id, const ExprPool& pool, ZeroStrength strength, Budget* budget) {
  switch (strength) {
    case ZeroStrength::Structural: return structural_zero(id, pool);
    case ZeroStrength::Exact: return exact_zero(id, pool, budget);
    case ZeroStrength::Numeric: return numeric_zero(id, pool, budget);
  }
  return Truth::Unknown;
}

bool holds_non_value(const ExprPool& pool, ExprId id) {
  if (pool.holds_non_finite_float(id)) return true;
  return search_dag(pool, id, [&](ExprId e, const ExprNode& n) {
    if (n.kind() == NodeKind::BigO || is_pos_infinity(pool, e)) return SearchAnswer::Found;
    return SearchAnswer::Look;
  });
}

ZeroAnswer decide_zero(ExprId id, ExprPool& pool, Budget* budget) {
  auto decided = [](Truth t) { return ZeroAnswer{t, t == Truth::True}; };
  if (const Truth t = structural_zero(id, pool); t != Truth::Unknown) return decided(t);
  const ExprId e = fold_exact_values(pool, exact_numbers_written(pool, id, budget), budget, PiMultiples::Fold);
  if (const Truth t = exact_verdict(e, pool, budget, false); t != Truth::Unknown) return decided(t);
  // The balls first: a nonzero value is most often proven at the first sample.
  const Truth numeric = guarded(budget, [&] { return numeric_zero(e, pool, budget); });
  if (numeric == Truth::False) return decided(Truth::False);
  // A constant with no real ball may be off the reals ((−3)^(1/3) + 1): a
  // complex enclosure that rounds to a nonzero part excludes zero.
  if (numeric == Truth::Unknown) {
    if (const std::optional<RoundedComplex> z = guarded(budget, [&] { return rounded_complex_value(e, pool, budget); },
                                                        std::optional<RoundedComplex>{});
        z && (z->re != 0.0 || z->im != 0.0)) {
      return decided(Truth::False);
    }
  }
  const ZeroAnswer undecided{Truth::Unknown, numeric == Truth::True};
  if (holds_non_value(pool, e)) return undecided;
  bool past_cap = false;
  if (const Truth t = fraction_zero(e, pool, budget, &past_cap); t != Truth::Unknown) return decided(t);
  // A quotient in plain symbols the reading could not take is past its size
  // caps: the simplifier's expansion of it took gigabytes. So is any
  // expression whose reading met its product cap.
  if (past_cap || rational_in_symbols(pool, e)) return undecided;
  // The same reading with the relations it does not know written out
  // (sqrt(6) = sqrt(2)·sqrt(3), log 4 = 2·log 2, exp(x + y) = exp(x)·exp(y)).
  const ExprId split = guarded(budget, [&] { return reading_normal_form(e, pool, budget); }, e);
  if (split != e) {
    if (const Truth t = exact_verdict(split, pool, budget, true); t != Truth::Unknown) return decided(t);
  }
  const ExprId s = simplify(e, pool, budget).value;
  if (s != e) {
    if (const Truth t = exact_verdict(s, pool, budget, true); t != Truth::Unknown) return decided(t);
  }
  const ExprId normal = equality_normal_form(s, pool, budget);
  if (normal != s) {
    if (const Truth t = exact_verdict(normal, pool, budget, true); t != Truth::Unknown) return decided(t);
  }
  return undecided;
}

std::vector<ZeroAnswer> decide_zero_each(std::span<const ExprId> ids, ExprPool& pool, Budget* budget, bool stop_at_doubt) {
  std::vector<ZeroAnswer> out(ids.size());
  std::vector<bool> settled(ids.size(), false);
  // The symbols of them all, each distinct node read once.
  std::set<ExprId> symbols;
  bool balls = true;
  std::unordered_map<ExprId, bool> seen;
  for (const ExprId id : ids) {
    charge(budget);
    (void)search_dag(
        pool, id,
        [&](ExprId e, const ExprNode& n) {
          if (n.kind() != NodeKind::Symbol) return SearchAnswer::Look;
          symbols.insert(e);
          if (!n.as<SymbolNode>().commutative || is_pos_infinity(pool, e)) balls = false;
          return SearchAnswer::Absent;
        },
        seen);
  }
  // One evaluator per sample and precision keeps every node's ball for the
  // next id: nested ids (the bases of a chain of quotients) cost their common
  // size once. A ball that holds zero only because it is wide (precision lost
  // along a deep chain: each doubling of a value doubles its radius) is formed
  // again at four times the precision, up to kMaxZeroTestPrec bits, before the
  // id is left to the full test: a divisor plainly nonzero at a point is
  // never left undecided by the cost of its readings.
  const uint64_t samples = !balls ? 0 : symbols.empty() ? 1 : 2;
  std::vector<size_t> pending;
  for (uint64_t s = 0; s < samples; ++s) {
    const std::vector<BigRat> values = sample_values(pool, symbols, s, budget);
    pending.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!settled[i] && structural_zero(ids[i], pool) == Truth::Unknown) pending.push_back(i);
    }
    for (unsigned prec = kZeroTestPrec; !pending.empty(); prec *= 4) {
      BallEvaluator eval(prec);
      size_t k = 0;
      for (ExprId sym : symbols) eval.bind(sym, ArbBall::from_rational(values[k++], prec));
      eval.keep_results();
      std::vector<size_t> wide;
      for (const size_t i : pending) {
        charge(budget);
        const std::optional<ArbBall> ball =
            guarded(budget, [&] { return eval.eval(ids[i], pool); }, std::optional<ArbBall>());
        if (!ball || ball->has_nan() || !ball->rad().is_finite()) continue;
        if (!ball->contains_zero()) {
          out[i] = ZeroAnswer{Truth::False, false};
          settled[i] = true;
        } else if (!ball->is_exact() && mpfr_get_exp(ball->rad().get()) > -kWideBallExponent) {
          wide.push_back(i);
        }
      }
      if (prec * 4 > kMaxZeroTestPrec) break;
      pending = std::move(wide);
    }
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (settled[i]) continue;
    out[i] = decide_zero(ids[i], pool, budget);
    if (stop_at_doubt && out[i].truth != Truth::False) break;
  }
  return out;
}

Truth decide_constant_relation(ExprPool& pool, ExprId relation, Budget* budget) {
  const Truth by_balls = decide_relation_in_balls(pool, relation, budget);
  if (by_balls != Truth::Unknown) return by_balls;
  const auto* p = pool.node(relation).get_if<PredicateNode>();
  if (p == nullptr || p->args.size() != 2 || static_cast<uint8_t>(p->kind) > static_cast<uint8_t>(PredicateKind::Ne)) {
    return Truth::Unknown;
  }
  const BallEvaluator balls(kZeroTestPrec);
  if (!balls.eval(p->args[0], pool, budget) || !balls.eval(p->args[1], pool, budget)) return Truth::Unknown;
  const ExprId difference = pool.add({p->args[0], pool.mul({pool.integer_i64(-1), p->args[1]})});
  if (decide_zero(difference, pool, budget).truth != Truth::True) return Truth::Unknown;
  switch (p->kind) {
    case PredicateKind::Le:
    case PredicateKind::Ge:
    case PredicateKind::Eq: return Truth::True;
    default: return Truth::False;
  }
}

}  // namespace quorvane
