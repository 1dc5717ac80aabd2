#include "core/matrix/pivot_plan.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/errors/area_error.hpp"
#include "core/poly/generator_poly.hpp"
#include "core/poly/multipoly_domain.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

bool plain_symbols(const std::vector<ExprId>& generators, const ExprPool& pool) {
  return std::all_of(generators.begin(), generators.end(), [&](ExprId g) {
    const auto* s = pool.node(g).get_if<SymbolNode>();
    return s != nullptr && s->commutative && !is_pos_infinity(pool, g);
  });
}

// Row i times the lcm of its denominators (appended to `scales`):
// polynomials over Z[generators].
std::optional<std::vector<MultiPoly>> cleared_row(const std::vector<GeneratorFraction>& row,
                                                  std::vector<MultiPoly>& scales) {
  MultiPoly common = row.front().den;
  for (size_t j = 1; j < row.size(); ++j) {
    const std::optional<MultiPoly> g = MultiPoly::gcd(common, row[j].den);
    if (!g) return std::nullopt;
    common = MultiPoly::mul(common, *MultiPoly::divides(row[j].den, *g));
  }
  std::vector<MultiPoly> out;
  out.reserve(row.size());
  for (const GeneratorFraction& f : row) {
    const std::optional<MultiPoly> scale = MultiPoly::divides(common, f.den);
    if (!scale) return std::nullopt;
    out.push_back(MultiPoly::mul(f.num, *scale));
  }
  scales.push_back(std::move(common));
  return out;
}

// A bound on the terms of any minor: the product of the rows' term counts,
// and the monomials within the rows' summed degrees.
bool minors_small(const std::vector<std::vector<MultiPoly>>& rows, size_t nvars) {
  double log2_terms = 0.0;
  std::vector<uint64_t> degrees(nvars, 0);
  uint64_t total = 0;
  for (const auto& row : rows) {
    uint64_t terms = 0, row_total = 0;
    std::vector<uint64_t> row_degrees(nvars, 0);
    for (const MultiPoly& e : row) {
      if (e.is_zero()) continue;
      terms += e.term_count();
      row_total = std::max(row_total, e.total_degree());
      const std::vector<uint64_t> d = e.flint().degrees();
      for (size_t v = 0; v < nvars && v < d.size(); ++v) row_degrees[v] = std::max(row_degrees[v], d[v]);
    }
    if (terms > 0) log2_terms += std::log2(static_cast<double>(terms));
    for (size_t v = 0; v < nvars; ++v) degrees[v] += row_degrees[v];
    total += row_total;
  }
  const double monomials = static_cast<double>(monomial_count_bound(degrees.data(), nvars, total));
  return std::min(log2_terms, std::log2(monomials)) <= std::log2(static_cast<double>(kMaxPlanMinorTerms));
}

// Arithmetic modulo the Mersenne prime 2^61 − 1, where rows in plain
// symbols are looked at.
constexpr uint64_t kLookPrime = (uint64_t{1} << 61) - 1;

uint64_t mul_mod(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) % kLookPrime);
}

uint64_t pow_mod(uint64_t a, uint64_t e) {
  uint64_t r = 1;
  for (; e != 0; e >>= 1, a = mul_mod(a, a)) {
    if (e & 1u) r = mul_mod(r, a);
  }
  return r;
}

