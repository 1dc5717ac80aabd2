#include "core/limit/strategies.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/diff/diff.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/walk.hpp"
#include "core/limit/predicates.hpp"
#include "core/simplify/const_fold.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/subs.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/rational_function.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/series/series.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The expansion orders of the series strategy: most leading terms show at a
// low order, and a longer expansion is asked for only when that one vanishes.
constexpr uint32_t kSeriesLimitOrder = 32;
constexpr uint32_t kFirstSeriesLimitOrder = 4;
constexpr int32_t kMaxClearingPower = 40;

ExprId diff_or_throw(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  try {
    return diff(e, var, pool, budget).value;
  } catch (const DiffError& err) {
    LimitError error(LimitErrorKind::Diff, err.message());
    error.carry_own_remediation(err);
    throw error;
  }
}

}  // namespace

ExprId flatten_powers(ExprPool& pool, ExprId e, Budget* budget) {
  auto whole = [&](ExprId id) { return kept_whole(pool, id); };
  auto finish = [&](RebuildFrame& f) -> ExprId {
    if (f.node->kind() != NodeKind::Pow) return f.rebuilt(pool);
    const ExprId h = f.new_kids[0], i = f.new_kids[1];
    const std::optional<BigInt> outer_n = integer_value(pool, i);
    if (!outer_n) return pool.pow(h, i);
    // u^m to the n-th, u^(m·n); a number c to it, c^n, which the
    // simplification after folds.
    auto folded = [&](ExprId u) -> std::optional<ExprId> {
      if (rational_value(pool, u)) return pool.pow(u, i);
      const auto* inner = pool.node(u).get_if<PowNode>();
      const std::optional<BigInt> inner_m = inner ? integer_value(pool, inner->exponent) : std::nullopt;
      if (!inner_m) return std::nullopt;
      return pool.pow(inner->base, pool.integer(*inner_m * *outer_n));
    };
    if (pool.node(h).get_if<MulNode>() != nullptr) {
      // x → −1/t at minus infinity writes x^n as (−1·t^−1)^n: taken apart as
      // (t^−1)^n is at plus infinity (a product to an integer power is the
      // product of the powers), else the unfolded power hides the 0/0 form
      // and each call's argument is taken to its cut one by one.
      // Products inside it too: x → −x then x → −1/t writes −x as
      // −1·(−1·t^−1).
      const std::vector<ExprId> parts = flatten_factors(pool, h);
      std::vector<ExprId> factors;
      factors.reserve(parts.size());
      for (const ExprId u : parts) {
        const std::optional<ExprId> p = folded(u);
        if (!p) return pool.pow(h, i);
        factors.push_back(*p);
      }
      return pool.mul(std::move(factors));
    }
    if (pool.node(h).get_if<PowNode>() != nullptr) {
      if (const std::optional<ExprId> p = folded(h)) return *p;
    }
    return pool.pow(h, i);
  };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

ExprId normalize_rational_in(ExprPool& pool, ExprId e, ExprId t, Budget* budget) {
  // No rational function of t over Q (a call, another symbol): no multiplier
  // makes one, and each of the 41 tries expands and converts.
  try {
    if (!expr_to_ratfn(pool, e, t, budget)) return e;
  } catch (const LimitExceeded&) {
    if (const Budget* b = budget_or_current(budget); b != nullptr && b->exhausted()) throw;
    return e;  // past the readings' caps: no multiplier reads it either
  }
  const auto [n, d] = split_fraction(pool, e);
  for (int32_t k = d == pool.integer_i32(1) ? 1 : 0; k <= kMaxClearingPower; ++k) {
    const ExprId p = pool.pow(t, pool.integer_i32(k));
    const ExprId num = simplify_expanded(pool.mul({p, n}), pool, budget).value;
    const ExprId den = simplify_expanded(pool.mul({p, d}), pool, budget).value;
    try {
      const ExprId pn = poly_normal(num, {t}, pool, budget);
      const ExprId pd = poly_normal(den, {t}, pool, budget);
      const RationalFunction r = RationalFunction::from_symbolic(pn, pd, {t}, pool, budget);
      return simplified(pool,
                        pool.mul({r.numerator().to_expr(pool),
                                  pool.pow(r.denominator().to_expr(pool), pool.integer_i32(-1))}),
                        budget);
    } catch (const AreaError&) {
      // Not a quotient of integer polynomials in t at this multiplier.
    }
  }
  return e;
}

namespace {

// c·x^d: the term that leads an expression of x at infinity; or, when
// `negligible`, a value that tends to 0 faster than every power of x
// (exp(−x)), which no other term's leading power feels.
struct LeadingPower {
  BigRat coefficient;
  BigRat degree;
  bool negligible = false;
};
using MaybeLeading = std::optional<LeadingPower>;

// Degrees past this are left to the change of variable.
constexpr int64_t kMaxLeadingDegree = int64_t(1) << 40;

// The leading term at infinity of an expression built from x, nonzero
// rational numbers, sums, products and integer powers, read in one walk
// (a Horner chain of any depth in time linear in its size), and at plus
// infinity also roots: a power to a rational exponent, or a call whose row
// expands it as one (sqrt), of a base whose leading coefficient is positive
// (the base is then positive far out) and has a rational such power
// (x·sqrt(4/x^2) leads with 2); and exp(u) for u leading with a negative
// coefficient times a positive power (negligible beside every power:
// x^1000/((x + 1)^1000 + exp(−x)) leads with 1) or tending to 0 (1). None
// for anything else, and for a sum whose leading coefficients cancel.
class LeadingPowerReader {
 public:
  using Result = MaybeLeading;
  struct Frame {
    ExprId id = 0;
    std::vector<ExprId> kids;
    size_t next = 0;
    MaybeLeading acc;
    bool rewritten = false;  // a call read as the power its row expands it in
    bool exponential = false;  // exp(u), read from u's leading term
  };

  LeadingPowerReader(ExprPool& pool, ExprId var, bool roots) : pool_(pool), var_(var), roots_(roots) {}

  WalkStep<MaybeLeading> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.acc.reset();
    f.rewritten = false;
    f.exponential = false;
    if (key.id == var_) return WalkStep<MaybeLeading>::finish(LeadingPower{BigRat(BigInt(1)), BigRat(BigInt(1))});
    const ExprNode& node = pool_.node(key.id);
    switch (node.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational: {
        const std::optional<BigRat> q = rational_value(pool_, key.id);
        if (!q || q->is_zero()) return WalkStep<MaybeLeading>::finish(std::nullopt);
        return WalkStep<MaybeLeading>::finish(LeadingPower{*q, BigRat()});
      }
      case NodeKind::Add:
      case NodeKind::Mul:
        f.kids = children(pool_, key.id);
        f.next = 0;
        if (f.kids.empty()) return WalkStep<MaybeLeading>::finish(std::nullopt);
        return WalkStep<MaybeLeading>::visit(f.kids[f.next++]);
      case NodeKind::Pow: {
        if (!exponent_read(node.as<PowNode>().exponent)) return WalkStep<MaybeLeading>::finish(std::nullopt);
        f.kids.clear();
        return WalkStep<MaybeLeading>::visit(node.as<PowNode>().base);
      }
      case NodeKind::Func: {
        if (!roots_) return WalkStep<MaybeLeading>::finish(std::nullopt);
        if (const std::optional<ExprId> u = unary_call_arg(pool_, key.id, FunctionHead::Exp)) {
          f.exponential = true;
          return WalkStep<MaybeLeading>::visit(*u);
        }
        const PrimitiveRow* row = builtin_row(pool_.function_head(key.id));
        if (row == nullptr || row->series_form == nullptr) return WalkStep<MaybeLeading>::finish(std::nullopt);
        const std::vector<ExprId> args = node.as<FuncNode>().args;
        f.rewritten = true;
        return WalkStep<MaybeLeading>::visit(row->series_form(args, pool_));
      }
      default:
        return WalkStep<MaybeLeading>::finish(std::nullopt);
    }
  }

  WalkStep<MaybeLeading> resume(Frame& f, MaybeLeading& child) {
    if (!child) return WalkStep<MaybeLeading>::finish(std::nullopt);
    if (f.rewritten) return WalkStep<MaybeLeading>::finish(child);
    if (f.exponential) return WalkStep<MaybeLeading>::finish(exponential(*child));
    const ExprNode& node = pool_.node(f.id);
    if (node.kind() == NodeKind::Pow) return WalkStep<MaybeLeading>::finish(power(*child, node.as<PowNode>().exponent));
    // The child's result stays in the memo for the other parents of a
    // shared node: copied, never moved.
    if (!f.acc) {
      f.acc = child;
    } else if (node.kind() == NodeKind::Mul) {
      // A negligible factor makes the product negligible: the others grow
      // at most like a power.
      f.acc->negligible = f.acc->negligible || child->negligible;
      f.acc->coefficient *= child->coefficient;
      f.acc->degree += child->degree;
      if (too_high(f.acc->degree)) return WalkStep<MaybeLeading>::finish(std::nullopt);
    } else if (child->negligible) {
      // Beside any term that is not, a negligible term changes nothing.
    } else if (f.acc->negligible || child->degree > f.acc->degree) {
      f.acc = child;
    } else if (child->degree == f.acc->degree) {
      f.acc->coefficient += child->coefficient;
    }
    if (f.next < f.kids.size()) return WalkStep<MaybeLeading>::visit(f.kids[f.next++]);
    if (!f.acc->negligible && f.acc->coefficient.is_zero()) return WalkStep<MaybeLeading>::finish(std::nullopt);
    return WalkStep<MaybeLeading>::finish(std::move(f.acc));
  }

 private:
  static bool too_high(const BigRat& degree) {
    const BigRat magnitude = degree.sign() < 0 ? -degree : degree;
    return magnitude > BigRat(BigInt(kMaxLeadingDegree));
  }

  // An Integer exponent of the signed 64-bit range, or where roots are read
  // a Rational one.
  bool exponent_read(ExprId exponent) const {
    if (const std::optional<BigInt> k = integer_value(pool_, exponent)) return k->fits_i64();
    return roots_ && pool_.kind(exponent) == NodeKind::Rational;
  }

  // exp(u) from u's leading term: negligible where u tends to −∞ like a
  // power, 1 where u tends to 0; none where it grows or tends to another
  // constant (exp(2) is no rational number).
  static MaybeLeading exponential(const LeadingPower& u) {
    if (u.negligible || u.degree.sign() < 0) return LeadingPower{BigRat(BigInt(1)), BigRat()};
    if (u.degree.sign() > 0 && u.coefficient.sign() < 0) return LeadingPower{BigRat(BigInt(1)), BigRat(), true};
    return std::nullopt;
  }

  MaybeLeading power(const LeadingPower& base, ExprId exponent) const {
    const BigRat q = *rational_value(pool_, exponent);
    // A negligible base stays negligible under a positive power (in
    // modulus, whatever its sign); a negative one grows past every power.
    if (base.negligible) return q.sign() > 0 ? MaybeLeading(base) : std::nullopt;
    if (!q.is_integer()) {
      // A root of a base positive far out; its coefficient's root rational.
      if (base.coefficient.sign() <= 0) return std::nullopt;
      std::optional<BigRat> c;
      try {
        c = exact_rational_power(base.coefficient, q);
      } catch (const LimitExceeded&) {
        return std::nullopt;
      }
      if (!c) return std::nullopt;
      BigRat degree = base.degree * q;
      if (too_high(degree)) return std::nullopt;
      return LeadingPower{std::move(*c), std::move(degree)};
    }
    const int64_t k = q.numerator().to_i64();
    const BigRat& c = base.coefficient;
    const size_t bits = std::max(c.numerator().bit_length(), c.denominator().bit_length());
    const unsigned __int128 magnitude = k < 0 ? -static_cast<__int128>(k) : k;
    if (bits * magnitude > kMaxFoldedPowerBits) return std::nullopt;
    BigRat degree = base.degree * q;
    if (too_high(degree)) return std::nullopt;
    BigRat power(BigInt::pow(c.numerator(), static_cast<uint64_t>(magnitude)),
                 BigInt::pow(c.denominator(), static_cast<uint64_t>(magnitude)));
    if (k < 0) power.invert();
    return LeadingPower{std::move(power), std::move(degree)};
  }

  ExprPool& pool_;
  ExprId var_;
  bool roots_;
};

// How a node behaves as the variable tends to plus infinity, as far as its
// leading term and the calls it holds show: it tends to 0, stays finite, or
// grows (its modulus tends to infinity); Unknown for the rest (a sum whose
// growing terms may cancel, a call of a growing argument).
enum class Growth : uint8_t { Vanishes, Finite, Grows, Unknown };

bool stays_finite(Growth g) { return g == Growth::Vanishes || g == Growth::Finite; }

// Whether a function's singular points include 0: its value there is then
// no limit of it at 0.
bool singular_at_zero(RealSingularities kind) {
  switch (kind) {
    case RealSingularities::ZeroOfArgument:
    case RealSingularities::Integers:
    case RealSingularities::NonPositiveIntegers:
    case RealSingularities::SignChange:
    case RealSingularities::CutOnNegativeAxis: return true;
    default: return false;
  }
}

// Reads each node's Growth in one walk: its leading term where the leading
// term reader takes it (one memo for the whole expression, so a node is read
// once however many questions reach it), else from its parts: a sum or
// product of finite parts is finite (a sum of vanishing terms vanishes, and
// so does a product with a vanishing factor), a positive power keeps its
// base's growth and a negative one makes a growing base vanish, and a call
// of finite arguments is finite, vanishing where its argument vanishes and
// its table value at 0, where it is continuous, is 0 (sin(tan(1/x)), not
// cos(1/x)).
class GrowthReader {
 public:
  using Result = Growth;
  struct Frame {
    ExprId id = 0;
    std::vector<ExprId> kids;
    size_t next = 0;
    size_t vanishing = 0;  // parts that vanish
    size_t finite = 0;     // parts finite, not seen to vanish
  };

  GrowthReader(ExprPool& pool, ExprId var, Dependence& depends, Budget* budget)
      : pool_(pool), depends_(depends), budget_(budget), lead_reader_(pool, var, true), lead_memo_(lead_map_) {}

  WalkStep<Growth> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    f.vanishing = f.finite = 0;
    if (!depends_.depends(key.id)) return WalkStep<Growth>::finish(Growth::Finite);
    if (const MaybeLeading& lead = walk(lead_reader_, lead_memo_, key, budget_)) {
      if (lead->negligible || lead->degree.sign() < 0) return WalkStep<Growth>::finish(Growth::Vanishes);
      return WalkStep<Growth>::finish(lead->degree.is_zero() ? Growth::Finite : Growth::Grows);
    }
    const ExprNode& node = pool_.node(key.id);
    switch (node.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Func: f.kids = children(pool_, key.id); break;
      case NodeKind::Pow:
        if (!rational_value(pool_, node.as<PowNode>().exponent)) return WalkStep<Growth>::finish(Growth::Unknown);
        f.kids.assign(1, node.as<PowNode>().base);
        break;
      default: return WalkStep<Growth>::finish(Growth::Unknown);
    }
    if (f.kids.empty()) return WalkStep<Growth>::finish(Growth::Unknown);
    return WalkStep<Growth>::visit(f.kids[f.next++]);
  }

  WalkStep<Growth> resume(Frame& f, Growth& child) {
    const ExprNode& node = pool_.node(f.id);
    if (node.kind() == NodeKind::Pow) {
      if (rational_value(pool_, node.as<PowNode>().exponent)->sign() < 0) {
        return WalkStep<Growth>::finish(child == Growth::Grows ? Growth::Vanishes : Growth::Unknown);
      }
      return WalkStep<Growth>::finish(stays_finite(child) ? child : Growth::Unknown);
    }
    if (!stays_finite(child)) return WalkStep<Growth>::finish(Growth::Unknown);
    ++(child == Growth::Vanishes ? f.vanishing : f.finite);
    if (f.next < f.kids.size()) return WalkStep<Growth>::visit(f.kids[f.next++]);
    switch (node.kind()) {
      case NodeKind::Add: return WalkStep<Growth>::finish(f.finite == 0 ? Growth::Vanishes : Growth::Finite);
      case NodeKind::Mul: return WalkStep<Growth>::finish(f.vanishing > 0 ? Growth::Vanishes : Growth::Finite);
      default: return WalkStep<Growth>::finish(call(f));
    }
  }

 private:
  Growth call(const Frame& f) const {
    const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
    const bool at_zero = f.kids.size() == 1 && f.vanishing == 1;
    if (!at_zero || row == nullptr || row->exact_value == nullptr || singular_at_zero(row->singularities)) {
      return Growth::Finite;
    }
    const std::optional<BigRat> v = row->exact_value(BigRat());
    return v && v->is_zero() ? Growth::Vanishes : Growth::Finite;
  }

  ExprPool& pool_;
  Dependence& depends_;
  Budget* budget_;
  LeadingPowerReader lead_reader_;
  std::unordered_map<ExprId, MaybeLeading> lead_map_;
  IdMemo<MaybeLeading> lead_memo_;
};

