#include "core/matrix/entry_ops.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "core/algebra/expr_exact.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/poles.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// A column vector of `entries`; `context` names the builder in a broken contract.
Matrix column_vector(const std::vector<ExprId>& entries, const char* context) {
  std::vector<std::vector<ExprId>> rows;
  rows.reserve(entries.size());
  for (ExprId e : entries) rows.push_back({e});
  try {
    return Matrix::from_rows(rows);
  } catch (const MatrixError& e) {
    matrix_contract_fail(context, e);
  }
}

}  // namespace

std::vector<std::string> matrix_row_texts(const Matrix& m, const ExprPool& pool) {
  std::vector<std::string> out;
  out.reserve(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    std::string text = "[";
    for (size_t j = 0; j < m.cols; ++j) {
      if (j > 0) text += ", ";
      write_plain(pool, m.entries[i * m.cols + j], text);
    }
    out.push_back(text + "]");
  }
  return out;
}

std::vector<ExprId> scale_column_vector(ExprId scalar, const Matrix& column, ExprPool& pool, Budget* budget) {
  std::vector<ExprId> out;
  out.reserve(column.rows);
  for (size_t i = 0; i < column.rows; ++i) out.push_back(simplified(pool.mul({scalar, column.at(i, 0)}), pool, budget));
  return out;
}

std::vector<std::vector<BigRat>> rows_from_column(const std::vector<std::vector<BigRat>>& rows, size_t start) {
  std::vector<std::vector<BigRat>> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    if (start > r.size()) contract_fail("rows_from_column: start past the row");
    out.emplace_back(r.begin() + static_cast<ptrdiff_t>(start), r.end());
  }
  return out;
}

BigRat rational_one() { return BigRat::from_i64(1); }

std::vector<Matrix> rows_as_row_vectors(const Matrix& m, const std::vector<uint8_t>& flags) {
  std::vector<Matrix> out;
  for (size_t i = 0; i < m.rows && i < flags.size(); ++i) {
    if (flags[i] == 0) continue;
    try {
      out.push_back(Matrix::from_rows({m.row(i)}));
    } catch (const MatrixError& e) {
      matrix_contract_fail("row vector", e);
    }
  }
  return out;
}

std::vector<Matrix> columns_as_column_vectors(const Matrix& m, const std::vector<size_t>& columns) {
  std::vector<Matrix> out;
  out.reserve(columns.size());
  for (size_t c : columns) out.push_back(column_vector(m.column(c), "column vector"));
  return out;
}

std::vector<Matrix> rational_vectors_as_columns(const std::vector<std::vector<BigRat>>& vectors, ExprPool& pool) {
  std::vector<Matrix> out;
  out.reserve(vectors.size());
  std::vector<ExprId> ids;
  for (const auto& v : vectors) {
    ids.clear();
    for (const BigRat& q : v) ids.push_back(rational_node(q, pool));
    out.push_back(column_vector(ids, "cols"));
  }
  return out;
}

std::vector<Matrix> expr_vectors_as_columns(const std::vector<std::vector<ExprId>>& vectors) {
  std::vector<Matrix> out;
  out.reserve(vectors.size());
  for (const auto& v : vectors) out.push_back(column_vector(v, "expr col"));
  return out;
}

namespace {

// The plain text of an entry for a message, cut after kUndecidedTextBytes.
std::string entry_text(ExprId e, const ExprPool& pool) { return to_plain_capped(pool, e, kUndecidedTextBytes); }

[[noreturn]] void throw_zero_undecided(ExprId e, const ExprPool& pool) {
  throw make_linear_algebra_error(LinearAlgebraErrorKind::ZeroUndecided, entry_text(e, pool));
}

}  // namespace

bool entry_is_zero(ExprId e, ExprPool& pool, Budget* budget) {
  const Truth t = decide_zero(e, pool, budget).truth;
  if (t != Truth::Unknown) return t == Truth::True;
  throw_zero_undecided(e, pool);
}

