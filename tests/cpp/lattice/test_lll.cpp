#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/flint/mat.hpp"
#include "core/base/contract.hpp"
#include "core/lattice/gram_schmidt.hpp"
#include "core/lattice/integral_lll.hpp"
#include "core/lattice/lll.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using Rows = std::vector<std::vector<int64_t>>;

LatticeBasis basis(const Rows& rows) {
  LatticeBasis out;
  for (const auto& r : rows) {
    LatticeRow& row = out.emplace_back();
    for (int64_t v : r) row.emplace_back(v);
  }
  return out;
}

BigRat rat(int64_t num, int64_t den) { return BigRat(BigInt(num), BigInt(den)); }
BigInt big(const char* decimal) { return *BigInt::from_string(decimal); }

std::string text(const LatticeBasis& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += i ? ", [" : "[";
    for (size_t j = 0; j < rows[i].size(); ++j) out += (j ? ", " : "") + rows[i][j].to_string();
    out += "]";
  }
  return out + "]";
}

// The conditions checked on the classical rational Gram–Schmidt data, which
// share no code with the fraction-free data the reduction works on.
bool reduced_by_rational_check(const LatticeBasis& rows, const BigRat& delta) {
  GramSchmidt gs = gram_schmidt(rows);
  BigRat half = rat(1, 2), magnitude;
  for (size_t k = 0; k < rows.size(); ++k) {
    for (size_t j = 0; j < k; ++j) {
      mpq_abs(magnitude.get_mutable(), gs.mu[k][j].get());
      if (mpq_cmp(magnitude.get(), half.get()) > 0) return false;
    }
    if (!lovasz_condition(gs.squared_lengths, gs.mu, delta, k)) return false;
  }
  return true;
}

// Two full-rank bases span the same lattice exactly when their Hermite normal
// forms agree.
FlintMat hermite_form(const LatticeBasis& rows) {
  FlintMat m = FlintMat::from_rows(rows, rows[0].size()), h(rows.size(), rows[0].size()), u(rows.size(), rows.size());
  m.hnf_transform(h, u);
  return h;
}

LatticeBasis random_basis(std::mt19937_64& rng, size_t n, size_t m, size_t bits) {
  while (true) {
    LatticeBasis rows(n, LatticeRow(m));
    for (auto& row : rows) {
      for (auto& v : row) {
        for (size_t done = 0; done < bits; done += 64) {
          mpz_mul_2exp(v.get_mutable(), v.get(), 64);
          BigInt word = BigInt::from_u64(rng());
          mpz_add(v.get_mutable(), v.get(), word.get());
        }
        mpz_fdiv_r_2exp(v.get_mutable(), v.get(), bits);
        if (rng() & 1) mpz_neg(v.get_mutable(), v.get());
      }
    }
    if (integral_gram_schmidt(rows).rank == n) return rows;
  }
}

// --- fixed cases -------------------------------------------------------------------------

struct ReductionCase {
  const char* name;
  Rows input;
  Rows expected;
};

const ReductionCase kReductionCases[] = {
    {"three rows", {{1, 1, 1}, {-1, 0, 2}, {3, 5, 6}}, {{0, 1, 0}, {1, 0, 1}, {-1, 0, 2}}},
    // mu_10 = 1/2 exactly is already size-reduced; the first Lovász test fails.
    {"half is reduced", {{2, 0}, {1, 1}}, {{1, 1}, {1, -1}}},
    {"one swap then advance", {{3, 0}, {0, 1}}, {{0, 1}, {3, 0}}},
    {"identity unchanged", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"single row", {{5, -7, 0}}, {{5, -7, 0}}},
};