// A power to a rational exponent: a root, x^(1/2) or (x^2 + 1)^(-1/3).
bool rational_power(const ExprPool& pool, ExprId e) {
  const auto* p = pool.node(e).get_if<PowNode>();
  return p != nullptr && rational_value(pool, p->exponent).has_value();
}

}  // namespace

// At minus infinity only a rational expression is read: roots of negative
// values are not real there.
std::optional<ExprId> leading_term_limit_at_infinity(ExprPool& pool, ExprId expr, ExprId var, bool minus_side,
                                                     Budget* budget) {
  LeadingPowerReader reader(pool, var, !minus_side);
  std::unordered_map<ExprId, MaybeLeading> map;
  IdMemo<MaybeLeading> memo(map);
  const MaybeLeading lead = walk(reader, memo, WalkKey{expr}, budget);
  if (!lead) return std::nullopt;
  if (lead->negligible || lead->degree.sign() < 0) return pool.integer_i32(0);
  if (lead->degree.is_zero()) return rational_to_expr(pool, lead->coefficient);
  int sign = lead->coefficient.sign();
  if (minus_side && !lead->degree.numerator().is_even()) sign = -sign;
  return sign < 0 ? make_neg_infinity(pool) : pool.pos_infinity();
}

bool holds_exponentials_to_rank(ExprPool& pool, ExprId expr, ExprId var, bool finite_too, Budget* budget) {
  Dependence on_var(pool, var, budget);
  GrowthReader reader(pool, var, on_var, budget);
  std::unordered_map<ExprId, Growth> map;
  IdMemo<Growth> memo(map);
  auto growth = [&](ExprId u) { return walk(reader, memo, WalkKey{u}, budget); };
  return search_dag(pool, expr, [&](ExprId id, const ExprNode& node) {
    if (!on_var.depends(id)) return SearchAnswer::Absent;
    if (const auto* f = node.get_if<FuncNode>()) {
      const FunctionHead head = pool.function_head(id);
      const PrimitiveRow* row = builtin_row(head);
      if (row == nullptr) return SearchAnswer::Found;
      if (row->series_form != nullptr && rational_power(pool, row->series_form(f->args, pool))) {
        return SearchAnswer::Look;
      }
      const bool exponential =
          head == FunctionHead::Exp || head == FunctionHead::Log || row->exponential_form != nullptr;
      if (!exponential) return SearchAnswer::Look;
      if (finite_too) return SearchAnswer::Found;
      if (head == FunctionHead::Log) {
        // log u grows where u vanishes as well as where u grows.
        const bool finite = f->args.size() == 1 && growth(f->args[0]) == Growth::Finite;
        return finite ? SearchAnswer::Look : SearchAnswer::Found;
      }
      auto finite = [&](ExprId a) { return stays_finite(growth(a)); };
      return std::all_of(f->args.begin(), f->args.end(), finite) ? SearchAnswer::Look : SearchAnswer::Found;
    }
    if (node.get_if<PowNode>() != nullptr && !rational_power(pool, id)) return SearchAnswer::Found;
    return SearchAnswer::Look;
  });
}