namespace {

[[noreturn]] void throw_no_value(ExprId entry, const std::string& why, const ExprPool& pool) {
  LinearAlgebraError error(LinearAlgebraErrorKind::ZeroUndecided, "the entry " + entry_text(entry, pool) +
                                                                       " has no value" + why);
  error.set_remediation(
      "an entry without a value (a division by zero, a function at a pole, an infinity or NaN) cannot enter a "
      "matrix operation: substitute a value, or take the limit first");
  throw error;
}

// What an entry needs to have a value: the bases of its negative powers and
// the arguments of its calls at a pole of their function nonzero, or away
// from the pole. One search over all entries, memoised by id across them,
// gathers what it cannot settle by reading numbers, each with the first
// entry that holds it, as the difference that must not be zero.
class PoleReading {
 public:
  PoleReading(ExprPool& pool, Budget* budget) : pool_(pool), budget_(budget) {}

  // True when entry k holds a pole written with numbers (1/0, log(0),
  // gamma(sqrt(4) - 3)); otherwise its doubtful bases and arguments join
  // the ones asked of the zero test.
  bool literal_pole(ExprId entry, size_t k) {
    entry_ = k;
    return search_dag(pool_, entry, [&](ExprId e, const ExprNode& n) { return decide(e, n); }, seen_);
  }
  const std::vector<ExprId>& asks() const { return asks_; }
  size_t entry_of(size_t ask) const { return entries_[ask]; }
  // Whether a proof of "nonzero" leaves ask i undecided all the same.
  bool only_zero_settles(size_t ask) const { return only_zero_settles_[ask]; }

