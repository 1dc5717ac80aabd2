#include "core/diff/diff_error.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Why a built-in function has no derivative rule, from its row: a step
// function (floor, ceil, round, sign) has none at its steps, abs none where
// its argument is 0; empty for any other row. Absent for a name without a
// row, or with partial derivatives (a call of the wrong argument count).
std::optional<std::string> missing_rule_detail(std::string_view name) {
  const PrimitiveRow* row = builtin_row(function_head(name));
  if (row == nullptr || row->partials != nullptr) return std::nullopt;
  const char* flat = nullptr;  // where its derivative is 0, and where it has none
  const char* steps = "at them";
  switch (row->singularities) {
    case RealSingularities::Integers: flat = "between the integers"; break;
    case RealSingularities::HalfIntegers: flat = "between the points n + 1/2"; break;
    case RealSingularities::SignChange:
      flat = "away from 0";
      steps = "at 0";
      break;
    default: break;
  }
  if (flat != nullptr) {
    return std::string(" (a step function: its derivative is 0 ") + flat + " and does not exist " + steps + ")";
  }
  if (row->sign_side_form != nullptr) return std::string(" (it has no derivative where its argument is 0)");
  return std::string();
}

// The error for a call of `name` that no rule derives: a built-in function
// without a derivative rule is named as one, with the cause where its row
// gives it; any other name is an unknown function.
[[noreturn]] void throw_underivable(DiffErrorKind kind, const std::string& prefix, std::string_view name,
                                    std::string unknown_text) {
  const std::optional<std::string> detail = missing_rule_detail(name);
  if (!detail) throw DiffError(kind, std::move(unknown_text));
  DiffError error(kind, prefix + "cannot differentiate " + std::string(name) +
                            ": the function has no derivative rule" + *detail);
  if (!detail->empty()) {
    error.set_remediation("where its argument stays on one side of a step or of 0, write the call as it is there "
                          "(abs(u) as u or -u, floor(u) as its constant value) and differentiate that");
  }
  throw error;
}

}  // namespace

void throw_unknown_function(std::string_view name) {
  throw_underivable(DiffErrorKind::UnknownFunction, "", name,
                    "cannot differentiate unknown function '" + std::string(name) + "'");
}
namespace {

// Bits past which the advice does not name an exponent's value.
inline constexpr double kMaxAdviceBits = 256;

// Whether the exponent is a rational constant of at most kMaxAdviceBits bits
// by an upper bound taken before anything is computed (numerator and
// denominator bits add up through sums and products, and multiply by |e|
// through a power): 2^(10^9)/3 is never evaluated for a text.
bool small_constant(const ExprPool& pool, ExprId root) {
  std::unordered_map<ExprId, double> bits;
  std::vector<std::pair<ExprId, bool>> stack{{root, false}};
  std::vector<ExprId> kids;
  while (!stack.empty()) {
    const auto [id, ready] = stack.back();
    stack.pop_back();
    if (bits.count(id) != 0) continue;
    const ExprNode& n = pool.node(id);
    if (const auto* i = n.get_if<IntegerNode>()) {
      bits[id] = static_cast<double>(i->value.bit_length());
      continue;
    }
    if (const auto* r = n.get_if<RationalNode>()) {
      bits[id] = static_cast<double>(r->value.numerator_bits() + r->value.denominator_bits());
      continue;
    }
    kids.clear();
    double scale = 1;
    if (const auto* a = n.get_if<AddNode>()) {
      kids = a->terms;
    } else if (const auto* m = n.get_if<MulNode>()) {
      kids = m->factors;
    } else if (const auto* p = n.get_if<PowNode>()) {
      const auto* e = pool.node(p->exponent).get_if<IntegerNode>();
      if (e == nullptr || e->value.bit_length() > 62) return false;
      scale = e->value.abs().to_double();
      kids.push_back(p->base);
    } else {
      return false;
    }
    if (!ready) {
      stack.push_back({id, true});
      for (ExprId k : kids) stack.push_back({k, false});
      continue;
    }
    double total = 0;
    for (ExprId k : kids) total += bits.at(k);
    total *= scale;
    if (!(total <= kMaxAdviceBits)) return false;
    bits[id] = total;
  }
  return bits.at(root) <= kMaxAdviceBits;
}

// The error with, for an exponent that is a small rational constant not yet
// one node, the advice to write that node, and for a Float exponent the
// advice to write a Rational.
[[noreturn]] void throw_exponent_error(DiffErrorKind kind, const char* message, const ExprPool& pool,
                                       ExprId exponent) {
  DiffError error(kind, message);
  const NodeKind k = pool.kind(exponent);
  if (k == NodeKind::Integer || k == NodeKind::Rational) throw error;
  if (k == NodeKind::Float) {
    error.set_remediation("the exponent is a Float, which is not differentiated exactly; write it as a Rational "
                          "(Fraction(1, 2) or pool.rational(1, 2) for 0.5), or b^e as exp(e*log(b))");
    throw error;
  }
  if (!small_constant(pool, exponent)) throw error;
  if (std::optional<std::vector<BigRat>> q = exact_rational_values(pool, {exponent})) {
    const BigRat& v = (*q)[0];
    const std::string node = v.is_integer() ? "pool.integer(" + v.numerator().to_string() + ")"
                                            : "pool.rational(" + v.numerator().to_string() + ", " +
                                                  v.denominator().to_string() + ")";
    error.set_remediation("the exponent is the constant " + v.to_string() +
                          " written as an unevaluated sum, product or power (Python's / on an Expr builds one); "
                          "write it as one node, " + node);
  }
  throw error;
}

}  // namespace

void throw_non_integer_exponent(const ExprPool& pool, ExprId exponent) {
  throw_exponent_error(DiffErrorKind::NonIntegerExponent, "cannot differentiate power with non-integer exponent",
                       pool, exponent);
}
void throw_forward_unknown_function(std::string_view name) {
  throw_underivable(DiffErrorKind::ForwardUnknownFunction, "diff_forward: ", name,
                    "diff_forward: unknown function '" + std::string(name) + "'");
}
void throw_forward_non_integer_exponent(const ExprPool& pool, ExprId exponent) {
  throw_exponent_error(DiffErrorKind::ForwardNonIntegerExponent, "diff_forward: non-integer exponent", pool,
                       exponent);
}

void throw_non_commutative_variable(std::string_view name) {
  throw DiffError(DiffErrorKind::NonCommutative,
                  "cannot differentiate with respect to the non-commutative symbol '" + std::string(name) + "'");
}
void throw_non_commutative_argument(std::string_view name) {
  throw DiffError(DiffErrorKind::NonCommutative,
                  "cannot differentiate " + std::string(name) + " of a non-commutative argument");
}

}  // namespace quorvane
