#include "core/limit/tidy_value.hpp"

#include <optional>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/limit/predicates.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/simplify/const_fold.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

bool is_exact_one_number(const ExprPool& pool, ExprId e) {
  const std::optional<BigRat> q = rational_value(pool, e);
  return q && q->is_integer() && q->numerator() == BigInt(1);
}

namespace {

// An exact number to an integer power as the number it is (2^-1 is 1/2),
// which the default simplifier leaves as a power; huge powers stay.
std::optional<ExprId> folded_rational_power(ExprPool& pool, ExprId base, ExprId exponent) {
  const std::optional<BigRat> q = rational_value(pool, base);
  const std::optional<BigInt> k = integer_value(pool, exponent);
  if (!q || !k || q->is_zero() || !k->fits_i64()) return std::nullopt;
  const BigInt magnitude = k->sign() < 0 ? -*k : *k;
  if (!magnitude.fits_u64()) return std::nullopt;
  const uint64_t m = magnitude.to_u64();
  const size_t bits = std::max(q->numerator().bit_length(), q->denominator().bit_length());
  if (static_cast<unsigned __int128>(bits) * m > kMaxFoldedPowerBits) return std::nullopt;
  BigInt num = BigInt::pow(q->numerator(), m), den = BigInt::pow(q->denominator(), m);
  if (k->sign() < 0) std::swap(num, den);
  if (den.sign() < 0) {
    num = -num;
    den = -den;
  }
  return pool.rational(std::move(num), std::move(den));
}

bool is_zero_power_with_positive_exponent(const ExprPool& pool, ExprId base, ExprId exponent) {
  const std::optional<BigRat> b = rational_value(pool, base);
  const std::optional<BigRat> q = rational_value(pool, exponent);
  return b && q && b->is_zero() && q->sign() > 0;
}


// The sum or product of the exact numbers among `kids` folded into one, the
// other operands kept in order; none when fewer than two are numbers. A zero
// factor does not annihilate the others: one of them may be a pole (x·x^-1
// at 0).
std::optional<ExprId> folded_numbers(ExprPool& pool, NodeKind kind, const std::vector<ExprId>& kids) {
  const bool sum = kind == NodeKind::Add;
  BigRat acc = sum ? BigRat() : BigRat::from_i64(1);
  std::vector<ExprId> rest;
  size_t numbers = 0;
  for (ExprId k : kids) {
    if (const std::optional<BigRat> q = rational_value(pool, k)) {
      ++numbers;
      if (sum) {
        acc += *q;
      } else {
        acc *= *q;
      }
    } else {
      rest.push_back(k);
    }
  }
  if (numbers < 2) return std::nullopt;
  if (rest.empty()) return rational_to_expr(pool, acc);
  if (!(sum ? acc.is_zero() : acc.is_one())) rest.push_back(rational_to_expr(pool, acc));
  if (rest.size() == 1) return rest[0];
  return sum ? pool.add(std::move(rest)) : pool.mul(std::move(rest));
}

// exp(c·log(u)) as the power u^c it is (the principal power's definition),
// a number where c and u are rational and the power is: the Gruntz
// algorithm reads roots as exponentials, and its value exp(log(2)/2) is
// 2^(1/2); L'Hôpital's rule differentiates x^a as exp(a·log x).
std::optional<ExprId> exp_of_log(ExprPool& pool, ExprId call) {
  const std::optional<ExprId> argument = unary_call_arg(pool, call, FunctionHead::Exp);
  if (!argument) return std::nullopt;
  BigRat q(BigInt(1));
  std::optional<ExprId> log_call;
  std::vector<ExprId> others;
  for (ExprId f : flatten_factors(pool, *argument)) {
    if (const std::optional<BigRat> c = rational_value(pool, f)) {
      q *= *c;
    } else if (!log_call && unary_call_arg(pool, f, FunctionHead::Log)) {
      log_call = f;
    } else {
      others.push_back(f);
    }
  }
  if (!log_call) return std::nullopt;
  const ExprId r_node = *unary_call_arg(pool, *log_call, FunctionHead::Log);
  const std::optional<BigRat> r = rational_value(pool, r_node);
  if (r && r->sign() > 0 && others.empty()) {
    try {
      if (std::optional<BigRat> exact = exact_rational_power(*r, q)) return rational_to_expr(pool, *exact);
    } catch (const LimitExceeded&) {
      return std::nullopt;
    }
  }
  if (others.empty() && q.is_one()) return r_node;
  if (!q.is_one()) others.push_back(rational_to_expr(pool, q));
  return pool.pow(r_node, others.size() == 1 ? others[0] : pool.mul(std::move(others)));
}

// Whether a folded value is a number of Q(√q) or Q(q^(1/n)) in the few nodes
// the fold leaves one as: a rational, sqrt(q) or q^(p/n) of a rational, and
// their products and sums (r·sqrt(q), a + r·2^(2/3)). Looks two levels
// down, no deeper.
bool is_quadratic_form(const ExprPool& pool, ExprId e) {
  auto leaf = [&](ExprId f) {
    if (rational_value(pool, f)) return true;
    if (const auto* p = pool.node(f).get_if<PowNode>()) {
      return rational_value(pool, p->base) && pool.kind(p->exponent) == NodeKind::Rational;
    }
    const std::optional<ExprId> a = unary_call_arg(pool, f, FunctionHead::Sqrt);
    return a && rational_value(pool, *a).has_value();
  };
  auto product = [&](ExprId f) {
    if (leaf(f)) return true;
    const auto* m = pool.node(f).get_if<MulNode>();
    return m != nullptr && std::all_of(m->factors.begin(), m->factors.end(), leaf);
  };
  if (product(e)) return true;
  const auto* a = pool.node(e).get_if<AddNode>();
  return a != nullptr && std::all_of(a->terms.begin(), a->terms.end(), product);
}

// An exact reading of a value, none where it passes the readings' size caps
// (an exhausted budget still stops the limit).
template <class Reading>
auto read_within_caps(Budget* budget, Reading&& reading) -> decltype(reading()) {
  try {
    return reading();
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    return std::nullopt;
  }
}

// A sum, product or power of numbers over one radical α = d^(1/n) as the
// number Σ c_i·d^(i/n), i < n, it is ((2^(1/3))^3 − 2 is 0, 2^(1/3)·2^(2/3)
// is 2). None where the nodes hold two bases or pass the readings' caps.
std::optional<ExprId> folded_radical(ExprPool& pool, ExprId rebuilt, Budget* budget) {
  const std::optional<RadicalOfNumber> radical = single_radical(pool, {rebuilt});
  if (!radical) return std::nullopt;
  const std::optional<std::vector<QPoly>> z =
      read_within_caps(budget, [&] { return exact_radical_values(pool, {rebuilt}, *radical, budget); });
  if (!z) return std::nullopt;
  const ExprId d = rational_to_expr(pool, radical->d);
  std::vector<ExprId> terms;
  for (size_t i = 0; i < (*z)[0].size(); ++i) {
    const BigRat& c = (*z)[0][i];
    if (c.is_zero()) continue;
    if (i == 0) {
      terms.push_back(rational_to_expr(pool, c));
      continue;
    }
    const ExprId power = pool.pow(d, pool.rational(BigInt(static_cast<int64_t>(i)), BigInt(radical->n)));
    terms.push_back(c.is_one() ? power : pool.mul({rational_to_expr(pool, c), power}));
  }
  const ExprId value = terms.empty() ? pool.integer_i32(0) : terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
  return value == rebuilt ? std::nullopt : std::optional<ExprId>(value);
}

// A sum, product or power of such numbers, over one square root, as the
// number a + b·sqrt(d) it is (sqrt(2)^2 − 2 is 0, (2/3·sqrt(2))^2 is 8/9):
// a value at an algebraic point reads as its number, and a call of it as the
// table's value (sin(sqrt(2)^2 − 2) is 0). Each node's children are folded
// already, so each reading is of a few nodes. None where the children hold
// two independent roots or a power passes the readings' size caps.
std::optional<ExprId> folded_quadratic(ExprPool& pool, const RebuildFrame& f, ExprId rebuilt, Budget* budget) {
  const std::vector<ExprId>& kids = f.new_kids;
  if (f.node->kind() == NodeKind::Pow) {
    if (!is_quadratic_form(pool, kids[0]) || !integer_value(pool, kids[1])) return std::nullopt;
  } else if (!std::all_of(kids.begin(), kids.end(), [&](ExprId k) { return is_quadratic_form(pool, k); })) {
    return std::nullopt;
  }
  const std::optional<SquareRoot> root = single_square_root(pool, {rebuilt});
  if (!root) return folded_radical(pool, rebuilt, budget);
  const std::optional<std::vector<QuadraticNumber>> z =
      read_within_caps(budget, [&] { return exact_quadratic_values(pool, {rebuilt}, *root, budget); });
  if (!z) return folded_radical(pool, rebuilt, budget);
  const QuadraticNumber& v = (*z)[0];
  const ExprId a = rational_to_expr(pool, v.a);
  if (v.b.is_zero()) return a;
  const ExprId b = v.b.is_one() ? root->node : pool.mul({rational_to_expr(pool, v.b), root->node});
  const ExprId value = v.a.is_zero() ? b : pool.add({a, b});
  return value == rebuilt ? std::nullopt : std::optional<ExprId>(value);
}

// A node of a value rebuilt from its folded children, with its own local
// fold: the table's exact value of a call at a number, min and max as the
// value they pick, a step or sign of a number proven between its breaks as
// its value there, exp(c·log u) as u^c,
// 1^e, a number to an integer power, 0^q for q > 0, the numbers of a sum or
// product folded, and a sum, product or power of numbers over one square
// root as a + b·sqrt(d). So a chain of calls at 0 folds in one walk.
}  // namespace

