#include "core/integrate/rational_constants.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "core/base/memory_room.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rational_parts.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The precision a constant holding a Float is read at, as the radicands'
// reading always read it.
constexpr uint32_t kFloatReadingPrecision = 128;
// Bits past twice the size of the value a constant is written to have: the
// ball of a rational a/b must be narrower than 1/b^2 to single it out, and
// a few operations on the way lose a few bits each.
constexpr uint32_t kReadingMargin = 64;

// What a constant is written with, each distinct node read once: a bound on
// the bits of its value were it a rational expression (an Integer's or a
// Rational's bits, the sum of its operands' for a sum or a product, |n|
// times its base's for a power to n, p times for a power to p/q, its
// arguments' most for a call: exp(log(2^-70)) asks for 70 bits), whether a
// Float or a Symbol is among its nodes, and how many nodes it has.
struct WrittenNumbers {
  uint64_t value_bits = 0;
  bool holds_float = false;
  bool holds_symbol = false;
  uint64_t nodes = 0;
};

// Past any precision the reading takes, and far from overflow when summed.
constexpr uint64_t kBitsBeyondReading = uint64_t(1) << 40;

WrittenNumbers written_numbers(const ExprPool& pool, ExprId c, Budget* budget) {
  return bottom_up<WrittenNumbers>(
      c,
      [&](ExprId id) {
        std::vector<ExprId> kids;
        ChildList(pool.node(id)).for_each([&](ExprId k, ChildRole) { kids.push_back(k); });
        return kids;
      },
      [&](ExprId id, const std::vector<const WrittenNumbers*>& kids) {
        WrittenNumbers w;
        w.nodes = 1;
        uint64_t most = 0, total = 0;
        for (const WrittenNumbers* k : kids) {
          w.holds_float = w.holds_float || k->holds_float;
          w.holds_symbol = w.holds_symbol || k->holds_symbol;
          w.nodes += k->nodes;
          most = std::max(most, k->value_bits);
          total += k->value_bits;
        }
        const ExprNode& n = pool.node(id);
        switch (n.kind()) {
          case NodeKind::Integer: w.value_bits = n.as<IntegerNode>().value.bit_length(); break;
          case NodeKind::Rational: {
            const BigRat& q = n.as<RationalNode>().value;
            w.value_bits = q.numerator_bits() + q.denominator_bits();
            break;
          }
          case NodeKind::Float: w.holds_float = true; break;
          case NodeKind::Symbol: w.holds_symbol = true; break;
          case NodeKind::Add:
          case NodeKind::Mul: w.value_bits = total; break;
          case NodeKind::Pow: {
            const auto& p = n.as<PowNode>();
            const ExprNode& e = pool.node(p.exponent);
            std::optional<BigInt> times;
            if (const auto* i = e.get_if<IntegerNode>()) times = i->value;
            if (const auto* q = e.get_if<RationalNode>()) times = q->value.numerator();
            w.value_bits = most;
            if (times) {
              const double scaled = double(kids[0]->value_bits) * std::fabs(times->to_double());
              w.value_bits = scaled >= double(kBitsBeyondReading) ? kBitsBeyondReading : uint64_t(scaled);
            }
            break;
          }
          default: w.value_bits = most; break;
        }
        w.value_bits = std::min(w.value_bits, kBitsBeyondReading);
        w.nodes = std::min(w.nodes, kBitsBeyondReading);
        return w;
      },
      budget);
}

