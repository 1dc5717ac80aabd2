#include "core/integrate/risch/rational_integrate.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/partial_fractions.hpp"
#include "core/algebra/squarefree_factorization.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/rothstein_trager.hpp"
#include "core/integrate/risch/rothstein_trager_algebraic.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// The degree as written saturates here: beyond it the text says "at least".
constexpr uint64_t kSaturated = uint64_t(1) << 62;

void check_degree(uint64_t d, const char* what) {
  if (d > uint64_t(kMaxRationalIntegrandDegree)) {
    throw integration_not_implemented(std::string("rational integrand whose ") + what + " has degree " +
                                          (d >= kSaturated ? "at least " : "") + std::to_string(d) +
                                          ", above the cap of " + std::to_string(kMaxRationalIntegrandDegree),
                                      kSizeCapRemediation);
  }
}

void check_degree(const QPoly& p, const char* what) {
  if (!p.empty()) check_degree(static_cast<uint64_t>(qpoly_degree(p)), what);
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return std::min(kSaturated, a + b); }

uint64_t saturating_mul(uint64_t a, const BigInt& k) {
  if (a == 0 || k.sign() == 0) return 0;
  BigInt p(a);
  p *= k;
  if (p.sign() < 0) p = -p;
  return p.fits_i64() && p.to_i64() < int64_t(kSaturated) ? uint64_t(p.to_i64()) : kSaturated;
}

// The degrees of the numerator and denominator of f as written, the pair
// expr_to_ratfn's reading forms before anything cancels: a sum's denominator
// is the product of its terms', a power multiplies both (a negative one
// swaps them). Absent for any node that reading refuses as well.
struct WrittenDegrees {
  uint64_t numerator = 0;
  uint64_t denominator = 0;
};

class WrittenDegreeWalk {
 public:
  using Result = std::optional<WrittenDegrees>;
  struct Frame {
    const ExprNode* node;
    std::span<const ExprId> kids;
    std::array<ExprId, 1> base;
    size_t next;
    WrittenDegrees acc;
    bool failed;
  };
  WrittenDegreeWalk(const ExprPool& pool, ExprId x) : pool_(pool), x_(x) {}

  WalkStep<Result> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    if (key.id == x_) return WalkStep<Result>::finish(WrittenDegrees{1, 0});
    f.node = &n;
    f.next = 0;
    f.acc = {};
    switch (n.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational:
        return WalkStep<Result>::finish(WrittenDegrees{});
      case NodeKind::Add:
        f.kids = n.as<AddNode>().terms;
        break;
      case NodeKind::Mul:
        f.kids = n.as<MulNode>().factors;
        break;
      case NodeKind::Pow:
        if (pool_.kind(n.as<PowNode>().exponent) != NodeKind::Integer) return WalkStep<Result>::finish(std::nullopt);
        f.base = {n.as<PowNode>().base};
        f.kids = f.base;
        break;
      default:
        return WalkStep<Result>::finish(std::nullopt);
    }
    if (f.kids.empty()) return WalkStep<Result>::finish(WrittenDegrees{});
    return WalkStep<Result>::visit(f.kids[f.next++]);
  }

  WalkStep<Result> resume(Frame& f, Result& child) {
    if (!child) return WalkStep<Result>::finish(std::nullopt);
    const NodeKind kind = f.node->kind();
    if (kind == NodeKind::Pow) {
      const BigInt& k = exponent_of(*f.node);
      const WrittenDegrees d{saturating_mul(child->numerator, k), saturating_mul(child->denominator, k)};
      return WalkStep<Result>::finish(k.sign() < 0 ? WrittenDegrees{d.denominator, d.numerator} : d);
    }
    if (kind == NodeKind::Mul || f.next == 1) {
      f.acc.numerator = saturating_add(f.acc.numerator, child->numerator);
      f.acc.denominator = saturating_add(f.acc.denominator, child->denominator);
    } else {
      // N/D + n/d = (N·d + n·D)/(D·d): the numerator's degree is the largest
      // of each term's numerator plus the other denominators.
      f.acc.numerator = std::max(saturating_add(f.acc.numerator, child->denominator),
                                 saturating_add(child->numerator, f.acc.denominator));
      f.acc.denominator = saturating_add(f.acc.denominator, child->denominator);
    }
    if (f.next < f.kids.size()) return WalkStep<Result>::visit(f.kids[f.next++]);
    return WalkStep<Result>::finish(f.acc);
  }

 private:
  const BigInt& exponent_of(const ExprNode& n) const {
    return pool_.node(n.as<PowNode>().exponent).as<IntegerNode>().value;
  }
  const ExprPool& pool_;
  ExprId x_;
};

