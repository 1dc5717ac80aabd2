#include "core/sum/read_in_k.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_exact.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rational_parts.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/poly/unipoly.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// Degrees of the numerator and denominator a sum's reading builds, as
// written: sums of fractions multiply their denominators out, nothing is
// cancelled. Saturating, so no user exponent overflows them.
struct WrittenDegrees {
  uint64_t numerator = 0;
  uint64_t denominator = 0;
};

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The conversion walk's algebra of those degrees: k is 1 over 0, every
// other leaf 0 over 0, and a power whose exponent is no Integer of the
// signed 64-bit range a leaf (the reading itself refuses what it cannot
// read).
class DegreeReading {
 public:
  using Value = WrittenDegrees;

  DegreeReading(const ExprPool& pool, ExprId k) : pool_(pool), k_(k) {}

  bool is_leaf(ExprId, const ExprNode& n) const {
    const auto* p = n.get_if<PowNode>();
    if (p == nullptr) return false;
    const std::optional<BigInt> e = integer_value(pool_, p->exponent);
    return !e || !e->fits_i64() || e->to_i64() == INT64_MIN;
  }
  Value leaf(ExprId id, const ExprNode&) const { return id == k_ ? Value{1, 0} : Value{}; }
  int64_t exponent(ExprId e) const { return integer_value(pool_, e)->to_i64(); }
  Value zero() const { return {}; }
  Value one() const { return {}; }
  void add_into(Value& acc, Value&& term) const {
    acc = {std::max(saturating_add(acc.numerator, term.denominator), saturating_add(term.numerator, acc.denominator)),
           saturating_add(acc.denominator, term.denominator)};
  }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    return {saturating_add(a.numerator, b.numerator), saturating_add(a.denominator, b.denominator)};
  }
  Value pow(const Value& base, int64_t e) const {
    const uint64_t m = e < 0 ? uint64_t(0) - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
    const Value v{saturating_mul(base.numerator, m), saturating_mul(base.denominator, m)};
    return e < 0 ? Value{v.denominator, v.numerator} : v;
  }

 private:
  const ExprPool& pool_;
  ExprId k_;
};

// The square root of a rational a power or a sqrt call stands for: the base
// of b^(p/2) and of sqrt(b), with p; absent for every other node.
struct HalfPower {
  ExprId base;
  int64_t p;
};
std::optional<HalfPower> half_power(const ExprPool& pool, ExprId id) {
  if (const std::optional<ExprId> arg = unary_call_arg(pool, id, FunctionHead::Sqrt)) return HalfPower{*arg, 1};
  const auto* pw = pool.node(id).get_if<PowNode>();
  if (pw == nullptr) return std::nullopt;
  const std::optional<BigRat> e = rational_value(pool, pw->exponent);
  if (!e || e->denominator() != BigInt(int64_t{2}) || !e->numerator().fits_i64()) return std::nullopt;
  return HalfPower{pw->base, e->numerator().to_i64()};
}

// e with each power of a rational b to p/2 written as the rational it is
// when b is a square, else as sqrt(b)^p: the form the exact readings read.
ExprId rational_roots_written(ExprPool& pool, ExprId e, Budget* budget) {
  return rewrite_bottom_up(
      pool, e, [](ExprId) -> std::optional<ExprId> { return std::nullopt; },
      [&](RebuildFrame& f) {
        const ExprId node = f.rebuilt(pool);
        const std::optional<HalfPower> h = half_power(pool, node);
        if (!h) return node;
        const std::optional<std::vector<BigRat>> b = exact_rational_values(pool, {h->base}, budget);
        if (!b) return node;
        const BigRat& base = b->front();
        if (base.is_zero()) return h->p > 0 ? pool.integer_i64(0) : node;
        if (const std::optional<BigRat> root = base.sign() > 0 ? exact_rational_sqrt(base) : std::nullopt) {
          const ExprId r = rational_to_expr(pool, *root);
          return h->p == 1 ? r : pool.pow(r, pool.integer_i64(h->p));
        }
        const ExprId sqrt = pool.func("sqrt", {rational_to_expr(pool, base)});
        return h->p == 1 ? sqrt : pool.pow(sqrt, pool.integer_i64(h->p));
      },
      budget);
}

}  // namespace

