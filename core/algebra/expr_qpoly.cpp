#include "core/algebra/expr_qpoly.hpp"

#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/field_pow.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/algebra/sparse_uni_reading.hpp"

namespace quorvane {

namespace {

const RationalField kQ{};

BigRat checked_product(const BigRat& a, const BigRat& b) {
  check_result_bits(static_cast<double>(kQ.size_bits(a)) + static_cast<double>(kQ.size_bits(b)), "product");
  return a * b;
}

QPoly checked_mul(const QPoly& a, const QPoly& b) {
  if (a.empty() || b.empty()) return {};
  check_field_poly_degree(a.size() + b.size() - 2);
  check_result_bits(dense_detail::product_bits(kQ, a, b), "product");
  return qpoly_mul(a, b);
}

// What a sub-expression of an expanded polynomial is: a rational constant
// (as eval_rational_constant reads one: no sums), a sum free of var (a term,
// but no factor), var itself, or another node that depends on var.
enum class PieceShape : uint8_t { Constant, FreeSum, Var, Dependent };

// The value of a sub-expression: a monomial c·var^k (numbers, var, its powers
// and their multiples) or, for a sum, dense coefficients. Neither is trimmed,
// so the coefficients reach the highest power any term touched.
struct Piece {
  PieceShape shape;
  bool monomial;
  uint64_t k = 0;
  BigRat c;
  QPoly dense;

  static Piece term(PieceShape shape, uint64_t k, BigRat c) { return {shape, true, k, std::move(c), {}}; }
  bool depends() const { return shape == PieceShape::Var || shape == PieceShape::Dependent; }

  void add_to(QPoly& acc) && {
    if (monomial) {
      if (acc.size() <= k) acc.resize(k + 1);
      acc[k] += c;
      return;
    }
    if (dense.size() > acc.size()) std::swap(acc, dense);
    for (size_t i = 0; i < dense.size(); ++i) acc[i] += dense[i];
  }
};

// The conversion walk's algebra of expanded polynomials in var: sums of
// terms, each a product of rational constants and at most one factor that
// depends on var (var, var^k, or a sum of such terms); products of several
// dependent factors and powers of anything but var and constants are
// refused, as are free sums used as factors or bases (they have no constant
// value in eval_rational_constant's sense).
class ExpandedQPoly {
 public:
  using Value = Piece;
  ExpandedQPoly(const ExprPool& pool, ExprId var) : pool_(pool), var_(var) {}

  bool is_leaf(ExprId id, const ExprNode&) const { return id == var_; }

  Value leaf(ExprId id, const ExprNode& n) const {
    if (id == var_) return Piece::term(PieceShape::Var, 1, BigRat::from_i64(1));
    if (const auto* i = n.get_if<IntegerNode>()) {
      return Piece::term(PieceShape::Constant, 0, BigRat(i->value));
    }
    if (const auto* q = n.get_if<RationalNode>()) return Piece::term(PieceShape::Constant, 0, q->value);
    refuse_reading_leaf(n);
  }
  int64_t exponent(ExprId e) const { return reading_exponent(pool_, e, kAnyExponent); }

  Value zero() const { return {PieceShape::FreeSum, false, 0, {}, {}}; }
  Value one() const { return Piece::term(PieceShape::Constant, 0, BigRat::from_i64(1)); }
  void add_into(Value& acc, Value&& term) const {
    if (term.depends()) acc.shape = PieceShape::Dependent;
    std::move(term).add_to(acc.dense);
  }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    if (a.shape == PieceShape::FreeSum || b.shape == PieceShape::FreeSum) refuse("a sum as a factor");
    if (a.depends() && b.depends()) refuse("a product of dependent factors");
    const Piece& constant = a.depends() ? b : a;
    const Piece& other = a.depends() ? a : b;
    if (other.monomial) {
      const PieceShape shape = other.depends() ? PieceShape::Dependent : PieceShape::Constant;
      return Piece::term(shape, other.k, checked_product(constant.c, other.c));
    }
    Piece scaled{PieceShape::Dependent, false, 0, {}, {}};
    scaled.dense.reserve(other.dense.size());
    for (const BigRat& x : other.dense) scaled.dense.push_back(checked_product(constant.c, x));
    return scaled;
  }
  Value pow(const Value& base, int64_t k) const {
    if (base.shape == PieceShape::Var) {
      if (k < 0 || uint64_t(k) > kMaxExponent) refuse("a power of the variable outside 0 .. 2^32 - 1");
      check_field_poly_degree(static_cast<uint64_t>(k));
      return Piece::term(PieceShape::Dependent, static_cast<uint64_t>(k), BigRat::from_i64(1));
    }
    if (base.shape != PieceShape::Constant) refuse("a power of a sum or of a dependent factor");
    if (k >= 0) return Piece::term(PieceShape::Constant, 0, field_pow(kQ, base.c, static_cast<uint64_t>(k)));
    if (base.c.is_zero()) refuse_zero_inverse();
    BigRat power = field_pow(kQ, base.c, uint64_t(0) - static_cast<uint64_t>(k));
    power.invert();
    return Piece::term(PieceShape::Constant, 0, std::move(power));
  }

 private:
  static constexpr ReadingRules kAnyExponent{true, true, std::numeric_limits<int64_t>::min(),
                                             std::numeric_limits<int64_t>::max()};
  [[noreturn]] static void refuse(const char* what) {
    throw_conversion_error(ConversionErrorKind::UnsupportedFunction,
                           std::string("not an expanded polynomial: ") + what);
  }

