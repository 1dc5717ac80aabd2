// The lazy graph of a series built from an expression: each node of the
// expression a node of the graph (lazy_series.hpp), with the values of calls
// and powers at the expansion point read against their branch cuts.
//
// Contract:
// - SeriesBuilder<F>::build(e) walks e once (iteratively, memo by id) and
//   returns its graph node: sums and products term by term, integer powers
//   by squaring, other powers by Miller's recurrence on the normalised base
//   (a power with an exponent in x as exp(e·log b)), a call with a series
//   form as that form, any other call f(u) as f(u(0)) + ∫ f′(u)·u′ from the
//   table's partial derivatives (a call without them is opaque: its value
//   only, unless the table writes it without itself near the point: abs(u)
//   as ±u where u(0) has a proven sign, floor(u) as its value where u(0) is
//   a rational off its steps or a number proven between two (refused where
//   that number is not so proven: off_its_breaks); at a step, or a zero of
//   sign's or abs's
//   argument, by the sign of u minus the step on each side: beside_a_jump,
//   which throws SidesDiffer where two sides differ, for the caller to
//   expand each side apart with `side`, and leaves a step whose sides are
//   not found, and a step, sign or abs of one, as a bounded node whose
//   coefficients are refused where read (bounded_of_unknown);
//   min and max as the argument they pick where the values' order is proven
//   strictly). A sum, product, power or call of constants exactly (values
//   beside a step) is that constant exactly, min and max of them the one
//   they pick, a step or sign of a number proven between its breaks the
//   value there.
//   Polynomial parts read beforehand (truncated_reading.hpp) are
//   finite nodes; parts read as truncated series (add_truncated_part) are
//   nodes known below their length, which raise TruncatedPast past it.
// - Refusals (SeriesError::NotExpandable): a node kind with no expansion, a
//   non-commuting product or power, a pole in a call's argument or reached
//   through its derivative, a fractional power of a zero of h unless h ≥ 0
//   (x of a positive domain at 0), a divisor or base whose leading
//   coefficients the zero test cannot decide or that vanishes to every order
//   searched. Valuations past 2^40 are clamped to zero; poles past it are
//   LimitExceeded.
// - Branch cuts: a call with cuts, or a power to a non-integer exponent,
//   whose argument is not real near the point (zero_test/near_point.hpp)
//   and whose value there lies on a piece of a cut (place_against_cut) takes
//   the value from the side the first term across the cut gives
//   (decide_sign), where that term's power of h has a sign; else it is
//   refused. A base is read from its first nonzero coefficient (its zero
//   of h read off apart, h > 0 there): (−t^2 − i·t^4)^(1/2) is −i·t. At an
//   end of a cut the value is the same from every side, and the terms after
//   it come from the derivative, whose powers read their own sides
//   (asin(1 + t^2 + i·t^4) is π/2 + i·√2·t + …).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/algebra/field_pow.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/series/coefficient_domain.hpp"
#include "core/series/expansion_walk.hpp"
#include "core/series/lazy_series.hpp"
#include "core/series/series_error.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/cut_place.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/near_point.hpp"

namespace quorvane {

// Valuations beyond this are clamped (a node of a higher one is zero to any
// order a caller can ask for); a pole of a higher order is refused.
inline constexpr int64_t kValuationCap = int64_t(1) << 40;

// A call beside a jump takes one value just above the point and another
// just below (floor(x) at 0): the expansion is taken on each side apart.
// `call` is that call, `below` and `above` what it is on each side (a step
// function's value there, sign's ±1, abs's ±u), which name the jump where
// the two expansions differ; `jumps`: the call's value jumps there (not
// abs, whose two forms meet).
struct SidesDiffer {
  ExprId call;
  ExprId below;
  ExprId above;
  bool jumps;
};

template <Field F>
class SeriesBuilder {
 public:
  using Element = FieldElement<F>;
  using Result = SeriesNodeId;
  using Frame = ExpansionFrame<SeriesNodeId>;

  // `parts`: the values of polynomial subexpressions read beforehand
  // (polynomial_parts), each a finite node of the graph.
  // `side`: 0 for the expansion on both sides of the point, +1 or −1 for
  // the one just above or just below it, which only the calls beside a jump
  // read (beside_a_jump).
  SeriesBuilder(const CoefficientDomain<F>& dom, LazySeries<F>& graph, ExprId var, Element point, bool point_is_zero,
                int64_t search_limit, std::unordered_map<ExprId, std::vector<Element>> parts, int8_t side,
                Budget* budget)
      : dom_(dom), pool_(dom.pool()), g_(graph), f_(dom.field()), var_(var), depends_(dom.pool(), var),
        search_limit_(search_limit), side_(side), budget_(budget),
        variable_positive_(point_is_zero && (possible_signs(dom.pool(), var) & ~(kSignZero | kSignPositive)) == 0),
        point_(point),
        parts_(std::move(parts)) {
    variable_ = point_is_zero ? g_.polynomial(1, {f_.one()}) : g_.polynomial(0, {std::move(point), f_.one()});
  }

  SeriesNodeId build(ExprId e) {
    IdMemo<SeriesNodeId> memo(memo_);
    return walk(*this, memo, WalkKey{e}, budget_);
  }

  // A subexpression whose expansion is known below coefficients.size()
  // only (a shape read as truncated series): a node of the graph that
  // raises TruncatedPast when asked past them.
  void add_truncated_part(ExprId id, std::vector<Element> coefficients) {
    truncated_parts_.insert_or_assign(id, std::move(coefficients));
  }