TEST(LllReduce, FixedCasesThroughTheEntryAndTheEngine) {
  for (const auto& c : kReductionCases) {
    SCOPED_TRACE(c.name);
    LatticeBasis input = basis(c.input);
    EXPECT_EQ(text(lll_reduce(input)), text(basis(c.expected)));
    EXPECT_EQ(text(input), text(basis(c.input))) << "the caller keeps its rows";
    if (input.size() > 1) {
      reduce_integral_lll(input, rat(3, 4), kLllPassLimit);
      EXPECT_EQ(text(input), text(basis(c.expected))) << "exact engine alone";
    }
  }
}

struct ErrorCase {
  const char* name;
  Rows input;
  BigRat delta;
  LatticeErrorKind kind;
  const char* message;
};

TEST(LllReduce, FailuresAreCheckedInOrder) {
  const char* bad_delta = "LLL Lov\xC3\xA1sz factor \xCE\xB4 must lie strictly between \xC2\xBC and 1";
  const ErrorCase cases[] = {
      {"empty beats a bad delta", {}, rat(1, 1), LatticeErrorKind::EmptyBasis, "LLL expects at least one basis row"},
      {"ragged", {{1, 2}, {3}}, rat(3, 4), LatticeErrorKind::RaggedRow,
       "row 1 has length 1; expected ambient dimension 2"},
      {"first ragged row counts", {{1, 2}, {3, 4}, {5, 6, 7}, {8}}, rat(1, 1), LatticeErrorKind::RaggedRow,
       "row 2 has length 3; expected ambient dimension 2"},
      {"delta 1/4", {{1, 0}, {0, 1}}, rat(1, 4), LatticeErrorKind::BadDelta, bad_delta},
      {"delta 1", {{1, 0}, {0, 1}}, rat(1, 1), LatticeErrorKind::BadDelta, bad_delta},
      {"single row, delta 1", {{1, 2}}, rat(1, 1), LatticeErrorKind::BadDelta, bad_delta},
      {"negative delta", {{1, 0}, {0, 1}}, rat(-3, 4), LatticeErrorKind::BadDelta, bad_delta},
      // Rows without a reduced basis: a zero row, a repeated row, more rows
      // than the ambient dimension, rows of length 0.
      {"zero row", {{1, 2}, {0, 0}}, rat(3, 4), LatticeErrorKind::Aborted,
       "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)"},
      {"repeated row", {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}, rat(3, 4), LatticeErrorKind::Aborted,
       "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)"},
      {"too many rows", {{1, 2}, {3, 4}, {5, 7}}, rat(3, 4), LatticeErrorKind::Aborted,
       "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)"},
      {"empty rows", {{}, {}}, rat(3, 4), LatticeErrorKind::Aborted,
       "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)"},
      // Dependent rows among wide entries and among many rows.
      {"large dependent", {{int64_t(1) << 40, 1, 3}, {int64_t(1) << 41, 2, 6}}, rat(3, 4), LatticeErrorKind::Aborted,
       "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)"},
      {"many dependent", {{1, 0}, {0, 1}, {1, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {1, 2}, {3, 4}, {5, 6}},
       rat(3, 4), LatticeErrorKind::Aborted,
       "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      lll_reduce_with_delta(basis(c.input), c.delta);
      ADD_FAILURE() << "no error";
    } catch (const LatticeError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.raised_as(), ErrorArea::Lattice);
    }
  }
}