std::optional<BigRat> read_rational_number(ExprPool& pool, ExprId e, Budget* budget) {
  if (std::optional<BigRat> q = rational_value(pool, e)) return q;
  std::optional<std::vector<BigRat>> v =
      exact_rational_values_through_root(pool, {rational_roots_written(pool, e, budget)}, budget);
  if (!v) return std::nullopt;
  return std::move(v->front());
}

ExprId rational_numbers_written(ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  return rational_parts_written(
      pool, e, k, [&](ExprId id) { return read_rational_number(pool, id, budget); }, budget);
}

namespace {

// Whether the reading over Q (read_sum_in_k) meets a node it cannot read: any
// but k, an Integer, a Rational, a sum, a product or a power to an Integer
// exponent. The degree is not looked at: the reading itself refuses a sum
// too large to read. Answers are kept by id for all the questions of one
// rewrite, so a node shared by many sums, or nested in a chain of them, is
// judged once.
class StrangersToQ {
 public:
  StrangersToQ(const ExprPool& pool, ExprId k, Budget* budget) : pool_(pool), k_(k), budget_(budget) {}

  bool held_in(ExprId e) {
    return search_dag(
        pool_, e,
        [&](ExprId id, const ExprNode& n) {
          if (id == k_) return SearchAnswer::Absent;
          switch (n.kind()) {
            case NodeKind::Integer:
            case NodeKind::Rational:
              return SearchAnswer::Absent;
            case NodeKind::Add:
            case NodeKind::Mul:
              return SearchAnswer::Look;
            case NodeKind::Pow:
              return pool_.kind(n.as<PowNode>().exponent) == NodeKind::Integer ? SearchAnswer::LookFirst
                                                                                 : SearchAnswer::Found;
            default:
              return SearchAnswer::Found;
          }
        },
        answers_, budget_);
  }

 private:
  const ExprPool& pool_;
  ExprId k_;
  Budget* budget_;
  std::unordered_map<ExprId, bool> answers_;
};

// The sums of e that depend on k and stand somewhere other than as a term of
// another sum (e itself, a factor, a base, an argument): the sums a reading
// reads whole. A sum that is only ever a term of sums is read, opened, as
// part of those.
std::unordered_set<ExprId> sums_read_whole(const ExprPool& pool, ExprId e, Dependence& dependence, Budget* budget) {
  std::unordered_set<ExprId> whole;
  if (pool.kind(e) == NodeKind::Add) whole.insert(e);
  std::unordered_map<ExprId, bool> seen;
  (void)search_dag(
      pool, e,
      [&](ExprId, const ExprNode& n) {
        if (n.kind() == NodeKind::Add) return SearchAnswer::Look;
        ChildList(n).for_each([&](ExprId c, ChildRole) {
          if (pool.kind(c) == NodeKind::Add && dependence.depends(c)) whole.insert(c);
        });
        return SearchAnswer::Look;
      },
      seen, budget);
  return whole;
}

// The rewrite of constant_coefficients_factored: its questions share the
// answers of one dependence on k and of one reading over Q.
class ConstantCoefficients {
 public:
  ConstantCoefficients(ExprPool& pool, ExprId k, Budget* budget)
      : pool_(pool), k_(k), budget_(budget), dependence_(pool, k, budget), strangers_(pool, k, budget),
        degrees_(pool, k) {}

  // The parts of constant_coefficient_parts (see the header).
  std::vector<ExprId> parts(ExprId e) {
    if (pool_.kind(e) != NodeKind::Add || dependence_.free_of(e) || !strangers_.held_in(e)) return {};
    std::vector<std::vector<ExprId>> groups;
    std::unordered_map<ExprId, size_t> group_of;
    for (ExprId t : opened_terms(e)) {
      if (is_zero(pool_, t)) continue;
      const auto [it, added] = group_of.try_emplace(constant_beyond_q(flatten_product(pool_, t)), groups.size());
      if (added) groups.emplace_back();
      groups[it->second].push_back(t);
    }
    if (groups.size() < 2) return {};
    std::vector<ExprId> out;
    for (std::vector<ExprId>& g : groups) out.push_back(g.size() == 1 ? g[0] : pool_.add(std::move(g)));
    return out;
  }

