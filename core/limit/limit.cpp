#include "core/limit/limit.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/gruntz.hpp"
#include "core/limit/strategies.hpp"
#include "core/simplify/const_fold.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

constexpr std::string_view kInfinityName = "\xE2\x88\x9E";
// Enough to separate from zero every constant a limit meets in practice; a
// ball that still holds zero leaves the sign unknown, never guessed.
constexpr uint32_t kSignBallPrecision = 128;

[[noreturn]] void throw_no_rule() {
  throw LimitError(LimitErrorKind::NoRule, "limit could not be computed with current rules");
}

bool is_named_call(const ExprPool& pool, ExprId e, std::string_view name) {
  const auto* f = pool.node(e).get_if<FuncNode>();
  return f != nullptr && f->args.size() == 1 && f->name == name;
}

// sin(0), tan(0) or sinh(0) written out, or the Integer 0: a factor that
// makes a substituted product vanish however the other factors blow up.
bool is_zero_factor(const ExprPool& pool, ExprId e) {
  if (is_zero(pool, e)) return true;
  for (std::string_view name : {"sin", "tan", "sinh"}) {
    if (is_named_call(pool, e, name) && is_zero(pool, pool.node(e).as<FuncNode>().args[0])) return true;
  }
  return false;
}

bool is_exact_zero_number(const ExprPool& pool, ExprId e) {
  const std::optional<BigRat> q = rational_value(pool, e);
  return q && q->is_zero();
}

bool is_exact_one_number(const ExprPool& pool, ExprId e) {
  const std::optional<BigRat> q = rational_value(pool, e);
  return q && q->is_integer() && q->numerator() == BigInt(1);
}

ExprId interned_sorted_add(ExprPool& pool, std::vector<ExprId> terms) {
  std::stable_sort(terms.begin(), terms.end());
  return pool.intern(ExprNode{AddNode{std::move(terms)}});
}