// The cap that bounds the work of one call: the pass limit alone does not,
// since a basis of a few thousand rows costs days before its first pass.
TEST(LllReduce, BasesBeyondTheRowCapAreRefusedBeforeArithmetic) {
  auto identity = [](size_t n) {
    LatticeBasis rows(n, LatticeRow(n));
    for (size_t i = 0; i < n; ++i) rows[i][i] = BigInt(1);
    return rows;
  };
  EXPECT_EQ(kLllMaxRows, 256u);
  LatticeBasis at_cap = identity(kLllMaxRows);
  EXPECT_EQ(text(lll_reduce(at_cap)), text(at_cap));

  LatticeBasis ragged = identity(kLllMaxRows + 1);
  ragged[3].pop_back();
  struct Case {
    const char* name;
    LatticeBasis rows;
    BigRat delta;
    LatticeErrorKind kind;
  };
  const Case cases[] = {
      {"one row over", identity(kLllMaxRows + 1), rat(3, 4), LatticeErrorKind::Aborted},
      {"dependent and over", LatticeBasis(kLllMaxRows + 1, LatticeRow(3, BigInt(1))), rat(3, 4),
       LatticeErrorKind::Aborted},
      // The shape and the factor are still checked first.
      {"ragged and over", ragged, rat(3, 4), LatticeErrorKind::RaggedRow},
      {"bad delta and over", identity(kLllMaxRows + 1), rat(1, 1), LatticeErrorKind::BadDelta},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      lll_reduce_with_delta(c.rows, c.delta);
      ADD_FAILURE() << "no error";
    } catch (const LatticeError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      if (c.kind == LatticeErrorKind::Aborted) {
        EXPECT_EQ(e.message(), "LLL reduction takes at most 256 rows; 257 were given");
        EXPECT_STREQ(e.remediation(), "reduce at most 256 rows at a time (a sublattice, or a basis of lower dimension)");
      }
    }
  }
}

TEST(LllReduce, DeltaBoundsAreStrict) {
  for (auto [num, den, ok] : {std::tuple{1, 4, false}, {1, 1, false}, {99, 100, true}, {26, 100, true},
                              {251, 1000, true}, {3, 4, true}, {999999, 1000000, true}, {5, 4, false}}) {
    SCOPED_TRACE(std::to_string(num) + "/" + std::to_string(den));
    if (ok) {
      EXPECT_NO_THROW(check_lll_delta(rat(num, den)));
      LatticeBasis reduced = lll_reduce_with_delta(basis({{5, 3, 1}, {2, 9, 4}, {7, 1, 8}}), rat(num, den));
      EXPECT_FALSE(is_lll_reduced(reduced, rat(num, den)).has_value());
    } else {
      EXPECT_THROW(check_lll_delta(rat(num, den)), LatticeError);
    }
  }
}

TEST(IsLllReduced, NamesTheFirstFailedCondition) {
  struct Case {
    Rows rows;
    BigRat delta;
    const char* expected;  // nullptr: reduced
  };
  const Case cases[] = {
      {{{1}, {1, 2}}, rat(3, 4), "shape"},
      {{}, rat(3, 4), "shape"},
      {{{1, 0}, {0, 1}}, rat(1, 1), "delta"},
      {{{1, 0}, {2, 1}}, rat(3, 4), "size"},  // mu_10 = 2
      {{{3, 0}, {0, 1}}, rat(3, 4), "lovasz"},
      {{{1, 0}, {0, 1}}, rat(3, 4), nullptr},
      {{{7, 3}}, rat(3, 4), nullptr},
      {{{2, 0}, {1, 1}}, rat(1, 2), nullptr},  // B_1 = 1 >= (1/2 - 1/4) * 4
      {{{2, 0}, {1, 1}}, rat(3, 4), "lovasz"},
      // Linearly dependent rows: B_k = 0 cannot satisfy the exchange condition.
      {{{1, 0}, {0, 0}}, rat(3, 4), "lovasz"},
      {{{0, 0}, {1, 0}}, rat(3, 4), "lovasz"},
      {{{1, 0}, {3, 0}}, rat(3, 4), "size"},
  };
  for (const auto& c : cases) {
    LatticeBasis rows = basis(c.rows);
    SCOPED_TRACE(text(rows));
    auto got = is_lll_reduced(rows, c.delta);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.expected);
    }
  }
}

