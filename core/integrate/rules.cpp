/*
 * Integrates an expression by a fixed set of table rules: sums term by term, constant multiples,
 * powers of x, x·exp(x), reciprocals of linear forms and one-argument calls. The kernel walk
 * drives it: entering a node either finishes it at once or asks for a child, and resuming combines
 * the child's integral into the parent's. Each rule that succeeds logs a step, so the steps of the
 * children precede that of the parent. The first refusal is kept as the error, and an absent
 * result then passes up through every ancestor, so one failing term fails the whole integral.
 */
#include "core/integrate/rules.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/integrate/predicates.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The two texts of a shape no rule covers: they name no cause beyond the
// table.
constexpr std::string_view kNonTrivialPower = " where base or exp is non-trivial";
constexpr std::string_view kIrreducibleProduct = " — irreducible product of var-dependent factors";

}  // namespace

namespace {

constexpr const char* kUnsupportedNode = "unsupported expression node";

// One node's integral by the rules: absent when the rules fail (the visitor
// keeps the first error).
class RuleWalk {
 public:
  using Result = std::optional<ExprId>;
  struct Frame {
    ExprId node = 0;
    bool is_sum = false;
    size_t next = 0;               // a sum: the next term to integrate
    std::vector<ExprId> done;      // a sum: the integrals so far
    std::optional<ExprId> factor;  // a constant multiple: its constant part
  };

  // The log is the caller's and is written to during the walk, so steps logged before a refusal
  // stay in it.
  RuleWalk(ExprPool& pool, ExprId x, DerivationLog& steps, Budget* budget)
      : pool_(pool), x_(x), steps_(steps), budget_(budget), on_x_(pool, x) {}

  std::optional<IntegrationError>& error() { return error_; }

  WalkStep<Result> enter(Frame& fr, WalkKey key) {
    const ExprId f = key.id;
    const ExprNode& n = pool_.node(f);
    switch (n.kind()) {
      case NodeKind::Symbol:
        if (f == x_) return power_of_x(f, BigInt(1));
        return constant(f);
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float:
        return constant(f);
      case NodeKind::Add:
        fr.node = f;
        fr.is_sum = true;
        fr.next = 0;
        fr.done.clear();
        return next_term(fr);
      case NodeKind::Mul:
        return product(fr, f, n.as<MulNode>());
      case NodeKind::Pow:
        return power(f, n.as<PowNode>());
      case NodeKind::Func:
        return call(f, n.as<FuncNode>());
      default:
        return fail(kUnsupportedNode);
    }
  }

  WalkStep<Result> resume(Frame& fr, Result& child) {
    // An absent child means fail() has already stored the error, so nothing is added here.
    if (!child) return WalkStep<Result>::finish(std::nullopt);
    if (fr.is_sum) {
      fr.done.push_back(*child);
      return next_term(fr);
    }
    // No constant part: rebuilding the product gave a different node, whose integral is already
    // the answer, and no step is logged for the rewrite.
    if (!fr.factor) return WalkStep<Result>::finish(*child);
    return rule(fr.node, pool_.mul({*fr.factor, *child}), "constant_multiple_rule");
  }

 private:
  WalkStep<Result> rule(ExprId before, ExprId after, const char* name) {
    steps_.push(DerivationStep{{}, name, before, after});
    return WalkStep<Result>::finish(after);
  }
  WalkStep<Result> fail(const std::string& text) {
    // Later refusals do not overwrite the first, which names the innermost shape that stopped the
    // walk.
    if (!error_) error_ = integration_not_implemented(text);
    return WalkStep<Result>::finish(std::nullopt);
  }
  bool free(ExprId e) { return on_x_.free_of(e); }
  // The power itself, never a placeholder: the user sees which one.
  std::string non_trivial_power(ExprId f) {
    return "∫ " + message_text(pool_, f) + std::string(kNonTrivialPower);
  }

  WalkStep<Result> constant(ExprId f) { return rule(f, pool_.mul({f, x_}), "constant_rule"); }
  // f, a function of a·x + b with a proven zero, is its value c at b.
  WalkStep<Result> constant_of(ExprId f, ExprId c) {
    return rule(f, pool_.mul({fold_exact_values(pool_, c, budget_), x_}), "constant_rule");
  }

  // Whether the coefficient a of x in a linear argument is zero: the rules
  // for f(a·x + b) divide by it, so only a proven nonzero one lets them
  // apply; one proven zero leaves f(b), a constant
  // ((√6 − √2·√3)·x is 0); one the zero test cannot place is refused.
  Truth coefficient_of_x(ExprId a) {
    // The answer is to "is a zero?", so Truth::False is the case that permits dividing by a. A
    // rational value is settled here without the zero test.
    if (const std::optional<BigRat> q = rational_value(pool_, a)) return q->is_zero() ? Truth::True : Truth::False;
    return decide_zero(a, pool_, budget_).truth;
  }
  std::string undecided_coefficient(ExprId f, ExprId a) {
    return "∫ " + message_text(pool_, f) + " — the coefficient " + message_text(pool_, a) +
           " of the variable is not proven nonzero";
  }