  WalkStep<SeriesNodeId> enter(Frame& fr, WalkKey key) {
    fr.start(key.id);
    if (key.id == var_) return WalkStep<SeriesNodeId>::finish(variable_);
    if (!depends_.depends(key.id)) return WalkStep<SeriesNodeId>::finish(g_.constant(dom_.read(key.id)));
    if (auto part = parts_.find(key.id); part != parts_.end()) {
      std::vector<Element> coefficients = std::move(part->second);
      parts_.erase(part);
      return WalkStep<SeriesNodeId>::finish(g_.polynomial(0, std::move(coefficients)));
    }
    if (auto part = truncated_parts_.find(key.id); part != truncated_parts_.end()) {
      std::vector<Element> coefficients = std::move(part->second);
      truncated_parts_.erase(part);
      return WalkStep<SeriesNodeId>::finish(g_.truncated(std::move(coefficients)));
    }
    const ExprNode& n = pool_.node(key.id);
    switch (n.kind()) {
      case NodeKind::Add:
        return next_child(fr);
      case NodeKind::Mul:
        if (!pool_.is_commutative(key.id)) throw_not_expandable("a product of non-commuting factors");
        return next_child(fr);
      case NodeKind::Pow: {
        if (!pool_.is_commutative(key.id)) throw_not_expandable("a power of a non-commuting base");
        const auto& p = n.as<PowNode>();
        if (depends_.depends(p.exponent)) {
          // b^e = exp(e·log(b)).
          fr.rewritten = true;
          return WalkStep<SeriesNodeId>::visit(
              pool_.func(FunctionHead::Exp, {pool_.mul({p.exponent, pool_.func(FunctionHead::Log, {p.base})})}));
        }
        fr.next = 1;
        return WalkStep<SeriesNodeId>::visit(p.base);
      }
      case NodeKind::Func: {
        const PrimitiveRow* row = builtin_row(pool_.function_head(key.id));
        if (row != nullptr && row->series_form != nullptr) {
          const std::vector<ExprId> args = n.as<FuncNode>().args;
          fr.rewritten = true;
          return WalkStep<SeriesNodeId>::visit(row->series_form(args, pool_));
        }
        return next_child(fr);
      }
      default:
        throw_not_expandable(std::string("a node of kind ") + node_kind_name(n.kind()) +
                             " that depends on the variable has no expansion");
    }
  }

  WalkStep<SeriesNodeId> resume(Frame& fr, SeriesNodeId& child) {
    if (fr.rewritten) return WalkStep<SeriesNodeId>::finish(child);
    fr.kids.push_back(child);
    const ExprNode& n = pool_.node(fr.id);
    if (n.kind() == NodeKind::Pow) {
      if (std::optional<SeriesNodeId> c = folded_constant(n, fr.kids)) return WalkStep<SeriesNodeId>::finish(*c);
      const auto& p = n.as<PowNode>();
      return WalkStep<SeriesNodeId>::finish(power(fr.kids[0], p.base, p.exponent));
    }
    if (fr.next < ChildList(n).size()) return next_child(fr);
    if (std::optional<SeriesNodeId> c = folded_constant(n, fr.kids)) return WalkStep<SeriesNodeId>::finish(*c);
    switch (n.kind()) {
      case NodeKind::Add:
        return WalkStep<SeriesNodeId>::finish(g_.sum(fr.kids));
      case NodeKind::Mul: {
        SeriesNodeId acc = fr.kids[0];
        for (size_t i = 1; i < fr.kids.size(); ++i) acc = product(acc, fr.kids[i]);
        return WalkStep<SeriesNodeId>::finish(acc);
      }
      default:
        return WalkStep<SeriesNodeId>::finish(call(fr.id, fr.kids));
    }
  }

 private:
  WalkStep<SeriesNodeId> next_child(Frame& fr) {
    const ChildList children(pool_.node(fr.id));
    return WalkStep<SeriesNodeId>::visit(children[fr.next++]);
  }

  bool all_exact_constants(const std::vector<SeriesNodeId>& kids) const {
    return !kids.empty() && std::all_of(kids.begin(), kids.end(), [&](SeriesNodeId k) {
      return g_.exact_constant(k).has_value();
    });
  }

