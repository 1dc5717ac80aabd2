#include "core/integrate/risch/algebraic_constants.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/base/bignum.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

bool is_perfect_square(int64_t n) { return n >= 0 && BigInt::exact_sqrt(BigInt(n)).has_value(); }

bool is_perfect_power(int64_t a, uint32_t n) { return a >= 1 && n >= 1 && BigInt::exact_root(BigInt(a), n).has_value(); }

namespace {

// The value of an Integer argument 2 ≤ v < 2^63.
std::optional<int64_t> radicand(const ExprPool& pool, ExprId id) {
  const std::optional<int64_t> v = as_i64(pool, id);
  if (!v || *v < 2) return std::nullopt;
  return v;
}

// The depth-first walk of both collectors; `roots` absent: square roots only.
void collect(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts, std::vector<IntegerRoot>* roots) {
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> pending{e};
  const auto push_all = [&](const std::vector<ExprId>& ids) { pending.insert(pending.end(), ids.rbegin(), ids.rend()); };
  while (!pending.empty()) {
    const ExprId id = pending.back();
    pending.pop_back();
    if (!seen.insert(id).second) continue;
    const ExprNode& n = pool.node(id);
    if (const auto* add = n.get_if<AddNode>()) {
      push_all(add->terms);
    } else if (const auto* mul = n.get_if<MulNode>()) {
      push_all(mul->factors);
    } else if (const auto* pow = n.get_if<PowNode>()) {
      if (roots != nullptr) {
        const std::optional<BigRat> q = rational_value(pool, pow->exponent);
        const std::optional<int64_t> c = radicand(pool, pow->base);
        if (q && c && q->numerator() == BigInt(1) && q->denominator() >= BigInt(2) &&
            q->denominator() < BigInt(int64_t(1) << 32)) {
          const auto index = static_cast<uint32_t>(q->denominator().to_i64());
          if (!is_perfect_power(*c, index)) {
            roots->push_back({*c, index, id});
            continue;
          }
        }
      }
      push_all({pow->base, pow->exponent});
    } else if (const auto* f = n.get_if<FuncNode>()) {
      const bool is_sqrt = f->name == "sqrt";
      const bool is_cbrt = roots != nullptr && f->name == "cbrt";
      if ((is_sqrt || is_cbrt) && f->args.size() == 1) {
        if (const std::optional<int64_t> v = radicand(pool, f->args[0])) {
          if (is_sqrt && !is_perfect_square(*v)) sqrts.push_back({*v, id});
          if (is_cbrt && !is_perfect_power(*v, 3)) roots->push_back({*v, 3, id});
        }
        continue;
      }
      // The square-root walk enters every other call; the full walk only
      // calls of one argument.
      if (roots == nullptr || f->args.size() == 1) push_all(f->args);
    }
  }
}

}  // namespace

void collect_integer_sqrts(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts) {
  collect(pool, e, sqrts, nullptr);
}

void collect_algebraic_constants(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts,
                                 std::vector<IntegerRoot>& roots) {
  collect(pool, e, sqrts, &roots);
}

std::optional<AlgFieldSpec> find_alg_field_spec(const ExprPool& pool, ExprId e) {
  std::vector<IntegerSqrt> all_sqrts;
  std::vector<IntegerRoot> all_roots;
  collect_algebraic_constants(pool, e, all_sqrts, all_roots);
  std::vector<IntegerSqrt> sqrts;
  for (const IntegerSqrt& s : all_sqrts) {
    if (std::none_of(sqrts.begin(), sqrts.end(), [&](const IntegerSqrt& t) { return t.m == s.m; })) sqrts.push_back(s);
  }
  std::vector<IntegerRoot> roots;
  for (const IntegerRoot& r : all_roots) {
    if (std::none_of(roots.begin(), roots.end(), [&](const IntegerRoot& t) { return t.c == r.c && t.n == r.n; })) {
      roots.push_back(r);
    }
  }
  if (sqrts.size() == 1 && roots.empty()) return AlgFieldSqrt{sqrts[0].node, sqrts[0].m};
  if (sqrts.size() == 2 && roots.empty()) {
    const IntegerSqrt& lo = sqrts[0].m < sqrts[1].m ? sqrts[0] : sqrts[1];
    const IntegerSqrt& hi = sqrts[0].m < sqrts[1].m ? sqrts[1] : sqrts[0];
    return AlgFieldCompositum{lo.node, hi.node, lo.m, hi.m};
  }
  if (sqrts.empty() && roots.size() == 1) return AlgFieldRadical{roots[0].n, roots[0].node, roots[0].c};
  return std::nullopt;
}

}  // namespace quorvane