std::optional<WrittenDegrees> written_degrees(const ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  WrittenDegreeWalk visitor(pool, x);
  std::unordered_map<ExprId, std::optional<WrittenDegrees>> memo_map;
  IdMemo<std::optional<WrittenDegrees>> memo(memo_map);
  return walk(visitor, memo, WalkKey{f}, budget);
}

// Hermite reduction of a/v^m (v squarefree, a reduced modulo v^m): appends
// the terms B·v^(−j), j = m − 1 down to 1, and returns the numerator left
// over v; absent when an inverse modulo v is missing.
std::optional<QPoly> hermite_reduce(ExprPool& pool, QPoly a, const QPoly& v, uint64_t m, ExprId x,
                                    std::vector<ExprId>& terms, Budget* budget) {
  const QPoly dv = qpoly_derivative(v);
  const ExprId v_expr = qpoly_to_expr(pool, v, x);
  for (uint64_t j = m - 1; j >= 1; --j) {
    const BigRat jq(BigInt::from_u64(j));
    // a/v^(j+1) = (B/v^j)′ + a_new/v^j with j·B·v′ ≡ −a modulo v.
    const QPoly w = qpoly_rem(qpoly_scale(dv, jq), v);
    std::optional<QPoly> u = qpoly_inv_mod(w, v, budget);
    if (!u) return std::nullopt;
    const QPoly b = qpoly_rem(qpoly_mul(qpoly_neg(a), *u), v);
    const QPoly step = qpoly_sub(qpoly_mul(qpoly_derivative(b), v), qpoly_scale(qpoly_mul(dv, b), jq));
    a = qpoly_quo(qpoly_sub(a, step), v);
    const ExprId power = pool.pow(v_expr, pool.integer_i64(-static_cast<int64_t>(j)));
    terms.push_back(pool.mul({qpoly_to_expr(pool, b, x), power}));
    // One step is an inverse and products modulo v, long for a large v.
    poll(budget);
  }
  return a;
}

// The polynomials the integrand divides by as written (the bases of its
// negative integer powers that depend on x).
std::vector<QPoly> written_denominators(const ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  std::vector<QPoly> out;
  search_dag(pool, f, [&](ExprId, const ExprNode& n) {
    if (n.get_if<AddNode>() || n.get_if<MulNode>()) return SearchAnswer::Look;
    const auto* p = n.get_if<PowNode>();
    if (p == nullptr) return SearchAnswer::Absent;
    const ExprNode& k = pool.node(p->exponent);
    if (k.kind() == NodeKind::Integer && k.as<IntegerNode>().value.sign() < 0) {
      std::optional<QPoly> base = expr_to_qpoly(pool, p->base, x, budget);
      if (base && qpoly_degree(*base) >= 1) out.push_back(std::move(*base));
    }
    return SearchAnswer::Absent;
  });
  return out;
}