  ExprId run(ExprId e) {
    if (!strangers_.held_in(e)) return e;
    const std::unordered_set<ExprId> whole = sums_read_whole(pool_, e, dependence_, budget_);
    return rewrite_bottom_up(
        pool_, e,
        [&](ExprId id) -> std::optional<ExprId> {
          if (dependence_.free_of(id)) return id;
          return std::nullopt;
        },
        [&](RebuildFrame& f) {
          const ExprId rebuilt = f.rebuilt(pool_);
          const WrittenDegrees d = written_degrees(f);
          // A sum too large to read is left to the reading, which refuses it
          // by its cap before anything is compared.
          if (f.node->kind() != NodeKind::Add || !whole.contains(f.id) ||
              std::max(d.numerator, d.denominator) > static_cast<uint64_t>(kMaxDegreeInK)) {
            return rebuilt;
          }
          return factored_sum(rebuilt).value_or(rebuilt);
        },
        budget_);
  }

 private:
  // The degrees the reading of a sum gives the node of f as written
  // (DegreeReading), from its children's, kept by the node's own id: each
  // node once, however deep the sums nest.
  WrittenDegrees written_degrees(const RebuildFrame& f) {
    const auto of = [&](ExprId c) {
      if (c == k_) return WrittenDegrees{1, 0};
      const auto it = written_.find(c);
      return it == written_.end() ? WrittenDegrees{} : it->second;
    };
    WrittenDegrees d;
    switch (f.node->kind()) {
      case NodeKind::Add:
        for (size_t i = 0; i < f.kids.size(); ++i) degrees_.add_into(d, of(f.kids[i]));
        break;
      case NodeKind::Mul:
        for (size_t i = 0; i < f.kids.size(); ++i) d = degrees_.mul(d, of(f.kids[i]));
        break;
      case NodeKind::Pow:
        if (!degrees_.is_leaf(f.id, *f.node)) {
          const PowNode& p = f.node->as<PowNode>();
          d = degrees_.pow(of(p.base), degrees_.exponent(p.exponent));
        }
        break;
      default:
        break;
    }
    written_.emplace(f.id, d);
    return d;
  }

  // The sum a as c·s, its terms read with nested sums opened
  // (sqrt(2)·k + (k + sqrt(2)·k)), else as written ((k² − 2k) + sqrt(2)·(k² − 2k)).
  std::optional<ExprId> factored_sum(ExprId a) {
    if (!strangers_.held_in(a)) return std::nullopt;
    const std::vector<ExprId> opened = opened_terms(a);
    if (std::optional<ExprId> c = factored_terms(opened)) return c;
    const std::vector<ExprId> written = pool_.node(a).as<AddNode>().terms;
    if (opened == written) return std::nullopt;
    return factored_terms(written);
  }

