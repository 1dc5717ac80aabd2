#include "core/zero_test/equality_normal_form.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/sign.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/poly/generator_poly.hpp"
#include "core/poly/multipoly.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

class SquareFolder : public RebuildVisitor<SquareFolder> {
 public:
  explicit SquareFolder(ExprPool& pool) : pool_(pool) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    const NodeKind kind = pool_.kind(key.id);
    if (kind != NodeKind::Add && kind != NodeKind::Mul && kind != NodeKind::Pow) {
      return WalkStep<ExprId>::finish(key.id);
    }
    if (kind == NodeKind::Pow) {
      // sqrt(x)^n = x^(n/2) for even n ≥ 2, x^((n−1)/2)·sqrt(x) for odd n ≥ 3.
      const auto& p = pool_.node(key.id).as<PowNode>();
      const std::optional<int64_t> n = as_i64(pool_, p.exponent);
      const std::optional<ExprId> x = unary_call_arg(pool_, p.base, FunctionHead::Sqrt);
      if (n && x && *n >= 2) {
        const ExprId half = *n / 2 == 1 ? *x : pool_.pow(*x, pool_.integer_i64(*n / 2));
        return WalkStep<ExprId>::finish(*n % 2 == 0 ? half : pool_.mul({half, p.base}));
      }
    }
    f.start(pool_, key.id);
    return advance(f);
  }
  ExprId finish_node(Frame& f) { return f.rebuilt(pool_); }

 private:
  ExprPool& pool_;
};

// A rational's value when the node is a nonzero Integer or Rational within
// the radicand bound, else absent.
std::optional<BigRat> small_rational(const ExprPool& pool, ExprId id) {
  std::optional<BigRat> q;
  if (const auto* i = pool.node(id).get_if<IntegerNode>()) q = BigRat(i->value);
  if (const auto* r = pool.node(id).get_if<RationalNode>()) q = r->value;
  if (!q || q->is_zero() || q->numerator_bits() > kMaxSplitRadicandBits ||
      q->denominator_bits() > kMaxSplitRadicandBits) {
    return std::nullopt;
  }
  return q;
}

// d^(a/b) for a rational d ≠ 0 over the roots of its primes: with p^e in d
// (e < 0 in the denominator), p^(e·a/b) = p^n·(p^(1/b'))^m, n = ⌊e·a/b⌋ and
// m/b' = e·a/b − n in lowest terms; d < 0 only for b = 2, where
// d^(a/2) = ((−1)^(1/2))^a·|d|^(a/2) on the principal branch. Absent for
// d < 0 and b > 2 (the principal root is not real), and for exponents past
// kMaxRingExponent.
std::optional<ExprId> split_power(const BigRat& d, int64_t a, int64_t b, ExprPool& pool, Budget* budget) {
  if (b < 1 || b > kMaxRingExponent || a > kMaxRingExponent || a < -kMaxRingExponent) return std::nullopt;
  if (d.sign() < 0 && b != 2) return std::nullopt;
  BigRat coefficient = BigRat::from_i64(1);
  std::vector<ExprId> factors;
  auto take = [&](const BigInt& n, int64_t sign) {
    for (const PrimePowerFactor& f : factor_integer(n, budget)) {
      const int64_t t = sign * static_cast<int64_t>(f.exponent) * a;  // |t| ≤ 64·64·64
      int64_t whole = t / b;
      if (t % b != 0 && t < 0) --whole;
      const int64_t rest = t - whole * b;
      const BigRat power = BigRat::pow(BigRat(f.prime), static_cast<uint64_t>(whole < 0 ? -whole : whole));
      coefficient = whole < 0 ? coefficient / power : coefficient * power;
      if (rest == 0) continue;
      const int64_t g = std::gcd(rest, b);
      const ExprId root = pool.pow(pool.integer(f.prime), pool.rational_i32(1, static_cast<int32_t>(b / g)));
      factors.push_back(rest / g == 1 ? root : pool.pow(root, pool.integer_i64(rest / g)));
    }
  };
  take(d.numerator().abs(), 1);
  take(d.denominator(), -1);
  if (d.sign() < 0) {
    const ExprId i = pool.pow(pool.integer_i64(-1), pool.rational_i32(1, 2));
    factors.push_back(a == 1 ? i : pool.pow(i, pool.integer_i64(a)));
  }
  if (factors.empty() || !coefficient.is_one()) {
    factors.push_back(pool.rational(coefficient.numerator(), coefficient.denominator()));
  }
  return factors.size() == 1 ? factors[0] : pool.mul(std::move(factors));
}