 private:
  SearchAnswer decide(ExprId e, const ExprNode& n) {
    if (const auto* p = n.get_if<PowNode>()) {
      const std::optional<BigRat> exponent = rational_value(pool_, p->exponent);
      if (exponent && exponent->sign() < 0) {
        if (const std::optional<BigRat> base = rational_value(pool_, p->base)) {
          if (base->is_zero()) return SearchAnswer::Found;
        } else if (pool_.kind(p->base) != NodeKind::Symbol) {
          ask(p->base);
        }
      }
    } else if (const auto* f = n.get_if<FuncNode>()) {
      const PrimitiveRow* row = builtin_row(pool_.function_head(e));
      if (row != nullptr && (row->exact_pole != nullptr || row->pi_poles.listed() || row->imaginary_pole != nullptr)) {
        return at_pole(*row, *f);
      }
    }
    return SearchAnswer::Look;
  }
  std::optional<std::vector<BigRat>> exact_args(const std::vector<ExprId>& args) {
    try {
      return exact_rational_values_through_root(pool_, args, nullptr);
    } catch (const LimitExceeded&) {
      if (exhausted(nullptr)) throw;  // the caller's stop, not a size cap
      return std::nullopt;
    }
  }
  SearchAnswer at_pole(const PrimitiveRow& row, const FuncNode& f) {
    if (std::optional<std::vector<BigRat>> args = exact_args(f.args)) {
      return at_listed_pole(row, *args) ? SearchAnswer::Found : SearchAnswer::Look;
    }
    // Arguments that are numbers written as expressions (sqrt(4) - 3,
    // log(exp(-3)), x - x + 1) are read through the simplifier, which keeps
    // their value.
    std::vector<ExprId> simplified_args;
    simplified_args.reserve(f.args.size());
    for (ExprId a : f.args) simplified_args.push_back(simplified(a, pool_, budget_));
    if (simplified_args != f.args) {
      if (std::optional<std::vector<BigRat>> args = exact_args(simplified_args)) {
        return at_listed_pole(row, *args) ? SearchAnswer::Found : SearchAnswer::Look;
      }
    }
    if (row.pi_poles.listed() && !row.pi_poles.imaginary && at_pi_pole(row.pi_poles, simplified_args)) {
      return SearchAnswer::Found;
    }
    if (at_imaginary_pole(row, f.args)) return SearchAnswer::Found;
    if (row.exact_pole == nullptr || f.args.size() != 1 || pool_.kind(f.args[0]) == NodeKind::Symbol) {
      return SearchAnswer::Look;
    }
    // A one-argument function has no value where its argument equals a pole
    // of it, as a power has none where its base vanishes (log(x - x),
    // EllipticK(sin(x)^2 + cos(x)^2)): the zero test is asked of the
    // argument minus each pole at 0 or 1.
    const ExprId arg = f.args[0];
    for (int64_t k : {0, 1}) {
      const BigRat pole = BigRat::from_i64(k);
      if (row.exact_pole(std::span<const BigRat>(&pole, 1))) ask(k == 0 ? arg : pool_.add_pair(arg, pool_.integer_i64(-k)));
    }
    // Poles elsewhere (Γ at −1, −2, …): an argument that is such a number
    // has that value wherever its symbols are, so the one value read at a
    // point names the pole to ask about.
    if (std::optional<int64_t> k = integer_near(value_at_point(arg)); k && *k != 0 && *k != 1) {
      const BigRat pole = BigRat::from_i64(*k);
      if (row.exact_pole(std::span<const BigRat>(&pole, 1))) ask(pool_.add_pair(arg, pool_.integer_i64(-*k)));
    }
    return SearchAnswer::Look;
  }
  // Poles at (offset + k)·π (tan at π/2 + kπ, F(φ | 1) at φ = π/2 + kπ) are
  // found the same way: the argument's value at a point names k, and the
  // zero test is asked whether the argument is that pole, written with
  // π = 4·atan(1). True when the argument simplifies to the pole itself.
  bool at_pi_pole(const PiPeriodicPoles& family, const std::vector<ExprId>& args) {
    if (family.argument >= args.size()) return false;
    const ExprId arg = args[family.argument];
    if (pool_.kind(arg) == NodeKind::Symbol) return false;
    if (family.when != nullptr) {
      std::vector<ExprId> others = args;
      others.erase(others.begin() + family.argument);
      std::optional<std::vector<BigRat>> values = exact_args(others);
      std::vector<ExprId> doubts;
      if (!values) values = parameters_proven_one(others, doubts);
      if (!family.when(*values)) return false;
      // A parameter read as 1 only because nothing proves it is not makes
      // the entry's value undecided, not absent: where the amplitude is a
      // pole for 1, the zero test is asked again and the call refuses.
      if (!doubts.empty()) {
        if (!at_pi_pole_for(family, arg)) return false;
        for (ExprId d : doubts) ask(d);
        return false;
      }
    }
    return at_pi_pole_for(family, arg);
  }
  // Whether `arg` is a pole of the family, its condition on the other
  // arguments granted.
  bool at_pi_pole_for(const PiPeriodicPoles& family, ExprId arg) {
    if (family.outward) {
      switch (outward_side(family, arg)) {
        case Side::Within: return false;
        case Side::Beyond: return true;
        case Side::Edge: return at_edge(family, arg);
        case Side::Unread: break;
      }
    }
    const std::optional<double> v = value_at_point(arg);
    if (!v) return false;
    const double offset = static_cast<double>(family.offset_numerator) / static_cast<double>(family.offset_denominator);
    const std::optional<int64_t> k = integer_near(*v / std::numbers::pi - offset);
    if (!k) return false;
    const BigRat multiple =
        (BigRat(BigInt(family.offset_numerator), BigInt(family.offset_denominator)) + BigRat::from_i64(*k)) *
        BigRat::from_i64(-4);
    const ExprId pole = pool_.mul({rational_node(multiple, pool_), pool_.func("atan", {pool_.integer_i64(1)})});
    const ExprId difference = pool_.add_pair(arg, pole);
    if (is_zero(pool_, simplified(difference, pool_, budget_))) return true;
    ask(difference);
    return false;
  }
  // The other arguments read for the family's condition when some are not
  // numbers: 1 where the zero test proves the argument is 1 (the Float 1.0),
  // 0 where it proves it is not (a symbol: the condition then holds only
  // through the arguments that are 1, Π(1; φ | m) for every m), and 1 with
  // the difference left in `doubts` where it decides neither (sin(π/2)).
  std::vector<BigRat> parameters_proven_one(const std::vector<ExprId>& others, std::vector<ExprId>& doubts) {
    std::vector<BigRat> values;
    values.reserve(others.size());
    for (ExprId o : others) {
      const std::optional<std::vector<BigRat>> exact = exact_args({o});
      if (exact) {
        values.push_back((*exact)[0]);
        continue;
      }
      const ExprId difference = pool_.add_pair(o, pool_.integer_i64(-1));
      const Truth truth = decide_zero(difference, pool_, budget_).truth;
      if (truth == Truth::Unknown) doubts.push_back(difference);
      values.push_back(BigRat::from_i64(truth == Truth::False ? 0 : 1));
    }
    return values;
  }
  // Where an outward family's argument lies: within offset·π of 0, beyond,
  // at the edge as far as the widest enclosure sees, or unread (it has
  // symbols, or no real value at a point: the family's points are read as
  // for tan).
  enum class Side : uint8_t { Within, Beyond, Edge, Unread };
  Side outward_side(const PiPeriodicPoles& family, ExprId arg) {
    std::vector<ExprId> symbols;
    std::unordered_set<ExprId> seen;
    collect_symbols_in_order(pool_, arg, symbols, seen);
    if (!symbols.empty()) return Side::Unread;
    const BigRat edge_over_quarter_pi =
        BigRat(BigInt(family.offset_numerator), BigInt(family.offset_denominator)) * BigRat::from_i64(4);
    for (uint32_t prec : {128U, 512U, kMaxZeroTestPrec}) {
      const std::optional<ArbBall> a = BallEvaluator(prec).eval(arg, pool_);
      if (!a || a->has_nan()) break;
      const std::optional<ArbBall> quarter_pi = ArbBall::from_rational(BigRat::from_i64(1), prec).atan();
      if (!quarter_pi) break;
      const ArbBall edge = ArbBall::mul(ArbBall::from_rational(edge_over_quarter_pi, prec), quarter_pi->clone());
      const ArbBall above = ArbBall::sub(a->clone(), edge.clone());  // φ − edge
      const ArbBall below = ArbBall::add(a->clone(), edge.clone());  // φ + edge
      if (above.lo().sign() > 0 || below.hi().sign() < 0) return Side::Beyond;
      if (above.hi().sign() < 0 && below.lo().sign() > 0) return Side::Within;
    }
    // No enclosure: a function of two arguments (which has no ball) inside
    // the amplitude. A value read at a point well within keeps the entry a
    // value, as every such amplitude was; one that is not is not trusted.
    const std::optional<double> v = value_at_point(arg);
    if (!v) return Side::Unread;
    const double edge = std::numbers::pi * static_cast<double>(family.offset_numerator) /
                        static_cast<double>(family.offset_denominator);
    return std::fabs(*v) < edge * (1 - 1e-6) ? Side::Within : Side::Edge;
  }
  // An argument no enclosure puts on either side: a pole when the zero test
  // proves it is ±offset·π; otherwise the entry's value is undecided, also
  // when the difference is proven nonzero (its side is still unknown).
  bool at_edge(const PiPeriodicPoles& family, ExprId arg) {
    const std::optional<double> v = value_at_point(arg);
    BigRat multiple = BigRat(BigInt(family.offset_numerator), BigInt(family.offset_denominator)) * BigRat::from_i64(-4);
    if (v && *v < 0) multiple = -multiple;
    const ExprId edge = pool_.mul({rational_node(multiple, pool_), pool_.func("atan", {pool_.integer_i64(1)})});
    const ExprId difference = pool_.add_pair(arg, edge);
    if (is_zero(pool_, simplified(difference, pool_, budget_))) return true;
    ask(difference, /*only_zero_settles=*/true);
    return false;
  }
  // Poles off the real axis (atan at ±i, tanh at i·(π/2 + kπ)) are those
  // of −i·z on it: the same reading on the rotated argument, which has a
  // real value at the point only where z is imaginary there.
  bool at_imaginary_pole(const PrimitiveRow& row, const std::vector<ExprId>& args) {
    const bool family = row.pi_poles.listed() && row.pi_poles.imaginary;
    if ((!family && row.imaginary_pole == nullptr) || args.size() != 1 || pool_.kind(args[0]) == NodeKind::Symbol) {
      return false;
    }
    const ExprId rotated = rotated_by_minus_i(args[0]);
    if (family && at_pi_pole(row.pi_poles, {rotated})) return true;
    if (row.imaginary_pole == nullptr) return false;
    if (std::optional<std::vector<BigRat>> t = exact_args({rotated})) return row.imaginary_pole(*t);
    if (std::optional<int64_t> k = integer_near(value_at_point(rotated))) {
      const BigRat pole = BigRat::from_i64(*k);
      if (row.imaginary_pole(std::span<const BigRat>(&pole, 1))) {
        const ExprId difference = pool_.add_pair(rotated, pool_.integer_i64(-*k));
        if (is_zero(pool_, simplified(difference, pool_, budget_))) return true;
        ask(difference);
      }
    }
    return false;
  }
  // −i·z: z without its factor sqrt(−1) where it is written i·w, the
  // product read through its nested products ((i·2)·atan(1) as written in
  // Python), since the simplifier keeps sqrt(−1)² standing, which has no
  // real value at a point; else the simplified product.
  ExprId rotated_by_minus_i(ExprId z) {
    const ExprId i = pool_.func(FunctionHead::Sqrt, {pool_.integer_i64(-1)});
    if (z == i) return pool_.integer_i64(1);
    if (pool_.node(z).get_if<MulNode>() != nullptr) {
      std::vector<ExprId> factors;
      std::vector<ExprId> pending{z};
      while (!pending.empty()) {
        const ExprId e = pending.back();
        pending.pop_back();
        if (const auto* m = pool_.node(e).get_if<MulNode>()) {
          pending.insert(pending.end(), m->factors.begin(), m->factors.end());
        } else {
          factors.push_back(e);
        }
      }
      if (std::count(factors.begin(), factors.end(), i) == 1) {
        std::erase(factors, i);
        return simplified(pool_.mul(std::move(factors)), pool_, budget_);
      }
    }
    return simplified(pool_.mul({pool_.integer_i64(-1), i, z}), pool_, budget_);
  }
  // The argument's value with its symbols at a point (each at 0.6180339887
  // + its rank / 7), if it is a real number.
  std::optional<double> value_at_point(ExprId arg) {
    std::vector<ExprId> symbols;
    std::unordered_set<ExprId> seen;
    collect_symbols_in_order(pool_, arg, symbols, seen);
    EvalBindings at;
    for (size_t i = 0; i < symbols.size(); ++i) at[symbols[i]] = 0.6180339887 + static_cast<double>(i) / 7.0;
    const std::optional<double> v = eval_expr(arg, at, pool_);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
  }
  // The integer within 10^-9 of a value, if any (and of at most 2^40).
  static std::optional<int64_t> integer_near(std::optional<double> v) {
    if (!v || std::fabs(*v) > 1099511627776.0) return std::nullopt;
    const double k = std::nearbyint(*v);
    if (std::fabs(*v - k) > 1e-9 * std::max(1.0, std::fabs(k))) return std::nullopt;
    return static_cast<int64_t>(k);
  }
  void ask(ExprId id, bool only_zero_settles = false) {
    asks_.push_back(id);
    entries_.push_back(entry_);
    only_zero_settles_.push_back(only_zero_settles);
  }

