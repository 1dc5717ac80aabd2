#include "core/zero_test/undefined_at.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/algebra/expr_exact.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/poles.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// What one node says of its own value, its children aside: a pole written
// with numbers, or the differences whose vanishing leaves it none.
struct OwnReading {
  bool literal = false;
  std::vector<size_t> asks;     // indices into the table of differences
  std::optional<ExprId> doubt;  // undecided by itself: 0 to an exponent of unknown sign
};

struct Difference {
  ExprId id;
  bool only_zero_settles;  // a proof of "nonzero" leaves the node undecided all the same
  bool zero_is_doubt;      // a proof of zero leaves it undecided (a base under an exponent of unknown sign)
};

// The sign of an exponent as far as a power of zero cares: below 0 (no
// value), not below 0 (0^e is 0, or 1 for e = 0), unknown (neither ball nor
// zero test settles it), or not judged (its symbols' domains leave the sign
// open: 0^y is a value for y > 0, as x^-1 is one for x ≠ 0).
enum class ExponentSign : uint8_t { Negative, NotNegative, Unknown, NotJudged };

// A node's verdict, its subtree included, ranked: the worst one in the
// subtree stands (a pole written with numbers first, then a proven zero, then
// a doubt with the balls' evidence of zero, then any doubt).
struct PoleEvidence {
  uint8_t rank = 0;
  std::optional<ExprId> at;

  static constexpr uint8_t kDoubt = 1, kNumericDoubt = 2, kProvenZero = 3, kLiteral = 4;
  UndefinedAnswer answer() const {
    switch (rank) {
      case 0: return {};
      case kDoubt: return {Truth::Unknown, at, false};
      case kNumericDoubt: return {Truth::Unknown, at, true};
      default: return {Truth::True, at, false};
    }
  }
};

bool is_nonfinite_float(const ExprNode& n) {
  const auto* f = n.get_if<FloatNode>();
  return f != nullptr && !f->value.is_finite();
}

// The exact value of a number node: an Integer, a Rational or a finite Float.
std::optional<BigRat> number_value(const ExprPool& pool, ExprId id) {
  if (std::optional<BigRat> q = rational_value(pool, id)) return q;
  if (const auto* f = pool.node(id).get_if<FloatNode>(); f != nullptr && f->value.is_finite()) {
    return f->value.to_rational();
  }
  return std::nullopt;
}

// The integer within 10^-9 of a value, if any (and of at most 2^40).
std::optional<int64_t> integer_near(std::optional<double> v) {
  if (!v || std::fabs(*v) > 1099511627776.0) return std::nullopt;
  const double k = std::nearbyint(*v);
  if (std::fabs(*v - k) > 1e-9 * std::max(1.0, std::fabs(k))) return std::nullopt;
  return static_cast<int64_t>(k);
}

// A base no power of which lacks a value: a nonzero number, or a symbol
// (no zero whatever its value).
bool nonzero_base(const ExprPool& pool, ExprId base) {
  if (const std::optional<BigRat> q = number_value(pool, base)) return !q->is_zero();
  return pool.kind(base) == NodeKind::Symbol;
}

bool has_pole_column(const PrimitiveRow& row) {
  return row.exact_pole != nullptr || row.pi_poles.listed() || row.imaginary_pole != nullptr;
}

}  // namespace

struct UndefinedAt::State {
  State(ExprPool& p, Budget* b, InfinityIs i) : pool(p), budget(b), infinity(i) {}

  ExprPool& pool;
  Budget* budget;
  InfinityIs infinity;
  // The values at the point, made when a candidate first asks for one; each
  // symbol at 0.6180339887 + its rank / 7, in the order met.
  std::optional<PointValues> points;
  EvalBindings bindings;
  std::unordered_map<ExprId, Unit> searched;
  std::unordered_map<ExprId, bool> unreadable;
  std::unordered_map<ExprId, OwnReading> own;
  std::unordered_map<ExprId, bool> literal_below;
  std::unordered_map<ExprId, bool> with_symbols;
  std::vector<Difference> differences;
  std::map<std::tuple<ExprId, bool, bool>, size_t> difference_index;
  std::optional<SignMemo> signs;
  std::optional<BallEvaluator> exponent_balls;
  std::vector<std::optional<ZeroAnswer>> decided;
  std::unordered_map<ExprId, PoleEvidence> verdicts;

