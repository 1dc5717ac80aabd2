#include "core/limit/predicates.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/series/series.hpp"
#include "core/simplify/const_fold.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

constexpr std::string_view kInfinityName = "\xE2\x88\x9E";
// Enough to separate from zero every constant a limit meets in practice; a
// ball that still holds zero leaves the sign unknown, never guessed.

bool is_exact_one_number(const ExprPool& pool, ExprId e) {
  const std::optional<BigRat> q = rational_value(pool, e);
  return q && q->is_integer() && q->numerator() == BigInt(1);
}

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

// A call's exact value from the function table, at an argument that is a
// number once simplified.
std::optional<ExprId> exact_call_value(ExprPool& pool, ExprId call, ExprId argument) {
  const PrimitiveRow* row = builtin_row(pool.function_head(call));
  if (row == nullptr || row->exact_value == nullptr) return std::nullopt;
  const std::optional<BigRat> a = rational_value(pool, argument);
  if (!a) return std::nullopt;
  const std::optional<BigRat> v = row->exact_value(*a);
  if (!v) return std::nullopt;
  return rational_to_expr(pool, *v);
}

// A Mul of exactly two factors, the Integer −1 and a node `what` accepts, in
// either order.
bool is_minus_one_times(const ExprPool& pool, ExprId e, bool (*what)(const ExprPool&, ExprId)) {
  const auto* m = pool.node(e).get_if<MulNode>();
  if (m == nullptr || m->factors.size() != 2) return false;
  const ExprId a = m->factors[0], b = m->factors[1];
  return (is_neg_one(pool, a) && what(pool, b)) || (is_neg_one(pool, b) && what(pool, a));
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
// fold: the table's exact value of a call at a number, exp(c·log u) as u^c,
// 1^e, a number to an integer power, 0^q for q > 0, the numbers of a sum or
// product folded, and a sum, product or power of numbers over one square
// root as a + b·sqrt(d). So a chain of calls at 0 folds in one walk.
ExprId fold_node(ExprPool& pool, RebuildFrame& f, Budget* budget) {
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
        if (std::optional<ExprId> v = exact_call_value(pool, call, kids[0])) return *v;
        if (std::optional<ExprId> v = exp_of_log(pool, call)) return *v;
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

// One bottom-up pass of fold_node over a value, each node looked at once.
ExprId fold_limit_value(ExprPool& pool, ExprId e, Budget* budget) {
  // Only sums, products, powers and calls are rewritten; every other node
  // (a Piecewise, a quantifier) is kept whole.
  auto whole = [&](ExprId id) { return kept_whole(pool, id); };
  auto finish = [&](RebuildFrame& f) { return fold_node(pool, f, budget); };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

// Rounds of fold and simplification: a fold may leave work for the
// simplifier (x - x under a call) and the simplifier for a fold.
constexpr int kMaxTidyRounds = 4;

// Whether the value at the point of a call or power in the variable is not
// its limit there: a pole (log 0, 0^-k, gamma at a non-positive integer,
// tan where cos vanishes), a jump (sign, floor, ceil, round at their steps,
// atan2 on its cut), a branch we cannot read (a Piecewise), or an exponent
// or base that itself divides by zero ((1 + x)^(1/x) at 0 is e, not 1).
// Where base and exponent both vanish without a pole, their powers vanish
// like powers of the distance and the value 1 is the limit (x^x).
// Substitution is only sound where every such node is continuous.
class SubstitutionGuard {
 public:
  SubstitutionGuard(ExprPool& pool, ExprId var, ExprId point, Budget* budget)
      : pool_(pool), var_(var), point_(point), budget_(budget), depends_(pool, var, budget), undefined_(pool, budget) {}

  // Every node in the variable continuous at the point, each distinct node
  // looked at once, without recursion.
  bool continuous(ExprId root) {
    fold_values(root);
    std::vector<ExprId> order;
    std::unordered_map<ExprId, bool> answers;
    (void)search_dag(
        pool_, root,
        [&](ExprId id, const ExprNode&) {
          if (!depends_.depends(id)) return SearchAnswer::Absent;
          order.push_back(id);
          return SearchAnswer::Look;
        },
        answers, budget_);
    decide_values(order);
    for (ExprId id : order) {
      if (!node_continuous(id)) return false;
    }
    return true;
  }

 private:
  // The values at the point of every node of root, folded node by node in
  // one walk (sin(0) is 0 at once). Where a node's value is a number the
  // conditions read it as it is; a simplification of each argument of a
  // chain (tan(tan(… x)) at 0) cost the square of its depth.
  void fold_values(ExprId root) {
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (id == var_) return point_;
      if (!depends_.depends(id)) return id;
      return kept_whole(pool_, id);
    };
    auto finish = [&](RebuildFrame& f) {
      const ExprId r = fold_node(pool_, f, budget_);
      values_.insert_or_assign(f.id, r);
      return r;
    };
    rewrite_bottom_up(pool_, root, whole, finish, budget_);
  }

  // The folded value of a node of the root (a substitution simplified per
  // node cost each level of a chain its whole sub-chain again).
  ExprId at_point(ExprId e) {
    if (auto it = values_.find(e); it != values_.end()) return it->second;
    return substitute_simplify(pool_, e, var_, point_, budget_);
  }

  // The zero test of every value the nodes' conditions may ask about, in one
  // question: nested values (sqrt(2 + sqrt(2 + …)) at each level) share
  // their balls, where a question per value evaluated its sub-chain again.
  void decide_values(const std::vector<ExprId>& nodes) {
    std::vector<ExprId> asks;
    for (ExprId id : nodes) {
      const ExprNode& node = pool_.node(id);
      if (const auto* p = node.get_if<PowNode>()) {
        asks.push_back(at_point(p->base));
        asks.push_back(at_point(p->exponent));
      } else if (const auto* f = node.get_if<FuncNode>()) {
        const PrimitiveRow* row = builtin_row(pool_.function_head(id));
        const RealSingularities kind = row == nullptr ? RealSingularities::None : row->singularities;
        if (kind == RealSingularities::ZeroOfArgument || kind == RealSingularities::CutOnNegativeAxis) {
          for (ExprId a : f->args) asks.push_back(at_point(a));
        }
      }
    }
    std::sort(asks.begin(), asks.end());
    asks.erase(std::unique(asks.begin(), asks.end()), asks.end());
    // A value that holds a literal pole (0^-1, left unfolded) divides by zero,
    // which every condition reads before asking whether it vanishes: it
    // needs no answer, and on a chain of quotients at a pole each level's
    // value holds the level below, so asking about every one cost the
    // square of the depth.
    std::unordered_map<ExprId, bool> poles;
    std::erase_if(asks, [&](ExprId v) { return holds_literal_pole(v, poles); });
    const std::vector<ZeroAnswer> answers = decide_zero_each(asks, pool_, budget_);
    for (size_t i = 0; i < asks.size(); ++i) zero_answers_.emplace(asks[i], answers[i].truth);
  }

  bool holds_literal_pole(ExprId v, std::unordered_map<ExprId, bool>& memo) const {
    return search_dag(
        pool_, v,
        [&](ExprId, const ExprNode& n) {
          const auto* p = n.get_if<PowNode>();
          if (p == nullptr) return SearchAnswer::Look;
          const std::optional<BigInt> k = integer_value(pool_, p->exponent);
          return k && k->sign() < 0 && is_zero(pool_, p->base) ? SearchAnswer::Found : SearchAnswer::Look;
        },
        memo);
  }

  // Unless certainly not zero: a value the zero test cannot place is no
  // ground for substituting.
  bool vanishes(ExprId v) {
    if (auto it = zero_answers_.find(v); it != zero_answers_.end()) return it->second != Truth::False;
    return decide_zero(v, pool_, budget_).truth != Truth::False;
  }
  // A value not proven to have one (a division by zero or a pole in it, or
  // in doubt) is no point to substitute at.
  bool divides_by_zero(ExprId v) { return undefined_.answer(v).truth != Truth::False; }

  // The node's own condition; its children are looked at on their own. A
  // call is continuous where its arguments are and its function has no
  // singularity at their values: only the functions whose row names poles,
  // steps or cuts need the values at all.
  bool node_continuous(ExprId e) {
    const ExprNode& node = pool_.node(e);
    if (node.get_if<PiecewiseNode>()) return false;
    if (const auto* p = node.get_if<PowNode>()) {
      const ExprId b = at_point(p->base), x = at_point(p->exponent);
      if (divides_by_zero(b) || divides_by_zero(x)) return false;
      if (!vanishes(b)) return true;
      // 0^0 with both sides free of poles vanishing like powers: x^x → 1.
      if (vanishes(x)) return true;
      const std::optional<BigRat> r = rational_value(pool_, x);
      return r && r->sign() > 0;
    }
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr) return true;
    const PrimitiveRow* row = builtin_row(pool_.function_head(e));
    const RealSingularities kind = row == nullptr ? RealSingularities::None : row->singularities;
    if (kind == RealSingularities::None) return true;
    std::vector<ExprId> args;
    for (ExprId a : f->args) {
      args.push_back(at_point(a));
      if (divides_by_zero(args.back())) return false;
    }
    if (kind == RealSingularities::ArgumentOne) {
      return std::none_of(args.begin(), args.end(), [&](ExprId a) { return is_exact_one_number(pool_, a); });
    }
    if (kind == RealSingularities::CutOnNegativeAxis) {
      return args.size() == 2 && (!vanishes(args[0]) || known_sign(pool_, args[1], budget_) == int8_t{1});
    }
    if (args.size() != 1) return false;
    const ExprId a = args[0];
    const std::optional<BigRat> q = rational_value(pool_, a);
    switch (kind) {
      case RealSingularities::ZeroOfArgument:
        return !vanishes(a);
      case RealSingularities::SignChange:
        return known_sign(pool_, a, budget_).has_value();
      case RealSingularities::Integers:
        return q && !q->is_integer();
      case RealSingularities::HalfIntegers:
        return q && !(*q + *q).is_integer();
      case RealSingularities::NonPositiveIntegers:
        return !(q && q->is_integer() && q->sign() <= 0);
      case RealSingularities::OddHalfPiMultiples: {
        // cos at the argument: a ball that excludes zero; an argument with
        // symbols is read as away from the poles.
        if (occurs_any_symbol(a)) return true;
        const std::optional<int8_t> c = decide_sign(pool_.func(FunctionHead::Cos, {a}), pool_, budget_);
        return c && *c != 0;
      }
      default:
        return false;
    }
  }

  bool occurs_any_symbol(ExprId e) const {
    return search_dag(pool_, e, [](ExprId, const ExprNode& node) {
      return node.kind() == NodeKind::Symbol ? SearchAnswer::Found : SearchAnswer::Look;
    });
  }

  ExprPool& pool_;
  ExprId var_, point_;
  Budget* budget_;
  Dependence depends_;
  std::unordered_map<ExprId, ExprId> values_;
  std::unordered_map<ExprId, Truth> zero_answers_;
  UndefinedAt undefined_;
};

}  // namespace

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