  // A sum, product or integer power (of a nonzero base when negative) of
  // constants exactly (a step function's values beside its step), any
  // constant power of a positive one, or a
  // product with a factor exactly 0, is that constant exactly, where a step
  // function of it is read at its value (round(1/2 + floor(1 − x)) at −1/2
  // is round(3/2)). Absent otherwise.
  std::optional<SeriesNodeId> folded_constant(const ExprNode& n, const std::vector<SeriesNodeId>& kids) {
    // A product with a factor exactly 0 (a step's value 0 beside its step)
    // is 0 exactly wherever the others are defined, as near the point they
    // are: round(−1/2 + 3·ceil(−x − 1/2)·x) at 0 is round(−1/2).
    if (n.kind() == NodeKind::Mul && std::any_of(kids.begin(), kids.end(), [&](SeriesNodeId k) {
          const std::optional<Element> c = g_.exact_constant(k);
          return c && f_.is_zero(*c);
        })) {
      return g_.zero();
    }
    if (!all_exact_constants(kids)) return std::nullopt;
    if (const auto* p = n.get_if<PowNode>()) {
      const std::optional<BigInt> e = integer_value(pool_, p->exponent);
      const Element base = *g_.exact_constant(kids[0]);
      if (!e && decide_sign(dom_.to_expr(base), pool_, budget_) == int8_t{1}) {
        // A positive constant exactly to another power is one too: sqrt(2 +
        // round(x + 3/2)) is sqrt(4) above 0, not a power series whose terms
        // past its value are computed to be 0.
        const Element q = dom_.read(p->exponent);
        return g_.constant(first_power(base, q, dom_.as_rational(q), p->exponent));
      }
      if (!e || !e->fits_i64() || (e->sign() < 0 && f_.is_zero(base))) return std::nullopt;
      const int64_t k = e->to_i64();
      const uint64_t magnitude = k < 0 ? uint64_t(0) - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
      return g_.constant(field_pow(f_, k < 0 ? *f_.inv(base) : base, magnitude));
    }
    if (n.kind() != NodeKind::Add && n.kind() != NodeKind::Mul) return std::nullopt;
    Element acc = *g_.exact_constant(kids[0]);
    for (size_t i = 1; i < kids.size(); ++i) {
      const Element k = *g_.exact_constant(kids[i]);
      acc = n.kind() == NodeKind::Add ? f_.add(acc, k) : f_.mul(acc, k);
    }
    return g_.constant(std::move(acc));
  }

  SeriesNodeId product(SeriesNodeId a, SeriesNodeId b) {
    // u·s times b is u·(s·b): a factor not known near the point (a step
    // whose side is not found) stays outside, so that what it multiplies
    // may vanish to the order asked (floor(u)·sin(h)^2 to order 2).
    for (const auto& [factor, other] : {std::pair{a, b}, std::pair{b, a}}) {
      if (std::optional<std::pair<SeriesNodeId, std::string>> u = g_.unknown_factor(factor)) {
        return g_.unknown_times(product(u->first, other), std::move(u->second));
      }
    }
    const int64_t v = g_.valuation(a) + g_.valuation(b);
    if (v > kValuationCap) return g_.zero(kValuationCap);
    if (v < -kValuationCap) throw LimitExceeded("series: a pole of order above 2^40");
    return g_.product(a, b);
  }

  // The series with its leading zero coefficients dropped, and its valuation.
  // A leading coefficient that may or may not vanish leads nowhere: what
  // follows divides by it or reads a power off it.
  std::pair<SeriesNodeId, int64_t> normalised(SeriesNodeId s) {
    for (int64_t i = 0; i <= search_limit_; ++i) {
      const Truth zero = dom_.zero(g_.coefficient(s, static_cast<size_t>(i)));
      if (zero == Truth::Unknown) {
        SeriesError e(SeriesErrorKind::NotExpandable,
                      "series: whether a leading coefficient of a divisor or a power's base is zero is not decided");
        e.set_remediation("the zero test could not decide whether a constant of the expansion is zero; simplify the "
                          "constants, or name one by a symbol of its own");
        throw e;
      }
      if (zero == Truth::False) return {g_.shift(s, i), g_.valuation(s) + i};
    }
    throw_not_expandable("a divisor vanishes to every order up to " + std::to_string(search_limit_) +
                         " at the expansion point");
  }

  // The coefficient of h^0 of an argument, which must have no pole.
  Element constant_term(SeriesNodeId s, const std::string& name) {
    refuse_pole(s, "the argument of " + name,
                name + " of an argument with a pole at the expansion point (an essential singularity)");
    return g_.at_exponent(s, 0);
  }

  // Refuses s when a coefficient below h^0 is nonzero. Terms deeper than
  // the search reaches are not assumed to cancel: exp(x^-100) is no more
  // expandable than exp(x^-3).
  void refuse_pole(SeriesNodeId s, const std::string& subject, const std::string& message) {
    const int64_t v = g_.valuation(s);
    if (v < 0 && -v > search_limit_) {
      throw_not_expandable(subject + " has terms down to h^" + std::to_string(v) + ", past the " +
                           std::to_string(search_limit_) + " searched: a pole at the expansion point is not ruled out");
    }
    for (int64_t e = v; e < 0; ++e) {
      if (dom_.zero(g_.at_exponent(s, e)) != Truth::True) throw_not_expandable(message);
    }
  }

  SeriesNodeId power(SeriesNodeId base, ExprId base_expr, ExprId exponent) {
    if (std::optional<BigInt> e = integer_value(pool_, exponent)) {
      if (e->is_zero()) return g_.constant(f_.one());
      if (e->sign() > 0 && e->fits_i64()) return integer_power(base, static_cast<uint64_t>(e->to_i64()));
    }
    return general_power(base, base_expr, dom_.read(exponent), exponent);
  }

  SeriesNodeId integer_power(SeriesNodeId base, uint64_t e) {
    std::optional<SeriesNodeId> result;
    for (;;) {
      if (e & 1) result = result ? product(*result, base) : base;
      e >>= 1;
      if (e == 0) return *result;
      base = product(base, base);
    }
  }

