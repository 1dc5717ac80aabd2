#include "core/series/series.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/algebra/field_pow.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/walk.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/series/coefficient_domain.hpp"
#include "core/series/expansion_walk.hpp"
#include "core/series/lazy_series.hpp"
#include "core/series/rational_series.hpp"
#include "core/render/display.hpp"
#include "core/series/series_error.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/cut_place.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/near_point.hpp"
#include "core/zero_test/undefined_at.hpp"

namespace quorvane {

namespace {

// The longest text of an expression a message quotes.
constexpr size_t kSeriesTextBytes = 200;
// Valuations beyond this are clamped (a node of a higher one is zero to any
// order a caller can ask for); a pole of a higher order is refused.
constexpr int64_t kValuationCap = int64_t(1) << 40;

template <Field F>
class SeriesBuilder {
 public:
  using Element = FieldElement<F>;
  using Result = SeriesNodeId;
  using Frame = ExpansionFrame<SeriesNodeId>;

  // `parts`: the values of polynomial subexpressions read beforehand
  // (polynomial_parts), each a finite node of the graph.
  SeriesBuilder(const CoefficientDomain<F>& dom, LazySeries<F>& graph, ExprId var, Element point, bool point_is_zero,
                int64_t search_limit, std::unordered_map<ExprId, std::vector<Element>> parts, Budget* budget)
      : dom_(dom), pool_(dom.pool()), g_(graph), f_(dom.field()), var_(var), depends_(dom.pool(), var),
        search_limit_(search_limit), budget_(budget),
        variable_positive_(point_is_zero && (possible_signs(dom.pool(), var) & ~(kSignZero | kSignPositive)) == 0),
        point_(point),
        parts_(std::move(parts)) {
    // The limit code expands in an exponential ω of its own variable, whose
    // other symbols stand for that variable's limit: the sides of cuts are
    // its own reading (limit_at_cuts), taken before.
    symbol_variable_ = is_symbol(pool_, var);
    variable_ = point_is_zero ? g_.polynomial(1, {f_.one()}) : g_.polynomial(0, {std::move(point), f_.one()});
  }

  SeriesNodeId build(ExprId e) {
    IdMemo<SeriesNodeId> memo(memo_);
    return walk(*this, memo, WalkKey{e}, budget_);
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
      const auto& p = n.as<PowNode>();
      return WalkStep<SeriesNodeId>::finish(power(fr.kids[0], p.base, p.exponent));
    }
    if (fr.next < ChildList(n).size()) return next_child(fr);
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