bool is_pos_infinity_point(const ExprPool& pool, ExprId e) {
  const auto* s = pool.node(e).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName && (s->domain == Domain::Positive || s->domain == Domain::Real);
}

bool is_neg_infinity_point(const ExprPool& pool, ExprId e) {
  return is_minus_one_times(pool, e, is_pos_infinity_point);
}

ExprId make_neg_infinity(ExprPool& pool) { return pool.mul({pool.integer_i32(-1), pool.pos_infinity()}); }

bool is_any_infinity_symbol(const ExprPool& pool, ExprId e) {
  const auto* s = pool.node(e).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName;
}

bool is_any_neg_infinity(const ExprPool& pool, ExprId e) {
  return is_minus_one_times(pool, e, is_any_infinity_symbol);
}

std::optional<ExprId> kept_whole(const ExprPool& pool, ExprId id) {
  switch (pool.kind(id)) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Pow:
    case NodeKind::Func:
      return std::nullopt;
    default:
      return id;
  }
}

std::vector<ExprId> flatten_factors(const ExprPool& pool, ExprId e) {
  return flattened_operands(pool, e, NodeKind::Mul);
}

std::pair<ExprId, ExprId> split_fraction(ExprPool& pool, ExprId e) {
  std::vector<ExprId> num, den;
  static const BigInt kMaxExponent(int64_t{4294967295});
  for (ExprId f : flatten_factors(pool, e)) {
    if (const auto* p = pool.node(f).get_if<PowNode>()) {
      const std::optional<BigInt> n = integer_value(pool, p->exponent);
      if (n && n->is_zero()) {
        num.push_back(pool.integer_i32(1));
        continue;
      }
      if (n && n->sign() < 0 && -*n <= kMaxExponent) {
        den.push_back(pool.pow(p->base, pool.integer(-*n)));
        continue;
      }
    }
    num.push_back(f);
  }
  auto one_id = [&](std::vector<ExprId>& list) {
    if (list.empty()) return pool.integer_i32(1);
    if (list.size() == 1) return list[0];
    return pool.mul(std::move(list));
  };
  const ExprId n = one_id(num);
  return {n, one_id(den)};
}

