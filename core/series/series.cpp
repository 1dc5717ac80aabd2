#include "core/series/series.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/render/display.hpp"
#include "core/series/coefficient_domain.hpp"
#include "core/series/lazy_series.hpp"
#include "core/series/rational_series.hpp"
#include "core/series/series_builder.hpp"
#include "core/series/series_error.hpp"
#include "core/series/truncated_reading.hpp"
#include "core/series/written_shape.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The longest text of an expression a message quotes.
constexpr size_t kSeriesTextBytes = 200;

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

// Whether two expansions to one order are the same: the coefficient of each
// power either holds (0 where one leaves it out) equal by the zero test,
// never by its text; different only where a difference is nonzero at every
// value of the symbols (min(r, 0) and min(r, −1) are one for r ≤ −1).
// Unknown where that is not decided.
Truth same_expansion(ExprPool& pool, const SeriesCoefficients& p, const SeriesCoefficients& q, Budget* budget) {
  const auto at = [](const SeriesCoefficients& s, int64_t e) -> std::optional<ExprId> {
    const int64_t i = e - s.start;
    if (i < 0 || i >= static_cast<int64_t>(s.coefficients.size())) return std::nullopt;
    return s.coefficients[static_cast<size_t>(i)];
  };
  const auto end = [](const SeriesCoefficients& s) {
    return int64_t{s.start} + static_cast<int64_t>(s.coefficients.size());
  };
  Truth same = Truth::True;
  for (int64_t e = std::min(p.start, q.start); e < std::max(end(p), end(q)); ++e) {
    const std::optional<ExprId> c = at(p, e), d = at(q, e);
    if (c == d) continue;
    ExprId difference = c ? *c : *d;
    if (c && d) difference = pool.add({*c, pool.mul({pool.integer_i32(-1), *d})});
    const Truth zero = decide_zero_at_every_value(difference, pool, budget);
    if (zero == Truth::False) return Truth::False;
    if (zero == Truth::Unknown) same = Truth::Unknown;
  }
  return same;
}

// The refusal of an expansion across a call whose two sides differ: where
// the expansions of the two sides are proven different (`same` False), the
// call's jump with its values there (floor(2·x) at 0: −1 on the left, 0 on
// the right), or abs's two forms; where that is not decided, says so
// instead. SeriesError::Diff ("E-SERIES-001"), as for a call without a
// derivative, which a step is there.
[[noreturn]] void refuse_across_jump(ExprPool& pool, const SidesDiffer& jump, ExprId x, ExprId a, Truth same) {
  const std::string call = to_plain_capped(pool, jump.call, kSeriesTextBytes);
  const std::string at =
      to_plain_capped(pool, x, kSeriesTextBytes) + " = " + to_plain_capped(pool, a, kSeriesTextBytes);
  const std::string below = to_plain_capped(pool, jump.below, kSeriesTextBytes);
  const std::string above = to_plain_capped(pool, jump.above, kSeriesTextBytes);
  std::string message;
  if (jump.jumps) {
    message = "series: " + call + " jumps at " + at + ": its value is " + below + " on the left and " + above +
              " on the right";
  } else {
    message = "series: " + call + " is " + below + " on the left of " + at + " and " + above + " on the right";
  }
  if (same == Truth::False) {
    message += jump.jumps ? "; no series holds across the jump" : "; no series holds across " + at;
  } else {
    message += ", and whether the expansions on the two sides agree is not decided";
  }
  SeriesError e(SeriesErrorKind::Diff, message);
  e.set_remediation(same == Truth::False
                        ? "a series holds on one side of the point only: write the call as it is on the side wanted "
                          "(floor(u) as its constant value there, abs(u) as u or -u) and expand that, or expand at "
                          "another point"
                        : "the zero test could not decide whether a coefficient on one side equals the other's; write "
                          "the constants so that it can, or expand the call as it is on one side");
  throw e;
}

// The fewest shape nodes a sum-and-product shape over calls must have to
// be read as truncated series: below it the lazy graph's own nodes cost no
// more.
constexpr size_t kMinTruncatedShape = 64;

