/*
 * Answers whether an expression has a polynomial shape in x, and with which degree or
 * coefficients. The degree comes from a walk over the nodes alone, with nothing expanded. The
 * coefficients come from the polynomial converters, and the linear and quadratic readers share the
 * integer route. Apart from the zero test, a query that does not apply returns an absent value.
 */
#include "core/integrate/algebraic/radical_queries.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/kernel/dependence.hpp"
#include "core/poly/unipoly.hpp"

namespace quorvane {

// Looks at the node itself, so an unsimplified sum that cancels to zero answers false.
bool is_zero_number(const ExprPool& pool, ExprId e) {
  const ExprNode& n = pool.node(e);
  if (const auto* i = n.get_if<IntegerNode>()) return i->value.sign() == 0;
  if (const auto* r = n.get_if<RationalNode>()) return r->value.sign() == 0;
  return false;
}

// Absent for a Rational node and for an integer beyond 64 bits.
std::optional<int64_t> integer_node_value(const ExprPool& pool, ExprId e) {
  const auto* i = pool.node(e).get_if<IntegerNode>();
  if (i == nullptr || !i->value.fits_i64()) return std::nullopt;
  return i->value.to_i64();
}

namespace {

// Degrees bottom-up over the DAG, each distinct node once, on an explicit
// stack; nullopt marks a node without a polynomial shape.
std::optional<uint32_t> degree_of(const ExprPool& pool, ExprId e, ExprId x) {
  std::unordered_map<ExprId, std::optional<uint32_t>> memo;
  Dependence depends(pool, x);
  std::vector<std::pair<ExprId, bool>> stack{{e, false}};
  while (!stack.empty()) {
    auto [id, expanded] = stack.back();
    // A node shared by several parents can be on the stack more than once; later copies are
    // dropped here.
    if (memo.count(id) != 0) {
      stack.pop_back();
      continue;
    }
    if (id == x) {
      memo.emplace(id, 1u);
      stack.pop_back();
      continue;
    }
    // Tested before the node's shape, so sqrt(2) or a power of another symbol counts as a constant
    // of degree 0.
    if (depends.free_of(id)) {
      memo.emplace(id, 0u);
      stack.pop_back();
      continue;
    }
    const ExprNode& n = pool.node(id);
    if (const auto* p = n.get_if<PowNode>()) {
      std::optional<uint32_t> d;
      // Only x itself may be the base: x^3 has degree 3, while (x + 1)^2 and x^(-1) get none.
      if (p->base == x) {
        if (std::optional<int64_t> k = integer_node_value(pool, p->exponent)) {
          if (*k >= 0 && *k <= int64_t(std::numeric_limits<uint32_t>::max())) d = uint32_t(*k);
        }
      }
      memo.emplace(id, d);
      stack.pop_back();
      continue;
    }
    const std::vector<ExprId>* ops = nullptr;
    if (const auto* a = n.get_if<AddNode>()) ops = &a->terms;
    if (const auto* m = n.get_if<MulNode>()) ops = &m->factors;
    if (ops == nullptr) {
      memo.emplace(id, std::nullopt);
      stack.pop_back();
      continue;
    }
    if (!expanded) {
      // Marked before the operands are pushed, since afterwards the top of the stack is an
      // operand.
      stack.back().second = true;
      for (ExprId c : *ops) {
        if (memo.count(c) == 0) stack.push_back({c, false});
      }
      continue;
    }
    stack.pop_back();
    const bool is_add = n.kind() == NodeKind::Add;
    uint64_t acc = 0;
    bool ok = true;
    for (ExprId c : *ops) {
      const std::optional<uint32_t>& dc = memo.at(c);
      if (!dc) {
        ok = false;
        break;
      }
      // For x^2·(x^3 + 1) the sum gives max(3, 0) = 3 and the product 2 + 3 = 5. Terms that would
      // cancel still count, so this bounds the true degree from above. Both summands fit 32 bits,
      // so the 64-bit sum cannot wrap before the check below.
      acc = is_add ? std::max<uint64_t>(acc, *dc) : acc + *dc;
      if (acc > std::numeric_limits<uint32_t>::max()) {
        ok = false;
        break;
      }
    }
    memo.emplace(id, ok ? std::optional<uint32_t>(uint32_t(acc)) : std::nullopt);
  }
  return memo.at(e);
}

}  // namespace

std::optional<uint32_t> polynomial_degree_in(const ExprPool& pool, ExprId e, ExprId x) {
  return degree_of(pool, e, x);
}

std::optional<std::vector<BigInt>> integer_coefficients_in(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  try {
    // Only a failed conversion becomes an absent result; other exceptions reach the caller.
    UniPoly p = UniPoly::from_symbolic(e, x, pool, budget);
    return p.integer_coefficients();
  } catch (const ConversionError&) {
    return std::nullopt;
  }
}

std::optional<QPoly> polynomial_over_q(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  if (std::optional<QPoly> p = expr_to_qpoly(pool, e, x, budget)) return qpoly_trim(std::move(*p));
  std::optional<QRatFnPair> r = expr_to_ratfn(pool, e, x, budget);
  if (!r) return std::nullopt;
  // Trimmed first, so that degree 0 means a nonzero constant and the division by den[0] is
  // defined: (2·x^2 + 4·x)/2 becomes x^2 + 2·x.
  const QPoly den = qpoly_trim(std::move(r->denominator));
  if (qpoly_degree(den) != 0) return std::nullopt;
  return qpoly_trim(qpoly_scale(r->numerator, BigRat(BigInt(1)) / den[0]));
}

std::optional<LinearCoefficients> linear_integer_coefficients(ExprPool& pool, ExprId p, ExprId x, Budget* budget) {
  std::optional<std::vector<BigInt>> c = integer_coefficients_in(pool, p, x, budget);
  if (!c || c->size() < 2 || (*c)[1].sign() == 0) return std::nullopt;
  // Coefficients are stored from the constant up and returned from the highest down: 3·x + 5 is
  // read as [5, 3] and gives 3, then 5.
  return LinearCoefficients{pool.integer((*c)[1]), pool.integer((*c)[0])};
}

std::optional<QuadraticCoefficients> quadratic_integer_coefficients(ExprPool& pool, ExprId p, ExprId x,
                                                                    Budget* budget) {
  std::optional<std::vector<BigInt>> c = integer_coefficients_in(pool, p, x, budget);
  if (!c || c->size() < 3 || (*c)[2].sign() == 0) return std::nullopt;
  return QuadraticCoefficients{pool.integer((*c)[2]), pool.integer((*c)[1]), pool.integer((*c)[0])};
}

}  // namespace quorvane