// The simplest rational in [lo, hi] (lo ≤ hi), the one of least
// denominator, by the continued fractions of the two ends, followed only
// while its convergents' denominators have at most max_bits bits: absent
// past that.
std::optional<BigRat> simplest_rational_between(BigRat lo, BigRat hi, size_t max_bits, Budget* budget) {
  if (lo.sign() <= 0 && hi.sign() >= 0) return BigRat();
  const bool negative = hi.sign() < 0;
  if (negative) {
    BigRat low = -hi;
    hi = -lo;
    lo = std::move(low);
  }
  // The answer is (p1·t + p0)/(q1·t + q0) for the tail t in [lo, hi] still
  // to be found; the matrix is unimodular, so that fraction is in lowest
  // terms for an integer t.
  BigInt p1(1), p0(0), q1(0), q0(1);
  const BigInt one(1);
  for (;;) {
    charge(budget);
    const BigInt whole = BigInt::fdiv(lo.numerator(), lo.denominator());
    std::optional<BigInt> tail;
    if (lo.is_integer()) {
      tail = whole;
    } else if (BigRat(whole + one) <= hi) {
      tail = whole + one;
    }
    if (tail) {
      BigInt denominator = q1 * *tail + q0;
      if (denominator.bit_length() > max_bits) return std::nullopt;
      BigRat r(p1 * *tail + p0, denominator);
      return negative ? -r : r;
    }
    // whole < lo ≤ hi < whole + 1: the tail is whole + 1/t′ with t′ in
    // [1/(hi − whole), 1/(lo − whole)].
    BigInt p = whole * p1 + p0, q = whole * q1 + q0;
    p0 = std::move(p1);
    q0 = std::move(q1);
    p1 = std::move(p);
    q1 = std::move(q);
    if (q1.bit_length() > max_bits) return std::nullopt;
    const BigRat w(whole);
    BigRat next_lo = hi - w, next_hi = lo - w;
    next_lo.invert();
    next_hi.invert();
    lo = std::move(next_lo);
    hi = std::move(next_hi);
  }
}

// Base-2 exponent of a nonzero finite float (|v| in [2^(e−1), 2^e)).
long binary_exponent(const BigFloat& v) { return long(mpfr_get_exp(v.get())); }

// The candidate c's ball at prec bits offers: the simplest rational in the
// ball, of a denominator of at most prec/2 bits, where the ball holds half
// its bits (its radius at most 2^(−prec/2) of 1 + |mid|). A ball past 2^prec
// (wider than the spacing of the integers, unless exact) or below
// 2^(−prec) (no rational of such a denominator but 0 lies there) is judged
// by its exponents alone: its exact ends could have as many bits as
// exp(exp(20)) has.
std::optional<BigRat> candidate_in_ball(ExprPool& pool, ExprId c, uint32_t prec, uint64_t nodes, Budget* budget) {
  // A ball per node, its two floats at prec bits (the evaluator's memo asks
  // for its room as it grows; a constant of few nodes asks here once).
  require_allocatable(double(nodes) * (2.0 * (prec / 8.0 + 32.0) + 96.0), "the balls of a constant's reading");
  const std::optional<ArbBall> ball = BallEvaluator(prec).eval(c, pool, budget);
  if (!ball || !ball->mid().is_finite() || !ball->rad().is_finite()) return std::nullopt;
  const long half = long(prec / 2);
  const long size = ball->mid().is_zero() ? 0 : std::max(binary_exponent(ball->mid()), 0L);
  if (!ball->rad().is_zero() && binary_exponent(ball->rad()) > size - half) return std::nullopt;
  // An exact ball (a Float of 10^40 in a radicand) is an exact number.
  const bool exact = ball->rad().is_zero();
  if (size > long(exact ? kMaxReadingPrecision : prec)) return std::nullopt;
  if (ball->mid().is_zero() || binary_exponent(ball->mid()) < -long(prec)) {
    if (ball->contains_zero()) return BigRat();
    return std::nullopt;
  }
  return simplest_rational_between(ball->lo().to_rational(), ball->hi().to_rational(), size_t(half), budget);
}

// Whether the zero test proves c equal to r.
bool proven_equal(ExprPool& pool, ExprId c, const BigRat& r, Budget* budget) {
  const ExprId gap = pool.add({c, pool.mul({pool.integer_i64(-1), rational_to_expr(pool, r)})});
  return decide_zero(gap, pool, budget).truth == Truth::True;
}

// Past this many bits a power of a rational stays as written.
constexpr uint64_t kMaxFoldedBits = uint64_t(1) << 16;

