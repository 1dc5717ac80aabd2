#include "core/sum/rsolve.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/render/display.hpp"
#include "core/sum/characteristic_roots.hpp"
#include "core/sum/particular_solution.hpp"
#include "core/sum/read_in_k.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

[[noreturn]] void invalid(const std::string& text) { throw RsolveError(RsolveErrorKind::Invalid, "rsolve: " + text); }
[[noreturn]] void unsupported(const std::string& text) {
  throw RsolveError(RsolveErrorKind::Unsupported, "rsolve: unsupported: " + text);
}
[[noreturn]] void bad_initials(const std::string& text) {
  throw RsolveError(RsolveErrorKind::InitialValues, "rsolve: initial values: " + text);
}
[[noreturn]] void nonlinear() {
  throw RsolveError(RsolveErrorKind::NonlinearTerm, "rsolve: nonlinear term in sequence variable");
}

// A factor beside a sequence term that is no number, nor holds the sequence:
// the recurrence is linear, with a coefficient rsolve does not take. Its
// code stays the one of a term that is not a number times a shift.
[[noreturn]] void refuse_coefficient(ExprPool& pool, ExprId factor, ExprId term, ExprId n, std::string_view name) {
  const std::string in = " (" + to_plain_capped(pool, factor, 200) + " in " + to_plain_capped(pool, term, 200) + ")";
  if (free_of(pool, factor, n)) {
    throw RsolveError(RsolveErrorKind::NonlinearTerm,
                      "rsolve: a coefficient that is no exact number is not taken" + in +
                          ": rsolve solves recurrences whose coefficients are exact numbers (no symbols, no Floats)");
  }
  const std::string v = symbol_name_or_x(pool, n);
  const std::string a(name);
  RsolveError e(RsolveErrorKind::NonlinearTerm, "rsolve: a coefficient that depends on " + v + " is not taken" + in +
                                                    ": rsolve solves constant-coefficient recurrences");
  e.set_remediation("a first-order recurrence " + a + "(" + v + " + 1) = c(" + v + ")*" + a + "(" + v +
                    ") has the solution " + a + "(" + v + ") = " + a + "(" + v + "0)*product_definite(c(k), k, " +
                    v + "0, " + v + " - 1) for a rational function c; higher orders with such coefficients are not "
                    "solved here");
  throw e;
}

// The children of nested nodes of one kind, flattened in stored order.
void flatten(const ExprPool& pool, ExprId e, NodeKind kind, std::vector<ExprId>& out) {
  std::vector<ExprId> stack{e};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    const ExprNode& node = pool.node(id);
    if (node.kind() != kind) {
      out.push_back(id);
      continue;
    }
    const std::vector<ExprId>& kids =
        kind == NodeKind::Add ? node.as<AddNode>().terms : node.as<MulNode>().factors;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

bool is_sequence_call(const ExprPool& pool, ExprId id, std::string_view name) {
  const auto* f = pool.node(id).get_if<FuncNode>();
  return f != nullptr && f->name == name;
}

// True when e is or holds a call of `name` below Add, Mul, Pow and other calls.
bool mentions_function(const ExprPool& pool, ExprId e, std::string_view name) {
  std::vector<ExprId> stack{e};
  std::unordered_set<ExprId> seen;
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    const ExprNode& node = pool.node(id);
    switch (node.kind()) {
      case NodeKind::Add:
        for (ExprId c : node.as<AddNode>().terms) stack.push_back(c);
        break;
      case NodeKind::Mul:
        for (ExprId c : node.as<MulNode>().factors) stack.push_back(c);
        break;
      case NodeKind::Pow:
        stack.push_back(node.as<PowNode>().base);
        stack.push_back(node.as<PowNode>().exponent);
        break;
      case NodeKind::Func:
        if (node.as<FuncNode>().name == name) return true;
        for (ExprId c : node.as<FuncNode>().args) stack.push_back(c);
        break;
      default:
        break;
    }
  }
  return false;
}

