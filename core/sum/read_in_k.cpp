#include "core/sum/read_in_k.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/algebra/poly_walk.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/poly/unipoly.hpp"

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

}  // namespace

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
  // (1/k + sin(k) stops at the sine), so a call is named first; past that
  // the polynomial conversion names the cause unless it is a fraction.
  std::string call;
  (void)search_dag(pool, e, [&](ExprId, const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Func:
        call = n.as<FuncNode>().name;
        return SearchAnswer::Found;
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