// c with its parts that are rational arithmetic (2^-70, (1/3)^2, 1 + 10^-40)
// written as their values, so that the zero test sees exp(log(1/2^70))
// where c has exp(log(2^-70)), and sqrt(1/9) for sqrt((1/3)^2).
ExprId exact_parts_folded(ExprPool& pool, ExprId c, Budget* budget) {
  return rewrite_bottom_up(
      pool, c,
      [&](ExprId id) -> std::optional<ExprId> {
        if (rational_value(pool, id)) return id;
        return std::nullopt;
      },
      [&](RebuildFrame& f) -> ExprId {
        const NodeKind kind = f.node->kind();
        if (kind != NodeKind::Add && kind != NodeKind::Mul && kind != NodeKind::Pow) return f.rebuilt(pool);
        std::vector<BigRat> values;
        for (ExprId k : f.new_kids) {
          std::optional<BigRat> q = rational_value(pool, k);
          if (!q) return f.rebuilt(pool);
          values.push_back(std::move(*q));
        }
        BigRat value = kind == NodeKind::Add ? BigRat() : BigRat(BigInt(1));
        if (kind == NodeKind::Pow) {
          const BigRat& base = values[0];
          const BigRat& exponent = values[1];
          if (!exponent.is_integer() || exponent.numerator_bits() > 32) return f.rebuilt(pool);
          const double n = std::fabs(exponent.to_double());
          if ((base.is_zero() && exponent.sign() < 0) ||
              double(base.numerator_bits() + base.denominator_bits()) * n > double(kMaxFoldedBits)) {
            return f.rebuilt(pool);
          }
          value = BigRat::pow(base, uint64_t(n));
          if (exponent.sign() < 0) value.invert();
        } else {
          for (const BigRat& v : values) {
            if (kind == NodeKind::Add) {
              value += v;
            } else {
              value *= v;
            }
          }
        }
        return rational_to_expr(pool, value);
      },
      budget);
}

// c as scale·rest + shift: its rational arithmetic folded, the rational
// terms of its sums and factors of its products peeled off level by level
// (each exact), so that the ball reads only the rest, at the precision its
// own numbers ask.
struct Peeled {
  BigRat scale{BigInt(1)};
  BigRat shift;
  ExprId rest;
};

Peeled peeled(ExprPool& pool, ExprId c, Budget* budget) {
  Peeled p{BigRat(BigInt(1)), BigRat(), exact_parts_folded(pool, c, budget)};
  for (;;) {
    const NodeKind kind = pool.kind(p.rest);
    const bool sum = kind == NodeKind::Add;
    if (!sum && !(kind == NodeKind::Mul && pool.is_commutative(p.rest))) return p;
    BigRat known = sum ? BigRat() : BigRat(BigInt(1));
    std::vector<ExprId> others;
    const std::vector<ExprId> ops = operands(pool, p.rest);
    for (ExprId op : ops) {
      if (std::optional<BigRat> q = rational_value(pool, op)) {
        if (sum) {
          known += *q;
        } else {
          known *= *q;
        }
      } else {
        others.push_back(op);
      }
    }
    // Nothing to peel, or a product with a factor 0 (left to the ball,
    // which knows whether the rest has a value).
    if (others.size() == ops.size() || others.empty() || (!sum && known.is_zero())) return p;
    if (sum) {
      p.shift += p.scale * known;
    } else {
      p.scale *= known;
    }
    p.rest = others.size() == 1 ? others[0] : sum ? pool.add(std::move(others)) : pool.mul(std::move(others));
  }
}

// The precision the rest of a constant written with w asks: twice its
// value's bits and the margin, kMaxReadingPrecision at most.
uint64_t wanted_precision(const WrittenNumbers& w) { return 2 * w.value_bits + kReadingMargin; }

// The rest is read at 128 bits first, then at doubled precisions up to what
// its numbers ask: the bound on its bits adds up every number written in
// it (a sum of a thousand sin(k)^2 + cos(k)^2 asks for the cap), while
// most rationals in disguise are small, and the zero test of a constant of
// many nodes costs more the more bits its balls carry. An irrational rest
// yields no candidate at any precision, so costs no zero test.
// `unresolved_bits`, when given, is set to the bound on the rest's bits
// where the ladder ran up to the cap and the ball there offered no
// candidate (the rest's size, not the zero test, kept it unread), to 0
// otherwise.
std::optional<BigRat> read_by_ladder(ExprPool& pool, ExprId rest, Budget* budget, uint64_t* unresolved_bits = nullptr) {
  const WrittenNumbers w = written_numbers(pool, rest, budget);
  const uint64_t wanted = wanted_precision(w);
  const uint32_t last = uint32_t(std::clamp<uint64_t>(wanted, 128, kMaxReadingPrecision));
  std::vector<BigRat> refuted;  // a candidate the zero test did not prove is not asked about twice
  for (uint32_t prec = 128;; prec = std::min(2 * prec, last)) {
    std::optional<BigRat> v = candidate_in_ball(pool, rest, prec, w.nodes, budget);
    if (prec == last && unresolved_bits != nullptr) {
      *unresolved_bits = !v && wanted > kMaxReadingPrecision ? w.value_bits : 0;
    }
    if (v && std::find(refuted.begin(), refuted.end(), *v) == refuted.end()) {
      if (proven_equal(pool, rest, *v, budget)) return *v;
      refuted.push_back(std::move(*v));
    }
    if (prec == last) return std::nullopt;
  }
}

