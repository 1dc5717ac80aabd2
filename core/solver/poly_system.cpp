#include "core/solver/poly_system.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/errors/area_error.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/poly/refused_constant.hpp"
#include "core/render/display.hpp"

namespace quorvane {

namespace {

// The largest number of term-by-term coefficient products (weighted by the
// 64-bit words of the factors) one product of the conversion may cost: two
// 4096-term factors with word-size coefficients, a few seconds of rational
// arithmetic.
constexpr uint64_t kMaxProductWork = uint64_t(1) << 24;

[[noreturn]] void fail(const std::string& text, std::string remediation = {}) {
  SolverError e(SolverErrorKind::NotPolynomial, "not a polynomial: " + text);
  if (!remediation.empty()) e.set_remediation(std::move(remediation));
  throw e;
}

// The longest text of one side of a relation in a message.
constexpr size_t kSideText = 200;

// A relation given where an expression p, standing for p = 0, belongs: the
// node is unsupported as any other, and the remediation names the cause
// and, for an equation, the difference of its sides to pass instead.
[[noreturn]] void fail_relation(const ExprPool& pool, const PredicateNode& relation) {
  constexpr const char* kText = "unsupported expression node";
  if (relation.kind != PredicateKind::Eq || relation.args.size() != 2) {
    fail(kText,
         "a relation (an inequality or a logical formula) stands where an expression p, standing for p = 0, "
         "belongs; decide() and satisfiable() take relations");
  }
  const std::string lhs = to_plain_capped(pool, relation.args[0], kSideText);
  const std::string rhs = to_plain_capped(pool, relation.args[1], kSideText);
  const ExprNode& right = pool.node(relation.args[1]);
  const bool zero = right.kind() == NodeKind::Integer && right.as<IntegerNode>().value.sign() == 0;
  // The plain text already brackets a sum; a product or a negative number
  // needs its own brackets after a minus.
  const bool bare = rhs.starts_with("(") || right.kind() == NodeKind::Symbol ||
                    (right.kind() == NodeKind::Integer && right.as<IntegerNode>().value.sign() > 0);
  const std::string difference = zero ? lhs : lhs + " - " + (bare ? rhs : "(" + rhs + ")");
  fail(kText, "the equation " + lhs + " = " + rhs + " is a relation, where an expression p standing for p = 0 "
             "belongs: pass the difference of its sides, " + difference + ", in its place: solve([" + difference +
             "], vars)");
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Bits of the largest numerator plus denominator among the coefficients.
double coeff_bits(const GbPoly& p) {
  double bits = 0;
  for (size_t k = 0; k < p.term_count(); ++k) {
    const BigRat& c = p.coefficient(k);
    bits = std::max(bits, c.numerator_log2_abs() + c.denominator_log2() + 2.0);
  }
  return bits;
}

// The largest exponent of each variable.
std::vector<uint64_t> degrees(const GbPoly& p) {
  std::vector<uint64_t> d(p.n_vars(), 0);
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    for (size_t v = 0; v < d.size(); ++v) d[v] = std::max<uint64_t>(d[v], e[v]);
  }
  return d;
}

// Refuses a product that would pass an exponent's 32 bits, or whose size or
// schoolbook cost passes the caps, before anything is built.
void check_product(const GbPoly& a, const GbPoly& b) {
  std::vector<uint64_t> da = degrees(a), db = degrees(b), sum(da.size());
  for (size_t v = 0; v < da.size(); ++v) {
    sum[v] = da[v] + db[v];
    check_exponent(sum[v]);
  }
  const uint64_t pairs = saturating_mul(a.term_count(), b.term_count());
  const double bits_a = coeff_bits(a), bits_b = coeff_bits(b);
  const uint64_t words = static_cast<uint64_t>(bits_a / 64 + 1) * static_cast<uint64_t>(bits_b / 64 + 1);
  if (saturating_mul(pairs, words) > kMaxProductWork) {
    refuse_past_size_cap("the product of " + std::to_string(a.term_count()) + " and " +
                         std::to_string(b.term_count()) + " terms exceeds the conversion's size cap");
  }
  uint64_t total = a.total_degree() + b.total_degree();
  uint64_t terms = std::min(pairs, monomial_count_bound(sum.data(), sum.size(), total));
  check_product_size(terms, bits_a + bits_b);
}

// The value of one subexpression: a GbPoly, or the terms of a sum still
// being collected (sorted and merged once, when the sum is complete).
struct Partial {
  GbPoly poly;
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
};

class GbAlgebra {
 public:
  using Value = Partial;