// The largest shapes of sums, products and small powers over calls and
// other non-polynomial nodes (a chain of 10^4 levels over sin(x)), read by
// the truncated reading with those nodes' expansions as its leaves, `order`
// coefficients each: each level is released once read, where the lazy graph
// keeps every level's coefficients (memory growing with the square of the
// chain's depth). Shapes with a leaf of negative valuation are left to the
// graph; a leaf the graph refuses refuses the expansion the same way.
template <Field F>
void add_truncated_shapes(ExprPool& pool, const CoefficientDomain<F>& dom, LazySeries<F>& graph,
                          SeriesBuilder<F>& builder, ExprId expr, ExprId x, const FieldElement<F>& point,
                          uint32_t order, Budget* budget) {
  for (const SeriesShape& shape : series_shapes(pool, expr, x, kMinTruncatedShape, budget)) {
    std::unordered_map<ExprId, std::vector<FieldElement<F>>> leaves;
    bool usable = true;
    for (ExprId leaf : shape.leaves) {
      const SeriesNodeId s = builder.build(leaf);
      if (graph.valuation(s) < 0) {
        usable = false;
        break;
      }
      std::vector<FieldElement<F>> coefficients;
      for (int64_t i = 0; i < int64_t{order}; ++i) coefficients.push_back(graph.at_exponent(s, i));
      leaves.emplace(leaf, std::move(coefficients));
    }
    if (!usable) continue;
    TruncatedPolynomialReading<F> algebra(dom, x, point, order, budget);
    algebra.set_series_leaves(&leaves);
    if (std::optional<std::vector<FieldElement<F>>> value =
            PolyWalk<TruncatedPolynomialReading<F>>(pool, algebra, budget).try_run(shape.root)) {
      value->resize(order, dom.field().zero());
      builder.add_truncated_part(shape.root, std::move(*value));
    }
  }
}

// `side`: 0 for the expansion on both sides of the point, ±1 for the one
// just above or below it (SeriesBuilder).
template <Field F>
SeriesCoefficients expand_over(ExprPool& pool, const F& field, ExprId expr, ExprId x, ExprId a, uint32_t order,
                               Budget* budget, bool truncated_shapes = true, int8_t side = 0) {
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
  const FieldElement<F> at = point;
  SeriesBuilder<F> builder(dom, graph, x, std::move(point), point_is_zero, search_limit, std::move(parts), side,
                           budget);
  try {
    if (truncated_shapes) add_truncated_shapes(pool, dom, graph, builder, expr, x, at, order, budget);
    const SeriesNodeId root = builder.build(expr);
    return coefficients_out(
        pool, dom, base_of(pool, x, a), graph.valuation(root), order,
        [&](size_t i) -> const FieldElement<F>& { return graph.coefficient(root, i); }, budget);
  } catch (const TruncatedPast&) {
    // A coefficient past those read was needed (a pole beside the shape, a
    // leading term that vanishes): the lazy graph expands it all.
    return expand_over(pool, field, expr, x, a, order, budget, false, side);
  } catch (const SidesDiffer& jump) {
    // A step on the way takes another value on each side (floor(x) at 0):
    // the expansion is the one both sides give, where they give one
    // (sign(ceil(−2·x)) at −1/2 is 1 on both, min(−4, floor(2·x)) at 0 is
    // −4), else it has none. Sides whose terms below x^1 differ are refused
    // before the whole of either is computed.
    const auto on_side = [&](int8_t s, uint32_t n) {
      return expand_over(pool, field, expr, x, a, n, budget, truncated_shapes, s);
    };
    if (order > 1) {
      if (const Truth same = same_expansion(pool, on_side(1, 1), on_side(-1, 1), budget); same != Truth::True) {
        refuse_across_jump(pool, jump, x, a, same);
      }
    }
    SeriesCoefficients above = on_side(1, order);
    const Truth same = same_expansion(pool, above, on_side(-1, order), budget);
    if (same == Truth::True) return above;
    refuse_across_jump(pool, jump, x, a, same);
  }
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

[[noreturn]] void throw_too_many_generators() {
  throw_too_large("series: more than " + std::to_string(kMaxSeriesGenerators) + " constants that are not rational",
                  "at most " + std::to_string(kMaxSeriesGenerators) +
                      " distinct symbols and irrational constants (exp(1), sin(1/2), sqrt(2)) take part in one "
                      "expansion; name a combination of them by a symbol of its own");
}

}  // namespace

namespace {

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
      if (generators.empty()) return expand_over(pool, PolledRationalField(budget), expr, x, a, order, budget);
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