  const ExprPool& pool_;
  ExprId var_;
};

// Q(x) as pairs (numerator, denominator) that are never reduced: the Field
// expr_to_ratfn reads in. Products are checked against the caps before they
// are formed; powers are taken part by part.
struct QRatFnPairs {
  using Element = QRatFnPair;

  bool eq(const Element& a, const Element& b) const {
    return qpoly_eq(qpoly_mul(a.numerator, b.denominator), qpoly_mul(b.numerator, a.denominator));
  }
  Element add(const Element& a, const Element& b) const {
    return {qpoly_add(checked_mul(a.numerator, b.denominator), checked_mul(b.numerator, a.denominator)),
            checked_mul(a.denominator, b.denominator)};
  }
  std::optional<Element> inv(const Element& a) const {
    if (qpoly_is_zero(a.numerator)) return std::nullopt;
    return Element{a.denominator, a.numerator};
  }
  Element mul(const Element& a, const Element& b) const {
    return {checked_mul(a.numerator, b.numerator), checked_mul(a.denominator, b.denominator)};
  }
  Element neg(const Element& a) const { return {qpoly_scale(a.numerator, BigRat::from_i64(-1)), a.denominator}; }
  Element one() const { return {qpoly_one(), qpoly_one()}; }
  Element sub(const Element& a, const Element& b) const { return add(a, neg(b)); }
  Element zero() const { return {QPoly{}, qpoly_one()}; }
  bool is_zero(const Element& a) const { return qpoly_is_zero(a.numerator); }
  Element from_i64(int64_t n) const { return from_rational(BigRat::from_i64(n)); }
  Element from_rational(const BigRat& q) const { return {QPoly{q}, qpoly_one()}; }
  uint64_t size_bits(const Element& a) const {
    uint64_t bits = 0;
    for (const QPoly* p : {&a.numerator, &a.denominator}) {
      for (const BigRat& c : *p) bits += kQ.size_bits(c);
    }
    return bits;
  }
  Element power(const Element& a, uint64_t n) const {
    return {qpoly_pow(a.numerator, static_cast<uint32_t>(n)), qpoly_pow(a.denominator, static_cast<uint32_t>(n))};
  }
};

}  // namespace

bool collect_qpoly_terms(const ExprPool& pool, ExprId e, ExprId var, QPoly& acc, Budget* budget) {
  (void)pool.node(var);
  ExpandedQPoly algebra(pool, var);
  std::optional<Piece> p = PolyWalk<ExpandedQPoly>(pool, algebra, budget).try_run(e);
  if (!p) return false;
  std::move(*p).add_to(acc);
  return true;
}

std::optional<QPoly> expr_to_qpoly(const ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  QPoly acc;
  if (!collect_qpoly_terms(pool, e, var, acc, budget)) return std::nullopt;
  return qpoly_trim(std::move(acc));
}

ExprId qpoly_to_expr(ExprPool& pool, const QPoly& p, ExprId var) {
  const QPoly t = qpoly_trim(p);
  if (t.empty()) return pool.integer_i64(0);
  std::vector<ExprId> terms;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_zero()) continue;
    if (i == 0) {
      terms.push_back(rational_to_expr(pool, t[i]));
      continue;
    }
    const ExprId power = i == 1 ? var : pool.pow(var, pool.integer_i64(static_cast<int64_t>(i)));
    terms.push_back(t[i].is_one() ? power : pool.mul({rational_to_expr(pool, t[i]), power}));
  }
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

namespace {

// The polynomial e as dense Q[x] through the sparse reading, or absent when e
// is not a nonzero polynomial with rational coefficients (or passes its caps).
std::optional<QPoly> sparse_polynomial(const ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  std::map<uint32_t, BigRat> terms;
  try {
    // Sums and monomial products only: anything larger is the field reading's,
    // under its own caps, so this path never costs more than a linear pass.
    terms = rational_terms_in(pool, e, var, budget, SparseProducts::MonomialOnly);
  } catch (const ConversionError&) {
    return std::nullopt;
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    return std::nullopt;  // the field reading applies its own caps
  }
  // Zero is left to the reading, whose zeros are not all trimmed (a bare 0
  // reads as the polynomial [0]); every other value it gives trimmed.
  if (terms.empty()) return std::nullopt;
  QPoly out;
  check_field_poly_degree(terms.rbegin()->first);
  out.resize(size_t(terms.rbegin()->first) + 1);
  for (auto& [k, c] : terms) out[k] = std::move(c);
  return out;
}

}  // namespace

std::optional<QRatFnPair> expr_to_ratfn(const ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  // A polynomial is read sparsely, each level of a Horner chain one term; the
  // field reading would build every level as a dense pair. The pair is the
  // one the reading gives a nonzero polynomial: its trimmed value over 1.
  if (std::optional<QPoly> p = sparse_polynomial(pool, e, var, budget)) return QRatFnPair{std::move(*p), qpoly_one()};
  constexpr int64_t kLargest = int64_t(kMaxExponent);
  constexpr ReadingRules kRules{true, false, -kLargest, kLargest};
  const QRatFnPairs field;
  const FieldReading<QRatFnPairs>::Atoms atoms{{var, QRatFnPair{QPoly{BigRat(), BigRat::from_i64(1)}, qpoly_one()}}};
  return read_in_field(pool, e, field, kRules, &atoms, budget);
}

}  // namespace quorvane