  // The nodes of `root` not searched before: symbols take their values at
  // the point, and candidates (numbers that are none, negative powers, calls
  // of functions with poles) are listed, each after those inside it.
  void search(ExprId root, std::vector<ExprId>& candidates);

  void bind(ExprId symbol) {
    const double value = 0.6180339887 + static_cast<double>(bindings.size()) / 7.0;
    bindings.emplace(symbol, value);
    if (points) points->bind(symbol, value);
  }

  size_t ask(ExprId difference, bool only_zero_settles, bool zero_is_doubt) {
    const auto key = std::tuple{difference, only_zero_settles, zero_is_doubt};
    if (auto it = difference_index.find(key); it != difference_index.end()) return it->second;
    differences.push_back({difference, only_zero_settles, zero_is_doubt});
    decided.emplace_back();
    difference_index.emplace(key, differences.size() - 1);
    return differences.size() - 1;
  }

  // Whether the exact readings may read e (core/algebra/expr_exact.hpp):
  // numbers, sums, products, Integer powers and square roots of rationals.
  // Asked before a reading, which reads the whole expression to find its
  // square roots: along a chain of calls only the readable arguments are read.
  bool readable(ExprId e) {
    return !search_dag(
        pool, e,
        [&](ExprId id, const ExprNode& n) {
          switch (n.kind()) {
            case NodeKind::Integer:
            case NodeKind::Rational: return SearchAnswer::Absent;
            case NodeKind::Add:
            case NodeKind::Mul: return SearchAnswer::Look;
            case NodeKind::Pow:
              return pool.kind(n.as<PowNode>().exponent) == NodeKind::Integer ? SearchAnswer::Look
                                                                               : SearchAnswer::Found;
            case NodeKind::Func: {
              const auto& args = n.as<FuncNode>().args;
              const bool root =
                  pool.function_head(id) == FunctionHead::Sqrt && args.size() == 1 && rational_value(pool, args[0]);
              return root ? SearchAnswer::Absent : SearchAnswer::Found;
            }
            default: return SearchAnswer::Found;
          }
        },
        unreadable, budget);
  }

  // Whether an exponent is a number below 0, as written or read exactly
  // (-1·2 as the parser writes -2): the power is then a quotient.
  bool negative_exponent(ExprId e) {
    if (const std::optional<BigRat> q = number_value(pool, e)) return q->sign() < 0;
    if (!readable(e)) return false;
    try {
      const std::optional<std::vector<BigRat>> q = exact_rational_values_through_root(pool, {e}, budget);
      return q && (*q)[0].sign() < 0;
    } catch (const LimitExceeded&) {
      if (exhausted(budget)) throw;  // the caller's stop, not a size cap
      return false;
    }
  }

  // The sign of the exponent of a power whose base may be zero: a number's
  // or an exact reading's; the symbols' domains' (−y for a positive y); for
  // a constant, its ball's at rising precisions (−π written −4·atan(1), −√3,
  // log(exp(−1))), and where every ball holds 0 the zero test's (0^0 has a
  // value; an exponent it cannot place leaves the sign unknown).
  ExponentSign exponent_sign(ExprId e) {
    if (const std::optional<BigRat> q = number_value(pool, e)) {
      return q->sign() < 0 ? ExponentSign::Negative : ExponentSign::NotNegative;
    }
    if (negative_exponent(e)) return ExponentSign::Negative;
    if (!signs) signs.emplace(pool, budget);
    const uint8_t domain = signs->signs(e);
    if (domain == kSignNegative) return ExponentSign::Negative;
    if ((domain & (kSignNegative | kSignUnknown)) == 0) return ExponentSign::NotNegative;
    if (holds_symbol(e)) return ExponentSign::NotJudged;
    if (!exponent_balls) {
      exponent_balls.emplace(kZeroTestPrec);
      exponent_balls->keep_results();
    }
    std::optional<ArbBall> ball = exponent_balls->eval(e, pool, budget);
    for (unsigned prec = kZeroTestPrec * 4; ball && !ball->has_nan() && ball->contains_zero() && !ball->is_exact() &&
                                            prec <= kMaxZeroTestPrec;
         prec *= 4) {
      ball = BallEvaluator(prec).eval(e, pool, budget);
    }
    if (ball && !ball->has_nan() && ball->rad().is_finite()) {
      if (ball->hi().sign() < 0) return ExponentSign::Negative;
      if (ball->lo().sign() > 0) return ExponentSign::NotNegative;
    }
    return decide_zero(e, pool, budget).truth == Truth::True ? ExponentSign::NotNegative : ExponentSign::Unknown;
  }