bool is_zero_simplified(ExprPool& pool, ExprId e, Budget* budget) {
  return decide_zero(e, pool, budget).truth == Truth::True;
}

std::optional<LeadingTerm> leading_series_term(ExprPool& pool, ExprId e, ExprId var, ExprId point,
                                               ExpansionOrders orders, Budget* budget) {
  for (uint32_t order : {orders.first, orders.last}) {
    const SeriesCoefficients s = series_coefficients(pool, e, var, point, order, budget);
    for (size_t i = 0; i < s.coefficients.size(); ++i) {
      const Truth zero = decide_zero(s.coefficients[i], pool, budget).truth;
      if (zero == Truth::True) continue;
      // A coefficient that may be zero cannot lead.
      if (zero == Truth::Unknown) return std::nullopt;
      return LeadingTerm{s.coefficients[i], int64_t{s.start} + static_cast<int64_t>(i)};
    }
  }
  return std::nullopt;
}

ExprId written_with_exponentials(ExprPool& pool, ExprId e, ExprId var, ExponentialRewrite what, Budget* budget) {
  Dependence on_var(pool, var, budget);
  auto whole = [&](ExprId id) { return on_var.depends(id) ? kept_whole(pool, id) : std::optional<ExprId>(id); };
  auto finish = [&](RebuildFrame& f) -> ExprId {
    const std::vector<ExprId>& kids = f.new_kids;
    if (f.node->kind() == NodeKind::Pow) {
      const ExprId b = kids[0], x = kids[1];
      const std::optional<BigRat> r = rational_value(pool, x);
      const bool root = what.roots && r && !r->is_integer() && on_var.depends(b);
      // x^a with a free of x but no number: differentiation has no power
      // rule for it, and a·x^(a − 1) is exp(a·log x)'s derivative anyway.
      const bool symbolic =
          !r && on_var.depends(b) && (what.powers_of_unknown_sign || known_sign(pool, x, budget).has_value());
      if (on_var.depends(x) || root || symbolic) {
        return pool.func(FunctionHead::Exp, {pool.mul({x, pool.func(FunctionHead::Log, {b})})});
      }
      return pool.pow(b, x);
    }
    const ExprId rebuilt = f.rebuilt(pool);
    if (!what.calls || f.node->kind() != NodeKind::Func) return rebuilt;
    const PrimitiveRow* row = builtin_row(pool.function_head(rebuilt));
    if (row == nullptr || row->exponential_form == nullptr || !on_var.depends(rebuilt)) return rebuilt;
    return row->exponential_form(kids, pool);
  };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

ExprId substitute_simplify(ExprPool& pool, ExprId e, ExprId x, ExprId v, Budget* budget) {
  return tidy_limit_value(pool, simplified(pool, substitute(pool, e, {{x, v}}, budget), budget), budget);
}

ExprId quotient_simplify(ExprPool& pool, ExprId a, ExprId b, Budget* budget) {
  return simplified(pool, pool.mul({a, pool.pow(b, pool.integer_i32(-1))}), budget);
}

std::optional<int8_t> constant_sign(const ExprPool& pool, ExprId e) {
  const ExprNode& node = pool.node(e);
  if (const auto* i = node.get_if<IntegerNode>()) {
    if (i->value.is_zero()) return std::nullopt;
    return static_cast<int8_t>(i->value.sign());
  }
  if (const auto* q = node.get_if<RationalNode>()) {
    if (q->value.is_zero()) return std::nullopt;
    return static_cast<int8_t>(q->value.sign());
  }
  if (node.get_if<MulNode>()) {
    // Nested products are read as one list: no recursion on their depth.
    int8_t s = 1;
    for (ExprId f : flatten_factors(pool, e)) {
      const std::optional<int8_t> fs = constant_sign(pool, f);
      if (!fs) return std::nullopt;
      s = static_cast<int8_t>(s * *fs);
    }
    return s;
  }
  if (const auto* p = node.get_if<PowNode>()) {
    const std::optional<BigInt> n = integer_value(pool, p->exponent);
    if (n && n->is_even()) return int8_t{1};
    return std::nullopt;
  }
  // A symbol's domain fixes its sign where it excludes zero and one side;
  // the infinity symbol is a point, not a number, and has none.
  if (const auto* s = node.get_if<SymbolNode>()) {
    if (s->domain == Domain::Positive && s->name != kInfinityName) return int8_t{1};
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int8_t> known_sign(ExprPool& pool, ExprId e, Budget* budget) {
  if (std::optional<int8_t> s = constant_sign(pool, e)) return s;
  const std::optional<int8_t> s = decide_sign(e, pool, budget);
  if (s == int8_t{0}) return std::nullopt;
  return s;
}

bool continuous_at(ExprPool& pool, ExprId e, ExprId var, ExprId point, Budget* budget) {
  return SubstitutionGuard(pool, var, point, budget).continuous(e);
}

ExprId tidy_limit_value(ExprPool& pool, ExprId e, Budget* budget) {
  // Each round is linear in the value's size: a simplification per node
  // made a chain of n calls cost n^2.
  ExprId s = simplified(pool, e, budget);
  for (int round = 0; round < kMaxTidyRounds; ++round) {
    const ExprId folded = fold_limit_value(pool, s, budget);
    if (folded == s) break;
    const ExprId next = simplified(pool, folded, budget);
    if (next == s) break;
    s = next;
  }
  return s;
}

}  // namespace quorvane
