#include "core/numeric_eval/eval_expr.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/kernel/eval_const.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/exact_value.hpp"
#include "core/numeric_eval/relative_error_bound.hpp"
#include "core/numeric_eval/rounded_value.hpp"
#include "core/numeric_eval/step_ball_reading.hpp"
#include "core/numeric_eval/value_walk.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

bool beyond_range(double v) { return !std::isfinite(v) || std::fabs(v) < DBL_MIN; }

// Where the reading again of an argument rounded onto a boundary stops its
// fixed ladder: 2048 bits tell an argument from the point down to about
// 10^-600 (cos(10^-300) from 1), at a tenth of the time of going on to 8192.
constexpr uint32_t kBoundaryLadderTop = 2048;

// That top, or the whole fixed ladder where a binding's double is so far
// from 1 that its square passes what 2048 bits tell from the point: cos(x)
// at x = 1e-306 is 1 - 5e-613, and acos of it is x, not the 0 the double
// walk gives.
uint32_t boundary_ladder_top(const EvalBindings& bindings) {
  int widest = 0;
  for (const auto& [id, v] : bindings) {
    if (std::isfinite(v) && v != 0.0) widest = std::max(widest, std::abs(std::ilogb(v)));
  }
  return 2 * widest + 128 > static_cast<int>(kBoundaryLadderTop) ? kRoundingPrecisions[std::size(kRoundingPrecisions) - 1]
                                                                 : kBoundaryLadderTop;
}

// An Integer or Rational node holding 0.
bool is_zero_number(const ExprNode& n) {
  return n.kind() == NodeKind::Integer ? n.as<IntegerNode>().value.sign() == 0 : n.as<RationalNode>().value.sign() == 0;
}

// Whether the node's value is a double exactly: a symbol (bound to one), a
// Float, or an Integer or Rational that a double holds.
bool held_by_a_double(const ExprNode& n) {
  switch (n.kind()) {
    case NodeKind::Symbol:
    case NodeKind::Float: return true;
    case NodeKind::Integer:
    case NodeKind::Rational: {
      const std::optional<double> v = number_node_value(n);
      if (!v || !std::isfinite(*v)) return false;
      const BigRat exact = n.kind() == NodeKind::Integer ? BigRat(n.as<IntegerNode>().value) : n.as<RationalNode>().value;
      return BigRat::from_double(*v) == exact;
    }
    default: return false;
  }
}

// Nodes read from the pool; relations between numbers decided exactly first
// (doubles would equate 10^20 and 10^20 + 1).
class PointRules {
 public:
  // `root`: the expression whose value the walk gives, where there is one.
  PointRules(const EvalBindings& bindings, const ExprPool& pool, Budget* budget = nullptr,
             ExprId root = std::numeric_limits<ExprId>::max())
      : bindings_(bindings), pool_(pool), budget_(budget), root_(root) {}