TEST(GramSchmidt, ClassicalDataOfASmallBasis) {
  GramSchmidt gs = gram_schmidt(basis({{2, 0}, {1, 1}}));
  EXPECT_TRUE(gs.mu[1][0] == rat(1, 2));
  EXPECT_TRUE(gs.squared_lengths[0] == rat(4, 1));
  EXPECT_TRUE(gs.squared_lengths[1] == rat(1, 1));
  EXPECT_TRUE(gs.orthogonal[1][0] == rat(0, 1));
  EXPECT_TRUE(gs.orthogonal[1][1] == rat(1, 1));
  EXPECT_TRUE(lovasz_condition(gs.squared_lengths, gs.mu, rat(3, 4), 0));
  EXPECT_FALSE(lovasz_condition(gs.squared_lengths, gs.mu, rat(3, 4), 1));
  EXPECT_THROW(lovasz_condition(gs.squared_lengths, gs.mu, rat(3, 4), 2), ContractViolation);
  EXPECT_THROW(gram_schmidt(basis({{0, 0}, {1, 0}})), ContractViolation);
}

TEST(IntegralGramSchmidt, AgreesWithTheRationalData) {
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 20; ++trial) {
    size_t n = 2 + rng() % 5;
    LatticeBasis rows = random_basis(rng, n, n + rng() % 3, 3 + rng() % 60);
    GramSchmidt q = gram_schmidt(rows);
    IntegralGramSchmidt z = integral_gram_schmidt(rows);
    ASSERT_EQ(z.rank, n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(BigRat(z.d[i + 1], z.d[i]) == q.squared_lengths[i]);
      for (size_t j = 0; j < i; ++j) EXPECT_TRUE(BigRat(z.lam(i, j), z.d[j + 1]) == q.mu[i][j]);
    }
  }
}

// --- the pass limit ------------------------------------------------------------------------

TEST(IntegralLll, PassLimitReportsOneMoreThanItAllows) {
  // [[3, 0], [0, 1]] takes two passes: a swap, then an advance.
  LatticeBasis rows = basis({{3, 0}, {0, 1}});
  reduce_integral_lll(rows, rat(3, 4), 2);
  EXPECT_EQ(text(rows), "[[0, 1], [3, 0]]");
  LatticeBasis again = basis({{3, 0}, {0, 1}});
  try {
    reduce_integral_lll(again, rat(3, 4), 1);
    ADD_FAILURE() << "no error";
  } catch (const LatticeError& e) {
    EXPECT_EQ(e.kind(), LatticeErrorKind::Aborted);
    EXPECT_EQ(e.message(), "LLL reduction aborted after 2 swaps (degenerate span or oversized basis)");
    EXPECT_STREQ(e.code(), "E-LAT-004");
  }
  EXPECT_EQ(kLllPassLimit, 2000000u);
}

// --- rounding of the size-reduction multiple -----------------------------------------------

TEST(IntegralLll, RoundingHalvesAwayFromZero) {
  struct Case {
    const char *num, *den, *expected;
  };
  // Word-sized operands, operands around 2^62 where the word arithmetic stops
  // (2 |num| + den must fit a word), and wide operands.
  const Case cases[] = {
      {"5", "2", "3"}, {"-5", "2", "-3"}, {"3", "2", "2"}, {"-3", "2", "-2"}, {"7", "3", "2"}, {"-7", "3", "-2"},
      {"1", "3", "0"}, {"8", "3", "3"}, {"-8", "3", "-3"}, {"0", "5", "0"},
      {"4611686018427387903", "2", "2305843009213693952"},     // (2^62 - 1) / 2
      {"-4611686018427387903", "2", "-2305843009213693952"},
      {"4611686018427387904", "3", "1537228672809129301"},     // 2^62 / 3
      {"4611686018427387903", "4611686018427387903", "1"},
      {"6917529027641081853", "4611686018427387902", "2"},     // 3/2, the numerator past a word
      {"-6917529027641081853", "4611686018427387902", "-2"},
      {"6917529027641081854", "4611686018427387903", "1"},     // just below 3/2
      {"6917529027641081856", "4611686018427387904", "2"},     // 3/2, both past a word
      {"1475739525896764129281", "2361183241434822606848", "1"},  // (5 2^68 + 1) / 2^71: 5/8 and a bit
      {"-2951479051793528258560", "1180591620717411303424", "-3"},  // -2.5
      {"340282366920938463463374607431768211457", "2", "170141183460469231731687303715884105729"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.num) + "/" + c.den);
    FlintInteger q;
    nearest_integer_for_reduction(fmpz_from_integer(big(c.num)), fmpz_from_integer(big(c.den)), q);
    EXPECT_EQ(integer_from_fmpz(q), big(c.expected));
  }
  // A zero denominator would divide by zero in word arithmetic and abort in FLINT.
  FlintInteger q;
  EXPECT_THROW(nearest_integer_for_reduction(FlintInteger::from_i64(3), FlintInteger::from_i64(0), q),
               ContractViolation);
  EXPECT_THROW(nearest_integer_for_reduction(FlintInteger::from_i64(3), FlintInteger::from_i64(-2), q),
               ContractViolation);
}