  ExprPool& pool_;
  Budget* budget_;
  std::unordered_map<ExprId, bool> seen_;
  std::vector<ExprId> asks_;
  std::vector<size_t> entries_;
  std::vector<bool> only_zero_settles_;
  size_t entry_ = 0;
};

}  // namespace

void refuse_undefined_entries(const Matrix& a, ExprPool& pool, Budget* budget) {
  PoleReading poles(pool, budget);
  for (size_t k = 0; k < a.entries.size(); ++k) {
    const ExprId e = a.entries[k];
    // A number has a value: a matrix of numbers needs no walk.
    if (pool.kind(e) == NodeKind::Integer || pool.kind(e) == NodeKind::Rational) continue;
    if (holds_non_value(pool, e) || poles.literal_pole(e, k)) throw_no_value(e, "", pool);
  }
  if (poles.asks().empty()) return;
  // A base or argument proven zero (at the pole) leaves its entry no value
  // (1/(x - x), 1/sin(0), log(1 - 1)); one the zero test cannot decide may
  // leave it none, so the entry is no value the elimination may use either.
  const std::vector<ZeroAnswer> answers = decide_zero_each(poles.asks(), pool, budget, /*stop_at_doubt=*/true);
  for (size_t i = 0; i < answers.size(); ++i) {
    const ExprId entry = a.entries[poles.entry_of(i)];
    if (answers[i].truth == Truth::True) throw_no_value(entry, ": " + entry_text(poles.asks()[i], pool) + " is zero", pool);
    if (answers[i].truth == Truth::Unknown || (answers[i].truth == Truth::False && poles.only_zero_settles(i))) {
      throw make_linear_algebra_error(LinearAlgebraErrorKind::ZeroUndecided,
                                      entry_text(poles.asks()[i], pool) + ", on which the value of the entry " +
                                          entry_text(entry, pool) + " depends,");
    }
  }
}