  // base^q through Miller's recurrence on the normalised base.
  SeriesNodeId general_power(SeriesNodeId base, ExprId base_expr, const Element& q, ExprId exponent) {
    const auto [b, vb] = normalised(base);
    const std::optional<BigRat> qr = dom_.as_rational(q);
    int64_t v = 0;
    if (vb != 0) {
      if (!qr) throw_not_expandable("a power with a symbolic exponent branches at the expansion point");
      // (h^k·b)^q is h^(k·q)·b^q only where h^k > 0: (x^2)^(1/2) is |x|, and
      // (x^3)^(1/3) is not real for x < 0. Read as a power of h, a fractional
      // q would give one side's expansion for both.
      if (!qr->is_integer() && !variable_positive_) {
        throw_not_expandable("a fractional power of a zero of order " + std::to_string(vb) +
                             " branches at the expansion point");
      }
      const BigRat product = BigRat(BigInt(vb)) * *qr;
      if (!product.is_integer()) throw_not_expandable("a fractional power branches at the expansion point");
      if (!product.numerator().fits_i64() || product.numerator().to_i64() > kValuationCap) {
        return g_.zero(kValuationCap);
      }
      v = product.numerator().to_i64();
      if (v < -kValuationCap) throw LimitExceeded("series: a pole of order above 2^40");
    }
    if (!qr || !qr->is_integer()) {
      // h^v > 0 where a zero of the base is read off: b's side is the base's.
      const auto form = [&](CutArgument z, int8_t, int8_t side) { return power_side_form(pool_, z, exponent, side); };
      if (std::optional<Element> side = side_value(base_expr, b, BranchCuts::NegativeReals, "a power", form)) {
        return g_.power(b, q, *side, v);
      }
    }
    // Read after the side: reading coefficients may move the stored ones.
    const Element& b0 = g_.coefficient(b, 0);
    return g_.power(b, q, first_power(b0, q, qr, exponent), v);
  }

  Element first_power(const Element& b0, const Element& q, const std::optional<BigRat>& qr, ExprId exponent) {
    if (qr && qr->is_integer() && qr->numerator().fits_i64()) {
      const int64_t e = qr->numerator().to_i64();
      const uint64_t magnitude = e < 0 ? uint64_t(0) - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
      return field_pow(f_, e < 0 ? *f_.inv(b0) : b0, magnitude);
    }
    if (qr) {
      if (std::optional<BigRat> r = dom_.as_rational(b0)) {
        if (std::optional<BigRat> exact = exact_rational_power(*r, *qr)) return field_from_rational(f_, *exact);
      }
    }
    (void)q;
    return value_of(pool_.pow(dom_.to_expr(b0), exponent));
  }

  // The sign near the point of the part of s across its cut (the imaginary
  // part, or the real one for a cut on the imaginary line), s read from its
  // first coefficient on: s = h^v·(s_0 + s_1·h + …) with h^v > 0, as a
  // normalised base is (a power of a zero of h is read off only where h > 0)
  // and an argument of valuation 0 is. That of the first s_k whose part
  // across is not proven 0, where h > 0 or k is even.
  std::optional<int8_t> side_across(SeriesNodeId s, BranchCuts cuts) {
    const bool imaginary_line = cuts == BranchCuts::ImaginaryBeyondOne;
    for (int64_t k = 1; k <= search_limit_; ++k) {
      const std::optional<ComplexParts> z = near().parts(dom_.to_expr(g_.coefficient(s, static_cast<size_t>(k))));
      if (!z) return std::nullopt;
      const std::optional<int8_t> sign = decide_sign(imaginary_line ? z->re : z->im, pool_, budget_);
      if (!sign) return std::nullopt;
      if (*sign == 0) continue;
      // h^k > 0 for h > 0, and for any real h where k is even.
      if (!variable_positive_ && k % 2 != 0) return std::nullopt;
      return sign;
    }
    return std::nullopt;
  }

  // f at the first coefficient s_0 of s = h^v·(s_0 + s_1·h + …), h^v > 0 (an
  // argument of valuation 0, or a normalised base, whose zero of h is read
  // off apart), where s_0 may lie on a cut of f while s leaves the real
  // line: the principal value is the limit from the side the cut is
  // continuous with only. The side is taken where the first term across the
  // cut has a proven sign and h^k of it has one (h > 0: the variable of a
  // positive domain at 0; or k even and h real); else the expansion is
  // refused. Nothing where the argument is real near the point, s_0 is off
  // every cut, or at an end of one: there f's value is the same from every
  // side, and the terms after it come from f's derivative, whose powers
  // read their own sides here.
  template <class Form>
  std::optional<Element> side_value(ExprId argument, SeriesNodeId s, BranchCuts cuts, const std::string& name,
                                    Form&& form) {
    if (cuts == BranchCuts::None || cuts == BranchCuts::Unlisted ||
        near().real_near_point(argument)) {
      return std::nullopt;
    }
    // A zero argument is the branch point, refused where the call is read.
    const Element value = g_.coefficient(s, 0);
    if (dom_.zero(value) == Truth::True) return std::nullopt;
    const ExprId c0 = dom_.to_expr(value);
    const std::optional<ComplexParts> parts = near().parts(c0);
    const CutPlacement at = parts ? place_against_cut(pool_, cuts, *parts, budget_) : CutPlacement{};
    if (at.place == CutPlace::Off || at.place == CutPlace::End) return std::nullopt;
    std::optional<int8_t> side;
    // h = x − a is real for x real and a real point (one with a sign).
    const bool variable_real =
        (possible_signs(pool_, var_) & kSignUnknown) == 0 && decide_sign(dom_.to_expr(point_), pool_, budget_);
    if (at.place == CutPlace::On && (variable_positive_ || variable_real)) side = side_across(s, cuts);
    if (!side) {
      SeriesError e(SeriesErrorKind::NotExpandable,
                    "series: the argument of " + name +
                        " may lie on a branch cut at the expansion point and leaves the real line; from which side "
                        "it meets the cut is not decided");
      e.set_remediation("the principal value on a cut is the value from one side only; expand in a variable of a "
                        "positive domain at 0 (x = t or x = −t), whose first term off the real line then fixes the "
                        "side");
      throw e;
    }
    if (*side == continuous_side(cuts, at.piece)) return std::nullopt;
    return value_of(form(CutArgument{c0, *parts}, at.piece, *side));
  }