ExprId limit_at_infinity(ExprPool& pool, ExprId expr, ExprId var, bool minus_side, uint32_t depth, Budget* budget) {
  // A name of its own, so that no symbol of the expression is taken for it;
  // positive, as t = 1/|x| is on the way to either infinity.
  const ExprId t = pool.fresh_symbol(minus_side ? "__lt_ninf" : "__lt_inf", Domain::Positive);
  const ExprId inv_t = pool.pow(t, pool.integer_i32(-1));
  const ExprId replacement = minus_side ? pool.mul({pool.integer_i32(-1), inv_t}) : inv_t;
  ExprId u = substitute(pool, expr, {{var, replacement}}, budget);
  u = flatten_powers(pool, u, budget);
  u = normalize_rational_in(pool, u, t, budget);
  u = simplified(pool, u, budget);
  // A nest of calls of c/x is, after the change, a quotient by t^k of a
  // nest that vanishes to a high order: L'Hôpital's rule would take k steps
  // or more, each differentiating the whole nest again (the derivative of a
  // nest grows with its depth at every step: 31 s for (1 − cos(… log(1 +
  // (exp(1 − cos(1/(7·x))) − 1))…))·x^5), where one expansion at t = 0 reads
  // the leading term (2 ms).
  return limit_rec(pool, u, t, pool.integer_i32(0), LimitDirection::Plus, depth + 1, budget,
                   ZeroOverZero::SeriesFirst);
}

