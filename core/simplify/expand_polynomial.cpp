#include "core/simplify/expand_polynomial.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/shifted_mpoly.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/simplify/expand_pow.hpp"

namespace quorvane {

namespace {

// Whether each node qualifies: Symbols (commutative), Integers, Rationals,
// and Add, Mul and positive Integer powers of qualifying nodes. The first
// node that does not qualify ends the walk; the symbols met are collected.
class PolynomialScan {
 public:
  using Result = bool;
  using Frame = ChildCursor;

  PolynomialScan(const ExprPool& pool, std::vector<ExprId>& symbols) : pool_(pool), symbols_(symbols) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f = ChildCursor{};
    switch (n.kind()) {
      case NodeKind::Symbol:
        if (!n.as<SymbolNode>().commutative) return WalkStep<bool>::finish(false);
        symbols_.push_back(key.id);
        return WalkStep<bool>::finish(true);
      case NodeKind::Integer:
      case NodeKind::Rational: return WalkStep<bool>::finish(true);
      case NodeKind::Add:
      case NodeKind::Mul:
        f.start(n);
        break;
      case NodeKind::Pow: {
        // x^0 is 1 only where x is nonzero: the rule path records that side
        // condition, so such powers stay with it.
        const auto& p = n.as<PowNode>();
        const auto* e = pool_.node(p.exponent).get_if<IntegerNode>();
        if (e == nullptr || e->value.sign() <= 0 || e->value > int64_t{0xFFFFFFFF}) {
          return WalkStep<bool>::finish(false);
        }
        return WalkStep<bool>::visit(p.base);  // the base alone: no cursor
      }
      default: return WalkStep<bool>::finish(false);
    }
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& qualifies) {
    if (!qualifies) return WalkStep<bool>::finish(false);
    return advance(f);
  }

 private:
  static WalkStep<bool> advance(Frame& f) {
    if (f.done()) return WalkStep<bool>::finish(true);
    return WalkStep<bool>::visit(f.take());
  }

  const ExprPool& pool_;
  std::vector<ExprId>& symbols_;
};

// The symbols of a qualifying expression, ascending; absent when it does not
// qualify. Each distinct node is read once.
std::optional<std::vector<ExprId>> polynomial_symbols(ExprId root, const ExprPool& pool) {
  std::vector<ExprId> symbols;
  std::unordered_map<ExprId, bool> seen;
  IdMemo<bool> memo(seen);
  PolynomialScan scan(pool, symbols);
  if (!walk(scan, memo, WalkKey{root})) return std::nullopt;
  std::sort(symbols.begin(), symbols.end());
  return symbols;
}

// A polynomial over Q as an integer polynomial over a positive denominator;
// the numerator is held shifted (shifted_mpoly.hpp), so a Horner chain
// expands in time linear in its length.
struct Scaled {
  ShiftedMpoly num;
  BigInt den;
};

// An expansion the rule path takes over: past kMaxExpandedTerms terms, which
// its expand_pow also leaves alone.
struct LeftToRules {};

// The conversion walk's algebra over Q (poly_walk.hpp). Products and powers
// that could pass kMaxExpandedTerms terms, the rule path's cap, are left to
// it before FLINT computes them.
class RationalAlgebra {
 public:
  using Value = Scaled;

  explicit RationalAlgebra(const std::vector<ExprId>& vars) : ctx_(context_for(vars.size())) {
    for (size_t i = 0; i < vars.size(); ++i) position_.emplace(vars[i], i);
  }