  const ExprNode& node(ExprId id) const { return pool_.node(id); }
  PointKernel kernel(ExprId id, size_t n_args) const { return point_kernel(pool_.function_head(id), n_args); }
  std::optional<double> symbol_value(ExprId id) const {
    auto it = bindings_.find(id);
    return it == bindings_.end() ? std::nullopt : std::optional<double>(it->second);
  }
  // An exact number's double, noting one that the double range cannot hold
  // (an infinity, a nonzero number rounded to 0 or to a subnormal): an
  // Integer or a Rational, or one to an Integer power (10^400 as written).
  std::optional<double> exact_number_value(const ExprNode& n) const {
    const std::optional<double> v = number_node_value(n);
    if (v && beyond_range(*v) && !is_zero_number(n)) beyond_range_ = true;
    return v;
  }
  // A power, or one term or factor more, of a sum or a product.
  void note_step(const ExprNode& node, std::span<const double> operands, double value) const {
    if (node.kind() == NodeKind::Pow) note_power_base(node.as<PowNode>(), operands[0], operands[1]);
    note_left_range(operands, value, node.kind() == NodeKind::Add);
  }
  // A step (a power, a call, one term or factor more) whose double left the
  // range from finite, nonzero operands (an infinity, a subnormal, or 0:
  // exp(1000), exp(-1000), 10^-200·10^-200) may stand for a finite, normal
  // value of the whole expression (log(exp(1000)) is 1000), which the double
  // walk cannot give. An operand that is already 0 or infinite was noted
  // where it was formed, or is exact (1/0 is a pole, not an overflow). Only
  // a sum of a number and its opposite is an exact 0; their product
  // (10^-200·(−10^-200)) underflowed like any other.
  void note_left_range(std::span<const double> operands, double value, bool sum) const {
    if (std::isnan(value) || (std::isfinite(value) && (value == 0.0 ? false : std::fabs(value) >= DBL_MIN))) return;
    if (!std::all_of(operands.begin(), operands.end(), [](double a) { return std::isfinite(a) && a != 0.0; })) return;
    if (sum && value == 0.0 && operands[0] == -operands[1]) return;
    beyond_range_ = true;
  }
  // A power to an exponent that is no integer ends its real domain at a
  // base of 0 (the principal root of a negative base is not real), and one
  // to a negative exponent has its pole there: a base that only rounded
  // onto 0 (log(exp(−10^-111)), 1 − sqrt(1 + 6e-310), 10^30 + 2.8 −
  // sqrt(10^60 − 4)) may lie on either side, its quotient finite, which
  // the balls then read. A base exactly 0 leaves the power exact (1/(x − x)
  // is IEEE's inf), and so do positive integer powers, whose 0 is a
  // cancellation like any other.
  void note_power_base(const PowNode& pow, double base, double exponent) const {
    if (base != 0.0 || !std::isfinite(exponent) || (exponent == std::trunc(exponent) && exponent >= 0)) return;
    if (!argument_is_its_double(pow.base, 0.0)) rounded_onto_boundary_ = true;
  }
  bool met_number_beyond_range() const noexcept { return beyond_range_; }

  // A call whose row reads exact arguments in balls, with an argument no
  // double holds, where the row finds the doubles next to a pole: its value
  // rounded once from the exact arguments. Where no precision settles it
  // although every argument has a ball, the call's enclosure refused each
  // time: the arguments cannot be told from a pole or the edge of the
  // domain (F(π/2 | 1) with π/2 exact), and the call has no value to give.
  // An argument without a ball leaves the kernel's value.
  double call_value(ExprId id, std::span<const double> values, double kernel_value) const {
    const PrimitiveRow* row = builtin_row(pool_.function_head(id));
    // A step function's 0 (floor(0.3), sign(0.0)) is its exact value, not
    // an underflow; so is a zero the function crosses or ends at
    // (acos(1.0), log(1.0)), where the argument is that double exactly.
    if (row == nullptr || !is_step_function(*row)) {
      switch (boundary_point(id, row, values, kernel_value)) {
        case Boundary::None: note_left_range(values, kernel_value, false); break;
        case Boundary::Exact: break;
        case Boundary::Rounded: rounded_onto_boundary_ = true; break;
      }
    } else if (values.size() == 1 && std::isfinite(values[0])) {
      // A step function's value at an argument that only approximates its
      // exact value may lie on the wrong side of a step (floor(1/tan(x +
      // 11/17)) at x = 1.5e18, where the sum lost 11/17; sign(1 - sqrt(1 +
      // x)) at x = 6e-310, whose argument rounded onto 0; ceil(-cos(x)) at
      // 1e-10, whose argument rounded onto -1): read again, as a rounded
      // zero, the double walk going on with the exact reading's step.
      const StepReading step = step_reading(*row, pool_.node(id).as<FuncNode>().args[0], values[0], kernel_value);
      // A step no double holds that rounds to the kernel's value is, at the
      // root, the whole value rounded once (floor(24·y) at y = -1.3e54).
      const bool rounded_root = id == root_ && step.exact && *step.exact == kernel_value &&
                                std::signbit(*step.exact) == std::signbit(kernel_value);
      if (!step.stands && !rounded_root) {
        rounded_onto_boundary_ = true;
        if (step.exact) return *step.exact;
      }
    }
    if (row == nullptr || row->exact_arguments_in_balls == nullptr) return kernel_value;
    const auto& args = pool_.node(id).as<FuncNode>().args;
    if (std::all_of(args.begin(), args.end(), [&](ExprId a) { return held_by_a_double(pool_.node(a)); }) ||
        !row->exact_arguments_in_balls(values)) {
      return kernel_value;
    }
    if (std::optional<double> v = rounded_real_value(id, bindings_, pool_, budget_)) return *v;
    BallEvaluator balls(kRoundingPrecisions[0]);
    for (const auto& [symbol, v] : bindings_) {
      if (!std::isfinite(v)) return kernel_value;
      balls.bind(symbol, ArbBall::from_f64(v, kRoundingPrecisions[0]));
    }
    for (ExprId a : args) {
      if (!balls.eval(a, pool_, budget_)) return kernel_value;
    }
    return std::numeric_limits<double>::quiet_NaN();
  }