bool is_log_of(const ExprPool& pool, ExprId e, ExprId x) {
  return unary_call_arg(pool, e, FunctionHead::Log) == x;
}

std::optional<ExprId> x_log_x_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                    uint32_t depth, Budget* budget) {
  if (dir == LimitDirection::Minus || !is_zero(pool, point)) return std::nullopt;
  const auto* m = pool.node(expr).get_if<MulNode>();
  if (m == nullptr || m->factors.size() != 2) return std::nullopt;
  const ExprId a = m->factors[0], b = m->factors[1];
  if (!((a == var && is_log_of(pool, b, var)) || (b == var && is_log_of(pool, a, var)))) return std::nullopt;
  const ExprId c = diff_or_throw(pool, pool.func("log", {var}), var, budget);
  const ExprId f = diff_or_throw(pool, pool.pow(var, pool.integer_i32(-1)), var, budget);
  return limit_rec(pool, quotient_simplify(pool, c, f, budget), var, point, LimitDirection::Plus, depth + 1, budget);
}

std::optional<ExprId> lhopital_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                     uint32_t depth, Budget* budget) {
  const auto [n, d] = split_fraction(pool, expr);
  if (simplified(pool, n, budget) == simplified(pool, d, budget)) return std::nullopt;
  // Only a 0/0 form: each side continuous at the point with the value 0
  // there, so that it tends to 0. A value read by substitution alone may be
  // none (x·(2·sqrt(x^2))^-1 at 0 simplifies to 0 and jumps from −1/2 to 1/2).
  auto tends_to_zero = [&](ExprId part) {
    return continuous_at(pool, part, var, point, budget) &&
           is_zero_simplified(pool, substitute_simplify(pool, part, var, point, budget), budget);
  };
  if (!tends_to_zero(n) || !tends_to_zero(d)) return std::nullopt;
  // A power in its exponent is differentiated as the exponential it is.
  const ExprId dn = diff_or_throw(pool, written_with_exponentials(pool, n, var, {}, budget), var, budget);
  const ExprId dd = diff_or_throw(pool, written_with_exponentials(pool, d, var, {}, budget), var, budget);
  if (dn == n && dd == d) return std::nullopt;
  return limit_rec(pool, quotient_simplify(pool, dn, dd, budget), var, point, dir, depth + 1, budget);
}