  bool holds_symbol(ExprId e) {
    return search_dag(
        pool, e,
        [](ExprId, const ExprNode& n) {
          return n.kind() == NodeKind::Symbol ? SearchAnswer::Found : SearchAnswer::Look;
        },
        with_symbols, budget);
  }

  std::optional<double> value_at_point(ExprId e) {
    if (!points) points.emplace(pool, bindings);
    const std::optional<double> v = points->value(e);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
  }

  // Whether a pole written with numbers lies in e's subtree (e itself
  // included): every expression holding e then has no value, whatever e's
  // own differences are. Asked once the candidates below e are read.
  bool holds_literal(ExprId e) {
    return search_dag(
        pool, e,
        [&](ExprId id, const ExprNode&) {
          const auto it = own.find(id);
          return it != own.end() && it->second.literal ? SearchAnswer::Found : SearchAnswer::Look;
        },
        literal_below, budget);
  }

  PoleEvidence own_verdict(const OwnReading& r) const {
    if (r.literal) return PoleEvidence{PoleEvidence::kLiteral, std::nullopt};
    PoleEvidence worst;
    if (r.doubt) worst = PoleEvidence{PoleEvidence::kDoubt, r.doubt};
    for (size_t i : r.asks) {
      // Left unasked: a pole written with numbers below the node decides.
      if (!decided[i]) continue;
      const ZeroAnswer& z = *decided[i];
      uint8_t rank = 0;
      if (z.truth == Truth::True) {
        rank = differences[i].zero_is_doubt ? PoleEvidence::kNumericDoubt : PoleEvidence::kProvenZero;
      } else if (z.truth == Truth::Unknown || differences[i].only_zero_settles) {
        rank = z.numerically_zero ? PoleEvidence::kNumericDoubt : PoleEvidence::kDoubt;
      }
      if (rank > worst.rank) worst = PoleEvidence{rank, differences[i].id};
    }
    return worst;
  }

  PoleEvidence verdict(ExprId root);
};

namespace {

// The differences a candidate node asks the zero test about, and whether it
// is a pole written with numbers.
class CandidateReading {
 public:
  CandidateReading(UndefinedAt::State& s, OwnReading& out) : s_(s), pool_(s.pool), out_(out) {}

  void read(ExprId id) {
    const ExprNode& n = pool_.node(id);
    if (is_nonfinite_float(n) || n.kind() == NodeKind::BigO || is_pos_infinity(pool_, id)) {
      out_.literal = true;
    } else if (const auto* p = n.get_if<PowNode>()) {
      out_.literal = power(*p);
    } else if (const auto* f = n.get_if<FuncNode>()) {
      out_.literal = call(*builtin_row(pool_.function_head(id)), *f);
    }
  }

 private:
  // A power to a negative exponent has no value where its base vanishes.
  // A symbol is no zero whatever its value; any other base is asked about.
  // Under an exponent of unknown sign a zero base leaves the power in doubt.
  bool power(const PowNode& p) {
    const std::optional<BigRat> base = number_value(pool_, p.base);
    if (base ? !base->is_zero() : pool_.kind(p.base) == NodeKind::Symbol) return false;
    switch (s_.exponent_sign(p.exponent)) {
      case ExponentSign::Negative:
        if (base) return true;
        ask(p.base);
        return false;
      case ExponentSign::Unknown:
        if (base) {
          out_.doubt = p.exponent;
        } else {
          ask(p.base, /*only_zero_settles=*/false, /*zero_is_doubt=*/true);
        }
        return false;
      case ExponentSign::NotNegative:
      case ExponentSign::NotJudged: return false;
    }
    return false;
  }

  // The arguments' exact values: over Q, through the one square root they
  // hold, or numbers as written (a finite Float is the rational it holds).
  std::optional<std::vector<BigRat>> exact_args(const std::vector<ExprId>& args) {
    if (std::all_of(args.begin(), args.end(), [&](ExprId a) { return s_.readable(a); })) {
      try {
        return exact_rational_values_through_root(pool_, args, s_.budget);
      } catch (const LimitExceeded&) {
        if (exhausted(s_.budget)) throw;  // the caller's stop, not a size cap
        return std::nullopt;
      }
    }
    std::vector<BigRat> values;
    for (ExprId a : args) {
      std::optional<BigRat> v = number_value(pool_, a);
      if (!v) return std::nullopt;
      values.push_back(std::move(*v));
    }
    return values;
  }