  SeriesNodeId product(SeriesNodeId a, SeriesNodeId b) {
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

  // The sign near the point of the part of the argument s across its cut
  // (the imaginary part, or the real one for a cut on the imaginary line):
  // that of the first coefficient whose part across is not proven 0, where
  // h > 0 or that coefficient's power of h is even.
  std::optional<int8_t> side_across(SeriesNodeId s, BranchCuts cuts) {
    const bool imaginary_line = cuts == BranchCuts::ImaginaryBeyondOne;
    for (int64_t k = 1; k <= search_limit_; ++k) {
      const std::optional<ComplexParts> z = near().parts(dom_.to_expr(g_.at_exponent(s, k)));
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

  // f at the constant term of an argument that may lie on a cut of f while
  // the argument leaves the real line: the principal value is the limit
  // from the side the cut is continuous with only. The side is taken where
  // the first term across the cut has a proven sign and h^k of it has one
  // (h > 0: the variable of a positive domain at 0; or k even and h real);
  // else the expansion is refused. Nothing where the argument is real near
  // the point, its value is off every cut, or at an end of one (a branch
  // point, which has no expansion: the derivative's singularity refuses it).
  template <class Form>
  std::optional<Element> side_value(ExprId argument, SeriesNodeId s, BranchCuts cuts, const std::string& name,
                                    Form&& form) {
    if (!symbol_variable_ || cuts == BranchCuts::None || cuts == BranchCuts::Unlisted ||
        near().real_near_point(argument)) {
      return std::nullopt;
    }
    // A zero argument is the branch point, refused where the call is read.
    const Element value = g_.at_exponent(s, 0);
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

  // f(args) at the point: the table's exact value, else the call of the
  // arguments' constant terms as a constant of the expansion.
  Element call_value(ExprId call_id, const PrimitiveRow* row, const std::vector<Element>& values) {
    if (row != nullptr && row->exact_value != nullptr && values.size() == 1) {
      if (std::optional<BigRat> r = dom_.as_rational(values[0])) {
        if (std::optional<BigRat> exact = row->exact_value(*r)) return field_from_rational(f_, *exact);
      }
    }
    const auto& node = pool_.node(call_id).as<FuncNode>();
    std::vector<ExprId> args;
    for (const Element& v : values) args.push_back(dom_.to_expr(v));
    return value_of(pool_.func(node.name, std::move(args)));
  }

  SeriesNodeId call(ExprId call_id, std::vector<SeriesNodeId> args) {
    const FuncNode node = pool_.node(call_id).as<FuncNode>();
    const PrimitiveRow* row = builtin_row(pool_.function_head(call_id));
    std::vector<Element> values;
    for (SeriesNodeId& a : args) {
      values.push_back(constant_term(a, node.name));
      // An argument whose negative powers all cancel (log(1 + h)/h) starts
      // at h^0: its derivative, and so the integrand of the call, must not
      // reach back below the call's own first coefficient.
      if (g_.valuation(a) < 0) a = g_.shift(a, -g_.valuation(a));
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
    const Element value = side ? *side : call_value(call_id, row, values);
    if (!parts) return g_.opaque(value, node.name);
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

  const CoefficientDomain<F>& dom_;
  ExprPool& pool_;
  LazySeries<F>& g_;
  const F& f_;
  ExprId var_;
  Dependence depends_;
  int64_t search_limit_;
  Budget* budget_;
  // h = x − a is known to be ≥ 0 (x of a positive domain, or an exponential,
  // at 0): a power of a zero of h is then a power of h.
  bool variable_positive_;
  Element point_;
  // Values near the point (the realness, parts and signs of arguments at a cut).
  std::optional<ValuesNearPoint> near_;
  bool symbol_variable_ = false;
  std::unordered_map<ExprId, std::vector<Element>> parts_;
  SeriesNodeId variable_ = 0;
  std::unordered_map<ExprId, SeriesNodeId> memo_;
};

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t saturating_mul(uint64_t a, const BigInt& b) {
  if (a == 0) return 0;
  const BigInt m = b.sign() < 0 ? -b : b;
  if (!m.fits_u64()) return UINT64_MAX;
  const uint64_t v = m.to_u64();
  return v > UINT64_MAX / a ? UINT64_MAX : a * v;
}

// The frame of the degree walks: a node, its next child and the degree so far.
struct DegreeFrame {
  ExprId id = 0;
  size_t next = 0;
  uint64_t acc = 0;
};

WalkStep<uint64_t> next_degree_child(DegreeFrame& f, const ExprNode& n) {
  const ChildList children(n);
  if (f.next < children.size()) return WalkStep<uint64_t>::visit(children[f.next++]);
  return WalkStep<uint64_t>::finish(f.acc);
}

// The walk of written_degree: each node's degree from its children's.
class WrittenDegree {
 public:
  using Result = uint64_t;
  using Frame = DegreeFrame;

  explicit WrittenDegree(const ExprPool& pool) : pool_(pool) {}

  WalkStep<uint64_t> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    f.acc = 0;
    const ExprNode& n = pool_.node(key.id);
    if (n.kind() == NodeKind::Symbol) return WalkStep<uint64_t>::finish(1);
    return next_degree_child(f, n);
  }

  WalkStep<uint64_t> resume(Frame& f, uint64_t& child) {
    const ExprNode& n = pool_.node(f.id);
    if (const auto* p = n.get_if<PowNode>()) {
      if (f.next == 1) {
        if (const std::optional<BigRat> q = rational_value(pool_, p->exponent)) {
          return WalkStep<uint64_t>::finish(saturating_mul(child, q->numerator()));
        }
      }
      f.acc = saturating_add(f.acc, child);
    } else if (n.kind() == NodeKind::Mul) {
      f.acc = saturating_add(f.acc, child);
    } else {
      f.acc = std::max(f.acc, child);
    }
    return next_degree_child(f, n);
  }

 private:
  const ExprPool& pool_;
};

[[noreturn]] void throw_too_large(const std::string& message, const std::string& remediation) {
  SeriesError e(SeriesErrorKind::TooLarge, message);
  e.set_remediation(remediation);
  throw e;
}

void check_term_count(int64_t valuation, int64_t order) {
  if (order - valuation > kMaxSeriesTerms) {
    throw SeriesError(SeriesErrorKind::TooLarge, "series: " + std::to_string(order - valuation) +
                                                     " terms from the valuation to the order, above the cap " +
                                                     std::to_string(kMaxSeriesTerms));
  }
}

ExprId base_of(ExprPool& pool, ExprId x, ExprId a) {
  if (is_zero(pool, a)) return x;
  return pool.add({x, pool.mul({pool.integer_i64(-1), a})});
}

// The largest exponent the truncated reading raises a polynomial to; a
// larger one is the lazy graph's (Miller's recurrence).
constexpr int64_t kMaxTruncatedPower = int64_t(1) << 16;

// A polynomial shape in x (sums, commuting products and powers to small
// non-negative Integer exponents of x and of constants) read by the
// conversion walk as polynomials in h = x − a truncated below the order.
// Each level's value is released once its parent has read it, so a chain
// 10^5 deep holds about one level at a time; the lazy graph keeps every
// node's coefficients, which for a chain with symbolic levels (e + s_i,
// e·k) grew with the square of its depth. Anything else (a call, a root or
// a negative power of x) is refused, and the lazy graph expands it.
template <Field F>
class TruncatedPolynomialReading {
 public:
  using Element = FieldElement<F>;
  using Value = std::vector<Element>;  // coefficients of h^0, h^1, … below the order

  TruncatedPolynomialReading(const CoefficientDomain<F>& dom, ExprId x, const Element& point, size_t order,
                             Budget* budget)
      : dom_(dom), pool_(dom.pool()), f_(dom.field()), x_(x), depends_(dom.pool(), x), order_(order),
        budget_(budget) {
    variable_ = f_.is_zero(point) ? Value{f_.zero(), f_.one()} : Value{point, f_.one()};
    if (variable_.size() > order_) variable_.erase(variable_.begin() + static_cast<std::ptrdiff_t>(order_), variable_.end());
  }

  bool is_leaf(ExprId id, const ExprNode& n) const {
    // A non-commuting product is the lazy graph's to refuse.
    return id == x_ || !depends_.depends(id) || !pool_.is_commutative(id) ||
           (n.kind() != NodeKind::Add && n.kind() != NodeKind::Mul && n.kind() != NodeKind::Pow);
  }
  Value leaf(ExprId id, const ExprNode&) const {
    if (id == x_) return variable_;
    if (depends_.depends(id)) throw_conversion_error(ConversionErrorKind::UnsupportedFunction, "no polynomial in x");
    return {dom_.read(id)};
  }
  int64_t exponent(ExprId e) const {
    const std::optional<int64_t> k = as_i64(pool_, e);
    if (!k || *k < 0 || *k > kMaxTruncatedPower) {
      throw_conversion_error(ConversionErrorKind::NonConstantExponent, "no small power of a polynomial in x");
    }
    return *k;
  }
  Value zero() const { return {}; }
  Value one() const { return {f_.one()}; }
  // A sum's first term is taken whole, and a coefficient is set where the
  // other is zero: a chain level copies no coefficient it need not.
  void add_into(Value& acc, Value&& term) const {
    if (acc.empty()) {
      acc = std::move(term);
      return;
    }
    if (acc.size() < term.size()) acc.resize(term.size(), f_.zero());
    for (size_t i = 0; i < term.size(); ++i) {
      if (f_.is_zero(acc[i])) {
        acc[i] = std::move(term[i]);
      } else if (!f_.is_zero(term[i])) {
        field_add_to(f_, acc[i], term[i]);
      }
    }
  }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    if (a.empty() || b.empty()) return {};
    const size_t length = std::min(order_, a.size() + b.size() - 1);
    charge(budget_, a.size() * b.size());
    Value out(length, f_.zero());
    Element scratch = f_.zero();
    for (size_t i = 0; i < a.size() && i < length; ++i) {
      if (f_.is_zero(a[i])) continue;
      for (size_t j = 0; j < b.size() && i + j < length; ++j) {
        if (f_.is_zero(b[j])) continue;
        if (f_.is_zero(out[i + j])) {
          out[i + j] = f_.mul(a[i], b[j]);
        } else {
          field_add_product(f_, out[i + j], a[i], b[j], scratch);
        }
      }
    }
    return out;
  }
  Value pow(const Value& base, int64_t e) const {
    Value result = one(), square = base;
    for (uint64_t k = static_cast<uint64_t>(e);;) {
      if (k & 1) result = mul(result, square);
      k >>= 1;
      if (k == 0) return result;
      square = mul(square, square);
    }
  }

 private:
  const CoefficientDomain<F>& dom_;
  ExprPool& pool_;
  const F& f_;
  ExprId x_;
  mutable Dependence depends_;
  size_t order_;
  Budget* budget_;
  Value variable_;
};

constexpr uint64_t kNotPolynomial = UINT64_MAX;

// The walk of polynomial_parts' first pass: a node's degree in x when it is
// a polynomial shape the truncated reading takes (kNotPolynomial otherwise,
// found without visiting what lies below a call or a power it refuses).
class PolynomialDegree {
 public:
  using Result = uint64_t;
  using Frame = DegreeFrame;

  PolynomialDegree(const ExprPool& pool, ExprId x, Dependence& depends)
      : pool_(pool), x_(x), depends_(depends) {}

  WalkStep<uint64_t> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    f.acc = 0;
    if (key.id == x_) return WalkStep<uint64_t>::finish(1);
    if (!depends_.depends(key.id)) return WalkStep<uint64_t>::finish(0);
    const ExprNode& n = pool_.node(key.id);
    if (!pool_.is_commutative(key.id)) return WalkStep<uint64_t>::finish(kNotPolynomial);
    if (const auto* p = n.get_if<PowNode>()) {
      const std::optional<int64_t> k = as_i64(pool_, p->exponent);
      if (!k || *k < 0 || *k > kMaxTruncatedPower) return WalkStep<uint64_t>::finish(kNotPolynomial);
      f.acc = static_cast<uint64_t>(*k);
      return WalkStep<uint64_t>::visit(p->base);
    }
    if (n.kind() != NodeKind::Add && n.kind() != NodeKind::Mul) return WalkStep<uint64_t>::finish(kNotPolynomial);
    return next_degree_child(f, n);
  }

  WalkStep<uint64_t> resume(Frame& f, uint64_t& child) {
    if (child == kNotPolynomial) return WalkStep<uint64_t>::finish(kNotPolynomial);
    const ExprNode& n = pool_.node(f.id);
    if (n.kind() == NodeKind::Pow) {
      const uint64_t k = f.acc;
      return WalkStep<uint64_t>::finish(k != 0 && child > (kNotPolynomial - 1) / k ? kNotPolynomial - 1 : child * k);
    }
    f.acc = n.kind() == NodeKind::Add ? std::max(f.acc, child) : std::min(kNotPolynomial - 1, saturating_add(f.acc, child));
    return next_degree_child(f, n);
  }

 private:
  const ExprPool& pool_;
  ExprId x_;
  Dependence& depends_;
};

// The walk of polynomial_parts' second pass: from the root down through
// what is no polynomial, collecting the largest polynomial subexpressions
// of degree at most `max_degree` in x (sums, products and powers only: x
// and constants the lazy graph takes as they are).
class PolynomialRoots {
 public:
  using Result = char;
  struct Frame {
    ExprId id = 0;
    size_t next = 0;
  };

  PolynomialRoots(const ExprPool& pool, ExprId x, uint64_t max_degree, Budget* budget)
      : pool_(pool), x_(x), max_degree_(max_degree), depends_(pool, x), degree_(pool, x, depends_),
        budget_(budget) {}

  WalkStep<char> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    if (key.id == x_ || !depends_.depends(key.id)) return WalkStep<char>::finish(0);
    const NodeKind kind = pool_.node(key.id).kind();
    if (kind == NodeKind::Add || kind == NodeKind::Mul || kind == NodeKind::Pow) {
      IdMemo<uint64_t> memo(degrees_);
      if (walk(degree_, memo, WalkKey{key.id}, budget_) <= max_degree_) {
        roots_.push_back(key.id);
        return WalkStep<char>::finish(0);
      }
    }
    return next_child(f);
  }
  WalkStep<char> resume(Frame& f, char&) { return next_child(f); }

  std::vector<ExprId>& roots() { return roots_; }

 private:
  WalkStep<char> next_child(Frame& f) {
    const ChildList children(pool_.node(f.id));
    if (f.next < children.size()) return WalkStep<char>::visit(children[f.next++]);
    return WalkStep<char>::finish(0);
  }

  const ExprPool& pool_;
  ExprId x_;
  uint64_t max_degree_;
  Dependence depends_;
  PolynomialDegree degree_;
  std::unordered_map<ExprId, uint64_t> degrees_;
  Budget* budget_;
  std::vector<ExprId> roots_;
};

// The largest polynomial subexpressions of `expr` in h = x − point of degree
// at most `max_degree` (every coefficient: the reading truncates past the
// degree, so nothing is lost), read together before the lazy graph is built,
// each distinct node once and each level released once read. In the graph
// every node keeps its coefficients; a chain 10^5 deep with symbolic levels
// under a division or a call took memory growing with the square of its
// depth there, and is one finite node of a few coefficients here.
template <Field F>
std::unordered_map<ExprId, std::vector<FieldElement<F>>> polynomial_parts(const CoefficientDomain<F>& dom,
                                                                          ExprId expr, ExprId x,
                                                                          const FieldElement<F>& point,
                                                                          uint64_t max_degree, Budget* budget) {
  std::unordered_map<ExprId, std::vector<FieldElement<F>>> parts;
  PolynomialRoots finder(dom.pool(), x, max_degree, budget);
  {
    std::unordered_map<ExprId, char> seen;
    IdMemo<char> memo(seen);
    walk(finder, memo, WalkKey{expr}, budget);
  }
  if (finder.roots().empty()) return parts;
  TruncatedPolynomialReading<F> algebra(dom, x, point, static_cast<size_t>(max_degree) + 1, budget);
  std::optional<std::vector<std::vector<FieldElement<F>>>> values =
      PolyWalk<TruncatedPolynomialReading<F>>(dom.pool(), algebra, budget).try_run_all(finder.roots());
  if (!values) return parts;
  for (size_t i = 0; i < values->size(); ++i) parts.emplace(finder.roots()[i], std::move((*values)[i]));
  return parts;
}

// The coefficients c_v … c_(order−1) as expressions, from the first one not
// proven zero; `coefficient(i)` is c_(v+i).
template <Field F, class Coefficient>
SeriesCoefficients coefficients_out(ExprPool& pool, const CoefficientDomain<F>& dom, ExprId base, int64_t v,
                                    uint32_t order, Coefficient&& coefficient, Budget* budget) {
  SeriesCoefficients out;
  out.base = base;
  const int64_t n = order;
  out.start = static_cast<int32_t>(n);
  if (v >= n) return out;
  check_term_count(v, n);
  const auto count = static_cast<size_t>(n - v);
  size_t first = 0;
  // A coefficient that may be zero is kept: the expansion stays exact with it.
  while (first < count && dom.zero(coefficient(first)) == Truth::True) ++first;
  if (first == count) return out;
  out.start = static_cast<int32_t>(v + static_cast<int64_t>(first));
  for (size_t i = first; i < count; ++i) {
    const FieldElement<F>& c = coefficient(i);
    if (dom.field().is_zero(c)) {
      out.coefficients.push_back(pool.integer_i64(0));
    } else if (std::optional<BigRat> r = dom.as_rational(c)) {
      out.coefficients.push_back(rational_to_expr(pool, *r));
    } else {
      out.coefficients.push_back(simplify(dom.to_expr(c), pool, budget).value);
    }
  }
  return out;
}

template <Field F>
SeriesCoefficients expand_over(ExprPool& pool, const F& field, ExprId expr, ExprId x, ExprId a, uint32_t order,
                               Budget* budget) {
  const CoefficientDomain<F> dom(pool, field, budget);
  FieldElement<F> point = dom.read(a);
  {
    TruncatedPolynomialReading<F> algebra(dom, x, point, order, budget);
    if (std::optional<std::vector<FieldElement<F>>> p =
            PolyWalk<TruncatedPolynomialReading<F>>(pool, algebra, budget).try_run(expr)) {
      const FieldElement<F> zero = field.zero();
      return coefficients_out(
          pool, dom, base_of(pool, x, a), 0, order,
          [&](size_t i) -> const FieldElement<F>& { return i < p->size() ? (*p)[i] : zero; }, budget);
    }
  }
  const int64_t search_limit = static_cast<int64_t>(order) + kLeadingTermSearch;
  std::unordered_map<ExprId, std::vector<FieldElement<F>>> parts =
      polynomial_parts(dom, expr, x, point, static_cast<uint64_t>(search_limit), budget);
  LazySeries<F> graph(field, budget);
  const bool point_is_zero = field.is_zero(point);
  SeriesBuilder<F> builder(dom, graph, x, std::move(point), point_is_zero, search_limit, std::move(parts), budget);
  const SeriesNodeId root = builder.build(expr);
  return coefficients_out(
      pool, dom, base_of(pool, x, a), graph.valuation(root), order,
      [&](size_t i) -> const FieldElement<F>& { return graph.coefficient(root, i); }, budget);
}

SeriesCoefficients from_rational_series(ExprPool& pool, const RationalSeries& s, ExprId x, ExprId a,
                                        uint32_t order, Budget* budget) {
  SeriesCoefficients out;
  out.base = base_of(pool, x, a);
  const int64_t n = order;
  out.start = static_cast<int32_t>(n);
  if (s.start >= n) return out;
  check_term_count(s.start, n);
  out.start = static_cast<int32_t>(s.start);
  for (int64_t i = 0; i < n - s.start; ++i) {
    charge(budget);
    out.coefficients.push_back(s.body.coefficient_is_zero(i) ? pool.integer_i64(0)
                                                             : rational_to_expr(pool, s.body.coefficient(i)));
  }
  return out;
}

}  // namespace

uint64_t written_degree(const ExprPool& pool, ExprId e, Budget* budget) {
  WrittenDegree visitor(pool);
  std::unordered_map<ExprId, uint64_t> map;
  IdMemo<uint64_t> memo(map);
  return walk(visitor, memo, WalkKey{e}, budget);
}

namespace {

[[noreturn]] void throw_too_many_generators() {
  throw_too_large("series: more than " + std::to_string(kMaxSeriesGenerators) + " constants that are not rational",
                  "at most " + std::to_string(kMaxSeriesGenerators) +
                      " distinct symbols and irrational constants (exp(1), sin(1/2), sqrt(2)) take part in one "
                      "expansion; name a combination of them by a symbol of its own");
}

// The generators the constants as written need, in the order the
// conversion walk reads them: the point's, then below the nodes that hold x
// (the kinds the expansion takes apart), each constant operand read whole
// where a walk in operand order first meets it.
class WrittenGenerators {
 public:
  using Result = Unit;
  struct Frame {
    ChildList kids;
    size_t next;
  };