ExprId quadratic_to_expr(const QuadraticNumber& z, ExprId root, ExprPool& pool, Budget* budget) {
  const ExprId h = rational_node(z.a, pool);
  if (z.b.is_zero()) return h;
  const ExprId t = rational_node(z.b, pool);
  const ExprId w = simplified(pool.mul({t, root}), pool, budget);
  return simplified(sum2(h, w, pool), pool, budget);
}

std::vector<Matrix> quadratic_vectors_as_columns(const std::vector<std::vector<QuadraticNumber>>& vectors,
                                                 ExprId root, ExprPool& pool, Budget* budget) {
  std::vector<Matrix> out;
  out.reserve(vectors.size());
  std::vector<ExprId> ids;
  for (const auto& v : vectors) {
    ids.clear();
    for (const QuadraticNumber& z : v) ids.push_back(quadratic_to_expr(z, root, pool, budget));
    out.push_back(column_vector(ids, "qi col"));
  }
  return out;
}

Matrix block_diagonal(const std::vector<Matrix>& blocks, ExprPool& pool) {
  size_t n = 0;
  for (const Matrix& b : blocks) {
    if (!b.is_square()) contract_fail("block_diagonal: a block is not square");
    n += b.rows;
  }
  Matrix out = Matrix::zeros(n, n, pool);
  size_t offset = 0;
  for (const Matrix& b : blocks) {
    for (size_t i = 0; i < b.rows; ++i) {
      for (size_t j = 0; j < b.cols; ++j) out.entries[(offset + i) * n + offset + j] = b.at(i, j);
    }
    offset += b.rows;
  }
  return out;
}

std::optional<Matrix> unit_column(size_t n, size_t k, ExprPool& pool) {
  if (k >= n) return std::nullopt;
  std::vector<ExprId> ids(n, pool.integer_i64(0));
  ids[k] = pool.integer_i64(1);
  return Matrix::from_columns({ids}, n);
}

}  // namespace quorvane