  bool call(const PrimitiveRow& row, const FuncNode& f) {
    if (std::optional<std::vector<BigRat>> args = exact_args(f.args)) return at_listed_pole(row, *args);
    if (row.pi_poles.listed() && !row.pi_poles.imaginary && at_pi_pole(row.pi_poles, f.args)) return true;
    if (at_imaginary_pole(row, f.args)) return true;
    if (row.exact_pole == nullptr || f.args.size() != 1 || pool_.kind(f.args[0]) == NodeKind::Symbol) return false;
    // A one-argument function has no value where its argument equals a pole
    // of it, as a power has none where its base vanishes (log(x - x),
    // EllipticK(sin(x)^2 + cos(x)^2)): the zero test is asked of the
    // argument minus each pole at 0 or 1.
    const ExprId arg = f.args[0];
    for (int64_t k : {0, 1}) {
      const BigRat pole = BigRat::from_i64(k);
      if (row.exact_pole(std::span<const BigRat>(&pole, 1))) ask(k == 0 ? arg : minus(arg, k));
    }
    // Poles elsewhere (Γ at −1, −2, …): an argument that is such a number
    // has that value wherever its symbols are, so the one value read at a
    // point names the pole to ask about.
    if (std::optional<int64_t> k = integer_near(s_.value_at_point(arg)); k && *k != 0 && *k != 1) {
      const BigRat pole = BigRat::from_i64(*k);
      if (row.exact_pole(std::span<const BigRat>(&pole, 1))) ask(minus(arg, *k));
    }
    return false;
  }