  // `folded`: each constant's calls at rational arguments folded first, as
  // the expansion reads it (interning the folded forms in the reading's
  // order); else its atoms as written, a bound that interns nothing.
  WrittenGenerators(ExprPool& pool, ExprId x, bool folded, Budget* budget)
      : pool_(pool), x_(x), depends_(pool, x), folded_(folded), budget_(budget) {}

  // Adds the atoms of a constant not met yet; false once past the cap.
  bool read(ExprId constant) {
    const std::vector<ExprId> atoms = folded_ ? generator_atoms(pool_, constant, budget_)
                                              : reading_atoms(pool_, constant, constant_reading_rules());
    for (ExprId atom : atoms) {
      if (seen_.insert(atom).second) atoms_.push_back(atom);
    }
    return atoms_.size() <= kMaxSeriesGenerators;
  }
  std::vector<ExprId>& atoms() { return atoms_; }

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.next = 0;
    f.kids = ChildList();
    if (key.id == x_ || atoms_.size() > kMaxSeriesGenerators) return WalkStep<Unit>::finish({});
    if (!depends_.depends(key.id)) {
      read(key.id);
      return WalkStep<Unit>::finish({});
    }
    const NodeKind k = pool_.kind(key.id);
    if (k == NodeKind::Add || k == NodeKind::Mul || k == NodeKind::Pow || k == NodeKind::Func) {
      f.kids = ChildList(pool_.node(key.id));
    }
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  static WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<Unit>::visit(f.kids[f.next++]);
    return WalkStep<Unit>::finish({});
  }