  // x^n for n ≠ −1: Mul[x^(n+1), (n+1)^(−1)], n + 1 exact.
  WalkStep<Result> power_of_x(ExprId f, BigInt n) {
    // The sum is taken in BigInt, so an exponent at the top of the 64-bit range does not overflow.
    // Callers send n = −1 to the log rule first, as it would give 0^(−1) here; x^(−3) gives
    // x^(−2)·(−2)^(−1).
    BigInt m = std::move(n);
    m += BigInt(1);
    const ExprId next = pool_.integer(std::move(m));
    return rule(f, pool_.mul({pool_.pow(x_, next), pool_.pow(next, pool_.integer_i64(-1))}), "power_rule");
  }

  WalkStep<Result> next_term(Frame& fr) {
    const auto& terms = pool_.node(fr.node).as<AddNode>().terms;
    // The index moves on before the visit, so the resumed frame asks for the following term. The
    // integrals gather in term order and are summed once none is left.
    if (fr.next < terms.size()) return WalkStep<Result>::visit(terms[fr.next++]);
    return rule(fr.node, pool_.add(std::move(fr.done)), "sum_rule");
  }

  WalkStep<Result> product(Frame& fr, ExprId f, const MulNode& m) {
    // Tried before the split below, which would leave x·exp(x) whole and refuse it.
    if (std::optional<ExprId> answer = x_exp_x(m)) return rule(f, *answer, "int_x_exp");
    FactorPartition parts = partition_by_var(m.factors, on_x_);
    if (parts.dependent.empty()) return constant(f);
    const ExprId u = parts.dependent.size() == 1 ? parts.dependent[0] : pool_.mul(std::move(parts.dependent));
    // With no constant to take out, the product of the dependent factors can be f itself. Visiting
    // it would ask for the same integral again without progress, so it is refused.
    if (u == f) return fail("∫ " + message_text(pool_, f) + std::string(kIrreducibleProduct));
    fr.node = f;
    fr.is_sum = false;
    fr.factor.reset();
    // The constant part waits in the frame until the child is done: 3·x^2 visits x^2, and resume
    // then multiplies x^3·3^(−1) by 3.
    if (!parts.constant.empty()) {
      fr.factor = parts.constant.size() == 1 ? parts.constant[0] : pool_.mul(std::move(parts.constant));
    }
    return WalkStep<Result>::visit(u);
  }

  // exp(x)·x·c with every other factor free of x: exp(x)·(x − 1)·c.
  std::optional<ExprId> x_exp_x(const MulNode& m) {
    const std::vector<ExprId>& factors = m.factors;
    size_t exp_at = factors.size();
    size_t x_at = factors.size();
    for (size_t i = 0; i < factors.size() && exp_at == factors.size(); ++i) {
      // Only exp of x itself matches; exp(2·x) does not, and an absent argument never equals x.
      if (unary_call_arg(pool_, factors[i], FunctionHead::Exp) == x_) exp_at = i;
    }
    for (size_t i = 0; i < factors.size() && x_at == factors.size(); ++i) {
      if (factors[i] == x_) x_at = i;
    }
    if (exp_at == factors.size() || x_at == factors.size()) return std::nullopt;
    std::vector<ExprId> out{factors[exp_at], pool_.add({x_, pool_.integer_i64(-1)})};
    for (size_t i = 0; i < factors.size(); ++i) {
      if (i == exp_at || i == x_at) continue;
      // Only the first exp(x) and the first x are set aside, so a second copy of either depends on
      // x and ends the match here.
      if (!free(factors[i])) return std::nullopt;
      out.push_back(factors[i]);
    }
    return pool_.mul(std::move(out));
  }

