/*
 * Evaluates, rewrites, searches and generates kernel expressions by recursion over their nodes.
 * Evaluation works in GMP rationals, so no rounding enters, and an operand without a value leaves
 * its whole parent without one, up to the root. Rewriting and searching compare ExprIds and stop
 * descending at a match. Nodes that are built come from the pool's constructors, while evaluation
 * and search only read the pool.
 */
#include "tests/cpp/support/exact_eval.hpp"

#include <unordered_map>

#include "core/kernel/queries.hpp"

namespace quorvane::testing {

namespace {

// The memo is keyed by id alone, so it holds for one pool and one point; exact_eval starts a fresh
// one per call. Absent results are stored too, so a shared subexpression that fails is not walked
// again.
std::optional<BigRat> eval_in(const ExprPool& pool, ExprId id, const std::map<ExprId, BigRat>& point,
                              std::unordered_map<ExprId, std::optional<BigRat>>& memo) {
  if (auto it = memo.find(id); it != memo.end()) return it->second;
  const ExprNode& n = pool.node(id);
  std::optional<BigRat> out;
  switch (n.kind()) {
    case NodeKind::Symbol:
      if (auto it = point.find(id); it != point.end()) out = it->second;
      break;
    case NodeKind::Integer: {
      BigRat q;
      mpq_set_z(q.get_mutable(), n.as<IntegerNode>().value.get());
      out = q;
      break;
    }
    case NodeKind::Rational: out = n.as<RationalNode>().value; break;
    case NodeKind::Add: {
      BigRat s;
      // Starting from an engaged zero lets the loop add in place and gives an empty sum the value
      // 0.
      out = s;
      for (ExprId t : n.as<AddNode>().terms) {
        auto v = eval_in(pool, t, point, memo);
        if (!v) {
          out.reset();
          break;
        }
        mpq_add(out->get_mutable(), out->get(), v->get());
      }
      break;
    }
    case NodeKind::Mul: {
      out = BigRat(BigInt(1), BigInt(1));
      for (ExprId f : n.as<MulNode>().factors) {
        auto v = eval_in(pool, f, point, memo);
        // A factor without a value wins over a zero: 0 times an unbound symbol is absent, not 0.
        if (!v) {
          out.reset();
          break;
        }
        mpq_mul(out->get_mutable(), out->get(), v->get());
      }
      break;
    }
    case NodeKind::Pow: {
      auto b = eval_in(pool, n.as<PowNode>().base, point, memo);
      const ExprNode& e = pool.node(n.as<PowNode>().exponent);
      // The exponent must itself be an Integer node; a symbol bound to 2 does not count. The range
      // test comes before to_i64 reads it.
      if (!b || e.kind() != NodeKind::Integer || !e.as<IntegerNode>().value.fits_i64()) break;
      int64_t k = e.as<IntegerNode>().value.to_i64();
      if (k > 64 || k < -64) break;
      // Must precede mpq_inv, which divides by zero on a zero operand.
      if (k < 0 && b->is_zero()) break;
      BigRat r(BigInt(1), BigInt(1));
      // Multiplies |k| times, then inverts: base 2/3 with k = -2 gives 4/9, then 9/4.
      for (int64_t i = 0; i < (k < 0 ? -k : k); ++i) mpq_mul(r.get_mutable(), r.get(), b->get());
      if (k < 0) mpq_inv(r.get_mutable(), r.get());
      out = r;
      break;
    }
    default: break;
  }
  memo.emplace(id, out);
  return out;
}

}  // namespace

std::optional<BigRat> exact_eval(const ExprPool& pool, ExprId id, const std::map<ExprId, BigRat>& point) {
  std::unordered_map<ExprId, std::optional<BigRat>> memo;
  return eval_in(pool, id, point, memo);
}

ExprId replace_all(ExprPool& pool, ExprId root, ExprId from, ExprId to) {
  // Tested before descending, and `to` is never searched, so replacing x by x + 1 ends.
  if (root == from) return to;
  const ExprNode& n = pool.node(root);
  auto map_list = [&](const std::vector<ExprId>& in) {
    std::vector<ExprId> out;
    for (ExprId c : in) out.push_back(replace_all(pool, c, from, to));
    return out;
  };
  switch (n.kind()) {
    case NodeKind::Add: {
      auto kids = map_list(n.as<AddNode>().terms);
      // With no child changed the root's own id is returned, and the constructor does not run on
      // it again.
      return kids == n.as<AddNode>().terms ? root : pool.add(kids);
    }
    case NodeKind::Mul: {
      auto kids = map_list(n.as<MulNode>().factors);
      return kids == n.as<MulNode>().factors ? root : pool.mul(kids);
    }
    case NodeKind::Pow: {
      ExprId b = replace_all(pool, n.as<PowNode>().base, from, to);
      ExprId e = replace_all(pool, n.as<PowNode>().exponent, from, to);
      return b == n.as<PowNode>().base && e == n.as<PowNode>().exponent ? root : pool.pow(b, e);
    }
    case NodeKind::Func: {
      auto kids = map_list(n.as<FuncNode>().args);
      return kids == n.as<FuncNode>().args ? root : pool.func(n.as<FuncNode>().name, kids);
    }
    default: return root;
  }
}

bool occurs_in(const ExprPool& pool, ExprId root, ExprId needle) {
  if (root == needle) return true;
  for (ExprId c : children(pool, root)) {
    if (occurs_in(pool, c, needle)) return true;
  }
  return false;
}

ExprId random_expr(ExprPool& pool, std::mt19937_64& rng, const std::vector<ExprId>& symbols, int depth) {
  // At depth 0 or below only the leaf cases 0 to 2 can be drawn, which ends the recursion.
  // `symbols` must not be empty, since size() - 1 would wrap around.
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 2 : 6);
  switch (pick(rng)) {
    case 0: return symbols[std::uniform_int_distribution<size_t>(0, symbols.size() - 1)(rng)];
    case 1: return pool.integer_i64(std::uniform_int_distribution<int>(-3, 3)(rng));
    case 2: return pool.rational(BigInt(std::uniform_int_distribution<int>(-3, 3)(rng)), BigInt(2));
    case 3:
    case 4: {
      std::vector<ExprId> terms;
      int n = std::uniform_int_distribution<int>(1, 4)(rng);
      for (int i = 0; i < n; ++i) terms.push_back(random_expr(pool, rng, symbols, depth - 1));
      return pool.add(terms);
    }
    case 5: {
      std::vector<ExprId> factors;
      int n = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int i = 0; i < n; ++i) factors.push_back(random_expr(pool, rng, symbols, depth - 1));
      return pool.mul(factors);
    }
    default:
      // Exponents from -2 to 3 stay within the limit of 64 in eval_in.
      return pool.pow(random_expr(pool, rng, symbols, depth - 1),
                      pool.integer_i64(std::uniform_int_distribution<int>(-2, 3)(rng)));
  }
}

}  // namespace quorvane::testing