  // Poles at (offset + k)·π (tan at π/2 + kπ, F(φ | 1) at φ = π/2 + kπ) are
  // found the same way: the argument's value at a point names k, and the
  // zero test is asked whether the argument is that pole, written with
  // π = 4·atan(1).
  bool at_pi_pole(const PiPeriodicPoles& family, const std::vector<ExprId>& args) {
    if (family.argument >= args.size()) return false;
    const ExprId arg = args[family.argument];
    if (pool_.kind(arg) == NodeKind::Symbol) return false;
    if (family.when != nullptr) {
      std::vector<ExprId> others = args;
      others.erase(others.begin() + family.argument);
      std::optional<std::vector<BigRat>> values = exact_args(others);
      std::vector<ExprId> doubts;
      if (!values) values = parameters_proven_one(others, doubts);
      if (!family.when(*values)) return false;
      // A parameter read as 1 only because nothing proves it is not makes
      // the value undecided, not absent: where the amplitude is a pole for
      // 1, the zero test is asked again and the call stays in doubt.
      if (!doubts.empty()) {
        if (!at_pi_pole_for(family, arg)) return false;
        for (ExprId d : doubts) ask(d);
        return false;
      }
    }
    return at_pi_pole_for(family, arg);
  }
  // Whether `arg` is a pole of the family, its condition on the other
  // arguments granted.
  bool at_pi_pole_for(const PiPeriodicPoles& family, ExprId arg) {
    if (family.outward) {
      switch (outward_side(family, arg)) {
        case Side::Within: return false;
        case Side::Beyond: return true;
        case Side::Edge: at_edge(family, arg); return false;
        case Side::Unread: break;
      }
    }
    const std::optional<double> v = s_.value_at_point(arg);
    if (!v) return false;
    const double offset = static_cast<double>(family.offset_numerator) / static_cast<double>(family.offset_denominator);
    const std::optional<int64_t> k = integer_near(*v / std::numbers::pi - offset);
    if (!k) return false;
    const BigRat multiple = (offset_of(family) + BigRat::from_i64(*k)) * BigRat::from_i64(-4);
    ask(pool_.add_pair(arg, quarter_pi_times(multiple)));
    return false;
  }
  // The other arguments read for the family's condition when some are not
  // numbers: 1 where the zero test proves the argument is 1 (the Float 1.0),
  // 0 where it proves it is not (a symbol: the condition then holds only
  // through the arguments that are 1, Π(1; φ | m) for every m), and 1 with
  // the difference left in `doubts` where it decides neither (sin(π/2)).
  std::vector<BigRat> parameters_proven_one(const std::vector<ExprId>& others, std::vector<ExprId>& doubts) {
    std::vector<BigRat> values;
    values.reserve(others.size());
    for (ExprId o : others) {
      const std::optional<std::vector<BigRat>> exact = exact_args({o});
      if (exact) {
        values.push_back((*exact)[0]);
        continue;
      }
      const ExprId difference = minus(o, 1);
      const Truth truth = decide_zero(difference, pool_, s_.budget).truth;
      if (truth == Truth::Unknown) doubts.push_back(difference);
      values.push_back(BigRat::from_i64(truth == Truth::False ? 0 : 1));
    }
    return values;
  }
  // Where an outward family's argument lies: within offset·π of 0, beyond,
  // at the edge as far as the widest enclosure sees, or unread (it has
  // symbols, or no real value at a point: the family's points are read as
  // for tan).
  enum class Side : uint8_t { Within, Beyond, Edge, Unread };
  Side outward_side(const PiPeriodicPoles& family, ExprId arg) {
    const bool symbols = search_dag(pool_, arg, [](ExprId, const ExprNode& n) {
      return n.kind() == NodeKind::Symbol ? SearchAnswer::Found : SearchAnswer::Look;
    });
    if (symbols) return Side::Unread;
    const BigRat edge_over_quarter_pi = offset_of(family) * BigRat::from_i64(4);
    for (uint32_t prec : {128U, 512U, kMaxZeroTestPrec}) {
      const std::optional<ArbBall> a = BallEvaluator(prec).eval(arg, pool_);
      if (!a || a->has_nan()) break;
      const std::optional<ArbBall> quarter_pi = ArbBall::from_rational(BigRat::from_i64(1), prec).atan();
      if (!quarter_pi) break;
      const ArbBall edge = ArbBall::mul(ArbBall::from_rational(edge_over_quarter_pi, prec), quarter_pi->clone());
      const ArbBall above = ArbBall::sub(a->clone(), edge.clone());  // φ − edge
      const ArbBall below = ArbBall::add(a->clone(), edge.clone());  // φ + edge
      if (above.lo().sign() > 0 || below.hi().sign() < 0) return Side::Beyond;
      if (above.hi().sign() < 0 && below.lo().sign() > 0) return Side::Within;
    }
    // No enclosure: a function of two arguments (which has no ball) inside
    // the amplitude. A value read at a point well within keeps the call a
    // value; one that is not is not trusted.
    const std::optional<double> v = s_.value_at_point(arg);
    if (!v) return Side::Unread;
    const double edge = std::numbers::pi * static_cast<double>(family.offset_numerator) /
                        static_cast<double>(family.offset_denominator);
    return std::fabs(*v) < edge * (1 - 1e-6) ? Side::Within : Side::Edge;
  }
  // An argument no enclosure puts on either side: a pole when the zero test
  // proves it is ±offset·π; otherwise undecided, also when the difference
  // is proven nonzero (its side is still unknown).
  void at_edge(const PiPeriodicPoles& family, ExprId arg) {
    const std::optional<double> v = s_.value_at_point(arg);
    BigRat multiple = offset_of(family) * BigRat::from_i64(-4);
    if (v && *v < 0) multiple = -multiple;
    ask(pool_.add_pair(arg, quarter_pi_times(multiple)), /*only_zero_settles=*/true);
  }
  // Poles off the real axis (atan at ±i, tanh at i·(π/2 + kπ)) are those
  // of −i·z on it: the same reading on the rotated argument. An argument
  // with a real value at the point is no such pole.
  bool at_imaginary_pole(const PrimitiveRow& row, const std::vector<ExprId>& args) {
    const bool family = row.pi_poles.listed() && row.pi_poles.imaginary;
    if ((!family && row.imaginary_pole == nullptr) || args.size() != 1 || pool_.kind(args[0]) == NodeKind::Symbol) {
      return false;
    }
    if (s_.value_at_point(args[0])) return false;
    const ExprId rotated = rotated_by_minus_i(args[0]);
    if (family && at_pi_pole(row.pi_poles, {rotated})) return true;
    if (row.imaginary_pole == nullptr) return false;
    if (std::optional<std::vector<BigRat>> t = exact_args({rotated})) return row.imaginary_pole(*t);
    if (std::optional<int64_t> k = integer_near(s_.value_at_point(rotated))) {
      const BigRat pole = BigRat::from_i64(*k);
      if (row.imaginary_pole(std::span<const BigRat>(&pole, 1))) ask(minus(rotated, *k));
    }
    return false;
  }
  // −i·z: z without its factor sqrt(−1) where it is written i·w, the
  // product read through its nested products ((i·2)·atan(1) as written in
  // Python), since the simplifier keeps sqrt(−1)² standing, which has no
  // real value at a point; else the simplified product.
  ExprId rotated_by_minus_i(ExprId z) {
    const ExprId i = pool_.func(FunctionHead::Sqrt, {pool_.integer_i64(-1)});
    if (z == i) return pool_.integer_i64(1);
    if (pool_.node(z).get_if<MulNode>() != nullptr) {
      std::vector<ExprId> factors;
      std::vector<ExprId> pending{z};
      while (!pending.empty()) {
        const ExprId e = pending.back();
        pending.pop_back();
        if (const auto* m = pool_.node(e).get_if<MulNode>()) {
          pending.insert(pending.end(), m->factors.begin(), m->factors.end());
        } else {
          factors.push_back(e);
        }
      }
      if (std::count(factors.begin(), factors.end(), i) == 1) {
        std::erase(factors, i);
        return simplify(pool_.mul(std::move(factors)), pool_, s_.budget).value;
      }
    }
    return simplify(pool_.mul({pool_.integer_i64(-1), i, z}), pool_, s_.budget).value;
  }