BigInt power_of_two(unsigned long e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mutable(), 2, e);
  return r;
}

TEST(IntegralLll, HugeQuotientsRoundThroughA4096BitFloat) {
  // (2^5000 + 1) / 2 = 2^4999 + 1/2: the float drops the half, so the multiple
  // is 2^4999 where exact rounding would give 2^4999 + 1.
  BigInt num = power_of_two(5000);
  mpz_add_ui(num.get_mutable(), num.get(), 1);
  FlintInteger q;
  nearest_integer_for_reduction(fmpz_from_integer(num), FlintInteger::from_i64(2), q);
  EXPECT_EQ(integer_from_fmpz(q), power_of_two(4999));
  // The reduction follows that multiple: b1 - 2^4999 b0 = (1, 1) has mu = 1/2
  // and stays; a swap and one more reduction end at [[1, 1], [1, -1]].
  LatticeBasis rows(2, LatticeRow(2));
  rows[0][0] = BigInt(2);
  rows[1][0] = num;
  rows[1][1] = BigInt(1);
  reduce_integral_lll(rows, rat(3, 4), kLllPassLimit);
  EXPECT_EQ(text(rows), "[[1, 1], [1, -1]]");
}

// --- the textbook run ------------------------------------------------------------------------
//
// The exact reduction against a literal textbook run: rational Gram–Schmidt
// recomputed from the whole basis before every decision, the multiple taken by
// rounding mu to a 4096-bit float and that float to the nearest integer
// (halves away from zero), and every advance or swap counted as one pass.
// The fraction-free engine must make the same decisions: the same rows after
// the same number of passes.

BigInt multiple_through_float(const BigRat& mu) {
  BigFloat f(4096);
  mpfr_set_q(f.get_mutable(), mu.get(), MPFR_RNDN);
  mpfr_round(f.get_mutable(), f.get());
  BigInt q;
  mpfr_get_z(q.get_mutable(), f.get(), MPFR_RNDN);
  return q;
}

// The reduced rows and the number of passes the textbook run takes.
std::pair<LatticeBasis, uint64_t> textbook_lll(LatticeBasis b, const BigRat& delta) {
  const size_t n = b.size();
  const BigRat half(BigInt(1), BigInt(2));
  size_t k = 1;
  uint64_t passes = 0;
  BigRat magnitude;
  while (true) {
    bool changed = true;
    while (changed) {
      changed = false;
      GramSchmidt gs = gram_schmidt(b);
      for (size_t j = k; j-- > 0;) {
        mpq_abs(magnitude.get_mutable(), gs.mu[k][j].get());
        if (mpq_cmp(magnitude.get(), half.get()) <= 0) continue;
        BigInt q = multiple_through_float(gs.mu[k][j]);
        for (size_t c = 0; c < b[k].size(); ++c) mpz_submul(b[k][c].get_mutable(), q.get(), b[j][c].get());
        changed = true;
        break;
      }
    }
    GramSchmidt gs = gram_schmidt(b);
    if (lovasz_condition(gs.squared_lengths, gs.mu, delta, k)) {
      ++k;
    } else {
      std::swap(b[k], b[k - 1]);
      k = k > 1 ? k - 1 : 1;
    }
    ++passes;
    if (k >= n) return {b, passes};
  }
}