  // Where a one-argument call's double sits at a point where the function
  // may change kind: a zero it crosses or ends at (log(1.0), acos(1.0): at
  // the argument's neighbouring doubles the kernel gives a normal value or
  // none, where an underflow, exp(-1000) or erfc(30), is 0 on both sides),
  // 0, where sqrt and log end their real domains, or ±1, where asin, acos,
  // K and E end theirs. The value there is exact where the argument is that
  // double exactly (cos(0) is 1, sqrt(x − x) is 0); an argument that only
  // rounded onto it (1 + 10^-20, cos(10^-10), the rational 1 + 10^-94,
  // 1 − sqrt(1 + 6e-310)) may lie on either side, which the balls then
  // read. So does one past 1 that E's kernel takes for 1 (it takes m within
  // 1e-15 of 1 for 1), where the value is not real unless the argument
  // only rounded past 1.
  enum class Boundary : uint8_t { None, Exact, Rounded };
  Boundary boundary_point(ExprId id, const PrimitiveRow* row, std::span<const double> values,
                          double kernel_value) const {
    if (values.size() != 1 || !std::isfinite(values[0])) return Boundary::None;
    const double a = values[0];
    const ExprId arg = pool_.node(id).as<FuncNode>().args[0];
    if (a == 0.0) {
      if (!ends_real_domain_at_zero(row)) return Boundary::None;
      return argument_is_its_double(arg, a) ? Boundary::Exact : Boundary::Rounded;
    }
    if (std::fabs(a) > 1.0 && ends_real_domain_at_one(row) && !std::isnan(kernel_value) &&
        (a > 1.0 || row->branch_cuts == BranchCuts::RealsBeyondOne)) {
      return Boundary::Rounded;
    }
    if (std::fabs(a) != 1.0 || !ends_real_domain_at_one(row)) {
      if (kernel_value != 0.0) return Boundary::None;
      const PointKernel k = kernel(id, 1);
      if (!k) return Boundary::None;
      const auto normal_or_none = [&](double at) {
        const double v = k(std::span<const double>(&at, 1));
        return std::isnan(v) || (std::isfinite(v) && std::fabs(v) >= DBL_MIN);
      };
      if (!normal_or_none(std::nextafter(a, -INFINITY)) || !normal_or_none(std::nextafter(a, INFINITY))) {
        return Boundary::None;
      }
    }
    return argument_is_its_double(arg, a) ? Boundary::Exact : Boundary::Rounded;
  }

  // Whether the argument's exact value is its double: a node a double holds,
  // a value its terms fix by their identity (identity_value: atan(x) −
  // atan(x), exp(x)·exp(−x) − 1, sin(x)² + cos(x)² − 1), a bound on its
  // rounding that leaves it none (relative_error_bound.hpp: an exact
  // cancellation, x·y − x·y, or an exact value), or an exact rational
  // reading (symbols as the exact values of their doubles) equal to it. The
  // cheap ones first: an argument exactly on a function's boundary by an
  // identity the balls cannot settle is read again only where none of them
  // tells (sin(x)⁴ + cos(x)⁴ + 2·sin(x)²·cos(x)² − 1).
  bool argument_is_its_double(ExprId arg, double value) const {
    if (held_by_a_double(pool_.node(arg))) return true;
    if (const std::optional<BigRat> q = identity_value(arg)) return *q == BigRat::from_double(value);
    const std::optional<BoundedValue> bound = relative_error_bound(arg, bindings_, pool_);
    if (bound && bound->value == value && (value == 0.0 || bound->error == 0)) return true;
    const std::optional<BigRat> q = exact_argument(arg);
    return q && *q == BigRat::from_double(value);
  }