  // Made once a cut asks for it: most expansions meet none.
  ValuesNearPoint& near() {
    if (!near_) near_.emplace(pool_, var_, dom_.to_expr(point_), budget_);
    return *near_;
  }

  // A constant expression's element, simplified first (exp(0) stays exp(0)
  // under the simplifier: exact values come from the table, not from here).
  Element value_of(ExprId e) { return dom_.read(simplify(e, pool_, budget_).value); }

  // f(args) at the point: the table's exact value, the argument it picks
  // (min, max), or a step's (sign's) value at a number proven between two
  // of its breaks (step_value_between_breaks), else the call of the arguments'
  // constant terms as a constant of the expansion.
  Element call_value(ExprId call_id, const PrimitiveRow* row, const std::vector<Element>& values) {
    if (row != nullptr && row->exact_value != nullptr && values.size() == 1) {
      if (std::optional<BigRat> r = dom_.as_rational(values[0])) {
        if (std::optional<BigRat> exact = row->exact_value(*r)) return field_from_rational(f_, *exact);
      }
    }
    const auto& node = pool_.node(call_id).as<FuncNode>();
    std::vector<ExprId> args;
    for (const Element& v : values) args.push_back(dom_.to_expr(v));
    // sign(e^(−1)), met on one side of floor(x) in sign(exp(floor(x))), is
    // 1: left standing, the zero test could not compare it with the other
    // side's sign(1).
    if (row != nullptr && values.size() == 1 && !dom_.as_rational(values[0])) {
      if (const std::optional<BigRat> c = step_value_between_breaks(*row, args[0], pool_, budget_)) {
        return field_from_rational(f_, *c);
      }
    }
    // min and max of values whose order is proven are the one they pick:
    // min(−4, floor(2x)) is −4 on both sides of 0, not min(−4, 0) on one
    // and min(−4, −1) on the other.
    if (row != nullptr) {
      if (const std::optional<PickedValue> p = picked_argument_value(row->picked_argument, args, pool_, budget_)) {
        return values[p->index];
      }
    }
    return value_of(pool_.func(node.name, std::move(args)));
  }

  SeriesNodeId call(ExprId call_id, std::vector<SeriesNodeId> args) {
    const FuncNode node = pool_.node(call_id).as<FuncNode>();
    const PrimitiveRow* row = builtin_row(pool_.function_head(call_id));
    if (std::optional<SeriesNodeId> bounded = bounded_of_unknown(row, node, args)) return *bounded;
    std::vector<Element> values;
    for (SeriesNodeId& a : args) {
      values.push_back(constant_term(a, node.name));
      // An argument whose negative powers all cancel (log(1 + h)/h) starts
      // at h^0: its derivative, and so the integrand of the call, must not
      // reach back below the call's own first coefficient.
      if (g_.valuation(a) < 0) a = g_.shift(a, -g_.valuation(a));
    }
    // Arguments that are constants exactly (a step function's value beside
    // its step: ceil(−cos(x)) at 0 is 0) make the call the constant of
    // their values (floor(ceil(−cos(x))) is floor(0)).
    if (all_exact_constants(args)) {
      if (std::optional<SeriesNodeId> form = at_a_pole(call_id, node, row, values)) return *form;
      return g_.constant(call_value(call_id, row, values));
    }
    NeededArguments needed;
    for (size_t i = 0; i < node.args.size(); ++i) {
      if (depends_.depends(node.args[i])) needed.add(i);
    }
    std::optional<PartialList> parts;
    if (row != nullptr && row->partials != nullptr) parts = row->partials(node.args, needed, pool_);
    std::optional<Element> side;
    if (row != nullptr && row->cut_side_form != nullptr && args.size() == 1 && g_.valuation(args[0]) == 0) {
      const auto form = [&](CutArgument z, int8_t piece, int8_t s) { return row->cut_side_form(pool_, z, piece, s); };
      side = side_value(node.args[0], args[0], row->branch_cuts, node.name, form);
    }
    if (!side) {
      if (std::optional<SeriesNodeId> form = at_a_pole(call_id, node, row, values)) return *form;
    }
    const Element value = side ? *side : call_value(call_id, row, values);
    if (!parts) {
      if (std::optional<SeriesNodeId> beside = beside_a_jump(call_id, row, node, args, values)) return *beside;
      if (std::optional<SeriesNodeId> near = written_near_point(row, node, values, value)) return *near;
      if (std::optional<SeriesNodeId> picked = picked_near_point(call_id, row, node, args, values)) return *picked;
      return g_.opaque(value, node.name);
    }
    // The placeholder first: the integrand may hold the call itself.
    const SeriesNodeId fn = g_.integral(value);
    memo_.insert_or_assign(call_id, fn);
    std::vector<SeriesNodeId> terms;
    for (const Partial& p : parts->items()) {
      if (!needed.has(p.arg)) continue;
      SeriesNodeId term = g_.derivative(args[p.arg]);
      for (ExprId factor : p.factor_list()) term = product(build(factor), term);
      terms.push_back(term);
    }
    const SeriesNodeId integrand = terms.empty() ? g_.zero() : g_.sum(terms);
    g_.set_integrand(fn, integrand);
    refuse_pole(integrand, "the derivative of " + node.name, node.name + " is singular at the expansion point");
    return fn;
  }