  GbAlgebra(const ExprPool& pool, const std::vector<ExprId>& vars, Budget* budget)
      : pool_(pool), n_(vars.size()), budget_(budget) {
    for (size_t i = 0; i < vars.size(); ++i) position_.try_emplace(vars[i], i);
  }

  // A listed id, a negative power of anything but a number, or a power to
  // an exponent that is no Integer: a node the walk must not take apart. A
  // number's negative power (x/2 is x·2^-1, 1/3^2 is (3^2)^-1) is the number
  // it is, formed by pow.
  bool is_leaf(ExprId id, const ExprNode& node) const {
    return position_.count(id) != 0 || refused_reciprocal(node) != nullptr || is_noninteger_power(pool_, node);
  }

  Value leaf(ExprId id, const ExprNode& node) const {
    if (auto it = position_.find(id); it != position_.end()) return variable(it->second);
    if (const PowNode* p = refused_reciprocal(node)) fail_negative_exponent(p->exponent);
    switch (node.kind()) {
      case NodeKind::Symbol:
        fail("free symbol '" + node.as<SymbolNode>().name + "' not in variable list",
             "list every symbol the equations hold among the variables, or substitute a value for it first");
      case NodeKind::Integer: return constant(BigRat(node.as<IntegerNode>().value));
      case NodeKind::Rational: return constant(node.as<RationalNode>().value);
      case NodeKind::Float: {
        double d = node.as<FloatNode>().value.to_double();
        if (!std::isfinite(d)) fail("Float coefficient " + std::to_string(d) + " is not finite");
        return constant(BigFloat(d, 53).to_rational());
      }
      case NodeKind::Func:
        fail_constant(id);
        fail("function '" + node.as<FuncNode>().name + "' is not a polynomial");
      case NodeKind::Pow:  // to an exponent that is no Integer (is_leaf)
        fail_constant(id);
        fail(kNonIntegerExponent);
      case NodeKind::Predicate: fail_relation(pool_, node.as<PredicateNode>());
      default: fail("unsupported expression node");
    }
  }

  // A negative exponent reaches here only over a number (is_leaf takes the
  // others).
  SignedExponent exponent(ExprId exponent_id) const {
    auto* n = pool_.node(exponent_id).get_if<IntegerNode>();
    if (n == nullptr) fail(kNonIntegerExponent);
    if (n->value.sign() >= 0 && (!n->value.fits_u64() || n->value.to_u64() > kMaxExponent)) {
      fail("exponent " + n->value.to_string(10) + " exceeds the 32-bit range of an exponent vector");
    }
    const BigInt magnitude = n->value.abs();
    return SignedExponent{magnitude.fits_u64() ? magnitude.to_u64() : UINT64_MAX, n->value.sign() < 0, exponent_id};
  }

  Value zero() const { return Value{GbPoly(n_), {}, {}}; }
  Value one() const { return constant(BigRat(BigInt(int64_t{1}))); }
  static bool is_one(const Value& v) {
    return v.coeffs.empty() && v.poly.term_count() == 1 && v.poly.total_degree() == 0 && v.poly.coefficient(0).is_one();
  }
  void add_into(Value& acc, Value&& term) const {
    const GbPoly& t = term.poly;
    for (size_t k = 0; k < t.term_count(); ++k) {
      ExponentView e = t.exponents(k);
      acc.exps.insert(acc.exps.end(), e.begin(), e.end());
      acc.coeffs.push_back(t.coefficient(k));
    }
  }
  void finish_add(Value& acc) const {
    acc.poly = GbPoly::from_terms(n_, std::move(acc.exps), std::move(acc.coeffs));
    acc.exps.clear();
    acc.coeffs.clear();
  }
  Value mul(const Value& a, const Value& b) const {
    if (a.poly.is_zero() || b.poly.is_zero()) return zero();
    check_product(a.poly, b.poly);
    return Value{GbPoly::mul(a.poly, b.poly), {}, {}};
  }
  Value pow(const Value& a, const SignedExponent& e) const {
    if (e.negative) return constant(reciprocal_power(a, e));
    Value result = one();
    if (e.magnitude == 0) return result;
    Value base{a.poly, {}, {}};
    // Square-and-multiply from the lowest bit; every product is checked.
    for (uint64_t k = e.magnitude;;) {
      if (k & 1u) result = is_one(result) ? base : mul(result, base);
      k >>= 1;
      if (k == 0) break;
      base = mul(base, base);
    }
    return result;
  }