// The engine, given exactly the textbook run's pass count, ends on its rows;
// given one pass fewer, it aborts; and the public entry returns those rows.
void expect_textbook_run(const LatticeBasis& rows, const BigRat& delta) {
  auto [expected, passes] = textbook_lll(rows, delta);
  LatticeBasis exact = rows;
  reduce_integral_lll(exact, delta, passes);
  EXPECT_EQ(text(exact), text(expected));
  LatticeBasis short_of_one = rows;
  try {
    reduce_integral_lll(short_of_one, delta, passes - 1);
    ADD_FAILURE() << "finished in fewer passes than the textbook run";
  } catch (const LatticeError& e) {
    EXPECT_EQ(e.message(), "LLL reduction aborted after " + std::to_string(passes) +
                               " swaps (degenerate span or oversized basis)");
  }
  EXPECT_EQ(text(lll_reduce_with_delta(rows, delta)), text(expected)) << "the public entry";
}

// Rows (a_i, e_i) with random b-bit a_i: the standard hard family.
LatticeBasis knapsack_basis(std::mt19937_64& rng, size_t n, size_t bits) {
  LatticeBasis rows(n, LatticeRow(n + 1));
  for (size_t i = 0; i < n; ++i) {
    rows[i][0] = random_basis(rng, 1, 1, bits)[0][0];
    mpz_abs(rows[i][0].get_mutable(), rows[i][0].get());
    rows[i][i + 1] = BigInt(1);
  }
  return rows;
}

TEST(TextbookReference, ExactEngineMakesTheTextbookDecisions) {
  const uint64_t seed = 7031;
  std::mt19937_64 rng(seed);
  const BigRat deltas[] = {BigRat(BigInt(3), BigInt(4)), BigRat(BigInt(99), BigInt(100)),
                           BigRat(BigInt(26), BigInt(100))};
  for (int trial = 0; trial < 60; ++trial) {
    const size_t n = 2 + rng() % 6, m = n + rng() % 3, bits = 1 + rng() % 36;
    const BigRat& delta = deltas[trial % 3];
    LatticeBasis rows = random_basis(rng, n, m, bits);
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial) + ": " + text(rows));
    expect_textbook_run(rows, delta);
  }
}