// The irreducible factors of the squarefree d, factored piece by piece where
// the written denominators split it: FLINT cannot be stopped inside one
// factorisation, and that of a product of many written factors (the sum of
// 1/(x^30 + x + k), degree 720) runs for half a second where its pieces take
// milliseconds, with a poll between them.
std::vector<QPoly> factors_by_written_pieces(const QPoly& d, const std::vector<QPoly>& written, Budget* budget) {
  std::vector<QPoly> pieces;
  QPoly rest = d;
  for (const QPoly& w : written) {
    if (qpoly_degree(rest) < 1) break;
    QPoly g = qpoly_gcd(rest, w, budget);
    if (qpoly_degree(g) < 1 || qpoly_degree(g) == qpoly_degree(rest)) continue;
    rest = qpoly_quo(rest, g);
    pieces.push_back(std::move(g));
  }
  if (qpoly_degree(rest) >= 1) pieces.push_back(std::move(rest));
  std::vector<QPoly> out;
  for (const QPoly& piece : pieces) {
    for (QPoly& f : irreducible_factors(piece, budget)) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

std::optional<ExprId> rational_integrate(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  // The size as written says at once what expanding it would find after
  // seconds: (x² + 1)^10000 has degree 20000.
  const std::optional<WrittenDegrees> written = written_degrees(pool, f, x, budget);
  if (!written) return std::nullopt;
  check_degree(written->numerator, "numerator");
  check_degree(written->denominator, "denominator");
  std::optional<QRatFnPair> fraction = expr_to_ratfn(pool, f, x, budget);
  if (!fraction) return std::nullopt;
  QPoly n = qpoly_trim(std::move(fraction->numerator));
  QPoly d = qpoly_trim(std::move(fraction->denominator));
  if (d.empty()) return std::nullopt;
  check_degree(n, "numerator");
  check_degree(d, "denominator");
  BigRat inverse_lead = d.back();
  inverse_lead.invert();
  n = qpoly_scale(n, inverse_lead);
  d = qpoly_scale(d, inverse_lead);
  const QPoly common = qpoly_gcd(n, d, budget);
  n = qpoly_quo(n, common);
  d = qpoly_monic(qpoly_quo(d, common));

  std::vector<ExprId> terms;
  QPolyDivRem split = qpoly_divrem(n, d);
  const QPoly polynomial_part = qpoly_integrate(split.quotient);
  if (!polynomial_part.empty()) terms.push_back(qpoly_to_expr(pool, polynomial_part, x));
  const QPoly r = qpoly_trim(std::move(split.remainder));

  if (!r.empty()) {
    std::optional<std::vector<SquarefreeFactor>> sqf = squarefree_factorization(d, budget);
    if (!sqf) return std::nullopt;
    std::vector<QPoly> powers;
    powers.reserve(sqf->size());
    QPoly p = qpoly_one();
    for (const SquarefreeFactor& s : *sqf) {
      powers.push_back(qpoly_pow(s.factor, static_cast<uint32_t>(s.multiplicity), budget));
      p = qpoly_mul(p, s.factor);
    }
    std::optional<std::vector<QPoly>> numerators = partial_fractions(r, powers, budget);
    if (!numerators) return std::nullopt;
    QPoly l;
    for (size_t i = 0; i < sqf->size(); ++i) {
      const SquarefreeFactor& s = (*sqf)[i];
      QPoly a = qpoly_trim(std::move((*numerators)[i]));
      if (s.multiplicity >= 2) {
        std::optional<QPoly> left = hermite_reduce(pool, std::move(a), s.factor, s.multiplicity, x, terms, budget);
        if (!left) return std::nullopt;
        a = std::move(*left);
      }
      l = qpoly_add(l, qpoly_mul(a, qpoly_quo(p, s.factor)));
    }
    l = qpoly_trim(std::move(l));
    if (!l.empty()) {
      const QPoly g = qpoly_gcd(l, p, budget);
      const QPoly a = qpoly_quo(l, g);
      const QPoly d_log = qpoly_monic(qpoly_quo(p, g));
      if (qpoly_degree(d_log) >= 1) {
        // One factorisation serves both methods.
        const std::vector<QPoly> factors =
            factors_by_written_pieces(d_log, written_denominators(pool, f, x, budget), budget);
        std::optional<std::vector<ExprId>> logs =
            rothstein_trager_rational_over(a, qpoly_derivative(d_log), factors, x, pool, budget);
        if (!logs) logs = rothstein_trager_algebraic_over(a, factors, x, pool, budget);
        if (!logs) return std::nullopt;
        terms.insert(terms.end(), logs->begin(), logs->end());
      }
    }
  }
  if (terms.empty()) return pool.integer_i64(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

}  // namespace quorvane