  WalkStep<Result> power(ExprId f, const PowNode& p) {
    const std::optional<int64_t> n = integer_exponent(pool_, p.exponent);
    // Rational and symbolic exponents stop here, as do integers that do not fit 64 bits, even
    // where the base is x.
    if (!n) return fail(non_trivial_power(f));
    if (p.base == x_) {
      if (*n == -1) return rule(f, pool_.func(FunctionHead::Log, {x_}), "log_rule");
      return power_of_x(f, BigInt(*n));
    }
    // (x^a)^b with Integer a and b is x^(a·b): 1/x^(10^9) as Python writes it.
    if (const auto* inner = pool_.node(p.base).get_if<PowNode>(); inner != nullptr && inner->base == x_) {
      if (const std::optional<int64_t> a = integer_exponent(pool_, inner->exponent)) {
        BigInt ab(*a);
        ab *= BigInt(*n);
        // The product of the exponents can be −1 though neither test above saw it, as in
        // (x^(−1))^1, and the power rule would then divide by zero.
        if (ab == BigInt(-1)) return rule(f, pool_.func(FunctionHead::Log, {x_}), "log_rule");
        return power_of_x(f, std::move(ab));
      }
    }
    // Among powers of a linear base only the reciprocal has a rule: (2·x + 3)^(−1) gives
    // 2^(−1)·log(2·x + 3), while (2·x + 3)^2 falls through to the refusal.
    if (*n == -1) {
      if (std::optional<std::pair<ExprId, ExprId>> ab = linear_coefficients(pool_, p.base, x_)) {
        switch (coefficient_of_x(ab->first)) {
          case Truth::False: {
            const ExprId inverse = pool_.pow(ab->first, pool_.integer_i64(-1));
            return rule(f, pool_.mul({inverse, pool_.func(FunctionHead::Log, {p.base})}), "int_linear_inv");
          }
          case Truth::True: return constant_of(f, pool_.pow(ab->second, p.exponent));
          case Truth::Unknown: return fail(undecided_coefficient(f, ab->first));
        }
      }
    }
    if (free(p.base)) return constant(f);
    return fail(non_trivial_power(f));
  }

  WalkStep<Result> call(ExprId f, const FuncNode& c) {
    if (c.args.size() != 1) return fail(kUnsupportedNode);
    const ExprId u = c.args[0];
    const PrimitiveRow* row = builtin_row(pool_.function_head(f));
    // A head without a table row gets a default column, so the tests below treat both cases alike.
    const IntegralColumn column = row != nullptr ? row->integral : IntegralColumn{};
    if (u == x_) {
      // At x itself the table's antiderivative is used as it stands; a refusal text from the table
      // is consulted only when there is none.
      if (column.antiderivative != nullptr) return rule(f, column.antiderivative(pool_, x_), column.step);
      if (column.refusal != nullptr) return fail(column.refusal);
      return fail("∫ " + message_text(pool_, f));
    }
    if (free(u)) return constant(f);
    if (column.linear_step != nullptr) {
      if (std::optional<std::pair<ExprId, ExprId>> ab = linear_coefficients(pool_, u, x_)) {
        switch (coefficient_of_x(ab->first)) {
          case Truth::False: {
            const ExprId inverse = pool_.pow(ab->first, pool_.integer_i64(-1));
            // The antiderivative is called without a null check, so a table row that sets
            // linear_step must set antiderivative too. With F the antiderivative of f, f(2·x + 1)
            // becomes 2^(−1)·F(2·x + 1).
            return rule(f, pool_.mul({inverse, column.antiderivative(pool_, u)}), column.linear_step);
          }
          // With a zero, the call is rebuilt at b alone and integrated as a constant.
          case Truth::True: return constant_of(f, pool_.func(pool_.function_head(f), {ab->second}));
          case Truth::Unknown: return fail(undecided_coefficient(f, ab->first));
        }
      }
    }
    return fail("∫ " + message_text(pool_, f) + " — chain rule not implemented");
  }

  ExprPool& pool_;
  ExprId x_;
  DerivationLog& steps_;
  Budget* budget_;
  Dependence on_x_;
  std::optional<IntegrationError> error_;
};

}  // namespace

RuleOutcome integrate_by_rules(ExprPool& pool, ExprId f, ExprId x, DerivationLog& steps, Budget* budget) {
  (void)pool.node(x);
  RuleWalk rules(pool, x, steps, budget);
  // Results are kept by node id, so a subexpression shared by several terms is integrated, and its
  // steps logged, once.
  std::unordered_map<ExprId, std::optional<ExprId>> results;
  IdMemo<std::optional<ExprId>> memo(results);
  const std::optional<ExprId> answer = walk(rules, memo, WalkKey{f}, budget);
  if (answer) return *answer;
  // An absent answer can only start in fail(), which sets the error, so the dereference relies on
  // every new refusal going through it too.
  return std::move(*rules.error());
}

// Recognises the two refusals by how their text ends, so nothing may be appended after those
// suffixes. An undecided coefficient, a missing chain rule or an unsupported node does not count.
bool is_shape_refusal(const IntegrationError& e) {
  const std::string_view text = e.message();
  return text.ends_with(kNonTrivialPower) || text.ends_with(kIrreducibleProduct);
}

}  // namespace quorvane