  static BigRat offset_of(const PiPeriodicPoles& family) {
    return BigRat(BigInt(family.offset_numerator), BigInt(family.offset_denominator));
  }
  // c·atan(1): c/4 of π, written so that the zero test reads it.
  ExprId quarter_pi_times(const BigRat& c) {
    return pool_.mul({rational_to_expr(pool_, c), pool_.func(FunctionHead::Atan, {pool_.integer_i64(1)})});
  }
  ExprId minus(ExprId e, int64_t k) { return pool_.add_pair(e, pool_.integer_i64(-k)); }
  void ask(ExprId difference, bool only_zero_settles = false, bool zero_is_doubt = false) {
    out_.asks.push_back(s_.ask(difference, only_zero_settles, zero_is_doubt));
  }

  UndefinedAt::State& s_;
  ExprPool& pool_;
  OwnReading& out_;
};

// Post-order over the nodes not searched before: a node is classified once
// its children are, so the candidates inside a node are listed before it
// (the pole inside log(Γ(x − x − 2)^2) is asked about before the log's
// argument, whose zero test could only stay in doubt).
class CandidateSearch {
 public:
  using Result = Unit;
  struct Frame {
    ExprId id;
    ChildCursor children;
  };

  CandidateSearch(UndefinedAt::State& s, std::vector<ExprId>& candidates) : s_(s), candidates_(candidates) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.children.start(s_.pool.node(key.id));
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  WalkStep<Unit> advance(Frame& f) {
    if (!f.children.done()) return WalkStep<Unit>::visit(f.children.take());
    classify(f.id);
    return WalkStep<Unit>::finish({});
  }
  void classify(ExprId id) {
    const ExprPool& pool = s_.pool;
    const ExprNode& n = pool.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol:
        s_.bind(id);
        if (s_.infinity == InfinityIs::NoValue && is_pos_infinity(pool, id)) candidates_.push_back(id);
        return;
      case NodeKind::BigO:
        if (s_.infinity == InfinityIs::NoValue) candidates_.push_back(id);
        return;
      case NodeKind::Float:
        if (is_nonfinite_float(n)) candidates_.push_back(id);
        return;
      case NodeKind::Pow: {
        // A negative exponent, or one that is no number (its sign is read
        // with the base's): a power with a base that may be zero.
        const auto& p = n.as<PowNode>();
        const std::optional<BigRat> exponent = number_value(pool, p.exponent);
        if (exponent ? exponent->sign() < 0 : !nonzero_base(pool, p.base)) candidates_.push_back(id);
        return;
      }
      case NodeKind::Func: {
        const PrimitiveRow* row = builtin_row(pool.function_head(id));
        if (row != nullptr && has_pole_column(*row)) candidates_.push_back(id);
        return;
      }
      default: return;
    }
  }

  UndefinedAt::State& s_;
  std::vector<ExprId>& candidates_;
};

// The worst verdict of each node's subtree, each distinct node once.
class VerdictWalk {
 public:
  using Result = PoleEvidence;
  struct Frame {
    ChildCursor children;
    PoleEvidence worst;
  };

  explicit VerdictWalk(UndefinedAt::State& s) : s_(s) {}