// Further odd calls that vanish at zero; a limit value shows 0, not sqrt(0).
bool is_zero_at_zero(std::string_view name) {
  return name == "sqrt" || name == "abs" || name == "asin" || name == "atan" || name == "tanh" || name == "erf";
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

ExprId tidy_rec(ExprPool& pool, ExprId s, std::unordered_map<ExprId, ExprId>& memo, Budget* budget) {
  if (auto it = memo.find(s); it != memo.end()) return it->second;
  charge(budget);
  const ExprNode node = pool.node(s);
  ExprId out = s;
  if (const auto* a = node.get_if<AddNode>()) {
    std::vector<ExprId> terms;
    for (ExprId t : a->terms) terms.push_back(tidy_rec(pool, t, memo, budget));
    out = simplified(pool, interned_sorted_add(pool, std::move(terms)), budget);
  } else if (const auto* m = node.get_if<MulNode>()) {
    std::vector<ExprId> factors;
    for (ExprId f : m->factors) factors.push_back(tidy_rec(pool, f, memo, budget));
    out = simplified(pool, pool.mul(std::move(factors)), budget);
  } else if (const auto* p = node.get_if<PowNode>()) {
    const ExprId b = tidy_rec(pool, p->base, memo, budget);
    const ExprId e = tidy_rec(pool, p->exponent, memo, budget);
    if (is_exact_one_number(pool, simplified(pool, b, budget))) {
      out = pool.integer_i32(1);
    } else if (std::optional<ExprId> folded = folded_rational_power(pool, b, e)) {
      out = *folded;
    } else {
      out = simplified(pool, pool.pow(b, e), budget);
    }
  } else if (const auto* f = node.get_if<FuncNode>()) {
    std::vector<ExprId> args;
    for (ExprId a : f->args) args.push_back(tidy_rec(pool, a, memo, budget));
    if (args.size() == 1 && is_zero_simplified(pool, args[0], budget)) {
      const std::string& n = f->name;
      if (n == "sin" || n == "tan" || n == "sinh" || is_zero_at_zero(n)) out = pool.integer_i32(0);
      else if (n == "cos" || n == "cosh" || n == "exp") out = pool.integer_i32(1);
      else out = simplified(pool, pool.func(n, std::move(args)), budget);
    } else if (args.size() == 1 && f->name == "log" && is_exact_one_number(pool, simplified(pool, args[0], budget))) {
      out = pool.integer_i32(0);
    } else {
      out = simplified(pool, pool.func(f->name, std::move(args)), budget);
    }
  }
  memo.emplace(s, out);
  return out;
}

bool zero_division_rec(ExprPool& pool, ExprId e, std::unordered_map<ExprId, bool>& memo, Budget* budget) {
  if (auto it = memo.find(e); it != memo.end()) return it->second;
  const ExprNode node = pool.node(e);
  bool found = false;
  if (const auto* p = node.get_if<PowNode>()) {
    const std::optional<BigInt> n = integer_value(pool, p->exponent);
    if (n && n->sign() < 0 && is_zero(pool, simplified(pool, p->base, budget))) found = true;
    found = found || zero_division_rec(pool, p->base, memo, budget) ||
            zero_division_rec(pool, p->exponent, memo, budget);
  } else if (node.get_if<AddNode>() || node.get_if<MulNode>() || node.get_if<FuncNode>()) {
    for (ExprId c : children(pool, e)) {
      if (zero_division_rec(pool, c, memo, budget)) {
        found = true;
        break;
      }
    }
  }
  memo.emplace(e, found);
  return found;
}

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
      : pool_(pool), var_(var), point_(point), budget_(budget) {}

  bool continuous(ExprId e) {
    if (!contains_var(pool_, e, var_)) return true;
    if (auto it = memo_.find(e); it != memo_.end()) return it->second;
    const bool ok = node_continuous(e);
    memo_.emplace(e, ok);
    return ok;
  }

 private:
  ExprId at_point(ExprId e) { return substitute_simplify(pool_, e, var_, point_, budget_); }
  bool vanishes(ExprId v) { return is_zero_simplified(pool_, v, budget_); }

  bool node_continuous(ExprId e) {
    const ExprNode node = pool_.node(e);
    if (node.get_if<PiecewiseNode>()) return false;
    for (ExprId c : children(pool_, e)) {
      if (!continuous(c)) return false;
    }
    if (const auto* p = node.get_if<PowNode>()) {
      const ExprId b = at_point(p->base), x = at_point(p->exponent);
      if (has_zero_division(pool_, b, budget_) || has_zero_division(pool_, x, budget_)) return false;
      if (!vanishes(b)) return true;
      // 0^0 with both sides free of poles vanishing like powers: x^x → 1.
      if (vanishes(x)) return true;
      const std::optional<BigRat> r = rational_value(pool_, x);
      return r && r->sign() > 0;
    }
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr) return true;
    std::vector<ExprId> args;
    for (ExprId a : f->args) {
      args.push_back(at_point(a));
      if (has_zero_division(pool_, args.back(), budget_)) return false;
    }
    const std::string& name = f->name;
    if (args.size() == 1) {
      const ExprId a = args[0];
      const std::optional<BigRat> q = rational_value(pool_, a);
      if (name == "log") return !vanishes(a);
      if (name == "sign") return known_sign(pool_, a).has_value();
      if (name == "floor" || name == "ceil") return q && !q->is_integer();
      if (name == "round") return q && !(*q + *q).is_integer();
      if (name == "gamma") return !(q && q->is_integer() && q->sign() <= 0);
      if (name == "tan") {
        if (!occurs_any_symbol(a)) {
          const std::optional<ArbBall> c = BallEvaluator(kSignBallPrecision).eval(pool_.func("cos", {a}), pool_);
          return c && !c->contains_zero();
        }
        return true;
      }
      if (name == "elliptic_k") return !is_exact_one_number(pool_, a);
    }
    if (name == "atan2" && args.size() == 2) return !vanishes(args[0]) || known_sign(pool_, args[1]) == int8_t{1};
    if (name.rfind("elliptic_", 0) == 0) {
      return std::none_of(args.begin(), args.end(), [&](ExprId a) { return is_exact_one_number(pool_, a); });
    }
    return true;
  }

  bool occurs_any_symbol(ExprId e) {
    if (pool_.kind(e) == NodeKind::Symbol) return true;
    for (ExprId c : children(pool_, e)) {
      if (occurs_any_symbol(c)) return true;
    }
    return false;
  }

  ExprPool& pool_;
  ExprId var_, point_;
  Budget* budget_;
  std::unordered_map<ExprId, bool> memo_;
};

}  // namespace

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

bool is_pos_infinity_point(const ExprPool& pool, ExprId e) {
  const auto* s = pool.node(e).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName && (s->domain == Domain::Positive || s->domain == Domain::Real);
}

bool is_neg_infinity_point(const ExprPool& pool, ExprId e) {
  const auto* m = pool.node(e).get_if<MulNode>();
  if (m == nullptr || m->factors.size() != 2) return false;
  const ExprId a = m->factors[0], b = m->factors[1];
  return (is_neg_one(pool, a) && is_pos_infinity_point(pool, b)) ||
         (is_neg_one(pool, b) && is_pos_infinity_point(pool, a));
}

ExprId make_neg_infinity(ExprPool& pool) { return pool.mul({pool.integer_i32(-1), pool.pos_infinity()}); }

bool contains_var(const ExprPool& pool, ExprId e, ExprId x) { return occurs_free(pool, e, x); }

std::vector<ExprId> flatten_factors(const ExprPool& pool, ExprId e) {
  std::vector<ExprId> out;
  std::vector<ExprId> stack{e};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    if (const auto* m = pool.node(id).get_if<MulNode>()) {
      stack.insert(stack.end(), m->factors.rbegin(), m->factors.rend());
    } else {
      out.push_back(id);
    }
  }
  return out;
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
  ExprId s = simplified(pool, e, budget);
  // sin(sin(0)) and the like: walk down the vanishing odd functions.
  while (true) {
    if (is_exact_zero_number(pool, s)) return true;
    const auto* f = pool.node(s).get_if<FuncNode>();
    if (f == nullptr || f->args.size() != 1 || !(f->name == "sin" || f->name == "tan" || f->name == "sinh"))
      return false;
    s = simplified(pool, f->args[0], budget);
  }
}