ExprId substitute_integer(ExprPool& pool, ExprId e, ExprId x, int64_t k, Budget* budget) {
  return simplified_value(pool, substitute(pool, e, SubstitutionMap{{x, pool.integer_i64(k)}}, budget), budget);
}

ExprId difference(ExprPool& pool, ExprId a, ExprId b, Budget* budget) {
  return simplified_value(pool, pool.add({a, pool.mul({b, pool.integer_i64(-1)})}), budget);
}

[[noreturn]] void undetermined() { bad_initials("the values do not determine the constants"); }

// A divisor of the constants must not vanish: the initial values would not
// determine them.
void require_nonzero(ExprPool& pool, ExprId divisor) {
  if (divisor == pool.integer_i64(0)) undetermined();
}

// At order 2 the determinant of the values at k0 and k0 + d is
// (r1·r2)^k0·(r2^d − r1^d) for two roots and r^(2·k0 + d)·d for a double
// root r. With real roots and r1·r2 ≠ 0 it vanishes exactly when r2 = −r1
// (no middle coefficient) and d is even: decided here on the coefficients,
// since the simplifier leaves such zeros standing ((−√2)² − (√2)²).
void require_determined_order_two(bool no_middle_coefficient, int64_t k0, int64_t k1) {
  const uint64_t distance = static_cast<uint64_t>(k1) - static_cast<uint64_t>(k0);
  if (no_middle_coefficient && distance % 2 == 0) undetermined();
}

// The summed coefficient of one shift: a rational part and the terms whose
// coefficient is a number not read as a rational (sqrt(2)·f(n)).
struct ShiftCoefficient {
  BigRat rational;
  std::vector<ExprId> constant_terms;
};

// A coefficient not read as a rational stands in the answer as the number it
// is; a ball that excludes zero shows it is a real number and no zero.
void require_nonzero_real(const ExprPool& pool, ExprId c) {
  const std::optional<ArbBall> ball = BallEvaluator(128).eval(c, pool);
  if (!ball || ball->has_nan() || ball->contains_zero()) {
    unsupported("cannot decide whether the coefficient " + to_plain(pool, c) + " is a nonzero real number");
  }
}

// −v[1]/v[0] at order 1, each coefficient the rational or the number it is.
ExprId number_root(ExprPool& pool, std::span<const BigRat> v, std::span<const std::optional<ExprId>> numbers,
                   Budget* budget) {
  auto coefficient = [&](size_t j) { return numbers[j] ? *numbers[j] : rational_to_expr(pool, v[j]); };
  return simplified_value(
      pool, pool.mul({pool.integer_i64(-1), coefficient(1), pool.pow(coefficient(0), pool.integer_i64(-1))}), budget);
}

struct Equation {
  std::map<int64_t, ShiftCoefficient> shifts;
  std::vector<ExprId> rhs_terms;
};

// Whether a factor beside a sequence term, free of the sequence, is a number
// however written: it depends on no symbol (∞ included) and holds no Float,
// for the coefficients are exact.
bool is_number(const ExprPool& pool, ExprId f) {
  if (!free_symbols(pool, f).empty()) return false;
  return !search_dag(pool, f, [](ExprId, const ExprNode& node) {
    return node.kind() == NodeKind::Float ? SearchAnswer::Found : SearchAnswer::Look;
  });
}

// The rational value of a number (read_rational_number); absent when no
// reading makes it rational (sqrt(2), 2^(1/3)). A value past the size caps
// is refused.
std::optional<BigRat> number_value(ExprPool& pool, ExprId f, Budget* budget) {
  try {
    return read_rational_number(pool, f, budget);
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    unsupported("the coefficient " + to_plain(pool, f) + " is past the size caps");
  }
}