// Finite one-sided limits that differ (a jump, a branch point) are no pole.
void throw_sides_differ() {
  throw LimitError(LimitErrorKind::TwoSidedPole,
                   "two-sided limit undefined: the limits from the two sides differ; pass dir=\"+\" or dir=\"-\" "
                   "for a one-sided limit");
}

// The leading term of the expansion of expr in var at point; none when the
// expansion fails or vanishes to the order looked at, except past a cap of
// series, which nothing after this strategy can pass: the cap is the cause
// to report.
std::optional<LeadingTerm> leading_term_or_cap(ExprPool& pool, ExprId expr, ExprId var, ExprId point,
                                               Budget* budget) {
  try {
    return leading_series_term(pool, expr, var, point, {kFirstSeriesLimitOrder, kSeriesLimitOrder}, budget);
  } catch (const SeriesError& e) {
    if (e.kind() == SeriesErrorKind::TooLarge) {
      LimitError limit(LimitErrorKind::TooLarge, e.message());
      if (e.remediation() != nullptr) limit.set_remediation(e.remediation());
      throw limit;
    }
    return std::nullopt;
  } catch (const AreaError&) {
    // A coefficient field's own failure (a conversion whose exponent
    // overflows): the series does not decide.
    return std::nullopt;
  }
}