  WalkStep<PoleEvidence> enter(Frame& f, WalkKey key) {
    f.worst = PoleEvidence{};
    if (auto it = s_.own.find(key.id); it != s_.own.end()) f.worst = s_.own_verdict(it->second);
    f.children.start(s_.pool.node(key.id));
    return advance(f);
  }
  WalkStep<PoleEvidence> resume(Frame& f, PoleEvidence& child) {
    if (child.rank > f.worst.rank) f.worst = child;
    return advance(f);
  }

 private:
  static WalkStep<PoleEvidence> advance(Frame& f) {
    // A pole written with numbers is the worst there is.
    if (f.children.done() || f.worst.rank == PoleEvidence::kLiteral) return WalkStep<PoleEvidence>::finish(f.worst);
    return WalkStep<PoleEvidence>::visit(f.children.take());
  }

  UndefinedAt::State& s_;
};

}  // namespace

void UndefinedAt::State::search(ExprId root, std::vector<ExprId>& candidates) {
  IdMemo<Unit> memo(searched);
  CandidateSearch search(*this, candidates);
  walk(search, memo, WalkKey{root}, budget);
}

PoleEvidence UndefinedAt::State::verdict(ExprId root) {
  // Nothing met that could have no value: every node has one.
  if (own.empty()) return PoleEvidence{};
  IdMemo<PoleEvidence> memo(verdicts);
  VerdictWalk w(*this);
  return walk(w, memo, WalkKey{root}, budget);
}

UndefinedAt::UndefinedAt(ExprPool& pool, Budget* budget, InfinityIs infinity)
    : state_(std::make_unique<State>(pool, budget, infinity)) {}

UndefinedAt::~UndefinedAt() = default;

UndefinedAnswer UndefinedAt::answer(ExprId e) { return answer_each(std::span<const ExprId>(&e, 1)).front(); }

std::vector<UndefinedAnswer> UndefinedAt::answer_each(std::span<const ExprId> ids, bool stop_at_doubt) {
  State& s = *state_;
  // The candidates first: interning while a search reads its nodes is not
  // what a search is for.
  std::vector<ExprId> candidates;
  for (ExprId id : ids) s.search(id, candidates);
  for (ExprId c : candidates) {
    charge(s.budget);
    CandidateReading(s, s.own[c]).read(c);
  }
  // Only the differences of candidates with no pole written with numbers
  // below them are asked: above such a pole every verdict is "no value"
  // already. Along a chain of quotients at a pole (each level's base holds
  // the literal 0^-1 of the levels below) asking each level's base cost the
  // square of the depth.
  std::vector<ExprId> asks;
  std::vector<size_t> positions;
  std::unordered_set<size_t> listed;
  for (ExprId c : candidates) {
    if (s.holds_literal(c)) continue;
    for (size_t i : s.own[c].asks) {
      if (s.decided[i] || !listed.insert(i).second) continue;
      asks.push_back(s.differences[i].id);
      positions.push_back(i);
    }
  }
  if (!asks.empty()) {
    const std::vector<ZeroAnswer> answers = decide_zero_each(asks, s.pool, s.budget, stop_at_doubt);
    for (size_t k = 0; k < asks.size(); ++k) s.decided[positions[k]] = answers[k];
  }
  std::vector<UndefinedAnswer> out;
  out.reserve(ids.size());
  for (ExprId id : ids) out.push_back(s.verdict(id).answer());
  return out;
}

UndefinedAnswer undefined_at(ExprId e, ExprPool& pool, Budget* budget, InfinityIs infinity) {
  return UndefinedAt(pool, budget, infinity).answer(e);
}

std::vector<UndefinedAnswer> undefined_at_each(std::span<const ExprId> ids, ExprPool& pool, Budget* budget,
                                               bool stop_at_doubt, InfinityIs infinity) {
  return UndefinedAt(pool, budget, infinity).answer_each(ids, stop_at_doubt);
}

std::optional<std::string> no_value_text(ExprId e, ExprPool& pool, Budget* budget, size_t max_bytes) {
  const UndefinedAnswer u = undefined_at(e, pool, budget);
  if (u.truth != Truth::True) return std::nullopt;
  std::string text = to_plain_capped(pool, e, max_bytes) + " has no value";
  if (u.at) text += ": " + to_plain_capped(pool, *u.at, max_bytes) + " is zero";
  return text;
}

}  // namespace quorvane