// Bases that force particular branches of the engine's arithmetic.
TEST(TextbookReference, BranchForcingBasesMakeTheTextbookDecisions) {
  const BigInt a = big("2147483647");  // 2^31 - 1: d_1 = a^2 just below 2^62
  BigInt two_a_plus_5 = a;
  mpz_mul_2exp(two_a_plus_5.get_mutable(), a.get(), 1);
  mpz_add_ui(two_a_plus_5.get_mutable(), two_a_plus_5.get(), 5);
  BigInt hair_power;  // 10^100
  mpz_ui_pow_ui(hair_power.get_mutable(), 10, 100);
  struct Case {
    const char* name;
    LatticeBasis rows;
    BigRat delta;
  };
  const Case cases[] = {
      // The multiple 2 takes lambda_10 = a (2a + 5) from above 2^62 to 5a:
      // FLINT 2.9's fmpz_submul_si leaves such a value in the large form, and
      // the size test then misreads it and never stops.
      {"multiple 2 across 2^62", {{a, BigInt(0)}, {two_a_plus_5, BigInt(1)}}, rat(3, 4)},
      // B_1 = (delta - mu^2) B_0 exactly: equality holds.
      {"Lovász equality", basis({{2, 0}, {1, 1}}), rat(1, 2)},
      // mu = 3/2 and -3/2: halves away from zero, to 2 and -2.
      {"tie at 3/2", basis({{2, 0}, {3, 1}}), rat(3, 4)},
      {"tie at -3/2", basis({{2, 0}, {-3, 1}}), rat(3, 4)},
      {"ties along a chain", basis({{2, 0, 0}, {1, 2, 0}, {3, 3, 2}}), rat(99, 100)},
      // B_1 / B_0 within 2^-48 of delta = 99/100, below and above it: no
      // approximation of the two sides settles these tests.
      {"Lovász fails by a hair", {{big("1000000000000000"), big("0")}, {big("0"), big("994987437106619")}},
       rat(99, 100)},
      {"Lovász holds by a hair", {{big("1000000000000000"), big("0")}, {big("0"), big("994987437106620")}},
       rat(99, 100)},
      {"Lovász fails by a hair, wide",
       {{hair_power, big("0")},
        {big("0"), big("9949874371066199547344798210012060051781265636768060791176046438349453927827131540126530197384871952")}},
       rat(99, 100)},
      // Entries past one word from the start, and a multiple past one word.
      {"wide multiple", {{big("1"), big("0")}, {big("340282366920938463463374607431768211457"), big("1")}},
       rat(3, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_textbook_run(c.rows, c.delta);
  }
}

// Wide entries, factors near 1, and the knapsack family; then more rows than
// the small bases above (the sizes where a floating-point pre-reduction once
// gave other rows).
TEST(TextbookReference, WideAndLargerBasesMakeTheTextbookDecisions) {
  const uint64_t seed = 4177;
  std::mt19937_64 rng(seed);
  const BigRat deltas[] = {rat(3, 4), rat(99, 100), rat(999999, 1000000), rat(26, 100)};
  for (int trial = 0; trial < 12; ++trial) {
    const size_t n = 2 + rng() % (trial % 2 ? 2 : 3), bits = 200 + rng() % 401;
    const BigRat& delta = deltas[trial % 4];
    LatticeBasis rows = trial % 2 ? knapsack_basis(rng, n, bits) : random_basis(rng, n, n + rng() % 2, bits);
    SCOPED_TRACE("seed " + std::to_string(seed) + " wide trial " + std::to_string(trial) + ": " + text(rows));
    expect_textbook_run(rows, delta);
  }
  for (int trial = 0; trial < 4; ++trial) {
    const size_t n = 9 + rng() % 6, bits = 4 + rng() % 8;
    const BigRat& delta = deltas[trial % 4];
    LatticeBasis rows = trial % 2 ? knapsack_basis(rng, n, 3 * bits) : random_basis(rng, n, n, bits);
    SCOPED_TRACE("seed " + std::to_string(seed) + " larger trial " + std::to_string(trial) + ": " + text(rows));
    expect_textbook_run(rows, delta);
  }
}

// --- random bases: reduced, same lattice, same determinant -----------------------------------

TEST(LllReduce, RandomBasesReduceExactlyAndKeepTheirLattice) {
  const uint64_t seed = 20240611;
  std::mt19937_64 rng(seed);
  // Factors close to 1/4 and close to 1 among them.
  const BigRat deltas[] = {rat(3, 4), rat(99, 100), rat(26, 100), rat(51, 100), rat(999999, 1000000)};
  for (int trial = 0; trial < 60; ++trial) {
    size_t n = 2 + rng() % 9;
    size_t m = n + rng() % 3;
    size_t bits = 2 + rng() % (trial % 3 == 0 ? 30 : 200);
    const BigRat& delta = deltas[trial % 5];
    LatticeBasis rows = random_basis(rng, n, m, bits);
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial) + ": " + text(rows));
    LatticeBasis reduced = lll_reduce_with_delta(rows, delta);
    ASSERT_EQ(reduced.size(), n);
    EXPECT_FALSE(is_lll_reduced(reduced, delta).has_value());
    EXPECT_TRUE(reduced_by_rational_check(reduced, delta));
    EXPECT_TRUE(hermite_form(reduced) == hermite_form(rows)) << "lattice changed: " << text(reduced);
    EXPECT_EQ(integral_gram_schmidt(reduced).d[n], integral_gram_schmidt(rows).d[n]) << "Gram determinant";
    // The public entry is the exact engine, whatever the size. FLINT's
    // floating-point reduction, an independent reference, spans the same
    // lattice.
    LatticeBasis alone = rows;
    reduce_integral_lll(alone, delta, kLllPassLimit);
    EXPECT_EQ(text(alone), text(reduced));
    FlintMat reference = FlintMat::from_rows(rows, m);
    reference.lll_in_place(0.99, 0.51);
    EXPECT_TRUE(hermite_form(reference.to_rows()) == hermite_form(reduced));
  }
}