Equation read_equation(ExprPool& pool, ExprId e, ExprId n, std::string_view name, Budget* budget) {
  Equation eq;
  std::vector<ExprId> terms;
  flatten(pool, simplified_value(pool, e, budget), NodeKind::Add, terms);
  for (ExprId term : terms) {
    std::vector<ExprId> factors;
    flatten(pool, term, NodeKind::Mul, factors);
    BigRat c = BigRat::from_i64(1);
    std::optional<int64_t> shift;
    std::vector<ExprId> others;
    for (ExprId f : factors) {
      if (std::optional<BigRat> value = rational_value(pool, f)) {
        c *= *value;
      } else if (is_sequence_call(pool, f, name)) {
        const std::vector<ExprId>& args = pool.node(f).as<FuncNode>().args;
        if (args.size() != 1) invalid("sequence applications must have exactly one index argument");
        if (shift) nonlinear();
        std::optional<AffineIndex> index = affine_index(pool, args[0], n, budget);
        if (!index) invalid("sequence index must be an affine integer shift of the recurrence variable");
        if (!index->alpha.is_one()) invalid("recurrence variable must appear with coefficient 1 in each index");
        const BigInt beta = index->beta.numerator();
        if (!index->beta.is_integer() || !beta.fits_i64()) invalid("index shift must be an integer");
        shift = beta.to_i64();
      } else {
        others.push_back(f);
      }
    }
    if (shift) {
      // The other factors of a sequence term must be numbers: its coefficient.
      std::vector<ExprId> constants;
      for (ExprId f : others) {
        if (mentions_function(pool, f, name)) nonlinear();
      }
      for (ExprId f : others) {
        if (!is_number(pool, f)) refuse_coefficient(pool, f, term, n, name);
        if (std::optional<BigRat> value = number_value(pool, f, budget)) {
          c *= *value;
        } else {
          constants.push_back(f);
        }
      }
      ShiftCoefficient& into = eq.shifts[*shift];
      if (constants.empty()) {
        into.rational += c;
      } else {
        if (!c.is_one()) constants.insert(constants.begin(), rational_to_expr(pool, c));
        into.constant_terms.push_back(constants.size() == 1 ? constants[0] : pool.mul(std::move(constants)));
      }
      continue;
    }
    if (others.empty()) {
      eq.rhs_terms.push_back(rational_to_expr(pool, c));
    } else if (others.size() == 1 && c.is_one()) {
      eq.rhs_terms.push_back(others[0]);
    } else {
      if (!c.is_one()) others.insert(others.begin(), rational_to_expr(pool, c));
      eq.rhs_terms.push_back(simplified_value(pool, pool.mul(std::move(others)), budget));
    }
  }
  return eq;
}

// The right-hand side R(n) = −(terms) as a polynomial over Q.
QPoly right_hand_side(ExprPool& pool, std::vector<ExprId> terms, ExprId n, std::string_view name, Budget* budget) {
  if (terms.empty()) return {};
  std::sort(terms.begin(), terms.end());
  const ExprId sum = simplified_value(pool, terms.size() == 1 ? terms[0] : pool.add(std::move(terms)), budget);
  const ExprId rhs = simplified_value(pool, pool.mul({sum, pool.integer_i64(-1)}), budget);
  if (mentions_function(pool, rhs, name)) invalid("right-hand side still references the sequence");
  // Its coefficients are numbers read as the sequence terms' are.
  ExprId written = rhs;
  try {
    written = rational_numbers_written(pool, rhs, n, budget);
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
  }
  try {
    return std::move(read_polynomial_in_k(pool, written, n, budget).coefficients);
  } catch (const ConversionError& e) {
    throw RsolveError(RsolveErrorKind::NonPolynomialRhs, std::string("rsolve: non-polynomial rhs: ") + e.what());
  }
}

// Each initial value must be a value: no pole (Γ(−1), 1/0), no ∞, no NaN.
// One the zero test cannot place is taken as written: the answer carries it.
void require_values(ExprPool& pool, const RecurrenceInitials& initials, std::string_view name, Budget* budget) {
  std::vector<ExprId> values;
  for (const auto& [k, y] : initials) values.push_back(y);
  const std::vector<UndefinedAnswer> answers = undefined_at_each(values, pool, budget, false, InfinityIs::NoValue);
  size_t i = 0;
  for (const auto& [k, y] : initials) {
    if (answers[i++].truth == Truth::True) {
      bad_initials(std::string(name) + "(" + std::to_string(k) + ") = " + to_plain(pool, y) + " has no value");
    }
  }
}