  // The argument's exact value where its terms fix it whatever their
  // values: each term c·t (c a number, 1 where none is written), the
  // coefficients of each t summing to 0 (atan(x) − atan(x), 2·sin(x) −
  // sin(x) − sin(x): 0; (x + 1/3) − x: 1/3), where a product of
  // exponentials whose arguments cancel so counts as the number 1
  // (exp(x)·exp(−x) − 1: 0; exp(x)²·exp(−2x): 1). No double walk can tell
  // such a value from a rounded one, nor any ball. Absent where a term
  // stays; one level of exponentials is read, and sums of at most
  // kMaxBoundNodes terms.
  std::optional<BigRat> identity_value(ExprId id) const {
    const ExprNode& n = pool_.node(id);
    if (n.kind() != NodeKind::Add && n.kind() != NodeKind::Mul) return std::nullopt;
    // A product is fixed only as a number times a sum or a product, or as
    // exponentials: x·y is turned away before anything is allocated.
    if (const auto* product = n.get_if<MulNode>()) {
      const auto may_fix = [&](ExprId f) {
        const ExprNode& fn = pool_.node(f);
        return fn.kind() == NodeKind::Integer || fn.kind() == NodeKind::Rational || fn.kind() == NodeKind::Add ||
               fn.kind() == NodeKind::Mul || fn.kind() == NodeKind::Pow || pool_.function_head(f) == FunctionHead::Exp;
      };
      if (!std::all_of(product->factors.begin(), product->factors.end(), may_fix)) return std::nullopt;
    }
    TermSums sums;
    if (!add_terms(id, BigRat::from_i64(1), sums, true)) return std::nullopt;
    fold_squares(sums);
    return constant_of(sums);
  }

  // Coefficients summed per term t; the numbers' sum under kNumberTerm.
  using TermSums = std::vector<std::pair<ExprId, BigRat>>;
  static constexpr ExprId kNumberTerm = std::numeric_limits<ExprId>::max();

  // The sum's number where every other term's coefficients cancel.
  static std::optional<BigRat> constant_of(const TermSums& sums) {
    BigRat constant = BigRat::from_i64(0);
    for (const auto& [t, c] : sums) {
      if (t == kNumberTerm) {
        constant = c;
      } else if (!c.is_zero()) {
        return std::nullopt;
      }
    }
    return constant;
  }

  // Adds weight·u, term by term (the terms of sums within sums, and of a
  // number times a sum, on a worklist), to `sums`; false past
  // kMaxBoundNodes nodes read. With `exponentials`, a product of
  // exponentials whose arguments cancel counts as 1.
  bool add_terms(ExprId u, const BigRat& weight, TermSums& sums, bool exponentials) const {
    std::vector<std::pair<ExprId, BigRat>> pending{{u, weight}};
    for (int read = 0; !pending.empty(); ++read) {
      if (read >= kMaxBoundNodes) return false;
      auto [t, c] = std::move(pending.back());
      pending.pop_back();
      if (const auto* product = pool_.node(t).get_if<MulNode>(); product != nullptr && product->factors.size() == 2) {
        for (size_t i = 0; i < 2; ++i) {
          if (std::optional<BigRat> q = rational_value(pool_, product->factors[i])) {
            t = product->factors[1 - i];
            c *= *q;
            break;
          }
        }
      }
      if (const auto* sum = pool_.node(t).get_if<AddNode>()) {
        for (ExprId term : sum->terms) pending.emplace_back(term, c);
        continue;
      }
      if (std::optional<BigRat> q = rational_value(pool_, t)) {
        t = kNumberTerm;
        c *= *q;
      } else if (exponentials && exponentials_cancel(t)) {
        t = kNumberTerm;
      }
      add_term(t, std::move(c), sums);
    }
    return sums.size() <= kMaxBoundNodes;
  }