  // The terms of the sum a, in order, its nested sums that depend on k
  // opened; a sum free of k is one constant term, however many it holds.
  std::vector<ExprId> opened_terms(ExprId a) {
    std::vector<ExprId> terms;
    std::vector<ExprId> pending{a};
    while (!pending.empty()) {
      const ExprId g = pending.back();
      pending.pop_back();
      if (pool_.kind(g) != NodeKind::Add || (g != a && dependence_.free_of(g))) {
        terms.push_back(g);
        continue;
      }
      const std::vector<ExprId>& nested = pool_.node(g).as<AddNode>().terms;
      pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
    return terms;
  }

  // The terms as c·s (see the header), or absent: each term's factors free
  // of k summed over its other factors, in the order the latter first appear.
  std::optional<ExprId> factored_terms(const std::vector<ExprId>& terms) {
    std::vector<std::pair<ExprId, std::vector<ExprId>>> groups;
    std::unordered_map<ExprId, size_t> group_of;
    for (ExprId t : terms) {
      // A zero term (the 0 a Python sum() starts from) adds nothing to c·s.
      if (is_zero(pool_, t)) continue;
      const auto [c, r] = constant_and_rest(flatten_product(pool_, t));
      const auto [it, added] = group_of.try_emplace(r, groups.size());
      if (added) groups.push_back({r, {}});
      groups[it->second].second.push_back(c);
    }
    if (groups.empty()) return std::nullopt;
    std::vector<ExprId> constants;
    bool beyond_q = false;
    for (auto& [r, cs] : groups) {
      constants.push_back(cs.size() == 1 ? cs[0] : pool_.add(cs));
      beyond_q = beyond_q || !rational_value(pool_, constants.back());
    }
    if (!beyond_q) return std::nullopt;
    const ExprId c = constants[0];
    std::vector<ExprId> rest{groups[0].first};
    for (size_t j = 1; j < groups.size(); ++j) {
      const std::optional<BigRat>& q = rational_quotient(constants[j], c);
      if (!q) return std::nullopt;
      rest.push_back(q->is_one() ? groups[j].first : pool_.mul({rational_to_expr(pool_, *q), groups[j].first}));
    }
    const ExprId s = rest.size() == 1 ? rest[0] : pool_.add(std::move(rest));
    if (strangers_.held_in(s)) return std::nullopt;
    return pool_.mul({c, s});
  }

  // a/b as a rational (read_rational_number of the simplified quotient), or
  // absent; kept by the quotient's id, so that constants a chain of sums
  // shares at each level are compared once.
  const std::optional<BigRat>& rational_quotient(ExprId a, ExprId b) {
    const ExprId quotient = pool_.mul({a, pool_.pow(b, pool_.integer_i64(-1))});
    const auto [it, added] = quotients_.try_emplace(quotient);
    if (added) it->second = read_rational_number(pool_, simplify(quotient, pool_, budget_).value, budget_);
    return it->second;
  }

  // (factors free of k, the other factors) of a term, the Integer 1 for an
  // empty side.
  std::pair<ExprId, ExprId> constant_and_rest(ExprId t) {
    const ExprId one = pool_.integer_i64(1);
    const auto* m = pool_.node(t).get_if<MulNode>();
    if (m == nullptr) return dependence_.free_of(t) ? std::pair{t, one} : std::pair{one, t};
    std::vector<ExprId> constant, dependent;
    for (ExprId g : m->factors) (dependence_.free_of(g) ? constant : dependent).push_back(g);
    if (constant.empty()) return {one, t};
    const auto product = [&](std::vector<ExprId>& part) {
      return part.empty() ? one : part.size() == 1 ? part[0] : pool_.mul(std::move(part));
    };
    const ExprId c = product(constant);
    return {c, product(dependent)};
  }

  // The product of a term's factors free of k that are no rational number
  // (the Integer 1 for none): the key its part is grouped by.
  ExprId constant_beyond_q(ExprId t) {
    const auto beyond_q = [&](ExprId g) { return dependence_.free_of(g) && !rational_value(pool_, g); };
    const auto* m = pool_.node(t).get_if<MulNode>();
    if (m == nullptr) return beyond_q(t) ? t : pool_.integer_i64(1);
    std::vector<ExprId> constant;
    for (ExprId g : m->factors) {
      if (beyond_q(g)) constant.push_back(g);
    }
    return constant.empty() ? pool_.integer_i64(1) : constant.size() == 1 ? constant[0] : pool_.mul(std::move(constant));
  }

  ExprPool& pool_;
  ExprId k_;
  Budget* budget_;
  Dependence dependence_;
  StrangersToQ strangers_;
  DegreeReading degrees_;
  std::unordered_map<ExprId, WrittenDegrees> written_;
  std::unordered_map<ExprId, std::optional<BigRat>> quotients_;
};

}  // namespace

ExprId constant_coefficients_factored(ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  return ConstantCoefficients(pool, k, budget).run(e);
}

std::vector<ExprId> constant_coefficient_parts(ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  return ConstantCoefficients(pool, k, budget).parts(e);
}

void check_degree_in_k(uint64_t degree, const char* what) {
  if (degree > static_cast<uint64_t>(kMaxDegreeInK)) {
    throw DegreeInKCap(std::string(what) + ": degree " + std::to_string(degree) + " in k exceeds the cap " +
                       std::to_string(kMaxDegreeInK));
  }
}

QRatFnPair read_sum_in_k(const ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  DegreeReading degrees(pool, k);
  const WrittenDegrees d = PolyWalk<DegreeReading>(pool, degrees, budget).run(e);
  check_degree_in_k(std::max(d.numerator, d.denominator), "a sum in the term");
  if (std::optional<QRatFnPair> pair = expr_to_ratfn(pool, e, k, budget)) return std::move(*pair);
  // No rational function: say what stops the reading. A fraction does not
  // (1/k + sin(k) stops at the sine), so a call of k is named first, then a
  // constant one: sqrt(2) in k + sqrt(2) is a constant outside Q that no
  // factor shared by the whole term took out; past that the polynomial
  // conversion names the cause unless it is a fraction.
  std::string call;
  std::optional<ExprId> constant;
  (void)search_dag(pool, e, [&](ExprId id, const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Func:
        if (!free_of(pool, id, k, budget)) {
          call = n.as<FuncNode>().name;
          return SearchAnswer::Found;
        }
        if (!constant) constant = id;
        return SearchAnswer::Absent;
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Pow:
        return SearchAnswer::Look;
      default:
        return SearchAnswer::Absent;
    }
  });
  if (!call.empty()) {
    throw_conversion_error(ConversionErrorKind::UnsupportedFunction,
                           "function '" + call + "' cannot appear in a rational function");
  }
  if (constant) {
    throw_conversion_error(ConversionErrorKind::UnsupportedFunction,
                           "the constant " + to_plain_capped(pool, *constant, 200) +
                               " is not read as a rational number, and only a factor free of k that the whole term, or every "
                               "coefficient of its sum in k, shares is taken out of it");
  }
  try {
    (void)UniPoly::from_symbolic_rational(e, k, pool, budget);
  } catch (const ConversionError& error) {
    if (error.kind() != ConversionErrorKind::NegativeExponent) throw;
  }
  throw_conversion_error(ConversionErrorKind::UnsupportedFunction, "not a rational function of the variable");
}

