/*
 * Writes a Lean example stating that a function tends to a limit at +∞, with a proof picked by
 * matching the shape of the body. The predicates look only at node kinds, factor lists and ids and
 * do no algebra, so an equal expression written in another form is not recognised. The certificate
 * builder falls back to a sorry proof when no shape fits. The result is text; nothing here runs or
 * confirms the proof.
 */
#include "core/lean/limit_certificate.hpp"

#include "core/kernel/queries.hpp"
#include "core/lean/lean_term.hpp"
#include "core/lean/lean_text.hpp"

namespace quorvane {

namespace {

// Looks at the head alone, so a caller that reads the argument must check the argument count
// first.
bool is_exp_call(const ExprPool& pool, ExprId e) { return pool.function_head(e) == FunctionHead::Exp; }

bool is_integer(const ExprPool& pool, ExprId e, int64_t v) {
  const ExprNode& n = pool.node(e);
  return n.kind() == NodeKind::Integer && n.as<IntegerNode>().value == v;
}

const std::vector<ExprId>* factors_of(const ExprPool& pool, ExprId e) {
  const ExprNode& n = pool.node(e);
  return n.kind() == NodeKind::Mul ? &n.as<MulNode>().factors : nullptr;
}

}  // namespace

// When var is a Symbol, the factor equal to var and the factor equal to -1 must be different ones,
// so exp(x * -1) matches in either order. exp(-2 * x) and exp(-1 * x * y) do not.
bool is_exp_neg_var(const ExprPool& pool, ExprId e, ExprId var) {
  if (!is_exp_call(pool, e)) return false;
  const auto& args = pool.node(e).as<FuncNode>().args;
  if (args.size() != 1) return false;
  const std::vector<ExprId>* f = factors_of(pool, args[0]);
  if (f == nullptr || f->size() != 2 || ((*f)[0] != var && (*f)[1] != var)) return false;
  return is_integer(pool, (*f)[0], -1) || is_integer(pool, (*f)[1], -1);
}

// A Pow node is no exp call, so the two flags are set by different factors. A bare x is not a Pow
// node either: x^2 * exp(-1 * x) matches, while x * exp(-1 * x) does not.
bool is_var_power_times_exp(const ExprPool& pool, ExprId e, ExprId var) {
  const std::vector<ExprId>* f = factors_of(pool, e);
  if (f == nullptr) return false;
  bool power = false;
  bool decay = false;
  for (ExprId factor : *f) {
    const ExprNode& n = pool.node(factor);
    power = power || (n.kind() == NodeKind::Pow && n.as<PowNode>().base == var);
    decay = decay || is_exp_neg_var(pool, factor, var);
  }
  return power && decay;
}

bool has_several_exp_factors(const ExprPool& pool, ExprId e) {
  const std::vector<ExprId>* f = factors_of(pool, e);
  if (f == nullptr) return false;
  size_t exps = 0;
  for (ExprId factor : *f) exps += is_exp_call(pool, factor) ? 1 : 0;
  return exps > 1;
}

uint8_t lean_integer_sign(const ExprPool& pool, ExprId e) {
  const ExprNode& n = pool.node(e);
  if (n.kind() != NodeKind::Integer) return 3;
  const int s = n.as<IntegerNode>().value.sign();
  return s == 0 ? 0 : (s > 0 ? 1 : 2);
}

// Opening Real lets the proofs name lemmas such as tendsto_exp_atTop without their namespace.
std::string lean_limit_header() {
  return "import Mathlib.Tactic\n"
         "import Mathlib.Analysis.SpecialFunctions.ExpDeriv\n"
         "import Mathlib.Analysis.SpecialFunctions.Pow.Real\n"
         "import Mathlib.Topology.Algebra.Order.LiminfLimsup\n"
         "\n"
         "open Real Filter Topology\n"
         "\n";
}

std::string lean_limit_certificate(ExprId body, ExprId var, ExprId limit, const ExprPool& pool) {
  const ExprNode& l = pool.node(limit);
  // The infinity symbol is recognised by name before the limit is written as a real term;
  // otherwise it would come out as a quoted real variable inside nhds.
  const bool at_infinity = l.kind() == NodeKind::Symbol && l.as<SymbolNode>().name == "\xE2\x88\x9E";
  const std::string point = at_infinity ? "+\xE2\x88\x9E" : lean_real_literal(pool, limit);
  const std::string filter = at_infinity ? "Filter.atTop" : "(nhds " + point + ")";
  std::string proof = "by sorry";
  if (at_infinity) {
    const ExprNode& b = pool.node(body);
    if (is_exp_call(pool, body) && b.as<FuncNode>().args.size() == 1 && b.as<FuncNode>().args[0] == var) {
      proof = "tendsto_exp_atTop";
    }
  } else if (is_integer(pool, limit, 0)) {
    // The first match wins: x^2 * exp(-1 * x) * exp(-1 * x) also has several exp factors but takes
    // the power proof.
    if (is_exp_neg_var(pool, body, var)) {
      proof = "tendsto_exp_neg_atTop_nhds_zero";
    } else if (is_var_power_times_exp(pool, body, var)) {
      proof = "by\n    have := tendsto_pow_mul_exp_neg_atTop_nhds_zero\n    exact this";
    } else if (has_several_exp_factors(pool, body)) {
      proof = "by\n    simp only [div_eq_mul_inv, \xE2\x86\x90 Real.exp_neg]\n    exact tendsto_exp_neg_atTop_nhds_zero.comp "
              "tendsto_id";
    }
  }
  return lean_limit_header() + "-- Filter.Tendsto certificate: lim_{x\xE2\x86\x92+\xE2\x88\x9E} f(x) = " +
         lean_comment_text(point) + "\n" + "example : Filter.Tendsto (fun (" +
         lean_identifier(symbol_name_or_x(pool, var)) + " : \xE2\x84\x9D) => " + lean_term(pool, body) +
         ") Filter.atTop " + filter + " :=\n  " + proof + "\n";
}

}  // namespace quorvane