// log(d) = Σ e·log(p) − Σ f·log(q) for d = ∏ p^e / ∏ q^f > 0.
ExprId split_log(const BigRat& d, ExprPool& pool, Budget* budget) {
  std::vector<ExprId> terms;
  auto take = [&](const BigInt& n, int64_t sign) {
    for (const PrimePowerFactor& f : factor_integer(n, budget)) {
      const ExprId log = pool.func(FunctionHead::Log, {pool.integer(f.prime)});
      const int64_t k = sign * static_cast<int64_t>(f.exponent);
      terms.push_back(k == 1 ? log : pool.mul({pool.integer_i64(k), log}));
    }
  };
  take(d.numerator(), 1);
  take(d.denominator(), -1);
  if (terms.empty()) return pool.integer_i64(0);
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

// r·u with the rational factors of u multiplied into r: (1/2)·(2·x) is x.
ExprId times(BigRat r, ExprId u, ExprPool& pool) {
  std::vector<ExprId> rest;
  const auto* m = pool.node(u).get_if<MulNode>();
  for (ExprId f : m != nullptr ? m->factors : std::vector<ExprId>{u}) {
    if (std::optional<BigRat> q = rational_value(pool, f)) {
      r *= *q;
    } else {
      rest.push_back(f);
    }
  }
  if (r.is_zero()) return pool.integer_i64(0);
  if (!(r == BigRat::from_i64(1))) rest.push_back(rational_to_expr(pool, r));
  if (rest.empty()) return pool.integer_i64(1);
  return rest.size() == 1 ? rest[0] : pool.mul(std::move(rest));
}

// The readings of one reading_normal_form call by node id, shared with the
// reading of every call's form: a form holds its arguments, already read,
// so each node of the whole reading is read once (a chain of sin(2·sin(…))
// stays linear).
using ReadMemo = std::unordered_map<ExprId, ExprId>;

ExprId reading_rewrite(ExprId r, ExprPool& pool, Budget* budget, ReadMemo& read);

// exp(u) with its argument's sum split, exp(log v) = v and exp(r·log v) = v^r
// (the principal power, for a Rational r).
ExprId split_exp(ExprId arg, ExprPool& pool, Budget* budget, ReadMemo& read) {
  auto one = [&](auto& self, ExprId u) -> ExprId {
    if (std::optional<ExprId> v = unary_call_arg(pool, u, FunctionHead::Log)) return *v;
    // exp(p/q) = exp(1/q)^p for a number: the exponentials of numbers are
    // then powers of few generators (exp(3)·exp(−2) is exp(1)).
    const std::optional<BigRat> c = rational_value(pool, times(BigRat::from_i64(1), u, pool));
    // An argument read to 0 (log(3/3) is 0 by now).
    if (c && c->is_zero()) return pool.integer_i64(1);
    if (c && c->numerator() <= kMaxRingExponent && c->numerator() >= -kMaxRingExponent &&
        c->denominator() <= kMaxRingExponent) {
      const ExprId root = pool.func(FunctionHead::Exp, {pool.rational(BigInt(int64_t{1}), c->denominator())});
      return c->numerator() == BigInt(int64_t{1}) ? root : pool.pow(root, pool.integer(c->numerator()));
    }
    if (const auto* m = pool.node(u).get_if<MulNode>(); m != nullptr && m->factors.size() == 2) {
      for (size_t k = 0; k < 2; ++k) {
        const std::optional<BigRat> q = rational_value(pool, m->factors[k]);
        if (!q) continue;
        const ExprId other = m->factors[1 - k];
        if (std::optional<ExprId> v = unary_call_arg(pool, other, FunctionHead::Log)) {
          return reading_rewrite(pool.pow(*v, pool.rational(q->numerator(), q->denominator())), pool, budget, read);
        }
        // exp(q·(a + b)) = exp(q·a)·exp(q·b): the argument is read already,
        // so 2·log(12) is 2·(2·log(2) + log(3)) by now.
        if (const auto* s = pool.node(other).get_if<AddNode>()) {
          std::vector<ExprId> factors;
          factors.reserve(s->terms.size());
          for (ExprId t : s->terms) factors.push_back(self(self, times(*q, t, pool)));
          return pool.mul(std::move(factors));
        }
      }
    }
    // exp(n·v) = exp(v)^n for an Integer n: one generator, its inverse a
    // denominator (exp(−v) is 1/exp(v), exp(2v) is exp(v)²).
    if (const auto* m = pool.node(u).get_if<MulNode>()) {
      std::vector<ExprId> rest;
      std::optional<int64_t> n;
      for (ExprId f : m->factors) {
        const auto* i = pool.node(f).get_if<IntegerNode>();
        if (i != nullptr && !n && i->value <= kMaxRingExponent && i->value >= -kMaxRingExponent) {
          n = i->value.to_i64();
        } else {
          rest.push_back(f);
        }
      }
      if (n && *n != 0 && !rest.empty()) {
        const ExprId v = rest.size() == 1 ? rest[0] : pool.mul(std::move(rest));
        return pool.pow(pool.func(FunctionHead::Exp, {v}), pool.integer_i64(*n));
      }
    }
    return pool.func(FunctionHead::Exp, {u});
  };
  const auto* sum = pool.node(arg).get_if<AddNode>();
  if (sum == nullptr) return one(one, arg);
  std::vector<ExprId> factors;
  factors.reserve(sum->terms.size());
  for (ExprId t : sum->terms) factors.push_back(one(one, t));
  return pool.mul(std::move(factors));
}

// The exponent c of a factor that is e^c for a number c: exp(c) or exp(c)^r
// for a Rational r (exp(c) > 0, so exp(c)^r = exp(r·c)). Absent otherwise.
std::optional<BigRat> number_exponential(ExprId f, const ExprPool& pool) {
  BigRat r = BigRat::from_i64(1);
  if (const auto* p = pool.node(f).get_if<PowNode>()) {
    const std::optional<BigRat> e = rational_value(pool, p->exponent);
    if (!e) return std::nullopt;
    r = *e;
    f = p->base;
  }
  const std::optional<ExprId> u = unary_call_arg(pool, f, FunctionHead::Exp);
  if (!u) return std::nullopt;
  const std::optional<BigRat> c = rational_value(pool, *u);
  if (!c) return std::nullopt;
  return r * *c;
}

// sqrt(a + b·√c) for rationals a > 0, b ≠ 0, c > 0 with a² − b²c = r² a
// rational square: sqrt((a + r)/2) + sgn(b)·sqrt((a − r)/2), both radicands
// positive (sqrt(5 + 2·sqrt(6)) = sqrt(3) + sqrt(2)). Absent otherwise.
std::optional<ExprId> denested_square_root(ExprId id, ExprPool& pool, Budget* budget) {
  std::optional<ExprId> arg = unary_call_arg(pool, id, FunctionHead::Sqrt);
  if (const auto* p = pool.node(id).get_if<PowNode>()) {
    const auto* q = pool.node(p->exponent).get_if<RationalNode>();
    if (q != nullptr && q->value == BigRat(BigInt(int64_t{1}), BigInt(int64_t{2}))) arg = p->base;
  }
  if (!arg) return std::nullopt;
  const std::optional<SquareRoot> root = single_square_root(pool, {*arg});
  if (!root || root->d.sign() <= 0) return std::nullopt;
  const std::optional<std::vector<QuadraticNumber>> v = exact_quadratic_values(pool, {*arg}, *root, budget);
  if (!v) return std::nullopt;
  const BigRat& a = (*v)[0].a;
  const BigRat& b = (*v)[0].b;
  if (a.sign() <= 0 || b.is_zero()) return std::nullopt;
  const std::optional<BigRat> r = exact_rational_sqrt(a * a - b * b * root->d);
  if (!r) return std::nullopt;
  const BigRat half = BigRat(BigInt(int64_t{1}), BigInt(int64_t{2}));
  const BigRat big = (a + *r) * half, small = (a - *r) * half;
  if (small.is_zero() || big.numerator_bits() > kMaxSplitRadicandBits ||
      big.denominator_bits() > kMaxSplitRadicandBits || small.numerator_bits() > kMaxSplitRadicandBits ||
      small.denominator_bits() > kMaxSplitRadicandBits) {
    return std::nullopt;
  }
  const ExprId second = *split_power(small, 1, 2, pool, budget);
  return pool.add({*split_power(big, 1, 2, pool, budget),
                   b.sign() > 0 ? second : pool.mul({pool.integer_i64(-1), second})});
}

// a as exp(u)^n, n an Integer (1 for exp(u) itself), for u proven real:
// then a^q = exp(q·n·u) for every Rational q. Absent otherwise.
std::optional<std::pair<BigRat, ExprId>> real_exp_power(ExprId a, const ExprPool& pool) {
  BigRat n = BigRat::from_i64(1);
  ExprId base = a;
  if (const auto* p = pool.node(a).get_if<PowNode>()) {
    const auto* k = pool.node(p->exponent).get_if<IntegerNode>();
    if (k == nullptr) return std::nullopt;
    n = BigRat(k->value);
    base = p->base;
  }
  std::optional<ExprId> u = unary_call_arg(pool, base, FunctionHead::Exp);
  if (!u || !proven_real(pool, *u)) return std::nullopt;
  return std::make_pair(std::move(n), *u);
}

ExprId read_nodes(ExprId id, ExprPool& pool, Budget* budget, ReadMemo& read);

// A radicand u as p_1^e_1 ⋯ p_k^e_k · w with each p_i > 0 (the parts a root
// takes out) and w the rest (absent for 1).
struct RadicandSplit {
  std::vector<std::pair<ExprId, BigRat>> positive;
  std::optional<ExprId> rest;
};

// Where g^e is a positive number's power: g proven positive, or proven
// negative with e even (g^e = (−g)^e). The positive base, else absent.
std::optional<ExprId> positive_base(ExprId g, const BigInt& e, ExprPool& pool, Budget* budget) {
  const uint8_t signs = possible_signs(pool, g, budget);
  if (signs == kSignPositive) return g;
  if (signs == kSignNegative && e.is_even()) return pool.mul({pool.integer_i64(-1), g});
  return std::nullopt;
}

// A sum in plain symbols read as a polynomial over Z and factored: its
// factors with a positive base, the rest expanded again (so
// sqrt(1 − x^4) = sqrt(x^2 + 1)·sqrt(1 − x^2) meets sqrt(1 − x^2) as
// written). Absent past the caps, for anything else, and where no factor
// comes out.
inline constexpr size_t kMaxFactoredRadicandTerms = 32;
inline constexpr uint64_t kMaxFactoredRadicandDegree = 32;

std::optional<RadicandSplit> split_sum(ExprId sum, ExprPool& pool, Budget* budget) {
  const auto* add = pool.node(sum).get_if<AddNode>();
  if (add == nullptr || add->terms.size() > kMaxFactoredRadicandTerms) return std::nullopt;
  std::set<ExprId> symbols;
  collect_symbols(pool, sum, symbols);
  for (ExprId v : symbols) {
    if (!pool.node(v).as<SymbolNode>().commutative || is_pos_infinity(pool, v)) return std::nullopt;
  }
  const std::vector<ExprId> vars(symbols.begin(), symbols.end());
  std::optional<MultiPoly> p;
  try {
    p = MultiPoly::from_symbolic(sum, vars, pool, budget);
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  if (p->is_zero() || p->total_degree() > kMaxFactoredRadicandDegree) return std::nullopt;
  std::optional<MultiPolyFactorization> f;
  try {
    f = p->factor_z(budget);
  } catch (const FactorError&) {
    return std::nullopt;
  }
  // An irreducible sum is what it was (its factor's form would be read again).
  if (f->factors.size() == 1 && f->factors[0].second == 1 && f->constant == BigInt(int64_t{1})) return std::nullopt;
  RadicandSplit split;
  MultiPoly rest = MultiPoly::from_terms(vars, {{ExponentKey{}, f->constant}});
  if (f->constant.sign() > 0) {
    split.positive.emplace_back(pool.integer(f->constant), BigRat::from_i64(1));
    rest = MultiPoly::constant(vars, 1);
  }
  for (const auto& [g, e] : f->factors) {
    if (std::optional<ExprId> b = positive_base(g.to_expr(pool), BigInt(int64_t{e}), pool, budget)) {
      split.positive.emplace_back(*b, BigRat::from_i64(e));
      continue;
    }
    for (int32_t i = 0; i < e; ++i) rest = MultiPoly::mul(rest, g);
  }
  // Only the content came out, or nothing: the sum is what it was.
  if (split.positive.size() <= (f->constant.sign() > 0 ? 1u : 0u)) return std::nullopt;
  if (!rest.is_constant_value(1)) split.rest = rest.to_expr(pool);
  return split;
}

// The same for a product or a single factor, read as written.
std::optional<RadicandSplit> split_product(ExprId base, ExprPool& pool, Budget* budget) {
  const auto* m = pool.node(base).get_if<MulNode>();
  const std::vector<ExprId> factors = m != nullptr ? m->factors : std::vector<ExprId>{base};
  RadicandSplit split;
  std::vector<ExprId> rest;
  for (ExprId f : factors) {
    if (std::optional<BigRat> c = rational_value(pool, f); c && c->sign() > 0) {
      split.positive.emplace_back(f, BigRat::from_i64(1));
      continue;
    }
    const auto* p = pool.node(f).get_if<PowNode>();
    if (const std::optional<BigInt> k = p != nullptr ? integer_value(pool, p->exponent) : std::nullopt) {
      if (std::optional<ExprId> b = positive_base(p->base, *k, pool, budget)) {
        split.positive.emplace_back(*b, BigRat(*k));
        continue;
      }
    } else if (possible_signs(pool, f, budget) == kSignPositive) {
      split.positive.emplace_back(f, BigRat::from_i64(1));
      continue;
    }
    rest.push_back(f);
  }
  // A single positive factor as written is no split.
  const bool whole = rest.empty() && split.positive.size() == 1 && split.positive[0].first == base;
  if (split.positive.empty() || whole) return std::nullopt;
  if (!rest.empty()) split.rest = rest.size() == 1 ? rest[0] : pool.mul(std::move(rest));
  return split;
}

// u^r for a non-integer Rational r with the factors of u that are proven
// positive taken out: (p·w)^r = p^r·w^r for p > 0 (arg(p·w) = arg w on the
// principal branch), (p^k)^r = p^(k·r), and g^(2k) for g < 0 read as
// (−g)^(2k); a sum in plain symbols is factored first (sqrt(a^2 + 2a + 1) is
// a + 1 for a positive a, sqrt(m·v^2) is sqrt(m)·v for positive m and v).
// Each part is read in turn; absent where nothing comes out.
std::optional<ExprId> positive_factors_out(ExprId base, const BigRat& r, ExprPool& pool, Budget* budget,
                                           ReadMemo& read) {
  const std::optional<RadicandSplit> split =
      pool.kind(base) == NodeKind::Add ? split_sum(base, pool, budget) : split_product(base, pool, budget);
  if (!split) return std::nullopt;
  auto power = [&](ExprId g, const BigRat& s) {
    const ExprId e = s.is_integer() ? pool.integer(s.numerator()) : pool.rational(s.numerator(), s.denominator());
    return reading_rewrite(pool.pow(g, e), pool, budget, read);
  };
  std::vector<ExprId> parts;
  for (const auto& [g, e] : split->positive) parts.push_back(power(g, e * r));
  if (split->rest) parts.push_back(power(*split->rest, r));
  return parts.size() == 1 ? parts[0] : pool.mul(std::move(parts));
}

// The rewrites of reading_normal_form at one node whose children are done.
ExprId reading_rewrite(ExprId r, ExprPool& pool, Budget* budget, ReadMemo& read) {
  // A call its row writes in sin, cos and exp of plainer arguments: those
  // are read in turn (tan(x + y) through sin(x + y) and cos(x + y)).
  if (const auto* f = pool.node(r).get_if<FuncNode>()) {
    const PrimitiveRow* row = builtin_row(pool.function_head(r));
    if (row != nullptr && row->reading_form != nullptr) {
      const std::vector<ExprId> args = f->args;
      const ExprId form = row->reading_form(args, pool);
      if (form != r) return read_nodes(form, pool, budget, read);
    }
  }
  if (std::optional<ExprId> a = unary_call_arg(pool, r, FunctionHead::Sqrt)) {
    if (std::optional<BigRat> d = small_rational(pool, *a)) return split_power(*d, 1, 2, pool, budget).value_or(r);
    if (std::optional<std::pair<BigRat, ExprId>> e = real_exp_power(*a, pool)) {
      return split_exp(times(e->first * BigRat(BigInt(int64_t{1}), BigInt(int64_t{2})), e->second, pool), pool, budget,
                       read);
    }
    return reading_rewrite(pool.pow(*a, pool.rational_i32(1, 2)), pool, budget, read);
  }
  if (std::optional<ExprId> a = unary_call_arg(pool, r, FunctionHead::Exp)) return split_exp(*a, pool, budget, read);
  if (std::optional<ExprId> a = unary_call_arg(pool, r, FunctionHead::Log)) {
    // The argument is read already: exp(-3) is exp(1)^(-3) by now.
    if (std::optional<std::pair<BigRat, ExprId>> e = real_exp_power(*a, pool)) return times(e->first, e->second, pool);
    if (std::optional<BigRat> d = small_rational(pool, *a); d && d->sign() > 0) return split_log(*d, pool, budget);
    return r;
  }
  if (const auto* m = pool.node(r).get_if<MulNode>()) {
    // A product of products is one product, and several numbers among the
    // factors are one: 2·(4·x) is 8·x, 2·(1/3) is 2/3.
    if (std::any_of(m->factors.begin(), m->factors.end(),
                    [&](ExprId f) { return pool.kind(f) == NodeKind::Mul; })) {
      return reading_rewrite(pool.mul(flattened_operands(pool, r, NodeKind::Mul)), pool, budget, read);
    }
    // The exponentials of numbers among the factors are one exponential of
    // their exponents' exact sum, read as exp of a number is: exp(64)·exp(1)
    // meets exp(65) whether or not either is a power of exp(1) the ring
    // reading can take, and exp(10^20)·exp(−10^20) is 1 without a power built.
    std::vector<ExprId> others;
    BigRat exponent;
    size_t exponentials = 0;
    for (ExprId f : m->factors) {
      if (std::optional<BigRat> c = number_exponential(f, pool)) {
        exponent += *c;
        ++exponentials;
      } else {
        others.push_back(f);
      }
    }
    if (exponentials >= 2) {
      others.push_back(split_exp(rational_to_expr(pool, exponent), pool, budget, read));
      return reading_rewrite(others.size() == 1 ? others[0] : pool.mul(std::move(others)), pool, budget, read);
    }
    size_t numbers = 0;
    for (ExprId f : m->factors) numbers += rational_value(pool, f) ? 1 : 0;
    return numbers >= 2 ? times(BigRat::from_i64(1), r, pool) : r;
  }
  if (const auto* a = pool.node(r).get_if<AddNode>()) {
    // And among the terms: 1 − 1 under a root is 0.
    BigRat total;
    std::vector<ExprId> rest;
    for (ExprId t : a->terms) {
      if (std::optional<BigRat> q = rational_value(pool, t)) {
        total += *q;
      } else {
        rest.push_back(t);
      }
    }
    if (rest.size() + 1 >= a->terms.size()) return r;
    if (!total.is_zero() || rest.empty()) rest.push_back(rational_to_expr(pool, total));
    return rest.size() == 1 ? rest[0] : pool.add(std::move(rest));
  }
  const auto* p = pool.node(r).get_if<PowNode>();
  // 0^r = 0 for r > 0 on every branch.
  if (const std::optional<BigRat> b = p != nullptr ? rational_value(pool, p->base) : std::nullopt; b && b->is_zero()) {
    const std::optional<BigRat> e = rational_value(pool, p->exponent);
    if (e && e->sign() > 0) return pool.integer_i64(0);
  }
  if (p == nullptr) return r;
  const auto* q = pool.node(p->exponent).get_if<RationalNode>();
  // A number's power is its value: x·2^-1 meets x·(1/2).
  if (const auto* k = pool.node(p->exponent).get_if<IntegerNode>();
      k != nullptr && k->value <= kMaxRingExponent && k->value >= -kMaxRingExponent) {
    if (std::optional<BigRat> d = small_rational(pool, p->base)) {
      const int64_t n = k->value.to_i64();
      BigRat v = BigRat::pow(*d, static_cast<uint64_t>(n < 0 ? -n : n));
      if (n < 0) v = BigRat::from_i64(1) / v;
      return pool.rational(v.numerator(), v.denominator());
    }
    const int64_t n = k->value.to_i64();
    // (a·b)^n = a^n·b^n, (u^m)^n = u^(m·n) and (u^(1/m))^(j·m) = u^j for
    // Integers: the argument of a call reads as the multiple it is
    // ((2^(1/3)·(4·atan(1))^(1/3))^3 is 8·atan(1)).
    if (const auto* m = pool.node(p->base).get_if<MulNode>()) {
      std::vector<ExprId> factors;
      for (ExprId f : m->factors) factors.push_back(reading_rewrite(pool.pow(f, p->exponent), pool, budget, read));
      return reading_rewrite(pool.mul(std::move(factors)), pool, budget, read);
    }
    if (const auto* inner = pool.node(p->base).get_if<PowNode>()) {
      if (const std::optional<BigInt> j = integer_value(pool, inner->exponent)) {
        const BigInt e = *j * BigInt(n);
        if (e <= kMaxRingExponent && e >= -kMaxRingExponent) {
          return reading_rewrite(pool.pow(inner->base, pool.integer(e)), pool, budget, read);
        }
      }
      const auto* root = pool.node(inner->exponent).get_if<RationalNode>();
      if (root != nullptr && root->value.numerator() == BigInt(int64_t{1}) &&
          BigInt(n).divisible_by(root->value.denominator())) {
        const BigInt e = BigInt::divexact(BigInt(n), root->value.denominator());
        return reading_rewrite(e == BigInt(int64_t{1}) ? inner->base : pool.pow(inner->base, pool.integer(e)), pool,
                               budget, read);
      }
    }
  }
  if (q != nullptr && q->value.numerator().fits_i64() && q->value.denominator().fits_i64()) {
    if (std::optional<BigRat> d = small_rational(pool, p->base)) {
      if (std::optional<ExprId> split = split_power(*d, q->value.numerator().to_i64(),
                                                    q->value.denominator().to_i64(), pool, budget)) {
        return *split;
      }
    }
  }
  if (q != nullptr) {
    // (u^(1/m))^r = u^(r/m) on the principal branches: arg(u)/m lies in
    // (−π, π], so log(u^(1/m)) = log(u)/m (sqrt(sqrt(n)) is n^(1/4)).
    if (const auto* inner = pool.node(p->base).get_if<PowNode>()) {
      const auto* m = pool.node(inner->exponent).get_if<RationalNode>();
      if (m != nullptr && m->value.sign() > 0 && m->value.numerator() == BigInt(int64_t{1})) {
        const BigRat r = q->value * m->value;
        if (r.denominator() <= kMaxRingExponent) {
          return reading_rewrite(pool.pow(inner->base, pool.rational(r.numerator(), r.denominator())), pool,
                                 budget, read);
        }
      }
    }
    if (std::optional<ExprId> split = positive_factors_out(p->base, q->value, pool, budget, read)) return *split;
    if (std::optional<std::pair<BigRat, ExprId>> e = real_exp_power(p->base, pool)) {
      return split_exp(times(q->value * e->first, e->second, pool), pool, budget, read);
    }
    const BigInt& a = q->value.numerator();
    const BigInt& b = q->value.denominator();
    if (!(a == BigInt(int64_t{1})) && a <= kMaxRingExponent && a >= -kMaxRingExponent && b <= kMaxRingExponent) {
      return pool.pow(pool.pow(p->base, pool.rational(BigInt(int64_t{1}), b)), pool.integer(a));
    }
  }
  if (const auto* k = pool.node(p->exponent).get_if<IntegerNode>(); k != nullptr && k->value.is_even()) {
    if (std::optional<ExprId> u = unary_call_arg(pool, p->base, FunctionHead::Abs); u && proven_real(pool, *u)) {
      return pool.pow(*u, p->exponent);
    }
  }
  return r;
}

ExprId read_nodes(ExprId id, ExprPool& pool, Budget* budget, ReadMemo& read) {
  auto whole = [&](ExprId e) -> std::optional<ExprId> {
    if (ChildList(pool.node(e)).size() == 0) return e;
    if (auto it = read.find(e); it != read.end()) return it->second;
    return std::nullopt;
  };
  auto finish = [&](RebuildFrame& f) {
    std::optional<ExprId> d = denested_square_root(f.id, pool, budget);
    const ExprId result = d ? *d : reading_rewrite(f.rebuilt(pool), pool, budget, read);
    read.insert_or_assign(f.id, result);
    return result;
  };
  return rewrite_bottom_up(pool, id, whole, finish, budget);
}

}  // namespace

ExprId reading_normal_form(ExprId id, ExprPool& pool, Budget* budget) {
  // One judgement of realness per node for the whole reading.
  SignMemo signs(pool, budget);
  SignMemoScope scope(signs);
  ReadMemo read;
  return read_nodes(id, pool, budget, read);
}

ExprId fold_square_root_powers(ExprId id, ExprPool& pool) {
  std::unordered_map<ExprId, ExprId> results;
  IdMemo<ExprId> memo(results);
  SquareFolder folder(pool);
  return walk(folder, memo, WalkKey(id));
}

ExprId equality_normal_form(ExprId id, ExprPool& pool, Budget* budget) {
  // Expansion makes new powers of square roots: fold them in every round.
  ExprId x = id;
  for (int i = 0; i < kEqualityNormalFormIterations; ++i) {
    const ExprId y = simplify(simplify_expanded(fold_square_root_powers(x, pool), pool, budget).value, pool, budget).value;
    if (y == x) break;
    x = y;
  }
  return x;
}

}  // namespace quorvane