  static void add_term(ExprId t, BigRat c, TermSums& sums) {
    const auto same = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == t; });
    if (same == sums.end()) {
      sums.emplace_back(t, std::move(c));
    } else {
      same->second += c;
    }
  }

  // sin(v)² + cos(v)² = 1 and cosh(v)² − sinh(v)² = 1: where both squares
  // are terms, c·sin(v)² is read as c − c·cos(v)², c·cosh(v)² as c +
  // c·sinh(v)².
  void fold_squares(TermSums& sums) const {
    const auto square_of = [&](ExprId t, FunctionHead head) -> std::optional<ExprId> {
      if (t == kNumberTerm) return std::nullopt;
      const auto* pow = pool_.node(t).get_if<PowNode>();
      if (pow == nullptr) return std::nullopt;
      const std::optional<BigRat> e = rational_value(pool_, pow->exponent);
      if (!e || *e != BigRat::from_i64(2)) return std::nullopt;
      return unary_call_arg(pool_, pow->base, head);
    };
    const std::pair<FunctionHead, FunctionHead> pairs[] = {{FunctionHead::Sin, FunctionHead::Cos},
                                                           {FunctionHead::Cosh, FunctionHead::Sinh}};
    const size_t n = sums.size();
    for (size_t i = 0; i < n; ++i) {
      for (const auto& [head, partner] : pairs) {
        const std::optional<ExprId> v = square_of(sums[i].first, head);
        if (!v || sums[i].second.is_zero()) continue;
        for (size_t j = 0; j < n; ++j) {
          if (j == i || square_of(sums[j].first, partner) != v) continue;
          const BigRat c = sums[i].second;
          sums[i].second = BigRat::from_i64(0);
          if (head == FunctionHead::Sin) {
            sums[j].second -= c;
          } else {
            sums[j].second += c;
          }
          add_term(kNumberTerm, c, sums);
          break;
        }
      }
    }
  }

  // Whether a product of exponentials (exp(u), exp(u)^n for an integer n)
  // is 1, its arguments' terms cancelling: Σ n·u = 0.
  bool exponentials_cancel(ExprId id) const {
    const auto* product = pool_.node(id).get_if<MulNode>();
    if (product == nullptr || product->factors.size() > kMaxBoundNodes) return false;
    TermSums sums;
    for (ExprId factor : product->factors) {
      ExprId call = factor;
      BigRat n = BigRat::from_i64(1);
      if (const auto* pow = pool_.node(factor).get_if<PowNode>()) {
        std::optional<BigRat> e = rational_value(pool_, pow->exponent);
        if (!e || !e->is_integer()) return false;
        call = pow->base;
        n = std::move(*e);
      }
      const std::optional<ExprId> u = unary_call_arg(pool_, call, FunctionHead::Exp);
      if (!u || !add_terms(*u, n, sums, false)) return false;
    }
    const std::optional<BigRat> constant = constant_of(sums);
    return constant && constant->is_zero();
  }

  // A step function's value `value` at the argument's double `a`, read at
  // the argument's exact value: it stands, or the exact reading gives
  // another (`exact`), or nothing tells (neither stands nor exact).
  struct StepReading {
    bool stands;
    std::optional<double> exact = std::nullopt;
  };
  // It stands where a bound on the argument's rounding keeps the argument
  // off every step (floor(x*y) at 0.21, floor(sin(x)) at 0.3, ceil(s0·s1·s2)
  // at -1.5), and where there is no bound and the double is a value other
  // than 0 off every step (floor(tan(x)) at 2.7: the double walk's
  // argument is as good as any of its values), unless its terms fix its
  // value by their identity, which decides (floor(exp(x)·exp(−x)) is 1
  // where the product's double is 1 − 2^-53). Near a step, on one (an
  // integer under floor and ceil, a half-integer under round, 0 under
  // sign: -cos(1e-10) is -1.0, and ceil of it is 0, not -1), or at a 0
  // without a bound, the exact reading decides (floor(x/3) at 1.0 is
  // floor(1/3)), which the table's exact values give without the balls; an
  // argument with no exact reading (cos, tan, exp, log) goes to
  // ball_reading.
  StepReading step_reading(const PrimitiveRow& row, ExprId arg, double a, double value) const {
    if (held_by_a_double(pool_.node(arg))) return {true};
    const std::optional<BoundedValue> bound = relative_error_bound(arg, bindings_, pool_);
    const bool bounded = bound && bound->value == a;
    if (bounded && step_value_stands(row, *bound, value)) return {true};
    std::optional<BigRat> q = identity_value(arg);
    if (!q) {
      if (!bounded && value != 0.0 && !double_on_step(row, a)) return {true};
      q = exact_argument(arg);
      if (!q) return ball_reading(row, arg, a, value);
    }
    if (*q == BigRat::from_double(a)) return {true};
    const std::optional<BigRat> step = row.exact_value != nullptr ? row.exact_value(*q) : std::nullopt;
    if (!step) return {false};
    // A step no double holds (ceil(x·y) at 1 + 2^-52 and 2^60 + 256 is
    // 2^60 + 513) stands only rounded: the balls read the whole value.
    return {BigRat::from_double(value) == *step, rational_to_double(*step)};
  }

  // An argument near a step or on one with no exact reading, its double
  // `a`: read alone in balls (step_ball_reading.hpp) up to the ladder's top
  // for an argument rounded onto a boundary. A ball on one side of the step
  // decides; one over it, narrower than the inputs could come to the step
  // without lying on it, leaves the double walk's value, as the whole value's
  // ladder does where it tells nothing; any other argument (cos(x) at
  // 1e-300, which does not follow x, or Γ(x) at -4e-131, past 2^51) is read
  // with the whole value up that ladder.
  StepReading ball_reading(const PrimitiveRow& row, ExprId arg, double a, double value) const {
    const StepBallReading r =
        read_step_in_balls(row, arg, a, bindings_, pool_, boundary_ladder_top(bindings_), budget_);
    switch (r.verdict) {
      case StepBallVerdict::DoubleStands: return {true};
      case StepBallVerdict::Decided: return {r.value == value && std::signbit(r.value) == std::signbit(value), r.value};
      case StepBallVerdict::Undecided: break;
    }
    return {false};
  }

  // Whether a step function's value at the bound's double is its value
  // wherever the argument's exact value may lie, the bound (relative_error_bound.hpp)
  // taken eight times over: the step functions do not decrease, so the same
  // value at both ends of that range is theirs throughout. At an argument
  // of 0 the bound, being relative, says the exact value is 0 too (sign(x
  // - x)).
  static bool step_value_stands(const PrimitiveRow& row, const BoundedValue& bound, double value) {
    const double a = bound.value;
    const double spread = std::fabs(a) * (bound.error + 2) * 0x1p-50;
    const UnaryF64 step = row.eval_expr;
    return step != nullptr && step(a - spread) == value && step(a + spread) == value;
  }

  // The argument's exact rational reading, symbols as the exact values of
  // their doubles; absent where a node has none.
  std::optional<BigRat> exact_argument(ExprId arg) const {
    const SymbolRationals symbols = [this](ExprId s) -> std::optional<BigRat> {
      const std::optional<double> v = symbol_value(s);
      if (!v || !std::isfinite(*v)) return std::nullopt;
      return BigRat::from_double(*v);
    };
    return exact_rational_value(arg, pool_, symbols, budget_, &exact_values_);
  }

  // Functions whose real domain ends at ±1 (asin and acos, whose cuts lie
  // beyond; the elliptic integrals, singular at 1): there an argument's
  // side decides whether the value is real.
  static bool ends_real_domain_at_one(const PrimitiveRow* row) noexcept {
    return row != nullptr &&
           (row->branch_cuts == BranchCuts::RealsBeyondOne || row->singularities == RealSingularities::ArgumentOne);
  }
  // Functions whose real domain ends at 0, their cut lying below (sqrt, log).
  static bool ends_real_domain_at_zero(const PrimitiveRow* row) noexcept {
    return row != nullptr && row->branch_cuts == BranchCuts::NegativeReals;
  }
  bool met_rounding_onto_boundary() const noexcept { return rounded_onto_boundary_; }

  uint8_t decided_relation(ExprId, PredicateKind kind, std::span<const ExprId> args) const {
    switch (eval_predicate(pool_, kind, args)) {
      case Truth::True: return kTruthTrue;
      case Truth::False: return kTruthFalse;
      default: return kTruthUndecided;
    }
  }

 private:
  const EvalBindings& bindings_;
  const ExprPool& pool_;
  Budget* budget_;
  ExprId root_;
  mutable bool beyond_range_ = false;
  mutable bool rounded_onto_boundary_ = false;
  mutable ExactValueMemo exact_values_;
};

}  // namespace