// The shifts the equation holds: their least and greatest, and whether the
// middle one of an order-2 equation is absent (its roots opposite).
struct ShiftSpan {
  int64_t lowest;
  int64_t highest;
  bool no_middle_coefficient;
};

// The initial values an equation of this order takes. Its order as written
// counts from name(n) even where that term is absent: a(n + 2) − 2·a(n + 1)
// reads as of order 2, with a(0) left free, though it is a recurrence of
// order 1 in a(n + 1); the message says both.
void require_count(const RecurrenceInitials& initials, size_t order, const ShiftSpan& shifts, ExprPool& pool,
                   ExprId n, std::string_view name) {
  if (initials.size() == order) return;
  std::string text = "need " + std::to_string(order) + " initial values for order " + std::to_string(order) +
                     ", got " + std::to_string(initials.size());
  const int64_t low = std::min<int64_t>(shifts.lowest, 0), high = std::max<int64_t>(shifts.highest, 0);
  const uint64_t written = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  if (written != order) {
    const std::string v = symbol_name_or_x(pool, n);
    const std::string a(name);
    const auto shifted = [&](int64_t s) {
      return a + "(" + v + (s == 0 ? "" : s > 0 ? " + " + std::to_string(s) : " - " + std::to_string(-s)) + ")";
    };
    text += ": the equation reads as of order " + std::to_string(written) + ", but " + shifted(0) +
            " has no term in it, and its terms " + shifted(shifts.lowest) + " to " + shifted(shifts.highest) +
            " make a recurrence of order " + std::to_string(order) + ", whose solution is fixed by " +
            std::to_string(order) + " value" + (order == 1 ? "" : "s");
  }
  bad_initials(text);
}

ExprId fix_constants(ExprPool& pool, ExprId general, ExprId n, std::string_view name, const HomogeneousSolution& hom,
                     ExprId p, const RecurrenceInitials& initials, size_t order, const ShiftSpan& shifts,
                     Budget* budget) {
  require_count(initials, order, shifts, pool, n, name);
  require_values(pool, initials, name, budget);
  SubstitutionMap values;
  if (order == 1) {
    const auto& [k0, y0] = *initials.begin();
    const ExprId b0 = substitute_integer(pool, hom.basis[0], n, k0, budget);
    require_nonzero(pool, b0);
    const ExprId w0 = difference(pool, y0, substitute_integer(pool, p, n, k0, budget), budget);
    values.emplace(hom.constants[0], expr_quotient(pool, w0, b0));
  } else if (order == 2) {
    auto it = initials.begin();
    const auto [k0, y0] = *it++;
    const auto [k1, y1] = *it;
    require_determined_order_two(shifts.no_middle_coefficient, k0, k1);
    const ExprId w0 = difference(pool, y0, substitute_integer(pool, p, n, k0, budget), budget);
    const ExprId w1 = difference(pool, y1, substitute_integer(pool, p, n, k1, budget), budget);
    const ExprId b00 = substitute_integer(pool, hom.basis[0], n, k0, budget);
    const ExprId b01 = substitute_integer(pool, hom.basis[0], n, k1, budget);
    const ExprId b10 = substitute_integer(pool, hom.basis[1], n, k0, budget);
    const ExprId b11 = substitute_integer(pool, hom.basis[1], n, k1, budget);
    const ExprId minus_one = pool.integer_i64(-1);
    auto cross = [&](ExprId a, ExprId b, ExprId c, ExprId d) {  // a·b − c·d
      return simplified_value(pool, pool.add({pool.mul({a, b}), pool.mul({c, d, minus_one})}), budget);
    };
    const ExprId det = cross(b00, b11, b01, b10);
    require_nonzero(pool, det);
    values.emplace(hom.constants[0], expr_quotient(pool, cross(w0, b11, w1, b10), det));
    values.emplace(hom.constants[1], expr_quotient(pool, cross(b00, w1, b01, w0), det));
  } else {
    bad_initials("initial values for order > 2 not implemented");
  }
  return simplified_value(pool, substitute(pool, general, values, budget), budget);
}

}  // namespace