uint64_t mixed(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The rows' values at a point of Z/p: a polynomial in independent symbols
// that is nonzero there is nonzero.
struct ModularLook {
  using Value = uint64_t;
  std::vector<uint64_t> point;

  explicit ModularLook(size_t nvars) : point(nvars) {
    for (size_t v = 0; v < nvars; ++v) point[v] = mixed(0x5EED0000u + v) % kLookPrime;
  }
  std::optional<Value> value(const MultiPoly& f) const {
    uint64_t sum = 0;
    for (const auto& [key, coefficient] : f.terms()) {
      uint64_t t = coefficient.mod_u64(kLookPrime);
      for (size_t v = 0; v < key.size() && t != 0; ++v) {
        if (key[v] != 0) t = mul_mod(t, pow_mod(point[v], key[v]));
      }
      sum = (sum + t) % kLookPrime;
    }
    return sum;
  }
  static bool may_vanish(const Value& v) { return v == 0; }
  static Value zero() { return 0; }
  static Value copy(const Value& v) { return v; }
  static std::optional<Value> ratio(const Value& a, const Value& pivot) {
    return mul_mod(a, pow_mod(pivot, kLookPrime - 2));
  }
  // a − f·b
  static Value less_product(const Value& a, const Value& f, const Value& b) {
    return (a + kLookPrime - mul_mod(f, b)) % kLookPrime;
  }
};

// The rows' values at the generators' values (balls) at a sample point of
// their symbols: a ball that excludes zero proves the value there nonzero,
// whatever relations the generators satisfy, since the balls hold their
// true values.
struct BallLook {
  using Value = ArbBall;
  std::vector<ArbBall> point;

  static ArbBall zero() { return ArbBall::zero(kZeroTestPrec); }
  std::optional<Value> value(const MultiPoly& f) const {
    ArbBall sum = zero();
    for (const auto& [key, coefficient] : f.terms()) {
      ArbBall t = ArbBall::from_integer(coefficient, kZeroTestPrec);
      for (size_t v = 0; v < key.size(); ++v) {
        for (uint32_t k = 0; k < key[v]; ++k) t = ArbBall::mul(std::move(t), point[v].clone());
      }
      sum = ArbBall::add(std::move(sum), std::move(t));
    }
    if (sum.has_nan() || !sum.rad().is_finite() || !sum.mid().is_finite()) return std::nullopt;
    return sum;
  }
  static bool may_vanish(const Value& v) { return v.contains_zero(); }
  static Value copy(const Value& v) { return v.clone(); }
  static std::optional<Value> ratio(const Value& a, const Value& pivot) { return ArbBall::div(a.clone(), pivot.clone()); }
  static Value less_product(const Value& a, const Value& f, const Value& b) {
    return ArbBall::sub(a.clone(), ArbBall::mul(f.clone(), b.clone()));
  }
};

// The balls of the generators at the first sample point of the zero test;
// absent where one has none.
std::optional<BallLook> ball_look(const std::vector<ExprId>& generators, const ExprPool& pool) {
  std::set<ExprId> symbols;
  for (ExprId g : generators) collect_symbols(pool, g, symbols);
  BallEvaluator eval(kZeroTestPrec);
  const std::vector<BigRat> values = zero_test_sample(pool, symbols, 0);
  size_t k = 0;
  for (ExprId sym : symbols) {
    if (is_pos_infinity(pool, sym)) return std::nullopt;
    eval.bind(sym, ArbBall::from_rational(values[k++], kZeroTestPrec));
  }
  BallLook look;
  for (ExprId g : generators) {
    std::optional<ArbBall> ball = eval.eval(g, pool);
    if (!ball || ball->has_nan() || !ball->rad().is_finite() || !ball->mid().is_finite()) return std::nullopt;
    look.point.push_back(std::move(*ball));
  }
  return look;
}

// A product of the proofs past this many term pairs, or minors held past
// this many terms, leave the plan (the zero test decides instead) before
// FLINT allocates.
inline constexpr uint64_t kMaxProofProductPairs = uint64_t{1} << 21;
inline constexpr uint64_t kMaxProofTermsHeld = uint64_t{1} << 21;
// All products of one plan's proofs together, in term pairs: past it the
// zero test decides (or refuses) without the proofs' cost before it.
inline constexpr uint64_t kMaxProofWork = uint64_t{1} << 26;
// Minors by expansion along their last column, memoised by their row set,
// up to this order and this many of them; past either, by Bareiss.
inline constexpr size_t kMaxExpansionOrder = 16;
inline constexpr size_t kMaxExpandedMinors = size_t{1} << 13;

// The minors of the cleared rows on the pivot columns found so far, and the
// proof that a bordered minor vanishes: its remainder by the relations the
// reading knows is zero (none for plain symbols: the zero polynomial).
// Each minor of order k on the first k pivot columns is expanded along its
// last column into minors of order k − 1 of the same row set less one row,
// memoised by the set: an entry (few terms) times a minor, where Bareiss
// multiplies minors by minors; (a_i + b_j)^4 of order 8 needs a few hundred
// of them in all.
class MinorProofs {
 public:
  MinorProofs(const std::vector<std::vector<MultiPoly>>& rows, const std::vector<size_t>& pivot_cols,
              const std::vector<ExprId>& vars, const std::vector<MultiPoly>& relations, Budget* budget)
      : rows_(rows), pivot_cols_(pivot_cols), vars_(vars), relations_(relations), budget_(budget) {}

  // Whether the minor of the rows `pivot_rows` and `row` on the pivot
  // columns and `col` is proven zero.
  bool bordered_vanishes(const std::vector<size_t>& pivot_rows, size_t row, size_t col) {
    std::vector<size_t> set = pivot_rows;
    set.insert(std::upper_bound(set.begin(), set.end(), row), row);
    return expand(set, col).is_zero();
  }

 private:
  MultiPoly times(const MultiPoly& a, const MultiPoly& b) const {
    const uint64_t pairs = static_cast<uint64_t>(a.term_count()) * b.term_count();
    if (pairs > kMaxProofProductPairs) throw LimitExceeded("a minor's product past the proof's size cap");
    charge(budget_, pairs / 64 + 1);
    work_ += pairs;
    if (work_ > kMaxProofWork) throw LimitExceeded("the proof's products past their total work cap");
    return MultiPoly::mul(a, b);
  }

  // The determinant of the rows `set` (ascending) on the first |set| − 1
  // pivot columns and `col`, by expansion along `col`, reduced.
  MultiPoly expand(const std::vector<size_t>& set, size_t col) {
    poll(budget_);
    MultiPoly sum(vars_);
    std::vector<size_t> others(set.size() - 1);
    for (size_t t = 0; t < set.size(); ++t) {
      const MultiPoly& entry = rows_[set[t]][col];
      if (entry.is_zero()) continue;
      std::copy(set.begin(), set.begin() + static_cast<ptrdiff_t>(t), others.begin());
      std::copy(set.begin() + static_cast<ptrdiff_t>(t) + 1, set.end(), others.begin() + static_cast<ptrdiff_t>(t));
      const MultiPoly term = times(entry, minor(others));
      sum = (t + set.size() - 1) % 2 == 0 ? MultiPoly::add(sum, term) : MultiPoly::sub(sum, term);
    }
    return remainder_by_relations(std::move(sum), relations_);
  }

  // The minor of the rows `set` (ascending) on the first |set| pivot columns.
  const MultiPoly& minor(const std::vector<size_t>& set) {
    if (auto it = minors_.find(set); it != minors_.end()) return it->second;
    MultiPoly value(vars_);
    if (set.empty()) {
      value = MultiPoly::constant(vars_, 1);
    } else if (set.size() <= kMaxExpansionOrder && minors_.size() < kMaxExpandedMinors) {
      value = expand(set, pivot_cols_[set.size() - 1]);
    } else {
      DomainRows<MultiPolyDomain> sub;
      for (size_t r : set) {
        std::vector<MultiPoly> line;
        for (size_t k = 0; k < set.size(); ++k) line.push_back(rows_[r][pivot_cols_[k]]);
        sub.push_back(std::move(line));
      }
      value = remainder_by_relations(bareiss_determinant(MultiPolyDomain{vars_}, std::move(sub), budget_), relations_);
    }
    held_ += value.term_count();
    if (held_ > kMaxProofTermsHeld) throw LimitExceeded("the proof's minors past their size cap");
    return minors_.emplace(set, std::move(value)).first->second;
  }

  const std::vector<std::vector<MultiPoly>>& rows_;
  const std::vector<size_t>& pivot_cols_;
  const std::vector<ExprId>& vars_;
  const std::vector<MultiPoly>& relations_;
  Budget* budget_;
  std::map<std::vector<size_t>, MultiPoly> minors_;
  uint64_t held_ = 0;
  mutable uint64_t work_ = 0;
};

// The plan read off the rows' values at a point: a candidate nonzero there
// is nonzero (its bordered minor's value is, the pivots' being nonzero), so
// it is the pivot; every candidate that may vanish there is passed over only
// once its bordered minor is proven zero (a generic matrix has no such
// candidate, a rank-deficient one few), and is then exactly zero at the
// point too. Absent when a value cannot be formed or a proof fails (a
// nonzero minor vanishing at the point, a ball too wide, an ideal member the
// remainders miss: the zero test then decides), or meets a size cap.
template <class Look>
std::optional<PivotPlan> plan_at_a_point(const Look& look, const std::vector<std::vector<MultiPoly>>& cleared,
                                         size_t cols, const std::vector<ExprId>& vars,
                                         const std::vector<MultiPoly>& relations, Budget* budget) {
  using Value = typename Look::Value;
  const size_t m = cleared.size();
  std::vector<std::vector<Value>> values(m);
  for (size_t i = 0; i < m; ++i) {
    values[i].reserve(cols);
    for (size_t j = 0; j < cols; ++j) {
      charge(budget, cleared[i][j].term_count() + 1);
      std::optional<Value> v = look.value(cleared[i][j]);
      if (!v) return std::nullopt;
      values[i].push_back(std::move(*v));
    }
  }
  PivotPlan plan;
  plan.reduction.pivot_rows.assign(m, 0);
  plan.pivot_position.assign(cols, PivotPlan::npos);
  std::vector<size_t> origin(m);
  for (size_t i = 0; i < m; ++i) origin[i] = i;
  std::vector<size_t> pivot_rows, pivot_cols;  // pivot_rows ascending
  MinorProofs proofs(cleared, pivot_cols, vars, relations, budget);
  size_t p = 0;
  for (size_t c = 0; c < cols && p < m; ++c) {
    size_t k = p;
    for (; k < m && Look::may_vanish(values[k][c]); ++k) {
      if (!proofs.bordered_vanishes(pivot_rows, origin[k], c)) return std::nullopt;
      values[k][c] = Look::zero();
    }
    if (k == m) continue;
    plan.pivot_position[c] = k;
    std::swap(values[k], values[p]);
    std::swap(origin[k], origin[p]);
    for (size_t i = p + 1; i < m; ++i) {
      charge(budget, cols - c);
      std::optional<Value> f = Look::ratio(values[i][c], values[p][c]);
      if (!f) return std::nullopt;
      for (size_t j = c; j < cols; ++j) values[i][j] = Look::less_product(values[i][j], *f, values[p][j]);
    }
    pivot_rows.insert(std::upper_bound(pivot_rows.begin(), pivot_rows.end(), origin[p]), origin[p]);
    pivot_cols.push_back(c);
    plan.reduction.pivot_columns.push_back(c);
    plan.reduction.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return plan;
}

}  // namespace

std::optional<PivotPlan> exact_pivot_plan(const Matrix& m, const ExprPool& pool, Budget* budget) {
  if (m.rows == 0 || m.cols == 0) return std::nullopt;
  std::optional<GeneratorFractionsReading> reading;
  try {
    reading = read_generator_fractions(m.entries, pool, budget);
  } catch (const LimitExceeded&) {
    const Budget* b = budget_or_current(budget);
    if (b != nullptr && b->exhausted()) throw;
    return std::nullopt;  // a size cap of the reading: the zero test decides instead
  }
  if (!reading) return std::nullopt;
  const bool plain = plain_symbols(reading->generators, pool);
  std::vector<std::vector<MultiPoly>> rows;
  rows.reserve(m.rows);
  std::vector<MultiPoly> scales;
  for (size_t i = 0; i < m.rows; ++i) {
    const std::vector<GeneratorFraction> row(reading->values.begin() + static_cast<ptrdiff_t>(i * m.cols),
                                             reading->values.begin() + static_cast<ptrdiff_t>((i + 1) * m.cols));
    std::optional<std::vector<MultiPoly>> cleared = cleared_row(row, scales);
    if (!cleared) return std::nullopt;
    rows.push_back(std::move(*cleared));
  }
  auto at_a_point = [&](const auto& look) -> std::optional<PivotPlan> {
    try {
      return plan_at_a_point(look, rows, m.cols, reading->generators, reading->relations, budget);
    } catch (const LimitExceeded&) {
      if (exhausted(budget)) throw;
      return std::nullopt;
    } catch (const ConversionError&) {
      return std::nullopt;  // a product past the size cap of polynomials
    }
  };
  // Generators that are calls or roots (exp(x), exp(−x), sin y, cos y,
  // sqrt z) satisfy relations: the pivots are read from balls at their
  // values, and a zero is one modulo the relations. Each row's scale must
  // be nonzero there, so that clearing it changes no entry's vanishing.
  if (!plain) {
    std::optional<BallLook> look = ball_look(reading->generators, pool);
    if (!look) return std::nullopt;
    for (const MultiPoly& scale : scales) {
      const std::optional<ArbBall> v = look->value(scale);
      if (!v || v->contains_zero()) return std::nullopt;
    }
    return at_a_point(*look);
  }
  // Where the bound on the minors is past the cap, the minors themselves may
  // still be small (8×8 of degree-6 polynomials in 3 symbols, whose
  // monomials the bound counts to 48 in each; (a_i + b_j)^4 of rank 5):
  // the pivots are read at a point and only the zeros there are proven.
  if (!minors_small(rows, reading->generators.size())) return at_a_point(ModularLook(reading->generators.size()));

  // Fraction-free row echelon form with the first-nonzero rule: after the
  // step of pivot k every entry below is a minor of order k + 1, so the
  // division by the previous pivot is exact (Sylvester's identity).
  PivotPlan plan;
  plan.reduction.pivot_rows.assign(m.rows, 0);
  plan.pivot_position.assign(m.cols, PivotPlan::npos);
  std::vector<size_t> origin(m.rows);
  for (size_t i = 0; i < m.rows; ++i) origin[i] = i;
  MultiPoly previous = MultiPoly::constant(reading->generators, 1);
  size_t p = 0;
  for (size_t c = 0; c < m.cols && p < m.rows; ++c) {
    size_t k = p;
    while (k < m.rows && rows[k][c].is_zero()) ++k;
    if (k == m.rows) continue;
    plan.pivot_position[c] = k;
    if (k != p) {
      std::swap(rows[k], rows[p]);
      std::swap(origin[k], origin[p]);
    }
    for (size_t i = p + 1; i < m.rows; ++i) {
      charge(budget, m.cols - c);
      for (size_t j = c + 1; j < m.cols; ++j) {
        poll(budget);
        const MultiPoly t =
            MultiPoly::sub(MultiPoly::mul(rows[p][c], rows[i][j]), MultiPoly::mul(rows[i][c], rows[p][j]));
        std::optional<MultiPoly> q = MultiPoly::divides(t, previous);
        if (!q) contract_fail("exact_pivot_plan: a fraction-free division is not exact");
        rows[i][j] = std::move(*q);
      }
      rows[i][c] = MultiPoly(reading->generators);
    }
    previous = rows[p][c];
    plan.reduction.pivot_columns.push_back(c);
    plan.reduction.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return plan;
}

}  // namespace quorvane