ExprId fold_limit_node(ExprPool& pool, RebuildFrame& f, Budget* budget) {
  const std::vector<ExprId>& kids = f.new_kids;
  switch (f.node->kind()) {
    case NodeKind::Pow: {
      if (is_exact_one_number(pool, kids[0])) return pool.integer_i32(1);
      if (std::optional<ExprId> folded = folded_rational_power(pool, kids[0], kids[1])) return *folded;
      // 0^q with q > 0 is 0 on every branch (its modulus is 0^q); a value
      // left as 0^(2/3) would not read as the number it is. Negative
      // powers of zero are poles and stay for the division-by-zero checks.
      if (is_zero_power_with_positive_exponent(pool, kids[0], kids[1])) return pool.integer_i32(0);
      const ExprId power = f.rebuilt(pool);
      return folded_quadratic(pool, f, power, budget).value_or(power);
    }
    case NodeKind::Func: {
      const ExprId call = f.rebuilt(pool);
      if (kids.size() == 1) {
        // The table's value at a number; asin(1) as π/2, so that a value
        // that cancels against π does (asin(1)² − π²/4).
        if (const std::optional<BigRat> a = rational_value(pool, kids[0])) {
          if (std::optional<ExprId> v = exact_call_value(pool, pool.function_head(call), *a, PiMultiples::Fold)) {
            return *v;
          }
        }
        if (std::optional<ExprId> v = exp_of_log(pool, call)) return *v;
        // A step or sign of a number proven between two of its breaks is
        // the value there: ceil(cos(1)) and ceil(cos(−1)), the two sides of
        // ceil(cos(sign(x))) at 0, are both 1. One whose double is on a
        // break is left as it was: values at the point are folded at every
        // node of every continuity check, and its proof costs the zero test.
        if (const PrimitiveRow* row = builtin_row(pool.function_head(call)); row != nullptr) {
          if (const std::optional<BigRat> c =
                  step_value_between_breaks(*row, kids[0], pool, budget, StepDoubles::Skipped)) {
            return rational_to_expr(pool, *c);
          }
        }
      }
      // min and max of values whose order is proven: the one they pick
      // (min(−4, 0), a step's value written beside it, is −4).
      if (const PrimitiveRow* row = builtin_row(pool.function_head(call)); row != nullptr) {
        if (const std::optional<PickedValue> p = picked_argument_value(row->picked_argument, kids, pool, budget)) {
          return kids[p->index];
        }
      }
      return call;
    }
    case NodeKind::Add:
    case NodeKind::Mul: {
      if (std::optional<ExprId> folded = folded_numbers(pool, f.node->kind(), kids)) {
        // What is left may be a number of Q(√d) still: sqrt(2)·(1/2)·sqrt(2).
        if (!is_quadratic_form(pool, *folded) || rational_value(pool, *folded)) return *folded;
      }
      const ExprId node = f.rebuilt(pool);
      return folded_quadratic(pool, f, node, budget).value_or(node);
    }
    default:
      return f.rebuilt(pool);
  }
}

