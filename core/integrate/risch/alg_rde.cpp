/*
 * Solves the equation by undetermined coefficients: solve_alg_rde goes through the powers of one
 * denominator from the lowest up and, for each, through rising numerator degrees. Each trial
 * applies y ↦ y′ + f·y to the products x^e·θ^i over that denominator; the map is linear over Q, so
 * append_rows can turn equality with g into linear equations over Q. A solution is rebuilt as a
 * field element and substituted back before it is returned.
 */
#include "core/integrate/risch/alg_rde.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/rational_field.hpp"

namespace quorvane {
namespace {

QPoly monomial(int64_t e) {
  QPoly p(static_cast<size_t>(e) + 1);
  p.back() = BigRat(BigInt(1));
  return p;
}

// An element may hold fewer than n coefficients; those past its end read as zero. The zero is
// static because a reference to it is returned.
const RatFn& coefficient(const AlgField::Element& a, size_t j) {
  static const RatFn zero;
  return j < a.size() ? a[j] : zero;
}

// The lcm of the denominators the solution can need at all: those of the
// derivatives of the power basis, of f and of g.
QPoly denominator_bound(const AlgField& field, int64_t n, const RatFn& f, const AlgField::Element& g,
                        Budget* budget) {
  QPoly d = qpoly_one();
  AlgField::Element power = field.one();
  for (int64_t j = 0; j < n; ++j) {
    if (j > 0) power = field.mul(power, AlgField::gen());
    for (const RatFn& c : field.derivative(power)) d = qpoly_lcm(d, c.denominator(), budget);
  }
  d = qpoly_lcm(d, f.denominator(), budget);
  for (const RatFn& c : g) d = qpoly_lcm(d, c.denominator(), budget);
  return d;
}

// Rows of L(Σ c_k·B_k) = g, position by position in θ and power by power
// in x after clearing each position's denominators.
void append_rows(const std::vector<AlgField::Element>& images, const AlgField::Element& g, int64_t n,
                 std::vector<std::vector<BigRat>>& rows, std::vector<BigRat>& rhs, Budget* budget) {
  for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
    QPoly common = qpoly_one();
    // The common denominator must cover the images and g before anything is cleared, since the
    // columns and the right side have to be multiplied by the same polynomial. With images 1/x and
    // 1/(x+1) and g = 1 it is x²+x, and the rows are (1, 0 | 0), (1, 1 | 1) and (0, 0 | 1), which
    // have no solution.
    for (const AlgField::Element& image : images) common = qpoly_lcm(common, coefficient(image, j).denominator(), budget);
    const RatFn& gj = coefficient(g, j);
    common = qpoly_lcm(common, gj.denominator(), budget);
    std::vector<QPoly> cleared;
    size_t length = 0;
    for (const AlgField::Element& image : images) {
      const RatFn& c = coefficient(image, j);
      cleared.push_back(qpoly_mul(c.numerator(), qpoly_divrem(common, c.denominator()).quotient));
      length = std::max(length, cleared.back().size());
    }
    const QPoly right = qpoly_mul(gj.numerator(), qpoly_divrem(common, gj.denominator()).quotient);
    // A power of x found only in g still needs its row: zeros against a nonzero right side rule
    // the trial out.
    length = std::max(length, right.size());
    for (size_t t = 0; t < length; ++t) {
      std::vector<BigRat> row;
      row.reserve(cleared.size());
      for (const QPoly& p : cleared) row.push_back(t < p.size() ? p[t] : BigRat());
      rows.push_back(std::move(row));
      rhs.push_back(t < right.size() ? right[t] : BigRat());
    }
  }
}

}  // namespace

std::optional<AlgField::Element> solve_alg_rde(const AlgField& field, const RatFn& f, const AlgField::Element& g_in,
                                               Budget* budget) {
  const int64_t n = field.extension().degree();
  if (n <= 0) return std::nullopt;
  // append_rows reads only positions below n, so higher powers of θ must be folded down first.
  const AlgField::Element g = field.reduce(g_in);
  const QPoly d = denominator_bound(field, n, f, g, budget);
  std::vector<QPoly> denominators{qpoly_one()};
  QPoly power = qpoly_one();
  for (int k = 1; k <= 3; ++k) {
    power = qpoly_mul(power, d);
    // When d is 1 its powers coincide and one denominator remains; d = x gives 1, x, x², x³.
    if (!qpoly_eq(power, denominators.back())) denominators.push_back(power);
  }
  const AlgField::Element big_f = field.from_ratfn(f);
  for (const QPoly& e_den : denominators) {
    for (int64_t b = 0; b <= kAlgRdeMaxDegree; ++b) {
      std::vector<AlgField::Element> basis, images;
      for (int64_t i = 0; i < n; ++i) {
        for (int64_t e = 0; e <= b; ++e) {
          AlgField::Element element(static_cast<size_t>(i) + 1);
          element[static_cast<size_t>(i)] = RatFn(monomial(e), e_den);
          element = field.reduce(std::move(element));
          // images[k] must stay paired with basis[k], as the solved coefficients index both; it is
          // computed before element is moved away.
          images.push_back(field.add(field.derivative(element), field.mul(big_f, element)));
          basis.push_back(std::move(element));
        }
      }
      std::vector<std::vector<BigRat>> rows;
      std::vector<BigRat> rhs;
      append_rows(images, g, n, rows, rhs, budget);
      const auto c = solve_linear_system(RationalField{}, std::move(rows), std::move(rhs), basis.size(), budget);
      if (!c) continue;
      AlgField::Element y = field.zero();
      for (size_t k = 0; k < basis.size(); ++k) {
        if ((*c)[k].is_zero()) continue;
        y = field.add(y, field.mul(field.from_ratfn(RatFn::from_poly(QPoly{(*c)[k]})), basis[k]));
      }
      if (field.eq(field.add(field.derivative(y), field.mul(big_f, y)), g)) return y;
    }
  }
  return std::nullopt;
}

}  // namespace quorvane