EvalOutcome eval_expr_explained(ExprId expr, const EvalBindings& bindings, const ExprPool& pool, Budget* budget) {
  // The walker copies each child's value as it resumes, so a flat memo
  // serves: no allocation per node.
  IdMap<ValueSlot> slots;
  FlatIdMemo<ValueSlot> memo(slots);
  PointRules rules(bindings, pool, budget, expr);
  ValueWalker<PointRules> walker(rules);
  EvalOutcome out{walk(walker, memo, WalkKey{expr}, budget).as_value(), std::nullopt};
  if (!out.value) {
    out.absence = walker.first_absence();
    return out;
  }
  // A number or a step past the double range was read as an infinity or a
  // zero, which the value need not be (log(10^400), 10^400·10^-400,
  // log(exp(1000)), exp(1000)/exp(999)): balls read the expression exactly
  // and give the value rounded once, NaN where it is proven not real. Where
  // they settle nothing, the double walk's value rests on that surrogate
  // (ceil(log(exp(x) + exp(x)) - log(2)) at 1000 through inf is inf) and is
  // no value: NaN.
  if (rules.met_number_beyond_range()) {
    out.value = rounded_real_value(expr, bindings, pool, budget).value_or(std::numeric_limits<double>::quiet_NaN());
  } else if (rules.met_rounding_onto_boundary()) {
    // An argument rounded onto a zero or an end of a function's domain
    // (log(1 + 10^-20), asin of 1 + 10^-94): the balls read it on its side
    // of the point. Where they settle nothing, the double walk's value is
    // no surrogate, only less exact, and stands; so the ladder stops at
    // kBoundaryLadderTop bits (an argument exactly on the point, as
    // cos(x)^2 + sin(x)^2 is, settles at none), unless written numbers or
    // bindings near the ends of the double range need more.
    if (std::optional<double> v = rounded_real_value(expr, bindings, pool, budget, boundary_ladder_top(bindings))) {
      out.value = v;
    }
  }
  return out;
}

std::optional<double> eval_expr(ExprId expr, const EvalBindings& bindings, const ExprPool& pool, Budget* budget) {
  return eval_expr_explained(expr, bindings, pool, budget).value;
}

struct PointValues::State {
  State(const ExprPool& pool, EvalBindings b) : bindings(std::move(b)), rules(bindings, pool), walker(rules) {}

  EvalBindings bindings;
  PointRules rules;
  ValueWalker<PointRules> walker;
  std::unordered_map<ExprId, ValueSlot> slots;
};

PointValues::PointValues(const ExprPool& pool, EvalBindings bindings)
    : state_(std::make_unique<State>(pool, std::move(bindings))) {}

PointValues::~PointValues() = default;

void PointValues::bind(ExprId symbol, double value) { state_->bindings.insert_or_assign(symbol, value); }

std::optional<double> PointValues::value(ExprId expr) {
  IdMemo<ValueSlot> memo(state_->slots);
  return walk(state_->walker, memo, WalkKey{expr}).as_value();
}

}  // namespace quorvane