// The operands of a sum in the groups that share a part: two operands are
// in one group where a node other than a number, or an argument of a call
// or a base of a power to a non-integer (the 2 of sin(2) and cos(2)), is
// in both. Operands in different groups share none of the things a
// cancellation between them usually goes through. One walk, each distinct
// node once.
std::vector<std::vector<ExprId>> groups_sharing_parts(const ExprPool& pool, const std::vector<ExprId>& ops,
                                                      Budget* budget) {
  std::vector<size_t> parent(ops.size());
  for (size_t i = 0; i < ops.size(); ++i) parent[i] = i;
  const auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const auto join = [&](std::unordered_map<ExprId, size_t>& owner, ExprId key, size_t i) {
    const auto [it, fresh] = owner.emplace(key, i);
    if (!fresh) parent[find(i)] = find(it->second);
    return fresh;
  };
  std::unordered_map<ExprId, size_t> node_owner, argument_owner;
  for (size_t i = 0; i < ops.size(); ++i) {
    std::vector<ExprId> stack{ops[i]};
    while (!stack.empty()) {
      const ExprId id = stack.back();
      stack.pop_back();
      charge(budget);
      const ExprNode& n = pool.node(id);
      const NodeKind kind = n.kind();
      if (kind == NodeKind::Integer || kind == NodeKind::Rational || kind == NodeKind::Float) continue;
      if (!join(node_owner, id, i)) continue;  // its parts are joined to its first owner's already
      if (const auto* f = n.get_if<FuncNode>()) {
        for (ExprId a : f->args) join(argument_owner, a, i);
      } else if (const auto* p = n.get_if<PowNode>()) {
        if (pool.kind(p->exponent) != NodeKind::Integer) join(argument_owner, p->base, i);
      }
      ChildList(n).for_each([&](ExprId k, ChildRole) { stack.push_back(k); });
    }
  }
  std::unordered_map<size_t, size_t> slot;
  std::vector<std::vector<ExprId>> groups;
  for (size_t i = 0; i < ops.size(); ++i) {
    const auto [it, fresh] = slot.emplace(find(i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(ops[i]);
  }
  return groups;
}

// The rest of a sum without the groups of its operands (groups_sharing_parts)
// that read as rationals alone, and the sum of those rationals: the reading
// of a thousand sin(k)^2 + cos(k)^2 is a thousand small zero tests, not one
// over two thousand generators, and the rest is read as a whole. Each
// group's value is proven, so rest + read is c.
struct GroupsRead {
  BigRat read;
  ExprId rest;
};
GroupsRead groups_read(ExprPool& pool, ExprId c, Budget* budget) {
  GroupsRead out{BigRat(), c};
  if (pool.kind(c) != NodeKind::Add) return out;
  const std::vector<std::vector<ExprId>> groups = groups_sharing_parts(pool, operands(pool, c), budget);
  if (groups.size() < 2) return out;
  std::vector<ExprId> unread;
  for (const std::vector<ExprId>& g : groups) {
    const ExprId e = g.size() == 1 ? g[0] : pool.add(std::vector<ExprId>(g));
    if (std::optional<BigRat> v = read_by_ladder(pool, e, budget)) {
      out.read += *v;
    } else {
      unread.insert(unread.end(), g.begin(), g.end());
    }
  }
  if (unread.size() == operands(pool, c).size()) return out;
  out.rest = unread.empty() ? ExprId(pool.integer_i64(0)) : unread.size() == 1 ? unread[0] : pool.add(std::move(unread));
  return out;
}

std::optional<BigRat> read_without_floats(ExprPool& pool, ExprId c, Budget* budget, uint64_t* unresolved_bits = nullptr) {
  const Peeled p = peeled(pool, c, budget);
  const GroupsRead g = groups_read(pool, p.rest, budget);
  if (std::optional<BigRat> q = rational_value(pool, g.rest)) return p.scale * (*q + g.read) + p.shift;
  std::optional<BigRat> v = read_by_ladder(pool, g.rest, budget, unresolved_bits);
  if (!v) return std::nullopt;
  return p.scale * (*v + g.read) + p.shift;
}

}  // namespace

std::optional<BigRat> rational_by_zero_test(ExprPool& pool, ExprId c, FloatReading floats, Budget* budget) {
  if (std::optional<BigRat> q = rational_value(pool, c)) return q;
  const WrittenNumbers w = written_numbers(pool, c, budget);
  if (!w.holds_float) return read_without_floats(pool, c, budget);
  if (floats == FloatReading::Refused) return std::nullopt;
  std::optional<BigRat> v = candidate_in_ball(pool, c, kFloatReadingPrecision, w.nodes, budget);
  if (!v || !proven_equal(pool, c, *v, budget)) return std::nullopt;
  return v;
}

bool holds_float(const ExprPool& pool, ExprId e, Budget* budget) { return written_numbers(pool, e, budget).holds_float; }

ExprId rational_constants_written(ExprPool& pool, ExprId f, ExprId x, FloatReading floats, Budget* budget) {
  return rational_parts_written(
      pool, f, x, [&](ExprId c) { return rational_by_zero_test(pool, c, floats, budget); }, budget);
}

std::optional<ExprId> unread_constant(ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  Dependence dependence(pool, x, budget);
  std::optional<ExprId> first;
  // A part free of x: false where it holds a symbol (a parameter, which is
  // another cause than a constant).
  const auto take_free = [&](ExprId c) {
    if (rational_value(pool, c)) return true;
    if (written_numbers(pool, c, budget).holds_symbol) return false;
    if (!first) first = c;
    return true;
  };
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> stack{e};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    if (id == x || !seen.insert(id).second) continue;
    charge(budget);
    if (!dependence.depends(id)) {
      if (!take_free(id)) return std::nullopt;
      continue;
    }
    const NodeKind kind = pool.kind(id);
    if (kind == NodeKind::Pow) {
      const auto& p = pool.node(id).as<PowNode>();
      if (pool.kind(p.exponent) != NodeKind::Integer) return std::nullopt;
      stack.push_back(p.base);
      continue;
    }
    const bool sum = kind == NodeKind::Add;
    if (!sum && !(kind == NodeKind::Mul && pool.is_commutative(id))) return std::nullopt;
    std::vector<ExprId> free, dependent;
    for (ExprId op : operands(pool, id)) {
      if (dependence.depends(op)) {
        dependent.push_back(op);
      } else if (!rational_value(pool, op)) {
        free.push_back(op);
      }
    }
    if (!free.empty()) {
      const ExprId together = free.size() == 1 ? free[0] : sum ? pool.add(std::move(free)) : pool.mul(std::move(free));
      if (!take_free(together)) return std::nullopt;
    }
    // Left to right: the first operand on top.
    stack.insert(stack.end(), dependent.rbegin(), dependent.rend());
  }
  return first;
}