bool has_zero_division(ExprPool& pool, ExprId e, Budget* budget) {
  std::unordered_map<ExprId, bool> memo;
  return zero_division_rec(pool, e, memo, budget);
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
  if (const auto* m = node.get_if<MulNode>()) {
    int8_t s = 1;
    for (ExprId f : m->factors) {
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

std::optional<int8_t> known_sign(ExprPool& pool, ExprId e) {
  if (std::optional<int8_t> s = constant_sign(pool, e)) return s;
  if (contains_var(pool, e, pool.pos_infinity())) return std::nullopt;
  const uint8_t signs = possible_signs(pool, e);
  if (signs == kSignPositive) return int8_t{1};
  if (signs == kSignNegative) return int8_t{-1};
  // A closed constant (log 2, 1 − e): its value's sign, when a ball that
  // encloses it excludes zero. Symbols are unbound, so any makes it absent.
  const BallEvaluator evaluator(kSignBallPrecision);
  const std::optional<ArbBall> ball = evaluator.eval(e, pool);
  if (ball && !ball->contains_zero()) {
    const std::optional<double> mid = evaluator.eval_midpoint(e, pool);
    if (mid && *mid != 0) return static_cast<int8_t>(*mid > 0 ? 1 : -1);
  }
  return std::nullopt;
}

ExprId tidy_limit_value(ExprPool& pool, ExprId e, Budget* budget) {
  std::unordered_map<ExprId, ExprId> memo;
  return tidy_rec(pool, simplified(pool, e, budget), memo, budget);
}

ExprId limit_rec(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, uint32_t depth,
                 Budget* budget) {
  charge(budget);
  if (depth > kMaxLimitDepth) throw LimitError(LimitErrorKind::RefinementDepth, "limit refinement depth exceeded");
  if (!contains_var(pool, expr, var)) {
    if (has_zero_division(pool, expr, budget)) throw_no_rule();
    return tidy_limit_value(pool, simplified(pool, expr, budget), budget);
  }
  if (const auto* f = pool.node(expr).get_if<FuncNode>(); f && f->args.size() == 1 && f->args[0] == var) {
    if (f->name == "exp") {
      if (is_pos_infinity_point(pool, point)) return pool.pos_infinity();
      if (is_neg_infinity_point(pool, point)) return pool.integer_i32(0);
      if (is_zero(pool, point)) return pool.integer_i32(1);
    } else if (f->name == "log") {
      if (is_pos_infinity_point(pool, point)) return pool.pos_infinity();
      if (is_zero(pool, point)) {
        if (dir == LimitDirection::Plus) return make_neg_infinity(pool);
        throw LimitError(LimitErrorKind::TwoSidedPole,
                         "two-sided limit undefined at this pole; pass direction Plus or Minus");
      }
    }
  }
  if (is_pos_infinity_point(pool, point)) {
    if (std::optional<ExprId> g = gruntz_limit(pool, expr, var, budget)) return *g;
    return limit_at_infinity(pool, expr, var, false, depth, budget);
  }
  if (is_neg_infinity_point(pool, point)) return limit_at_infinity(pool, expr, var, true, depth, budget);

  const auto [n, d] = split_fraction(pool, expr);
  const bool substitute_first = d == pool.integer_i32(1) ||
                                !is_zero_simplified(pool, substitute_simplify(pool, n, var, point, budget), budget) ||
                                !is_zero_simplified(pool, substitute_simplify(pool, d, var, point, budget), budget);
  if (substitute_first) {
    const ExprId v = substitute(pool, expr, {{var, point}}, budget);
    const std::vector<ExprId> factors =
        pool.kind(v) == NodeKind::Mul ? flatten_factors(pool, v) : std::vector<ExprId>{v};
    const bool zero_times_pole =
        std::any_of(factors.begin(), factors.end(), [&](ExprId f) { return is_zero_factor(pool, f); }) &&
        std::any_of(factors.begin(), factors.end(), [&](ExprId f) { return has_zero_division(pool, f, budget); });
    if (!zero_times_pole && SubstitutionGuard(pool, var, point, budget).continuous(expr)) {
      const ExprId w = tidy_limit_value(pool, simplified(pool, v, budget), budget);
      if (!contains_var(pool, w, var) && !has_zero_division(pool, w, budget)) return w;
    }
  }
  if (auto r = x_log_x_limit(pool, expr, var, point, dir, depth, budget)) return *r;
  if (auto r = lhopital_limit(pool, expr, var, point, dir, depth, budget)) return *r;
  if (auto r = series_limit(pool, expr, var, point, dir, budget)) return *r;
  throw_no_rule();
}

ExprId compute_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, Budget* budget) {
  const ExprId v = limit_rec(pool, expr, var, point, dir, 0, budget);
  return simplified(pool, tidy_limit_value(pool, simplified(pool, v, budget), budget), budget);
}

}  // namespace quorvane
