/*
 * Looks for a closed form of an indefinite sum by Gosper's algorithm. For ratio = t(k+1)/t(k),
 * gosper returns a rational function R such that S(k) = R(k)·t(k) satisfies S(k+1) - S(k) = t(k),
 * or nothing when no candidate degree gives a solution. gosper_normal_form first splits the ratio
 * into p/q · c(k+1)/c(k). degree_candidates then lists degrees for the polynomial x in p(k)·x(k+1)
 * - q(k-1)·x(k) = c(k), and solve_at_degree finds x by linear algebra over Q.
 */
#include "core/sum/gosper.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/algebra/factor_q.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane {

namespace {

BigRat q(int64_t v) { return BigRat::from_i64(v); }

// max(L − 1, 0) for a polynomial of L coefficients.
int64_t length_degree(const RatUniPoly& p) { return std::max<int64_t>(p.degree(), 0); }

// p(k + j); a negative j shifts back.
RatUniPoly shifted(const RatUniPoly& p, int64_t j) { return RatUniPoly::compose_linear(p, q(1), q(j)); }

// p must be nonzero, since its leading coefficient is inverted; gosper_normal_form deals with zero
// polynomials before calling this.
RatUniPoly monic(const RatUniPoly& p) {
  BigRat inverse = p.lc();
  inverse.invert();
  return RatUniPoly::scale(p, inverse);
}

// The shifts j in 1 … h at which A(k) and B(k + j) share a factor: a monic
// irreducible factor f of A and g of B of one degree d with f(k) = g(k + j),
// which fixes j = (f_{d−1} − g_{d−1})/d.
std::vector<int64_t> common_factor_shifts(const RatUniPoly& a, const RatUniPoly& b, int64_t h, Budget* budget) {
  const std::vector<MonicFactor> fa = monic_factors_over_q(a.coeffs(), budget);
  const std::vector<MonicFactor> fb = monic_factors_over_q(b.coeffs(), budget);
  std::set<int64_t> shifts;
  for (const MonicFactor& f : fa) {
    const RatUniPoly pf = RatUniPoly::normalize(f.coefficients);
    const int64_t d = pf.degree();
    for (const MonicFactor& g : fb) {
      const RatUniPoly pg = RatUniPoly::normalize(g.coefficients);
      if (pg.degree() != d) continue;
      // Comparing the coefficients of k^(d-1) in f(k) = g(k + j) gives f_{d-1} = g_{d-1} + d·j: f
      // = k + 5 and g = k + 2 give j = 3.
      BigRat j = qpoly_coeff(pf.coeffs(), d - 1) - qpoly_coeff(pg.coeffs(), d - 1);
      j /= q(d);
      if (!j.is_integer()) continue;
      const BigInt& ji = j.numerator();
      if (!ji.fits_i64() || ji.to_i64() < 1 || ji.to_i64() > h) continue;
      charge(budget, static_cast<uint64_t>(d) * static_cast<uint64_t>(d));
      // The second coefficient alone does not prove a match: f = k² + 2k + 5 and g = k² + 1
      // suggest j = 1, yet g(k + 1) = k² + 2k + 2 differs from f.
      if (shifted(pg, ji.to_i64()) == pf) shifts.insert(ji.to_i64());
    }
  }
  return {shifts.begin(), shifts.end()};
}

// The degrees Gosper's equation P·x(k+1) − Qm·x(k) = C lets a solution x
// have, non-negative, ascending.
std::vector<int64_t> degree_candidates(const RatUniPoly& p, const RatUniPoly& qm, const RatUniPoly& c) {
  const int64_t deg_p = p.degree(), deg_qm = qm.degree(), deg_c = c.degree();
  std::vector<int64_t> out;
  if (deg_p != deg_qm || p.lc() != qm.lc()) {
    // The leading terms cannot cancel here, so the left side has degree deg x + max(deg P, deg
    // Qm), which must equal deg C.
    out.push_back(deg_c - std::max(deg_p, deg_qm));
  } else if (deg_p == 0) {
    // For equal constants the left side is a multiple of x(k+1) - x(k), which lowers the degree by
    // one.
    out.push_back(deg_c + 1);
    out.push_back(0);
  } else {
    out.push_back(deg_c - deg_p + 1);
    // The k^(deg x + deg P - 1) coefficient also vanishes when deg x equals this quotient, so that
    // degree is a second candidate. For P = k and Qm = k + 2 it is 2: x = k² gives k(k+1)² -
    // (k+2)k² = k.
    BigRat v = qpoly_coeff(qm.coeffs(), deg_p - 1) - qpoly_coeff(p.coeffs(), deg_p - 1);
    v /= p.lc();
    if (v.is_integer() && v.numerator().fits_i64()) out.push_back(v.numerator().to_i64());
  }
  std::erase_if(out, [](int64_t d) { return d < 0; });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A solution x of degree at most d, nonzero and checked, or absent.
std::optional<RatUniPoly> solve_at_degree(const RatUniPoly& p, const RatUniPoly& qm, const RatUniPoly& c, int64_t d,
                                          Budget* budget) {
  std::vector<RatUniPoly> columns;
  RatUniPoly power = RatUniPoly::one();        // k^i
  RatUniPoly shifted_power = RatUniPoly::one();  // (k+1)^i
  const RatUniPoly k_plus_one = shifted(RatUniPoly::x(), 1);
  int64_t top = c.degree();
  for (int64_t i = 0; i <= d; ++i) {
    if (i > 0) {
      power = RatUniPoly::mul(power, RatUniPoly::x());
      shifted_power = RatUniPoly::mul(shifted_power, k_plus_one);
    }
    // Column i is the left side of the equation for x = k^i. The left side is linear in x, so the
    // unknown coefficients of x weight these columns.
    columns.push_back(RatUniPoly::sub(RatUniPoly::mul(p, shifted_power), RatUniPoly::mul(qm, power)));
    // top covers C and every column, so no coefficient equation is left out. A column can be the
    // zero polynomial, as for P = Qm = 1 and i = 0, hence length_degree.
    top = std::max(top, length_degree(columns.back()));
  }
  const auto rows_count = static_cast<size_t>(top + 1);
  const auto unknowns = static_cast<size_t>(d + 1);
  std::vector<std::vector<BigRat>> rows(rows_count, std::vector<BigRat>(unknowns));
  std::vector<BigRat> rhs(rows_count);
  for (size_t i = 0; i < unknowns; ++i) {
    const QPoly& col = columns[i].coeffs();
    for (size_t r = 0; r < col.size(); ++r) rows[r][i] = col[r];
  }
  for (size_t r = 0; r < c.coeffs().size(); ++r) rhs[r] = c.coeffs()[r];
  std::optional<std::vector<BigRat>> solution = solve_linear_system_q(std::move(rows), std::move(rhs), unknowns, budget);
  if (!solution) return std::nullopt;
  RatUniPoly x = RatUniPoly::normalize(std::move(*solution));
  if (x.is_zero()) return std::nullopt;
  // Rebuilds the left side from the solution and compares it with C exactly, so an accepted x
  // satisfies the equation whatever the solver returned.
  RatUniPoly check;
  for (size_t i = 0; i < x.coeffs().size(); ++i) {
    check = RatUniPoly::add(check, RatUniPoly::scale(columns[i], x.coeffs()[i]));
  }
  if (!(check == c)) return std::nullopt;
  return x;
}

}  // namespace

std::optional<RatUniPoly> exact_quotient(const RatUniPoly& a, const RatUniPoly& b) {
  if (b.is_zero()) return std::nullopt;
  RatUniPolyDivRem d = RatUniPoly::divrem(a, b);
  if (!d.remainder.is_zero()) return std::nullopt;
  return std::move(d.quotient);
}

// Moves factors that A(k) shares with B(k + j) into c, keeping a/b = p/q · c(k+1)/c(k). For (k +
// 1)/k the shift is j = 1 with g = k + 1, which leaves p = q = 1 and c = k.
GosperForm gosper_normal_form(RatUniPoly a, RatUniPoly b, Budget* budget) {
  if (a.is_zero()) return GosperForm{RatUniPoly(), RatUniPoly::one(), RatUniPoly::one()};
  if (b.is_zero()) contract_fail("gosper_normal_form: denominator is zero");
  // A and B are made monic below, so the constant z is set aside here and multiplied back into p
  // at the end.
  BigRat z = a.lc();
  z /= b.lc();
  const int64_t h = std::max<int64_t>(length_degree(a) + length_degree(b), 1) + 32;
  RatUniPoly big_a = monic(a), big_b = monic(b), c = RatUniPoly::one();
  for (int64_t j : common_factor_shifts(big_a, big_b, h, budget)) {
    // The gcd is taken afresh from the current big_a and big_b, because earlier shifts may already
    // have removed the shared factor.
    const RatUniPoly g = RatUniPoly::gcd(big_a, shifted(big_b, j));
    if (g.is_zero() || g.degree() == 0) continue;
    std::optional<RatUniPoly> a2 = exact_quotient(big_a, g);
    if (!a2) continue;
    std::optional<RatUniPoly> b2 = exact_quotient(big_b, shifted(g, -j));
    if (!b2) continue;
    // Both are replaced only after both divisions succeed; changing one alone would break the
    // identity for a/b.
    big_a = std::move(*a2);
    big_b = std::move(*b2);
    RatUniPoly factors = RatUniPoly::one();
    // The product g(k-1)···g(k-j) telescopes: c(k+1)/c(k) gains g(k)/g(k-j), exactly what was
    // divided out. For g = k + 2 and j = 2 it is (k + 1)·k, with the quotient (k + 2)/k.
    for (int64_t i = 1; i <= j; ++i) factors = RatUniPoly::mul(factors, shifted(g, -i));
    c = RatUniPoly::mul(c, factors);
    charge(budget, static_cast<uint64_t>(j));
  }
  return GosperForm{RatUniPoly::scale(big_a, z), std::move(big_b), std::move(c)};
}

void check_gosper_ratio_degree(const RatFnK& ratio) {
  if (const int64_t d = std::max(qpoly_degree(ratio.numerator()), qpoly_degree(ratio.denominator()));
      d > kMaxGosperRatioDegree) {
    throw SumError(SumErrorKind::TooLarge, "sum: the term ratio has degree " + std::to_string(d) +
                                               ", above the cap " + std::to_string(kMaxGosperRatioDegree) +
                                               " of Gosper's normal form");
  }
}

std::optional<RatFnK> gosper(const RatFnK& ratio, Budget* budget) {
  if (ratio.is_zero()) return RatFnK();
  // The cap is tested before the factorisation in gosper_normal_form.
  check_gosper_ratio_degree(ratio);
  const RatUniPoly num = RatUniPoly::normalize(ratio.numerator());
  const RatUniPoly den = RatUniPoly::normalize(ratio.denominator());
  GosperForm form = gosper_normal_form(num, den, budget);
  const RatUniPoly qm = shifted(form.q, -1);
  const std::vector<int64_t> degrees = degree_candidates(form.p, qm, form.c);
  // The candidates are ascending, so testing the last one bounds them all before a system is
  // built.
  if (!degrees.empty() && degrees.back() > kMaxGosperDegree) {
    throw SumError(SumErrorKind::TooLarge, "sum: Gosper's equation asks for a polynomial of degree " + std::to_string(degrees.back()) +
                        ", above the cap " + std::to_string(kMaxGosperDegree));
  }
  for (int64_t d : degrees) {
    std::optional<RatUniPoly> x = solve_at_degree(form.p, qm, form.c, d, budget);
    // R = q(k-1)·x(k)/c(k). For t(k) = k the solution x = (k² - k)/2 gives R = (k - 1)/2 and S =
    // k(k - 1)/2.
    if (x) return RatFnK(RatUniPoly::mul(qm, *x).coeffs(), form.c.coeffs());
  }
  return std::nullopt;
}

}  // namespace quorvane