std::string constant_not_taken_text(ExprPool& pool, ExprId c, std::string_view by, Budget* budget) {
  const std::string shown = message_text(pool, c);
  if (written_numbers(pool, c, budget).holds_float) {
    return "the coefficient " + shown + ", which holds a floating-point number (not read as an exact rational), "
           "is not taken" + std::string(by);
  }
  // Where the reading ran at its cap and its ball there offered no
  // candidate, the size of what it read is the cause; where a candidate was
  // offered, the zero test did not prove it.
  // (The bound on the whole is past the cap wherever the rest's is.)
  const WrittenNumbers whole = written_numbers(pool, peeled(pool, c, budget).rest, budget);
  uint64_t bits = 0;
  if (wanted_precision(whole) > kMaxReadingPrecision && !read_without_floats(pool, c, budget, &bits) && bits > 0) {
    return "the constant " + shown + ", whose value as a rational number could need " + std::to_string(bits) + " bits, more than the " +
           std::to_string((kMaxReadingPrecision - kReadingMargin) / 2) + " the reading's " +
           std::to_string(kMaxReadingPrecision) + "-bit balls resolve, is not taken" + std::string(by);
  }
  return "the constant " + shown + ", which is not proven equal to a rational number, is not taken" +
         std::string(by);
}

}  // namespace quorvane
