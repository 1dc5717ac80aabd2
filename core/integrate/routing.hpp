// The structural tests by which the integration driver routes an integrand:
// to the Risch tower driver (an exponential or logarithmic case the rules
// cannot do), to the algebraic dispatcher (a radical of the variable), or to
// the elementary path.
//
// Contract: classify_integrand answers every test at once from one walk of
// the kernel (core/kernel/walk.hpp): each distinct node read once, a shared
// DAG costing its distinct nodes, nesting no stack; a Budget, when given, is
// charged per node. It reads the pool only and builds no node. Each test
// keeps its own rule of which children it enters (below); dependence on x is
// the kernel's (core/kernel/dependence.hpp). "A log call" is a call of log with one
// argument that depends on x; an Integer exponent counts only when it fits
// 64 bits. Each test is a field of the classification; a caller that asks
// one question alone asks the predicate of its name (needs_exp_case,
// needs_log_case, has_radical_of_var, has_cbrt_of_var), which reads that
// field of the same one walk.
//
// - needs_exp_case: exp of an argument that is not a polynomial of degree at
//   most 1, or a product of exp(a·x + b) with a factor of degree 2 or more, a
//   factor of degree 1 other than x itself (x + sqrt(2): the rule integrator
//   takes x·exp(x) only), a negative power of an expression in x, a nested
//   product that depends on x and is no monomial ((x − 1)·x^(−2) as one
//   factor), a power of an exponential (exp(x)^2), a second exponential
//   or a radical of x (through sums, powers and products; arguments
//   of other calls are not searched).
// - needs_log_case: log(u)^k with k ≥ 2, or a product of a log call and
//   another factor that depends on x, another log call included (through
//   sums, powers and products).
// - radical_of_var: a sqrt call or a power with a Rational exponent whose
//   radicand depends on x, through sums, products and bases of powers.
// - variable_radical: the same anywhere (through the arguments of every
//   call and the bases of powers): the test that sends an integrand to the
//   algebraic dispatcher. A constant radical (sqrt(2), 4^(1/4)) is a number
//   of the coefficient field and does not count.
// - cbrt_of_var: a call cbrt(g) with g depending on x, through sums,
//   products, bases of powers and arguments of one-argument calls.
// - tower_radical: find_tower_radical's answer (core/integrate/risch/
//   tower_radical.hpp).
// - has_generator: f depends on x and holds an exp or log generator where
//   tower_levels looks (core/risch/tower.hpp).
// - radicand_degree: the largest degree in x, as written (nothing cancelled;
//   saturating at 2^62), of a radicand (the argument of sqrt or cbrt, the
//   base of a Rational power): the size that sets the cost of the algebraic
//   integrators before any of their caps is met.
// - written_degree: the degree in x of the whole integrand, as written in
//   the same way (x^10000/sqrt(x^4 + 1) counts 10002).
// - tower_depth: the deepest nesting of exp and log calls whose argument
//   depends on x (exp(exp(x)) is 2); nesting_depth: the deepest nesting of
//   calls and of powers whose exponent is no natural number, where they
//   depend on x (1/(1/(x + 1) + 2) is 2; polynomials written as Horner
//   chains count nothing). The driver refuses past kMaxTowerDepth and
//   kMaxNestingDepth before any other work.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/integrate/risch/tower_radical.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The tower driver follows no more nested integrations than kMaxTowerNesting
// (risch/tower_integrate.hpp), so a deeper tower has no answer; nested
// quotients each add a degree to the rational function they make, and past
// the degree cap of rational integrands the work is all coefficient growth.
inline constexpr uint32_t kMaxTowerDepth = 32;
inline constexpr uint32_t kMaxNestingDepth = 1000;

// Where the driver sends an integrand: the Risch tower driver when
// needs_exp_case, needs_log_case or tower_radical fires; else the algebraic
// dispatcher when variable_radical or cbrt_of_var does; else the
// elementary path.
enum class IntegrationRoute : uint8_t { RischTower, Algebraic, Elementary };

struct IntegrandClass {
  bool needs_exp_case = false;
  bool needs_log_case = false;
  bool radical_of_var = false;
  bool variable_radical = false;
  bool cbrt_of_var = false;
  bool has_generator = false;
  uint64_t radicand_degree = 0;
  uint64_t written_degree = 0;
  uint32_t tower_depth = 0;
  uint32_t nesting_depth = 0;
  std::optional<TowerRadical> tower_radical;

  IntegrationRoute route() const;
};
IntegrandClass classify_integrand(const ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

bool needs_exp_case(const ExprPool& pool, ExprId f, ExprId x);
bool needs_log_case(const ExprPool& pool, ExprId f, ExprId x);
bool has_radical_of_var(const ExprPool& pool, ExprId f, ExprId x);
bool has_cbrt_of_var(const ExprPool& pool, ExprId f, ExprId x);

}  // namespace quorvane