TEST(LllReduce, FindsTheSubsetOfALowDensityKnapsack) {
  // Lagarias–Odlyzko: rows (2 e_i, N a_i) and (1, ..., 1, N s); a reduced row
  // of +-1 entries and last entry 0 names a subset with sum s.
  std::mt19937_64 rng(99);
  const size_t n = 12;
  std::vector<BigInt> weights(n);
  BigInt target;
  std::vector<int> chosen(n);
  for (size_t i = 0; i < n; ++i) {
    BigInt hi = BigInt::from_u64(rng()), lo = BigInt::from_u64(rng());
    mpz_mul_2exp(weights[i].get_mutable(), hi.get(), 64);
    mpz_add(weights[i].get_mutable(), weights[i].get(), lo.get());
    chosen[i] = static_cast<int>(rng() & 1);
    if (chosen[i]) mpz_add(target.get_mutable(), target.get(), weights[i].get());
  }
  const int64_t big_n = 1 << 20;
  LatticeBasis rows(n + 1, LatticeRow(n + 1));
  for (size_t i = 0; i < n; ++i) {
    rows[i][i] = BigInt(2);
    mpz_mul_si(rows[i][n].get_mutable(), weights[i].get(), big_n);
    rows[n][i] = BigInt(1);
  }
  mpz_mul_si(rows[n][n].get_mutable(), target.get(), big_n);
  LatticeBasis reduced = lll_reduce_with_delta(rows, rat(99, 100));
  bool found = false;
  for (const auto& row : reduced) {
    if (!row[n].is_zero()) continue;
    bool signs = true;
    for (size_t i = 0; i < n; ++i) signs = signs && (row[i] == BigInt(1) || row[i] == BigInt(-1));
    if (!signs) continue;
    // Entries 1 - 2 x_i (or their negation) give the subset back.
    BigInt sum_plus, sum_minus;
    for (size_t i = 0; i < n; ++i) {
      if (row[i] == BigInt(-1)) mpz_add(sum_plus.get_mutable(), sum_plus.get(), weights[i].get());
      if (row[i] == BigInt(1)) mpz_add(sum_minus.get_mutable(), sum_minus.get(), weights[i].get());
    }
    found = found || sum_plus == target || sum_minus == target;
  }
  EXPECT_TRUE(found) << text(reduced);
}

// Ctrl-C reaches the reduction: its budget is charged by the passes and its
// poll stops them; a budget that never stops changes nothing.
TEST(LllReduce, TheBudgetIsChargedByThePassesAndItsPollStopsThem) {
  const LatticeBasis rows = basis({{1, 0, 0, 31416}, {0, 1, 0, 27183}, {0, 0, 1, 14142}});
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { lll_reduce(rows, b); }));
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { lll_reduce_with_delta(rows, rat(99, 100), b); }));
  LatticeBasis counted;
  EXPECT_GT(testing::units_charged([&](Budget* b) { counted = lll_reduce(rows, b); }), 3u);
  EXPECT_EQ(text(counted), text(lll_reduce(rows)));
}

}  // namespace
}  // namespace quorvane
