#include "core/sum/read_in_k.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_exact.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/kernel/dependence.hpp"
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

bool reads_as_sum_in_k(const ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  try {
    (void)read_sum_in_k(pool, e, k, budget);
    return true;
  } catch (const ConversionError&) {
    return false;
  } catch (const DegreeInKCap&) {
    // Too large to read at all: the reading of the term says so.
    return true;
  }
}

// The terms as c·s (see the header), or absent: each term's factors free
// of k summed over its other factors, in the order the latter first appear.
std::optional<ExprId> factored_terms(ExprPool& pool, const std::vector<ExprId>& terms, ExprId k, Budget* budget) {
  std::vector<std::pair<ExprId, std::vector<ExprId>>> groups;
  for (ExprId t : terms) {
    const auto [c, r] = split_constant_factor(pool, flatten_product(pool, t), k);
    auto it = std::find_if(groups.begin(), groups.end(), [&, r = r](const auto& g) { return g.first == r; });
    if (it == groups.end()) it = groups.insert(groups.end(), {r, {}});
    it->second.push_back(c);
  }
  std::vector<ExprId> constants;
  bool beyond_q = false;
  for (auto& [r, cs] : groups) {
    constants.push_back(cs.size() == 1 ? cs[0] : pool.add(cs));
    beyond_q = beyond_q || !rational_value(pool, constants.back());
  }
  if (!beyond_q) return std::nullopt;
  const ExprId c = constants[0];
  std::vector<ExprId> rest{groups[0].first};
  for (size_t j = 1; j < groups.size(); ++j) {
    const ExprId ratio =
        simplify(pool.mul({constants[j], pool.pow(c, pool.integer_i64(-1))}), pool, budget).value;
    const std::optional<BigRat> q = read_rational_number(pool, ratio, budget);
    if (!q) return std::nullopt;
    rest.push_back(q->is_one() ? groups[j].first : pool.mul({rational_to_expr(pool, *q), groups[j].first}));
  }
  const ExprId s = rest.size() == 1 ? rest[0] : pool.add(std::move(rest));
  if (!reads_as_sum_in_k(pool, s, k, budget)) return std::nullopt;
  return pool.mul({c, s});
}

// The sum a as c·s, its terms read with nested sums opened
// (sqrt(2)·k + (k + sqrt(2)·k)), else as written ((k² − 2k) + sqrt(2)·(k² − 2k)).
std::optional<ExprId> factored_sum(ExprPool& pool, ExprId a, ExprId k, Budget* budget) {
  if (reads_as_sum_in_k(pool, a, k, budget)) return std::nullopt;
  if (std::optional<ExprId> c = factored_terms(pool, flattened_operands(pool, a, NodeKind::Add), k, budget)) return c;
  return factored_terms(pool, pool.node(a).as<AddNode>().terms, k, budget);
}

}  // namespace

ExprId constant_coefficients_factored(ExprPool& pool, ExprId e, ExprId k, Budget* budget) {
  Dependence dependence(pool, k, budget);
  return rewrite_bottom_up(
      pool, e,
      [&](ExprId id) -> std::optional<ExprId> {
        if (dependence.free_of(id)) return id;
        return std::nullopt;
      },
      [&](RebuildFrame& f) {
        const ExprId rebuilt = f.rebuilt(pool);
        if (f.node->kind() != NodeKind::Add) return rebuilt;
        return factored_sum(pool, rebuilt, k, budget).value_or(rebuilt);
      },
      budget);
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
    const UniPoly p = UniPoly::from_symbolic(e, k, pool, budget);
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