namespace {

[[noreturn]] void throw_two_sided_pole() {
  throw LimitError(LimitErrorKind::TwoSidedPole,
                   "two-sided limit undefined at this pole: +\xE2\x88\x9E from one side, \xE2\x88\x92\xE2\x88\x9E from the "
                   "other; pass dir=\"+\" or dir=\"-\" for a one-sided limit");
}

// c·h^−k for an odd k: its sides are +∞ and −∞ only where the sign of c is
// known. A c that may be 0 (a real symbol a) or is not real (sqrt(−1))
// names no signs, and neither side is taken for it either.
[[noreturn]] void throw_odd_order_pole(ExprPool& pool, ExprId coefficient, Budget* budget) {
  if (known_sign(pool, coefficient, budget)) throw_two_sided_pole();
  const std::string c = to_plain_capped(pool, coefficient, 200);
  std::set<ExprId> symbols;
  collect_symbols(pool, coefficient, symbols);
  if (symbols.empty()) {
    LimitError e(LimitErrorKind::TwoSidedPole,
                 "two-sided limit undefined at this pole: the limits from the two sides differ");
    e.set_remediation("the sign of the leading coefficient " + c +
                      " is not known (it may not be real), so no one-sided limit is taken here either");
    throw e;
  }
  LimitError e(LimitErrorKind::TwoSidedPole, "two-sided limit undefined at this pole of odd order unless its leading "
                                             "coefficient, " + c + ", is 0: the limits from the two sides differ "
                                             "otherwise");
  e.set_remediation("a one-sided limit here is +\xE2\x88\x9E or \xE2\x88\x92\xE2\x88\x9E by the sign of " + c +
                    ", which is not known: give its symbols a domain that fixes it "
                    "(pool.symbol(name, domain=\"Positive\"))");
  throw e;
}

// The limit of c·h^k as h → 0 from above.
ExprId value_from_above(ExprPool& pool, const LeadingTerm& lead, Budget* budget) {
  if (lead.exponent > 0) return pool.integer_i32(0);
  if (lead.exponent == 0) return lead.coefficient;
  // A pole: its sign must be known; a coefficient such as a plain real
  // symbol may be of either sign, and no infinity is guessed for it.
  const std::optional<int8_t> sign = known_sign(pool, lead.coefficient, budget);
  if (!sign) throw UnknownSignLimit(pool, lead.coefficient, "the expression");
  return *sign < 0 ? make_neg_infinity(pool) : pool.pos_infinity();
}

// The limit from one side, read off the expansion in a positive variable t
// with x = a + t or x = a − t, so that a power of an even-order zero is
// expanded with the sign of that side (sqrt(x^2) is t from both sides, and
// sqrt(x^2)/x tends to −1 from below).
std::optional<ExprId> one_sided_series_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, bool below,
                                             Budget* budget) {
  const ExprId zero = pool.integer_i32(0);
  std::optional<LeadingTerm> lead;
  if (!below && point == zero && possible_signs(pool, var) == kSignPositive) {
    lead = leading_term_or_cap(pool, expr, var, zero, budget);
  } else {
    const ExprId t = pool.fresh_symbol("__limit_side", Domain::Positive);
    const ExprId step = below ? pool.mul({pool.integer_i32(-1), t}) : t;
    const ExprId at = point == zero ? step : pool.add({point, step});
    lead = leading_term_or_cap(pool, substitute(pool, expr, {{var, at}}, budget), t, zero, budget);
  }
  if (!lead) return std::nullopt;
  return value_from_above(pool, *lead, budget);
}


}  // namespace