  // A step or sign of u·s, u a factor not known near the point
  // (unknown_times), is bounded there and not known either; abs of it is
  // |u|·sign(s) times s: sign(floor(1 + c·x))·x^2 is O(x^2) for a c whose
  // sign is not proven. Absent for any other call, whose value at u·s may
  // be no bounded one (1/u).
  std::optional<SeriesNodeId> bounded_of_unknown(const PrimitiveRow* row, const FuncNode& node,
                                                 const std::vector<SeriesNodeId>& args) {
    if (row == nullptr || args.size() != 1) return std::nullopt;
    const std::optional<std::pair<SeriesNodeId, std::string>> u = g_.unknown_factor(args[0]);
    if (!u) return std::nullopt;
    if (row->sign_side_form != nullptr && row->singularities == RealSingularities::None) {
      return g_.unknown_times(u->first, node.name);
    }
    if (row->step_side_value != nullptr || row->singularities == RealSingularities::SignChange) {
      return g_.unknown_times(g_.constant(f_.one()), node.name);
    }
    return std::nullopt;
  }

  // A call of one argument whose value at the point is a pole or other
  // singularity of its function (tan at acos(0) = π/2, log at 0): the
  // table's reading form, where it writes the call as a quotient that is the
  // call wherever it has a value (tan as sin/cos: tan(acos(x)) as
  // √(1 − x²)/x), expands to its Laurent series; any other is refused naming
  // the call and its argument's value. Absent where the value is not proven
  // missing.
  std::optional<SeriesNodeId> at_a_pole(ExprId call_id, const FuncNode& node, const PrimitiveRow* row,
                                        const std::vector<Element>& values) {
    if (row == nullptr || values.size() != 1) return std::nullopt;
    const ExprId argument = dom_.to_expr(values[0]);
    if (!dom_.without_value(pool_.func(node.name, {argument}))) return std::nullopt;
    if (row->reading_form != nullptr) {
      if (const ExprId form = row->reading_form(node.args, pool_); form != call_id) return build(form);
    }
    SeriesError e(SeriesErrorKind::NotExpandable,
                  "series: " + to_plain_capped(pool_, call_id, 200) + " has no expansion at the point: its argument is " +
                      to_plain_capped(pool_, argument, 200) + " there, where " + node.name + " has no value");
    e.set_remediation("the function has a pole or a logarithmic singularity at its argument's value there; write "
                      "the expression so that no call meets one at the point (log(sin(x)) - log(x) as "
                      "log(sin(x)/x)), or expand at another point");
    throw e;
  }

  // A call without partial derivatives that the table writes without itself
  // near the point, for an argument real there: abs and sign of an argument
  // whose value at the point has a proven sign as its sign_side_form
  // (abs(u) = ±u, sign(u) = ±1), a step function whose argument's value at
  // the point is a rational off its steps as that constant value. Absent
  // elsewhere (abs at a zero of its argument, a step at the point).
  std::optional<SeriesNodeId> written_near_point(const PrimitiveRow* row, const FuncNode& node,
                                                 const std::vector<Element>& values, const Element& value) {
    if (row == nullptr || values.size() != 1) return std::nullopt;
    if (row->sign_side_form == nullptr && row->step_side_value == nullptr) return std::nullopt;
    if (!near().real_near_point(node.args[0])) return std::nullopt;
    if (row->sign_side_form != nullptr) {
      if (dom_.zero(values[0]) != Truth::False) return std::nullopt;
      const std::optional<int8_t> sign = decide_sign(dom_.to_expr(values[0]), pool_, budget_);
      if (!sign || *sign == 0) return std::nullopt;
      return build(row->sign_side_form(pool_, node.args[0], *sign));
    }
    const std::optional<BigRat> v = dom_.as_rational(values[0]);
    if (!v || row->step_side_value(*v, 1) || !dom_.as_rational(value)) return std::nullopt;
    return g_.constant(value);
  }