PolynomialInK read_polynomial_in_k(const ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  try {
    // A constant this reading refuses, the reading over Q refuses too.
    const UniPoly p = UniPoly::from_symbolic(e, k, pool, budget, CoefficientRing::Rational);
    QPoly out;
    for (const BigInt& c : p.integer_coefficients()) out.emplace_back(c);
    return PolynomialInK{qpoly_trim(std::move(out)), std::nullopt};
  } catch (const ConversionError& error) {
    std::optional<QPoly> q = expr_to_qpoly(pool, e, k, budget);
    if (!q) throw;
    return PolynomialInK{qpoly_trim(std::move(*q)), error.message()};
  }
}

TermExponentFault read_term_exponent(const ExprPool& pool, ExprId exponent, int64_t& value) {
  const std::optional<BigInt> v = integer_value(pool, exponent);
  if (!v) return TermExponentFault::NotInteger;
  if (!v->fits_i64() || v->to_i64() < std::numeric_limits<int32_t>::min() ||
      v->to_i64() > std::numeric_limits<int32_t>::max()) {
    return TermExponentFault::OutOfRange;
  }
  value = v->to_i64();
  return TermExponentFault::None;
}

std::optional<RatFnK> power_in_k(const RatFnK& a, int64_t e, Budget* budget) {
  std::optional<RatFnK> base = e >= 0 ? std::optional<RatFnK>(a) : RatFnK::inv(a);
  if (!base) return std::nullopt;
  // |e| as unsigned: the magnitude of INT64_MIN too.
  const uint64_t n = e >= 0 ? static_cast<uint64_t>(e) : uint64_t{0} - static_cast<uint64_t>(e);
  if (n == 0) return RatFnK::constant(1);
  const uint64_t degree =
      static_cast<uint64_t>(std::max(qpoly_degree(base->numerator()), qpoly_degree(base->denominator())));
  if (degree > 0) {
    const unsigned __int128 total = static_cast<unsigned __int128>(degree) * n;
    check_degree_in_k(total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total), "power of a term");
  }
  if (n > UINT32_MAX) contract_fail("power_in_k: an exponent beyond the signed 32-bit range");
  return RatFnK::pow(*base, static_cast<uint32_t>(n), budget);
}

}  // namespace quorvane