std::optional<AffineIndex> affine_index(ExprPool& pool, ExprId index, ExprId n, Budget* budget) {
  const ExprId e = simplified_value(pool, index, budget);
  if (e == n) return AffineIndex{BigRat::from_i64(1), BigRat()};
  if (std::optional<BigRat> c = rational_value(pool, e)) return AffineIndex{BigRat(), std::move(*c)};
  const ExprNode& node = pool.node(e);
  if (node.kind() == NodeKind::Add) {
    AffineIndex sum{BigRat(), BigRat()};
    for (ExprId child : node.as<AddNode>().terms) {
      if (child == n) {
        sum.alpha += BigRat::from_i64(1);
        continue;
      }
      std::optional<AffineIndex> part = affine_index(pool, child, n, budget);
      if (!part) return std::nullopt;
      sum.alpha += part->alpha;
      sum.beta += part->beta;
    }
    return sum;
  }
  if (node.kind() == NodeKind::Mul) {
    const std::vector<ExprId>& f = node.as<MulNode>().factors;
    if (f.size() != 2) return std::nullopt;
    for (int i = 0; i < 2; ++i) {
      if (f[i] != n) continue;
      if (std::optional<BigRat> c = rational_value(pool, f[1 - i])) return AffineIndex{std::move(*c), BigRat()};
    }
    return std::nullopt;
  }
  if (node.kind() == NodeKind::Pow) {
    const PowNode& pw = node.as<PowNode>();
    if (pw.base == n && pw.exponent == pool.integer_i64(1)) return AffineIndex{BigRat::from_i64(1), BigRat()};
  }
  return std::nullopt;
}