  ExprPool& pool_;
  ExprId x_;
  Dependence depends_;
  bool folded_;
  Budget* budget_;
  std::vector<ExprId> atoms_;
  std::unordered_set<ExprId> seen_;
};

// The generators the constants as written need, the point's and the
// expression's, in the conversion walk's order; counted up to one past the
// cap. The values at the point (sin(1) for sin(x + 1)) come on top as the
// expansion meets them.
std::vector<ExprId> written_generators(ExprPool& pool, ExprId expr, ExprId x, ExprId a, bool folded,
                                       Budget* budget) {
  WrittenGenerators visitor(pool, x, folded, budget);
  if (visitor.read(a)) {
    IdMap<Unit> seen;
    FlatIdMemo<Unit> memo(seen);
    walk(visitor, memo, WalkKey{expr}, budget);
  }
  return std::move(visitor.atoms());
}

// Whether the whole expression is a polynomial shape the truncated reading
// takes (its first attempt then reads every constant, in the order
// written_generators lists them).
bool is_polynomial_shape(const ExprPool& pool, ExprId expr, ExprId x, Budget* budget) {
  Dependence depends(pool, x, budget);
  PolynomialDegree degree(pool, x, depends);
  std::unordered_map<ExprId, uint64_t> degrees;
  IdMemo<uint64_t> memo(degrees);
  return walk(degree, memo, WalkKey{expr}, budget) != kNotPolynomial;
}

SeriesCoefficients expand(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order, Budget* budget) {
  if (std::optional<RationalSeries> fast = rational_series(pool, expr, x, a, order, budget)) {
    return from_rational_series(pool, *fast, x, a, order, budget);
  }
  // Too many generators are refused before any expansion, which would
  // otherwise start again for every new one it met. A polynomial shape
  // meets them all in the order listed, so it starts with them (read as it
  // reads them, folds included: the pool interns what it would). Any other
  // expression gathers them as it goes, in its own order (the order a
  // rational function's terms are normalised in, and its folds interned
  // in); only a bound past the cap has them counted first.
  std::vector<ExprId> generators;
  const bool polynomial = is_polynomial_shape(pool, expr, x, budget);
  if (polynomial || written_generators(pool, expr, x, a, false, budget).size() > kMaxSeriesGenerators) {
    generators = written_generators(pool, expr, x, a, true, budget);
    if (generators.size() > kMaxSeriesGenerators) throw_too_many_generators();
    if (!polynomial) generators.clear();
  }
  for (;;) {
    try {
      if (generators.empty()) return expand_over(pool, RationalField{}, expr, x, a, order, budget);
      const RationalFunctionField field(generators);
      return expand_over(pool, field, expr, x, a, order, budget);
    } catch (const NeedGenerators& need) {
      for (ExprId g : need.atoms) {
        if (std::find(generators.begin(), generators.end(), g) == generators.end()) generators.push_back(g);
      }
      if (generators.size() > kMaxSeriesGenerators) throw_too_many_generators();
    }
  }
}

}  // namespace

SeriesCoefficients series_coefficients(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order,
                                       Budget* budget) {
  if (order == 0) throw_invalid_series_order();
  if (const uint64_t d = written_degree(pool, a, budget); d > kMaxPointDegree) {
    throw_too_large("series: the expansion point has degree " + std::to_string(d) +
                        " in its symbols, above the cap " + std::to_string(kMaxPointDegree),
                    "expand at a point of degree at most " + std::to_string(kMaxPointDegree) +
                        " in its symbols, or name the point by a symbol of its own");
  }
  if (!free_of(pool, a, x)) throw_not_expandable("the expansion point depends on the variable");
  if (!free_of(pool, a, pool.pos_infinity())) {
    SeriesError e(SeriesErrorKind::NotExpandable, "series: the expansion point is infinite");
    e.set_remediation("series are expanded at finite points only; write x = 1/t and expand in t at 0");
    throw e;
  }
  // A size cap met by a constant or a coefficient (y^(10^9) in Q(y), 2^(10^9)
  // read exactly) is a cap of the series; the budget's own limit is not.
  constexpr const char* kCapRemediation =
      "a constant or coefficient of the expansion passes a size cap; lower the exponents or the order";
  try {
    return expand(pool, expr, x, a, order, budget);
  } catch (const ConversionError& e) {
    if (e.kind() != ConversionErrorKind::ExponentTooLarge) throw;
    throw_too_large("series: " + e.message(), kCapRemediation);
  } catch (const LimitExceeded& e) {
    if (const Budget* b = budget_or_current(budget); b != nullptr && b->exhausted()) throw;
    throw_too_large(std::string("series: ") + e.what(), kCapRemediation);
  }
}

namespace {

// An expression or point holding a constant without a value (log 0, Γ(−1),
// a division by a zero in disguise) has no expansion: the algebra of the
// coefficients would fold it into a term. A value the zero test cannot
// place is left to the expansion, which refuses a divisor it cannot place.
void refuse_without_value(ExprPool& pool, ExprId expr, ExprId point, Budget* budget) {
  std::optional<std::string> text = no_value_text(expr, pool, budget, kSeriesTextBytes);
  if (!text) {
    text = no_value_text(point, pool, budget, kSeriesTextBytes);
    if (text) *text = "the expansion point " + *text;
  }
  if (!text) return;
  SeriesError e(SeriesErrorKind::NotExpandable, "series: " + *text);
  e.set_remediation("a part of it has no value whatever the variable is (a pole written with numbers, such as "
                    "log(0) or gamma(-1), or a base proven zero under a negative power), so it has no expansion; "
                    "correct that part");
  throw e;
}

}  // namespace

ExprId series_expand(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order, Budget* budget) {
  // A caller's series is in a symbol: in x + 1, exp(x) would read as a
  // constant. The limit code expands in an exponential node on purpose and
  // calls series_coefficients.
  if (order == 0) throw_invalid_series_order();
  if (!is_symbol(pool, x)) throw_not_expandable("the expansion variable is not a symbol");
  refuse_without_value(pool, expr, a, budget);
  const SeriesCoefficients s = series_coefficients(pool, expr, x, a, order, budget);
  std::vector<ExprId> terms;
  for (size_t j = 0; j < s.coefficients.size(); ++j) {
    const ExprId c = s.coefficients[j];
    if (is_zero(pool, c)) continue;
    const int64_t e = int64_t{s.start} + static_cast<int64_t>(j);
    const ExprId power = e == 1 ? s.base : (e == 0 ? pool.integer_i64(1) : pool.pow(s.base, pool.integer_i64(e)));
    terms.push_back(pool.mul({c, power}));
  }
  terms.push_back(pool.big_o(pool.pow(s.base, pool.integer_i64(order))));
  return pool.add(std::move(terms));
}

}  // namespace quorvane