 private:
  static constexpr const char* kNonIntegerExponent = "symbolic or non-integer exponent";

  // A refused call or power that is a constant (sqrt(2), 2^(1/2)) is no
  // rational coefficient, not a function of the variables.
  void fail_constant(ExprId id) const {
    const auto listed = [this](ExprId e) { return position_.count(e) != 0; };
    if (std::optional<ConstantRefusal> r = constant_refusal(pool_, id, CoefficientRing::Rational, listed)) {
      fail(r->message, std::move(r->remediation));
    }
  }

  [[noreturn]] void fail_negative_exponent(ExprId exponent_id) const {
    fail("negative exponent " + pool_.node(exponent_id).as<IntegerNode>().value.to_string(10) + " in polynomial");
  }

  // The node when it is a power of anything but a number to a negative
  // Integer (of a variable, of a call): refused as a negative exponent.
  const PowNode* refused_reciprocal(const ExprNode& node) const {
    const PowNode* p = negative_integer_power(pool_, node);
    if (p == nullptr) return nullptr;
    const auto listed = [this](ExprId id) { return position_.count(id) != 0; };
    return is_number_expression(pool_, p->base, listed, not_numbers_, budget_) ? nullptr : p;
  }

  // c^-k for the number c a base's value is, refused past the size caps
  // before it is built; 0^-k stays a refused negative exponent.
  BigRat reciprocal_power(const Value& base, const SignedExponent& e) const {
    if (base.poly.is_zero()) fail_negative_exponent(e.node);
    BigRat c = base.poly.coefficient(0);
    if (c.abs().is_one()) return e.magnitude % 2 == 0 ? c * c : c;  // (±1)^-k without the power
    check_power_size(0, 1, c.numerator_log2_abs() + c.denominator_log2(), e.magnitude);
    BigRat r = BigRat::pow(c, e.magnitude);
    return std::move(r.invert());
  }

  Value variable(size_t k) const {
    std::vector<uint32_t> e(n_, 0);
    e[k] = 1;
    return Value{GbPoly::monomial(e, BigRat(BigInt(int64_t{1}))), {}, {}};
  }
  Value constant(const BigRat& c) const { return Value{GbPoly::constant(c, n_), {}, {}}; }

  const ExprPool& pool_;
  size_t n_;
  Budget* budget_;
  std::unordered_map<ExprId, size_t> position_;
  // Bases searched for whether they are numbers (true where one is not).
  mutable std::unordered_map<ExprId, bool> not_numbers_;
};

}  // namespace

GbPoly expr_to_gbpoly(const ExprPool& pool, ExprId id, const std::vector<ExprId>& vars, Budget* budget) {
  GbAlgebra algebra(pool, vars, budget);
  try {
    return PolyWalk<GbAlgebra>(pool, algebra, budget).run(id).poly;
  } catch (const ConversionError& e) {
    fail(e.message());
  } catch (const LimitExceeded& e) {
    if (exhausted(budget)) throw;  // the caller's limit, not the expression's size
    fail(e.what());
  }
}

std::vector<GbPoly> exprs_to_gbpolys(const ExprPool& pool, const std::vector<ExprId>& ids,
                                     const std::vector<ExprId>& vars, Budget* budget) {
  std::vector<GbPoly> out;
  out.reserve(ids.size());
  for (ExprId id : ids) out.push_back(expr_to_gbpoly(pool, id, vars, budget));
  return out;
}

}  // namespace quorvane