ExprId two_sided_from_sides(ExprPool& pool, ExprId above, ExprId below, Budget* budget) {
  if (above == below) return above;
  const auto infinite = [&](ExprId v) { return is_pos_infinity_point(pool, v) || is_neg_infinity_point(pool, v); };
  if (infinite(above) && infinite(below)) throw_two_sided_pole();
  // Values compared by the zero test, never by their texts: min(−4, 0) and
  // −4 are one value. They differ only where they do at every value of the
  // symbols: min(r, 0) and min(r, −1) are one value for r ≤ −1.
  const Truth same =
      infinite(above) || infinite(below)
          ? Truth::False
          : decide_zero_at_every_value(pool.add({above, pool.mul({pool.integer_i32(-1), below})}), pool, budget);
  if (same == Truth::True) return above;
  if (same == Truth::False) throw_sides_differ();
  LimitError e(LimitErrorKind::NoRule, "limit could not be computed with current rules: the limit from above is " +
                                           to_plain_capped(pool, above, 200) + " and the limit from below " +
                                           to_plain_capped(pool, below, 200) +
                                           ", and whether they are equal is not decided");
  e.set_remediation("pass dir=\"+\" or dir=\"-\" for a one-sided limit, or write the constants so that the zero "
                    "test can compare them");
  throw e;
}

std::optional<ExprId> series_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                   Budget* budget) {
  // A point in the variable has no expansion (as series_coefficients says).
  if (!free_of(pool, point, var)) return std::nullopt;
  if (dir != LimitDirection::TwoSided) {
    return one_sided_series_limit(pool, expr, var, point, dir == LimitDirection::Minus, budget);
  }
  if (const std::optional<LeadingTerm> lead = leading_term_or_cap(pool, expr, var, point, budget)) {
    if (lead->exponent < 0 && lead->exponent % 2 != 0) throw_odd_order_pole(pool, lead->coefficient, budget);
    return value_from_above(pool, *lead, budget);
  }
  // No expansion in x − a itself (a branch point such as sqrt(x^2) at 0):
  // the limit exists when both sides have the same one, and a two-sided
  // limit whose sides differ is refused.
  std::optional<ExprId> above, below;
  try {
    above = one_sided_series_limit(pool, expr, var, point, false, budget);
    if (above) below = one_sided_series_limit(pool, expr, var, point, true, budget);
  } catch (const LimitError& e) {
    if (e.kind() == LimitErrorKind::TooLarge) throw;
    return std::nullopt;
  }
  if (!above || !below) return std::nullopt;
  return two_sided_from_sides(pool, *above, *below, budget);
}

std::string fixed_sign_advice(ExprPool& pool, ExprId e, const std::string& where) {
  // Domains give a sign only as positive (or nonnegative): a negative one is
  // the negative of a positive symbol.
  if (pool.kind(e) == NodeKind::Symbol) {
    const std::string name = to_plain_capped(pool, e, 200);
    return "declare " + name + " with a domain that fixes its sign" + where +
           " (pool.symbol(name, domain=\"positive\"); for a negative " + name + ", write -p with p so declared)";
  }
  return "declare the symbols of " + to_plain_capped(pool, e, 200) + " with domains that fix its sign" + where +
         " (pool.symbol(name, domain=\"positive\"))";
}