ExprId rsolve_equation(ExprPool& pool, ExprId equation, ExprId n, std::string_view name,
                       const std::optional<RecurrenceInitials>& initials, Budget* budget) {
  Equation eq = read_equation(pool, equation, n, name, budget);
  // Each shift's coefficient as a rational, or as the number it is when it
  // is not read as one. A coefficient proven zero drops its shift, as the
  // simplifier drops a term 0·f(n + s): it neither sets the order nor leads.
  struct Coefficient {
    BigRat rational;
    std::optional<ExprId> number;
  };
  std::map<int64_t, Coefficient> coefficients;
  for (auto& [s, c] : eq.shifts) {
    Coefficient read{std::move(c.rational), std::nullopt};
    if (!c.constant_terms.empty()) {
      std::vector<ExprId> terms = std::move(c.constant_terms);
      if (!read.rational.is_zero()) terms.push_back(rational_to_expr(pool, read.rational));
      const ExprId sum = simplified_value(pool, terms.size() == 1 ? terms[0] : pool.add(std::move(terms)), budget);
      if (std::optional<BigRat> value = number_value(pool, sum, budget)) {
        read.rational = std::move(*value);
      } else if (decide_zero(sum, pool, budget).truth == Truth::True) {
        read.rational = BigRat();
      } else {
        read.number = sum;
      }
    }
    if (read.number || !read.rational.is_zero()) coefficients.emplace(s, std::move(read));
  }
  if (coefficients.empty()) invalid("no sequence term in equation");
  const int64_t s_min = coefficients.begin()->first;
  const int64_t s_max = coefficients.rbegin()->first;
  // The spread in unsigned arithmetic: shifts of both signs may overflow it.
  const uint64_t spread = static_cast<uint64_t>(s_max) - static_cast<uint64_t>(s_min);
  if (spread > static_cast<uint64_t>(kMaxRecurrenceOrder)) {
    unsupported("order " + std::to_string(spread) + " exceeds " + std::to_string(kMaxRecurrenceOrder));
  }
  const size_t order = static_cast<size_t>(spread);
  std::vector<BigRat> v(order + 1);
  std::vector<std::optional<ExprId>> numbers(order + 1);
  for (auto& [s, c] : coefficients) {
    const auto j = static_cast<size_t>(s_max - s);
    v[j] = std::move(c.rational);
    numbers[j] = c.number;
  }
  for (const std::optional<ExprId>& c : numbers) {
    if (c) require_nonzero_real(pool, *c);
  }

  const QPoly r = right_hand_side(pool, std::move(eq.rhs_terms), n, name, budget);
  if (!qpoly_is_zero(r)) {
    if (order != 1 && order != 2) unsupported("non-homogeneous order > 2 is not implemented");
    // Beyond this degree the particular solution fails anyway: refused before
    // the shift of a long right-hand side by s_max, which costs its degree
    // squared.
    if (qpoly_degree(r) > kMaxParticularSolutionDegree) {
      unsupported("particular solution (order " + std::to_string(order) + ") failed");
    }
  }
  const auto number = std::find_if(numbers.begin(), numbers.end(), [](const auto& c) { return c.has_value(); });
  // A coefficient no reading makes rational: order 1 takes any such number,
  // order 2 numbers of one field Q(√d) whose characteristic roots lie in it.
  std::optional<QuadraticRoots> roots_over_root;
  if (number != numbers.end()) {
    const std::string such = "the coefficient " + to_plain(pool, **number) +
                             " is not read as a rational number: with such coefficients rsolve solves homogeneous "
                             "recurrences of order 1, and of order 2 whose characteristic roots lie in the field "
                             "Q(sqrt(d)) of their coefficients";
    if (order > 2 || !qpoly_is_zero(r)) unsupported(such);
    if (order == 2) {
      std::vector<ExprId> coefficient_ids;
      for (size_t j = 0; j < v.size(); ++j) {
        coefficient_ids.push_back(numbers[j] ? *numbers[j] : rational_to_expr(pool, v[j]));
      }
      auto roots = quadratic_char_roots_over_root(pool, coefficient_ids, budget);
      if (auto* failure = std::get_if<std::string>(&roots)) unsupported(such + "; here " + *failure);
      roots_over_root = std::get<QuadraticRoots>(roots);
    }
  }
  ExprId p = pool.integer_i64(0);
  if (!qpoly_is_zero(r)) {
    std::vector<BigRat> a = v;
    for (BigRat& x : a) x /= v[0];
    BigRat inverse_lead = v[0];
    inverse_lead.invert();
    const QPoly g =
        qpoly_scale(qpoly_compose_linear(r, BigRat::from_i64(1), BigRat::from_i64(-s_max)), inverse_lead);
    auto particular = particular_solution(pool, a, g, n, budget);
    if (auto* failure = std::get_if<std::string>(&particular)) unsupported(*failure);
    p = std::get<ExprId>(particular);
  }
  std::set<ExprId> input_symbols;
  collect_symbols(pool, equation, input_symbols);
  if (initials) {
    for (const auto& [k, value] : *initials) collect_symbols(pool, value, input_symbols);
  }
  std::set<std::string> input_names;
  for (ExprId s : input_symbols) {
    if (const auto* symbol = pool.node(s).get_if<SymbolNode>()) input_names.insert(symbol->name);
  }
  auto homogeneous =
      number == numbers.end() ? homogeneous_solution(pool, v, n, budget, input_names)
      : roots_over_root       ? order_two_solution(pool, *roots_over_root, n, input_names, budget)
                              : order_one_solution(pool, number_root(pool, v, numbers, budget), n, input_names, budget);
  if (auto* failure = std::get_if<std::string>(&homogeneous)) unsupported(*failure);
  const HomogeneousSolution& hom = std::get<HomogeneousSolution>(homogeneous);
  const ExprId general = simplified_value(pool, pool.add({hom.h, p}), budget);
  if (!initials) return general;
  const ShiftSpan shifts{s_min, s_max, order == 2 && v[1].is_zero() && !numbers[1]};
  return fix_constants(pool, general, n, name, hom, p, *initials, order, shifts, budget);
}

}  // namespace quorvane