namespace {

// One bottom-up pass of fold_limit_node over a value, each node looked at once.
ExprId fold_limit_value(ExprPool& pool, ExprId e, Budget* budget) {
  // Only sums, products, powers and calls are rewritten; every other node
  // (a Piecewise, a quantifier) is kept whole.
  auto whole = [&](ExprId id) { return kept_whole(pool, id); };
  auto finish = [&](RebuildFrame& f) { return fold_limit_node(pool, f, budget); };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

// A sum without symbols (nor ∞, a symbol too).
bool is_constant_sum(const ExprPool& pool, ExprId e) {
  if (pool.kind(e) != NodeKind::Add) return false;
  return !search_dag(pool, e, [](ExprId, const ExprNode& node) {
    return node.kind() == NodeKind::Symbol ? SearchAnswer::Found : SearchAnswer::Look;
  });
}

// Rounds of fold and simplification: a fold may leave work for the
// simplifier (x - x under a call) and the simplifier for a fold.
constexpr int kMaxTidyRounds = 4;

}  // namespace

ExprId tidy_limit_value(ExprPool& pool, ExprId e, Budget* budget) {
  // Each round is linear in the value's size: a simplification per node
  // made a chain of n calls cost n^2.
  ExprId s = simplify(e, pool, budget).value;
  for (int round = 0; round < kMaxTidyRounds; ++round) {
    const ExprId folded = fold_limit_value(pool, s, budget);
    if (folded == s) break;
    const ExprId next = simplify(folded, pool, budget).value;
    if (next == s) break;
    s = next;
  }
  // A constant the folds leave as a sum that cancels (asin(1)² − π²/4 is
  // (2·atan(1))² − (4·atan(1))²/4) is the 0 the zero test proves it; the
  // balls answer first, so a nonzero constant costs one evaluation.
  if (!is_zero(pool, s) && is_constant_sum(pool, s) && decide_zero(s, pool, budget).truth == Truth::True) {
    return pool.integer_i32(0);
  }
  return s;
}

}  // namespace quorvane
