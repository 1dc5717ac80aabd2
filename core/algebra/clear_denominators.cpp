/*
 * Turns rational data into integers by finding a common multiple of the denominators and scaling
 * by it. The span functions share two templates, run either with plain integer operations or with
 * polled ones that take a Budget. The matrix forms work row by row, each row with its own
 * multiplier, and the grid form passes its non-integer rows to the row-major one. The last
 * function clears twice, first the denominators in x and then the rational coefficients that
 * remain.
 */
#include "core/algebra/clear_denominators.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/qpoly.hpp"

namespace quorvane {

namespace {

// Z's operations that clearing denominators takes: GMP's own calls in
// place, or PolledIntegerRing's.
struct PlainIntegers {
  static BigInt lcm(const BigInt& a, const BigInt& b) { return BigInt::lcm(a, b); }
  static BigInt divexact(const BigInt& a, const BigInt& b) { return BigInt::divexact(a, b); }
  static BigInt mul(const BigInt& a, const BigInt& b) { return a * b; }
};

template <class Z>
BigInt lcm_of_denominators(const Z& z, std::span<const BigRat> q) {
  // Starting from 1 makes an empty or all-integer input give 1; the denominators 4 and 6 give 12.
  BigInt l(int64_t{1});
  for (const BigRat& c : q) {
    if (!c.is_integer()) l = z.lcm(l, c.denominator());
  }
  return l;
}

template <class Z>
std::vector<BigInt> numerators_scaled(const Z& z, std::span<const BigRat> q, const BigInt& m) {
  std::vector<BigInt> out;
  out.reserve(q.size());
  // Dividing before multiplying keeps the intermediate small. With m = 12, 1/4 becomes 3·1 = 3 and
  // 5/6 becomes 2·5 = 10.
  for (const BigRat& c : q) out.push_back(z.mul(z.divexact(m, c.denominator()), c.numerator()));
  return out;
}

}  // namespace

BigInt denominator_lcm(std::span<const BigRat> q) { return lcm_of_denominators(PlainIntegers{}, q); }

std::vector<BigInt> scaled_numerators(std::span<const BigRat> q, const BigInt& m) {
  return numerators_scaled(PlainIntegers{}, q, m);
}

std::vector<BigInt> integer_multiple(std::span<const BigRat> q) { return scaled_numerators(q, denominator_lcm(q)); }

std::vector<BigInt> integer_multiple(std::span<const BigRat> q, Budget* budget) {
  const PolledIntegerRing z(budget);
  return numerators_scaled(z, q, lcm_of_denominators(z, q));
}

std::optional<std::vector<BigInt>> primitive_integer_multiple(std::span<const BigRat> q) {
  size_t len = q.size();
  while (len > 0 && q[len - 1].is_zero()) --len;
  if (len == 0) return std::nullopt;
  std::vector<BigInt> a = integer_multiple(q.first(len));
  BigInt g;
  // The last coefficient is nonzero after the trimming, so g ends at 1 or more and the division
  // below is defined. For {2/3, 4/3} the multiple is {2, 4}, g is 2 and the result {1, 2}.
  for (const BigInt& c : a) g = BigInt::gcd(g, c);
  if (g != 1) {
    for (BigInt& c : a) c.divexact_by(g);
  }
  return a;
}

std::optional<FlintPoly> to_flint_integer_poly(const std::vector<BigRat>& q) {
  std::optional<std::vector<BigInt>> a = primitive_integer_multiple(q);
  if (!a) return std::nullopt;
  return FlintPoly::from_integer_coeffs(*a);
}

std::optional<ClearedPolynomial> clear_denominators(std::span<const BigRat> coeffs) {
  size_t top = coeffs.size();
  while (top > 0 && coeffs[top - 1].is_zero()) --top;
  if (top == 0) return std::nullopt;
  // The scan for low needs no bound, since the nonzero coefficient at top − 1 stops it.
  size_t low = 0;
  while (coeffs[low].is_zero()) ++low;
  // For {0, 0, 1/2, 3, 0} low is 2 and top is 4, which gives the coefficients {1, 6}.
  return ClearedPolynomial{low, integer_multiple(coeffs.subspan(low, top - low))};
}

ClearedRows clear_row_denominators(size_t rows, size_t cols, std::span<const RationalRef> entries, Budget* budget) {
  const PolledIntegerRing z(budget);
  auto value = [](mpz_srcptr v) {
    BigInt out;
    mpz_set(out.get_mutable(), v);
    return out;
  };
  ClearedRows out;
  // The rows start out as zeros, which lets the loop below skip zero entries.
  out.rows.assign(rows, std::vector<BigInt>(cols));
  out.multipliers.assign(rows, BigInt(int64_t{1}));
  for (size_t i = 0; i < rows; ++i) {
    BigInt& d = out.multipliers[i];
    // The multiplier must be complete before any entry is scaled, hence two passes over the row. A
    // null den marks an integer and leaves d alone.
    for (size_t j = 0; j < cols; ++j) {
      if (const mpz_srcptr den = entries[i * cols + j].den; den != nullptr) d = z.lcm(d, value(den));
    }
    for (size_t j = 0; j < cols; ++j) {
      const RationalRef& e = entries[i * cols + j];
      if (mpz_sgn(e.num) == 0) continue;
      if (e.den == nullptr && d == 1) {
        out.rows[i][j] = value(e.num);
        continue;
      }
      // An integer entry takes all of d as its cofactor. The row {1/2, 3, 0, 5/6} has d = 6 and
      // becomes {3, 18, 0, 5}.
      const BigInt cofactor = e.den == nullptr ? d : z.divexact(d, value(e.den));
      out.rows[i][j] = z.mul(cofactor, value(e.num));
    }
  }
  return out;
}

ClearedRows clear_row_denominators(std::vector<std::vector<BigRat>> rows, Budget* budget) {
  ClearedRows out;
  out.rows.reserve(rows.size());
  out.multipliers.reserve(rows.size());
  for (std::vector<BigRat>& row : rows) {
    // A row of integers is its own: its numerators are taken, not copied
    // (entries of 10^8 bits are tens of megabytes each).
    if (std::all_of(row.begin(), row.end(), [](const BigRat& q) { return q.is_integer(); })) {
      // An empty row also lands here and yields an empty row with multiplier 1. The swap empties
      // only this function's own grid, which was passed by value.
      std::vector<BigInt> integers(row.size());
      for (size_t j = 0; j < row.size(); ++j) mpz_swap(integers[j].get_mutable(), mpq_numref(row[j].get_mutable()));
      out.rows.push_back(std::move(integers));
      out.multipliers.emplace_back(int64_t{1});
      continue;
    }
    std::vector<RationalRef> refs;
    refs.reserve(row.size());
    // The references point into row, so it has to stay unchanged until the call below has copied
    // the values.
    for (const BigRat& q : row) refs.push_back({mpq_numref(q.get()), q.is_integer() ? nullptr : mpq_denref(q.get())});
    // Going in as a 1 × n matrix lets the rows of the grid differ in length.
    ClearedRows one = clear_row_denominators(1, row.size(), refs, budget);
    out.rows.push_back(std::move(one.rows[0]));
    out.multipliers.push_back(std::move(one.multipliers[0]));
  }
  return out;
}

namespace {

// Σ_j m·q_j·x^j·t^i into `out` (unsorted); m·q_j must be integers.
void push_row(FlintMpoly& out, const QPoly& q, const BigInt& m, uint64_t t_power) {
  uint64_t exps[2] = {t_power, 0};
  for (size_t j = 0; j < q.size(); ++j) {
    if (q[j].is_zero()) continue;
    exps[1] = j;
    // The product is formed first, then divided exactly: with m = 6, the coefficient 2/3 becomes
    // 12/3 = 4.
    out.push_term(BigInt::divexact(q[j].numerator() * m, q[j].denominator()), exps);
  }
}

}  // namespace

ClearedPoly clear_denominators(const std::vector<RatFn>& p, const MpolyCtxRef& ctx) {
  // p = Σ rows_i·t^i / l with l the lcm of the x-denominators, then both
  // sides times m, the lcm of the rational denominators.
  QPoly l = qpoly_one();
  for (const RatFn& c : p) {
    if (!c.is_polynomial()) l = qpoly_lcm(l, c.denominator());
  }
  const bool polynomial = l.size() == 1;
  std::vector<QPoly> rows;
  rows.reserve(p.size());
  // m starts from the denominators of l because the same m also scales l, which must come out
  // integral too.
  BigInt m = denominator_lcm(l);
  for (const RatFn& c : p) {
    // A row whose denominator is already l needs no cofactor; the others are multiplied by l over
    // their own denominator.
    rows.push_back(polynomial || c.denominator() == l ? c.numerator()
                                                       : qpoly_mul(c.numerator(), qpoly_quo(l, c.denominator())));
    m = BigInt::lcm(m, denominator_lcm(rows.back()));
  }
  ClearedPoly out{FlintMpoly(ctx), FlintMpoly(ctx)};
  for (size_t i = 0; i < rows.size(); ++i) push_row(out.poly, rows[i], m, i);
  // push_row leaves the terms unsorted, so each polynomial is finished before it is returned.
  out.poly.finish_terms();
  // Using the same m as for the rows keeps poly / scale equal to p. For the coefficients {x/2,
  // 1/3}, m is 6, poly is 3x + 2t and scale is 6.
  push_row(out.scale, l, m, 0);
  out.scale.finish_terms();
  return out;
}

}  // namespace quorvane