  Value leaf(ExprId id, const ExprNode& node) const {
    switch (node.kind()) {
      case NodeKind::Symbol: return {ShiftedMpoly(FlintMpoly::gen(ctx_, position_.at(id))), BigInt(int64_t{1})};
      case NodeKind::Integer:
        return {ShiftedMpoly(FlintMpoly::constant(ctx_, node.as<IntegerNode>().value)), BigInt(int64_t{1})};
      case NodeKind::Rational: {
        const BigRat& q = node.as<RationalNode>().value;
        return {ShiftedMpoly(FlintMpoly::constant(ctx_, q.numerator())), q.denominator()};
      }
      default: throw_unsupported_function("piecewise_or_predicate");
    }
  }
  Value zero() const { return {ShiftedMpoly(FlintMpoly(ctx_)), BigInt(int64_t{1})}; }
  Value one() const { return {ShiftedMpoly(FlintMpoly::constant(ctx_, BigInt(int64_t{1}))), BigInt(int64_t{1})}; }
  static bool is_one(const Value& v) { return v.den == 1 && v.num.is_one(); }
  static void add_into(Value& acc, Value&& term) {
    if (acc.num.is_zero()) {
      acc = std::move(term);
      return;
    }
    if (acc.den != term.den) {
      BigInt l = BigInt::lcm(acc.den, term.den);
      acc.num.scale(fmpz_from_integer(BigInt::divexact(l, acc.den)));
      term.num.scale(fmpz_from_integer(BigInt::divexact(l, term.den)));
      acc.den = std::move(l);
    }
    acc.num.add(std::move(term.num));
  }
  static void finish_add(Value&) {}
  static void mul_into(Value& acc, Value&& v) {
    acc.den *= v.den;
    if (acc.num.mul_by_term(std::move(v.num))) return;
    FlintMpoly a = std::move(acc.num).settled(), b = std::move(v.num).settled();
    check_terms(terms_mul_bound(a, b));
    acc.num = ShiftedMpoly(terms_mul(a, b));
  }
  static Value pow(const Value& a, uint32_t e) {
    FlintMpoly base = ShiftedMpoly(a.num).settled();
    check_terms(terms_pow_bound(base, e));
    return {ShiftedMpoly(terms_pow(base, e)), BigInt::pow(a.den, e)};
  }

 private:
  static void check_terms(uint64_t bound) {
    if (bound > kMaxExpandedTerms) throw LeftToRules{};
  }

  MpolyCtxRef ctx_;
  std::unordered_map<ExprId, size_t> position_;
};

// The monomial sum of num/den over `vars` in the rule path's fixpoint form.
ExprId monomial_sum(const FlintMpoly& num, const BigInt& den, const std::vector<ExprId>& vars, ExprPool& pool) {
  if (num.is_zero()) return pool.integer_i64(0);
  std::vector<ExprId> terms;
  terms.reserve(num.length());
  std::vector<uint64_t> exps;
  std::vector<ExprId> factors;
  const bool integral = den == 1;
  for (size_t i = 0; i < num.length(); ++i) {
    num.term_exponents(i, exps);
    factors.clear();
    for (size_t v = 0; v < vars.size(); ++v) {
      if (exps[v] == 0) continue;
      factors.push_back(exps[v] == 1 ? vars[v] : pool.pow(vars[v], pool.integer(BigInt::from_u64(exps[v]))));
    }
    BigInt c = num.term_coeff(i);
    ExprId coefficient;
    bool unit = false;
    if (integral) {
      unit = c == 1;
      if (!unit) coefficient = pool.integer(std::move(c));
    } else {
      BigRat q(std::move(c), den);
      unit = q.is_one();
      if (!unit) coefficient = rational_to_expr(pool, q);
    }
    if (factors.empty()) {
      terms.push_back(unit ? pool.integer_i64(1) : coefficient);
      continue;
    }
    if (!unit) factors.push_back(coefficient);
    terms.push_back(factors.size() == 1 ? factors[0] : pool.mul(factors));
  }
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

}  // namespace

PolynomialExpansion expand_polynomial(ExprId expr, ExprPool& pool, Budget* budget) {
  using Outcome = PolynomialExpansion::Outcome;
  const PolynomialExpansion left{Outcome::LeftToRules};
  auto symbols = polynomial_symbols(expr, pool);
  if (!symbols || symbols->size() > kMaxPackedVariables) return left;
  try {
    RationalAlgebra algebra(*symbols);
    Scaled s = PolyWalk<RationalAlgebra>(pool, algebra, budget).run(expr);
    const FlintMpoly num = std::move(s.num).settled();
    if (num.length() > kMaxExpandedTerms) return left;
    return {Outcome::Expanded, monomial_sum(num, s.den, *symbols, pool)};
  } catch (const SizeCapRefusal&) {
    return {Outcome::PastSizeCap};
  } catch (const LeftToRules&) {
    return left;
  } catch (const ConversionError&) {
    // Past 32-bit exponents: the rule path writes any exponent.
    return left;
  }
}

}  // namespace quorvane