  // min and max whose arguments' values at the point are strictly ordered
  // are the argument they pick there on a whole neighbourhood of it (each
  // argument has an expansion there): that argument's expansion (min(−4,
  // x^2) at 0 is −4, so floor of it is −4 on both sides). Where values are
  // equal, the argument picked on each side is the one the signs there of
  // their differences pick (signs_beside; arguments whose expansions agree
  // to every order searched are one): on both sides where that is one
  // argument (max(x − x^3, 1 − cos(x)) at 0 is x − x^3 above and 1 − cos(x)
  // below, so floor(1 + max(…)) is 1 on both), else SidesDiffer, for the
  // caller to expand each side apart (min(x, x^2) at 0 is x^2 above and x
  // below: no series past its value). Absent where a value's order or a
  // sign beside is not proven.
  std::optional<SeriesNodeId> picked_near_point(ExprId call_id, const PrimitiveRow* row, const FuncNode& node,
                                                const std::vector<SeriesNodeId>& args,
                                                const std::vector<Element>& values) {
    if (row == nullptr || row->picked_argument == PickedArgument::None) return std::nullopt;
    std::vector<ExprId> at;
    for (const Element& v : values) at.push_back(dom_.to_expr(v));
    const std::optional<PickedValue> p = picked_argument_value(row->picked_argument, at, pool_, budget_);
    if (!p) return std::nullopt;
    if (p->strict) return args[p->index];
    std::vector<size_t> tied;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i == p->index || dom_.zero(f_.sub(values[i], values[p->index])) == Truth::True) tied.push_back(i);
    }
    const int8_t better = row->picked_argument == PickedArgument::Least ? int8_t{-1} : int8_t{1};
    const SeriesNodeId minus_one = g_.constant(f_.from_i64(-1));
    // The argument picked on each side: {above, below}.
    size_t above = tied[0], below = tied[0];
    for (size_t k = 1; k < tied.size(); ++k) {
      const size_t i = tied[k];
      const auto sign = [&](size_t best) -> std::optional<std::pair<int8_t, int8_t>> {
        // One node, or two constants exactly whose values are equal, are
        // one function: their difference is not expanded to every order
        // searched (max(1 − cos(h), 1 − cos(h)), min(2, 2) beside a step).
        if (args[i] == args[best] || (g_.exact_constant(args[i]) && g_.exact_constant(args[best]))) {
          return std::pair{int8_t{0}, int8_t{0}};
        }
        return signs_beside(g_.sum({args[i], product(minus_one, args[best])}), true);
      };
      const std::optional<std::pair<int8_t, int8_t>> to_above = sign(above);
      const std::optional<std::pair<int8_t, int8_t>> to_below = above == below ? to_above : sign(below);
      if (!to_above || !to_below) return std::nullopt;
      if (to_above->first == better) above = i;
      if (to_below->second == better) below = i;
    }
    if (above == below) return args[above];
    if (both_sides()) throw SidesDiffer{call_id, node.args[below], node.args[above], false};
    return args[side_ < 0 ? below : above];
  }

  // A call without partial derivatives at a break of its function: a step
  // function (the table's step_side_value) at a rational step, sign and abs
  // (sign_side_form) at a proven zero of their argument, atan2 on its cut at
  // a proven negative x. The value at the point of a function that jumps
  // there is not its value beside it (floor(x) is 0 at 0 and −1 just below;
  // ceil(−cos(x)) is −1 at 0 and 0 beside it), so such a call has no
  // constant term of its own. It is read on each side by the sign there of
  // its argument minus the step (signs_beside): a step function as its
  // constant value there, sign as ±1, abs as ±u; where both sides are asked
  // (not a variable of a positive domain at 0, nor a builder expanding on
  // one side) and they differ, SidesDiffer, and the expansion is taken on
  // each side apart. atan2 stands where its first argument is positive on
  // every side asked (its value on the cut is the one from above it). A
  // function that jumps, at an argument not real near the point or whose
  // sign beside it is not proven (a term past an opaque call's value
  // included), is bounded there but not known: a node whose every
  // coefficient is refused with its own DiffError text (g_.unknown_times,
  // a product with what vanishes to the order asked excepted); abs
  // there keeps its value (it is continuous) and is refused past it.
  // Absent off those breaks; a step or sign at an argument whose value is
  // a number not read as a rational, or not proven 0, is read by
  // off_its_breaks.
  std::optional<SeriesNodeId> beside_a_jump(ExprId call_id, const PrimitiveRow* row, const FuncNode& node,
                                            const std::vector<SeriesNodeId>& args, const std::vector<Element>& values) {
    if (row == nullptr) return std::nullopt;
    if (row->singularities == RealSingularities::CutOnNegativeAxis && values.size() == 2) {
      if (dom_.zero(values[0]) != Truth::True) return std::nullopt;
      if (decide_sign(dom_.to_expr(values[1]), pool_, budget_) != int8_t{-1}) return std::nullopt;
      const std::optional<std::pair<int8_t, int8_t>> y = signs_beside(args[0]);
      if (y && y->first > 0 && (!both_sides() || y->second > 0)) return std::nullopt;
      throw_no_derivative(node.name);
    }
    if (values.size() != 1) return std::nullopt;
    const bool jumps = row->singularities != RealSingularities::None;
    BigRat step;
    if (row->step_side_value != nullptr) {
      const std::optional<BigRat> v = dom_.as_rational(values[0]);
      if (!v) return off_its_breaks(row, node, values[0]);
      if (!row->step_side_value(*v, 1)) return std::nullopt;
      step = *v;
    } else if (row->sign_side_form == nullptr) {
      return std::nullopt;
    } else if (const Truth zero = dom_.zero(values[0]); zero != Truth::True) {
      if (zero == Truth::Unknown && jumps) return off_its_breaks(row, node, values[0]);
      return std::nullopt;
    }
    std::optional<std::pair<int8_t, int8_t>> sides;
    if (near().real_near_point(node.args[0])) {
      sides = signs_beside(g_.sum({args[0], g_.constant(field_from_rational(f_, -step))}));
    }
    if (!sides) {
      if (!jumps) return std::nullopt;
      // Its argument has no pole, so the call is bounded near the point:
      // refused where its value is read, not here (floor(max(4·x, x) + 1)·x^2
      // is O(x) whichever side is which).
      return g_.unknown_times(g_.constant(f_.one()), node.name);
    }
    // The call as it is where its argument minus the step has the sign s.
    const auto written = [&](int8_t s) {
      return row->step_side_value != nullptr ? rational_to_expr(pool_, *row->step_side_value(step, s))
                                             : row->sign_side_form(pool_, node.args[0], s);
    };
    if (both_sides() && sides->first != sides->second) {
      throw SidesDiffer{call_id, written(sides->second), written(sides->first), jumps};
    }
    const int8_t s = side_ < 0 ? sides->second : sides->first;
    if (row->step_side_value != nullptr) return g_.constant(field_from_rational(f_, *row->step_side_value(step, s)));
    return build(written(s));
  }

  // A function that jumps (floor, ceil, round, sign) at an argument whose
  // value v at the point is a number not read as a rational, nor proven 0
  // for sign (floor(cos(1) + x), or 1 + 2·round(e − 1/2) + 4·(x − 1), which
  // is the step 5): its value there is its expansion only off its breaks,
  // and there it is constant near the point, step_value_between_breaks, that
  // constant exactly, so a step of it is read at it (floor(−floor(1/2 −
  // ceil(−e^(−x)/2 − 1))) at 1/2). A v past 2^52, which no double places
  // between two steps, is off them where sin(π·v) (cos(π·v) for round) has
  // a proven sign, and the call is then its value (opaque, as before).
  // Refused where none of this is proven; absent (the value as before)
  // where v holds symbols, as every expansion in them holds for their
  // generic values, or the argument is not real near the point.
  std::optional<SeriesNodeId> off_its_breaks(const PrimitiveRow* row, const FuncNode& node, const Element& value) {
    if (!near().real_near_point(node.args[0])) return std::nullopt;
    const ExprId v = dom_.to_expr(value);
    std::set<ExprId> symbols;
    collect_symbols(pool_, v, symbols);
    if (!symbols.empty()) return std::nullopt;
    if (const std::optional<BigRat> c = step_value_between_breaks(*row, v, pool_, budget_)) {
      return g_.constant(field_from_rational(f_, *c));
    }
    if (row->singularities == RealSingularities::SignChange) throw_no_derivative(node.name);
    const std::optional<double> d = eval_expr(v, {}, pool_, budget_);
    if (d && std::fabs(*d) < 0x1p52) throw_no_derivative(node.name);
    // No double places v between two steps (floor(10^20·e)): its value
    // stands where sin(π·v) (cos(π·v) for round) is proven nonzero.
    const bool halves = row->singularities == RealSingularities::HalfIntegers;
    const ExprId wave = pool_.func(halves ? FunctionHead::Cos : FunctionHead::Sin, {pool_.mul({pi_expr(pool_), v})});
    const std::optional<int8_t> off = decide_sign(wave, pool_, budget_);
    if (!off || *off == 0) throw_no_derivative(node.name);
    return std::nullopt;
  }

  // Whether the expansion holds on both sides of the point: h of either
  // sign, not a variable of a positive domain at 0 nor one side asked.
  bool both_sides() const { return side_ == 0 && !variable_positive_; }

  // The signs of s (without a pole) just above and just below the point:
  // those of its first term c·h^e whose coefficient is not proven 0, c's
  // sign above and c's times (−1)^e below. Absent where that coefficient's
  // zero or sign is not decided, a coefficient before it is refused with a
  // DiffError (it lies past an opaque call's value), or s vanishes to every
  // order searched ({0, 0} there instead where `zero_if_vanishing`).
  std::optional<std::pair<int8_t, int8_t>> signs_beside(SeriesNodeId s, bool zero_if_vanishing = false) {
    for (int64_t i = 0; i <= search_limit_; ++i) {
      const Element* term = nullptr;
      try {
        term = &g_.coefficient(s, static_cast<size_t>(i));
      } catch (const SeriesError& e) {
        // A term past the value of a call without a derivative (min(x, −x)
        // at 0 is 0, and what follows is not known): no sign is found, and
        // abs of it keeps its value 0 to order 1.
        if (e.kind() != SeriesErrorKind::Diff) throw;
        return std::nullopt;
      }
      const Element& c = *term;
      const Truth zero = dom_.zero(c);
      if (zero == Truth::True) continue;
      if (zero == Truth::Unknown) return std::nullopt;
      const std::optional<int8_t> sign = decide_sign(dom_.to_expr(c), pool_, budget_);
      if (!sign || *sign == 0) return std::nullopt;
      const bool odd = ((g_.valuation(s) + i) % 2) != 0;
      return std::pair{*sign, static_cast<int8_t>(odd ? -*sign : *sign)};
    }
    if (zero_if_vanishing) return std::pair{int8_t{0}, int8_t{0}};
    return std::nullopt;
  }

  const CoefficientDomain<F>& dom_;
  ExprPool& pool_;
  LazySeries<F>& g_;
  const F& f_;
  ExprId var_;
  Dependence depends_;
  int64_t search_limit_;
  int8_t side_;
  Budget* budget_;
  // h = x − a is known to be ≥ 0 (x of a positive domain, or an exponential,
  // at 0): a power of a zero of h is then a power of h.
  bool variable_positive_;
  Element point_;
  // Values near the point (the realness, parts and signs of arguments at a cut).
  std::optional<ValuesNearPoint> near_;
  std::unordered_map<ExprId, std::vector<Element>> parts_;
  std::unordered_map<ExprId, std::vector<Element>> truncated_parts_;
  SeriesNodeId variable_ = 0;
  std::unordered_map<ExprId, SeriesNodeId> memo_;
};

}  // namespace quorvane