namespace {

// The text of a limit that is +∞ or −∞ by the sign of a coefficient no
// proof fixes: a symbol's (give it a domain), a constant's that may not be
// real, or one proven not real, whose term tends to infinity off the real
// line and so neither to +∞ nor to −∞.
std::pair<std::string, std::string> unknown_sign_text(ExprPool& pool, ExprId coefficient, const std::string& subject) {
  const std::string c = to_plain_capped(pool, coefficient, 200);
  std::set<ExprId> symbols;
  collect_symbols(pool, coefficient, symbols);
  if (!symbols.empty()) {
    return {subject + " tends to +\xE2\x88\x9E or \xE2\x88\x92\xE2\x88\x9E by the sign of " + c + ", which is not known",
            fixed_sign_advice(pool, coefficient, "") + ", or take the limit once for each sign of " + c};
  }
  if (proven_not_real(coefficient, pool)) {
    return {subject + " tends to infinity along " + c + "\xC2\xB7\xE2\x88\x9E, off the real line: " + c +
                " is not real, and a limit through such a term is not taken here",
            "write the expression by its real and imaginary parts (exp(i\xC2\xB7x) = cos(x) + "
            "i\xC2\xB7sin(x)) and take the limit of each"};
  }
  return {subject + " tends to +\xE2\x88\x9E or \xE2\x88\x92\xE2\x88\x9E by the sign of the constant " + c +
              ", which could not be decided (it may not be real)",
          "write the constant " + c + " in a form whose sign the module can prove, or take the limit with it "
          "replaced by a symbol of the sign it has"};
}

}  // namespace

UnknownSignLimit::UnknownSignLimit(ExprPool& pool, ExprId coefficient, const std::string& subject)
    : LimitError(LimitErrorKind::NoRule, "limit could not be computed with current rules: " +
                                             unknown_sign_text(pool, coefficient, subject).first),
      coefficient(coefficient) {
  set_remediation(unknown_sign_text(pool, coefficient, subject).second);
}

void rethrow_unknown_sign_of_exponent(ExprPool& pool, ExprId expr, ExprId var, ExprId point, Budget* budget) {
  Dependence depends(pool, var, budget);
  std::vector<ExprId> exponents;
  search_dag(pool, expr, [&](ExprId id, const ExprNode&) {
    if (const std::optional<ExprId> g = unary_call_arg(pool, id, FunctionHead::Exp); g && depends.depends(*g)) {
      exponents.push_back(*g);
    }
    return SearchAnswer::Look;
  });
  for (ExprId g : exponents) {
    try {
      inner_limit(pool, g, var, point, LimitDirection::TwoSided, budget);
    } catch (const UnknownSignLimit& u) {
      throw UnknownSignLimit(pool, u.coefficient, "the exponent " + to_plain_capped(pool, g, 200));
    } catch (const LimitError&) {
    }
  }
}

void rethrow_unknown_sign_of_factor(ExprPool& pool, ExprId expr, ExprId var, ExprId point, Budget* budget) {
  if (pool.kind(expr) != NodeKind::Mul) return;
  std::vector<ExprId> constant, rest;
  for (ExprId f : flatten_factors(pool, expr)) (free_of(pool, f, var) ? constant : rest).push_back(f);
  if (constant.empty() || rest.empty()) return;
  const ExprId c = constant.size() == 1 ? constant[0] : pool.mul(constant);
  std::set<ExprId> symbols;
  collect_symbols(pool, c, symbols);
  if (symbols.empty() || known_sign(pool, c, budget)) return;
  ExprId value;
  try {
    value = inner_limit(pool, rest.size() == 1 ? rest[0] : pool.mul(rest), var, point, LimitDirection::TwoSided,
                        budget);
  } catch (const LimitError&) {
    return;
  }
  if (is_pos_infinity_point(pool, value) || is_neg_infinity_point(pool, value)) {
    throw UnknownSignLimit(pool, c, "the expression");
  }
}

std::optional<int8_t> sign_beside_point(ExprPool& pool, ExprId e, ExprId var, ExprId point, bool below,
                                        Budget* budget) {
  // A value of one sign wherever its symbols are (exp(−1/x), which has no
  // expansion at 0) needs no expansion.
  const uint8_t signs = possible_signs(pool, e, budget);
  if (signs == kSignPositive) return int8_t{1};
  if (signs == kSignNegative) return int8_t{-1};
  const ExprId zero = pool.integer_i32(0);
  const ExprId t = pool.fresh_symbol("__limit_side", Domain::Positive);
  const ExprId step = below ? pool.mul({pool.integer_i32(-1), t}) : t;
  const ExprId at = point == zero ? step : pool.add({point, step});
  const std::optional<LeadingTerm> lead =
      leading_term_or_cap(pool, substitute(pool, e, {{var, at}}, budget), t, zero, budget);
  if (!lead) return std::nullopt;
  return known_sign(pool, lead->coefficient, budget);
}

}  // namespace quorvane
