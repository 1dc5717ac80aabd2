#include "core/integrate/algebraic/elliptic_output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/algebraic/elliptic_fit.hpp"
#include "core/integrate/algebraic/elliptic_legendre.hpp"
#include "core/integrate/algebraic/elliptic_sampling.hpp"
#include "core/integrate/algebraic/parametrize.hpp"
#include "core/integrate/algebraic/radical_queries.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/roots/real_roots.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// A term's pole and the integrand's are one within this share of |z|: the
// term's is a double from Durand-Kerner's roots of D.
constexpr double kSamePole = 1e-7;
// The check's points beside a pole z of f, at z·(1 ± 2^-14): an error of
// the fitted residue shows there at its own size, a pole placed within
// 10^-12 of z leaves 10^-8.
constexpr double kBesidePole = 1.0 / 16384.0;
constexpr size_t kMaxPolesBeside = 8;
// And held to f's own size closer: z ± s·|z| for these s (|z| taken as
// 10^-2 at z = 0). A pole placed as the double nearest z leaves 2·10^-8 of
// f at 10^-8·|z|; one placed by Durand-Kerner 10^-12·|z| off, 10^-4.
constexpr double kBesidePoleShares[] = {1.0 / 16384.0, 1e-8};
constexpr double kZeroPoleUnit = 1e-2;
// The ladder of sized points past the fit's samples (which end at 6).
constexpr double kLadderStart = 8.0;
constexpr double kLadderEnd = 1e12;
// The check's distances beside a real root z of P, as shares of |z| (of 1
// at z = 0). An irrational z is placed as a double, ε = 2^-53·|z| off: the
// answer's terms, each singular as 1/sqrt(x − z̃), then miss their
// cancellation by about ε/δ of their size, which is f's over δ where f
// vanishes as sqrt(P) (∫(−4x² + 2x − 1)·sqrt(x³ + 4x² − 4x + 4): 0.9 of f at
// δ = 10^-8, 9·10^-7 at 10^-5): it is checked down to 10^-4·|z|. A root
// that is a double is placed exactly, and checked down to 10^-5, where a
// right fit's residue (a 1/sqrt(P) of about 10^-12 of its terms) is 10^-7
// of f and one that lost f's small terms beside the root 0 of −x⁴ + 3x is
// 8.7·10^-6 off (8.7·10^-8 at 10^-4).
constexpr double kBesideRoot[] = {1e-2, 1e-4};
constexpr double kBesideExactRoot[] = {1e-2, 1e-5};

std::vector<double> to_doubles(const QPoly& p) {
  std::vector<double> out;
  out.reserve(p.size());
  for (const BigRat& c : p) out.push_back(c.to_double());
  return out;
}

// P when it is a polynomial over Q of degree 3 or 4 (with a leading
// coefficient that is no zero double), with its coefficients as doubles.
struct Radicand {
  QPoly exact;
  std::vector<double> p;
};
std::optional<Radicand> cubic_or_quartic(const ExprPool& pool, ExprId P, ExprId x, Budget* budget) {
  const std::optional<QPoly> q = expr_to_qpoly(pool, P, x, budget);
  if (!q) return std::nullopt;
  std::vector<double> p = to_doubles(*q);
  if ((p.size() != 4 && p.size() != 5) || p.back() == 0.0) return std::nullopt;
  return Radicand{*q, std::move(p)};
}

std::optional<ExprId> simplified(ExprPool& pool, ExprId e, Budget* budget) {
  try {
    return simplify(e, pool, budget).value;
  } catch (const AreaError&) {
    return std::nullopt;
  }
}

// B·P when it is a constant c over Q (B = c/P with P expanded or scaled in
// B's denominator), read exactly.
std::optional<ExprId> constant_times_radicand(ExprPool& pool, ExprId B, ExprId P, ExprId x, Budget* budget) {
  const std::optional<QRatFnPair> b = expr_to_ratfn(pool, B, x, budget);
  const std::optional<QPoly> p = expr_to_qpoly(pool, P, x, budget);
  if (!b || !p) return std::nullopt;
  const QPoly num = qpoly_trim(b->numerator), den = qpoly_trim(b->denominator);
  if (num.empty() || den.empty() || qpoly_degree(num) != 0) return std::nullopt;
  const QPoly prod = qpoly_trim(qpoly_mul(num, *p));
  if (qpoly_degree(prod) != qpoly_degree(den)) return std::nullopt;
  const BigRat c = prod.back() / den.back();
  if (qpoly_trim(qpoly_sub(prod, qpoly_scale(den, c))) != QPoly{}) return std::nullopt;
  return rational_to_expr(pool, c);
}

ExprId over_linear(ExprPool& pool, ExprId x, ExprId sqrtP, double a, int64_t power) {
  return pool.mul({sqrtP, pool.pow(pool.add({x, exact_number_from_f64(-a, pool)}), pool.integer_i64(-power))});
}

// The first `count` coefficients of a/b at infinity, of x^(deg a − deg b),
// x^(deg a − deg b − 1), ...: the power series of ã/b̃ in 1/x.
std::vector<BigRat> laurent_at_infinity(const QPoly& a, const QPoly& b, size_t count) {
  std::vector<BigRat> out;
  const int64_t da = qpoly_degree(a), db = qpoly_degree(b);
  if (db < 0) return out;
  const auto at = [](const QPoly& p, int64_t deg, size_t i) {
    return int64_t(i) <= deg ? p[size_t(deg - int64_t(i))] : BigRat();
  };
  for (size_t i = 0; i < count; ++i) {
    BigRat s = da < 0 ? BigRat() : at(a, da, i);
    for (size_t j = 1; j <= i; ++j) s = s - at(b, db, j) * out[i - j];
    out.push_back(s / at(b, db, 0));
  }
  return out;
}

// The exact coefficients c_0 .. c_top of x^k·sqrt(P) in any antiderivative
// of N/D·sqrt(P) whose other terms' derivatives fall off as x^(d/2 − 2) or
// faster: over sqrt(P), (x^k·sqrt(P))′ is k·x^(k−1) + x^k·P′/(2P), whose
// orders x^(k−1) down meet N/D's x^(top−1) .. x^(−1) alone, a triangular
// system with diagonal k + d/2.
std::vector<BigRat> power_coefficients_at_infinity(const QPoly& num, const QPoly& den, const QPoly& p,
                                                   int64_t top) {
  const size_t n = size_t(top) + 1;
  // b[i]: N/D at x^(top − 1 − i); q[i]: P′/(2P) at x^(−1 − i).
  const std::vector<BigRat> b = laurent_at_infinity(num, den, n);
  std::vector<BigRat> q = laurent_at_infinity(qpoly_derivative(p), qpoly_scale(p, BigRat(BigInt(int64_t(2)))), n);
  std::vector<BigRat> c(n);
  const BigRat half_d = BigRat(BigInt(qpoly_degree(p))) / BigRat(BigInt(int64_t(2)));
  for (int64_t m = top - 1; m >= -1; --m) {
    // x^m: c_(m+1)·(m + 1 + d/2) + Σ_(k > m+1) c_k·q at x^(m − k).
    BigRat s = b[size_t(top - 1 - m)];
    for (int64_t k = m + 2; k <= top; ++k) s = s - c[size_t(k)] * q[size_t(k - m - 1)];
    c[size_t(m + 1)] = s / (BigRat(BigInt(m + 1)) + half_d);
  }
  return c;
}

}  // namespace

ExprId sqrt_times_power(ExprPool& pool, ExprId x, ExprId sqrtP, uint32_t k) {
  if (k == 0) return pool.mul({pool.integer_i64(1), sqrtP});
  if (k == 1) return pool.mul({x, sqrtP});
  return pool.mul({pool.pow(x, pool.integer_i64(k)), sqrtP});
}

ExprId sqrt_over_linear(ExprPool& pool, ExprId x, ExprId sqrtP, double a) { return over_linear(pool, x, sqrtP, a, 1); }

ExprId sqrt_over_linear_squared(ExprPool& pool, ExprId x, ExprId sqrtP, double a) {
  return over_linear(pool, x, sqrtP, a, 2);
}

std::vector<double> real_poles(const std::vector<double>& N, const std::vector<double>& D) {
  std::vector<double> out;
  if (D.size() <= 1) return out;
  const std::optional<std::vector<Complex>> z = durand_kerner_roots(D);
  if (!z) return out;
  for (double d : split_roots(*z).reals) {
    if (!(std::fabs(horner_f64(N, d)) > 1e-7)) continue;
    const bool known = std::any_of(out.begin(), out.end(), [&](double o) { return std::fabs(o - d) <= 1e-6; });
    if (!known) out.push_back(d);
  }
  return out;
}

std::vector<PiPair> pi_pairs(const ExprPool& pool, const std::vector<double>& poles,
                             const std::vector<double>& roots, ExprId phi, ExprId x) {
  std::vector<PiPair> out;
  for (double a : poles) {
    if (std::any_of(roots.begin(), roots.end(), [&](double r) { return std::fabs(a - r) <= 1e-7; })) continue;
    const std::optional<double> v = numeric_eval_at(pool, phi, x, a);
    if (!v) continue;
    const double s = std::sin(*v) * std::sin(*v);
    if (std::fabs(s) < 1e-12) continue;
    const double n = 1.0 / s;
    if (std::isfinite(n) && std::fabs(n - 1.0) > 1e-9) out.push_back({a, n});
  }
  return out;
}

std::optional<double> partner_abscissa(const ExprPool& pool, double a, ExprId phi, ExprId x, Budget* budget) {
  const std::optional<double> pa = numeric_eval_at(pool, phi, x, a);
  if (!pa) return std::nullopt;
  const double target = std::sin(*pa) * std::sin(*pa);
  auto h = [&](double t) -> std::optional<double> {
    const std::optional<double> v = numeric_eval_at(pool, phi, x, t);
    if (!v) return std::nullopt;
    return std::sin(*v) * std::sin(*v) - target;
  };
  double previous = -40.0;
  std::optional<double> h_previous = h(previous);
  for (double t = previous + 0.05; t <= 40.0; t += 0.05) {
    charge(budget);
    const std::optional<double> h_current = h(t);
    if (h_previous && h_current && std::isfinite(*h_previous) && std::isfinite(*h_current) &&
        *h_previous * *h_current <= 0.0 && std::fabs(t - a) > 0.001) {
      double lo = previous, hi = t, h_lo = *h_previous;
      std::optional<double> candidate;
      for (int i = 0; i < 80; ++i) {
        const double mid = (lo + hi) * 0.5;
        const std::optional<double> h_mid = h(mid);
        if (!h_mid || !std::isfinite(*h_mid)) {
          candidate = mid;
          break;
        }
        if (h_lo * *h_mid <= 0.0) {
          hi = mid;
        } else {
          lo = mid;
          h_lo = *h_mid;
        }
      }
      if (!candidate) candidate = (lo + hi) * 0.5;
      if (std::isfinite(*candidate) && std::fabs(*candidate - a) > 1e-4) return candidate;
    }
    previous = t;
    h_previous = h_current;
  }
  return std::nullopt;
}

std::vector<ExprId> log_terms_at(ExprPool& pool, double b, ExprId sqrtP, ExprId x) {
  std::vector<ExprId> out{pool.func("log", {pool.add({x, exact_number_from_f64(-b, pool)})})};
  const std::optional<double> v = numeric_eval_at(pool, sqrtP, x, b);
  if (v && std::isfinite(*v) && *v > 0.0) {
    out.push_back(pool.func("log", {pool.add({sqrtP, exact_number_from_f64(*v, pool)})}));
  }
  return out;
}

namespace {

// The double nearest the root of q in r (q changes sign across it or r is
// exact), bisected exactly until both ends round to one double.
double nearest_double_root(const QPoly& q, const RootInterval& r, Budget* budget) {
  const BigRat two(BigInt(int64_t(2)));
  BigRat lo = r.lo, hi = r.hi;
  const int s_lo = qpoly_eval(q, lo).sign();
  for (int k = 0; k < 1100 && !r.is_exact() && lo.to_double() != hi.to_double(); ++k) {
    charge(budget);
    const BigRat m = (lo + hi) / two;
    const int s = qpoly_eval(q, m).sign();
    if (s == 0) {
      lo = hi = m;
    } else if (s == s_lo) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return ((lo + hi) / two).to_double();
}

}  // namespace

std::vector<double> integrand_real_poles(const QPoly& den, const QPoly& p, Budget* budget) {
  std::vector<double> out;
  QPoly d = qpoly_trim(den);
  const QPoly common = qpoly_gcd(d, p, budget);
  if (qpoly_degree(common) >= 1) d = qpoly_quo(d, common);
  if (qpoly_degree(d) < 1) return out;
  // Each interval of d·P holds one root of either: P keeps its sign on it.
  const std::optional<FlintPoly> both = to_flint_integer_poly(qpoly_mul(d, p));
  if (!both) return out;
  const BigRat two(BigInt(int64_t(2)));
  for (const RootInterval& r : isolate_real_roots(*both, budget)) {
    const int d_lo = qpoly_eval(d, r.lo).sign();
    if (r.is_exact() ? d_lo != 0 : d_lo * qpoly_eval(d, r.hi).sign() >= 0) continue;
    const BigRat mid = r.is_exact() ? r.lo : (r.lo + r.hi) / two;
    if (qpoly_eval(p, mid).sign() <= 0) continue;
    const double at = nearest_double_root(d, r, budget);
    if (std::isfinite(at)) out.push_back(at);
  }
  return out;
}

std::vector<std::pair<double, double>> sized_check_points(const QPoly& p, const QPoly& num, const QPoly& den,
                                                          const std::vector<double>& more, Budget* budget) {
  std::vector<std::pair<double, double>> out;
  const std::vector<double> n = to_doubles(qpoly_trim(num));
  // f's size at t: the sum of |n_i·t^i| over |D(t)|·sqrt(P(t)), P and D
  // exact at the double t (beside a root P keeps its digits).
  const auto add = [&](double t) {
    if (!std::isfinite(t)) return;
    const BigRat at = exact_rational_from_f64(t);
    const double pv = qpoly_eval(p, at).to_double(), dv = qpoly_eval(den, at).to_double();
    if (!(pv > 0.0) || dv == 0.0) return;
    double terms = 0.0;
    for (size_t i = n.size(); i-- > 0;) terms = terms * std::fabs(t) + std::fabs(n[i]);
    const double size = terms / std::fabs(dv) * std::sqrt(pv);
    if (size > 0.0 && std::isfinite(size)) out.push_back({t, size});
  };
  add(0.0);
  for (double t : more) add(t);
  const std::optional<FlintPoly> q = to_flint_integer_poly(qpoly_trim(p));
  if (!q) return out;
  for (const RootInterval& r : isolate_real_roots(*q, budget)) {
    const double z = nearest_double_root(qpoly_trim(p), r, budget);
    const double unit = z == 0.0 ? 1.0 : std::fabs(z);
    const bool exact = std::isfinite(z) && qpoly_eval(p, exact_rational_from_f64(z)).is_zero();
    for (double share : exact ? std::span<const double>(kBesideExactRoot) : std::span<const double>(kBesideRoot)) {
      add(z - share * unit);
      add(z + share * unit);
    }
  }
  return out;
}

std::vector<double> fit_sample_points(const std::vector<double>& D) {
  std::vector<double> out;
  for (double t = -4.0; t <= 6.0; t += 0.137) {
    if (std::fabs(horner_f64(D, t)) > 0.001) out.push_back(t);
  }
  return out;
}

std::optional<ExprId> genus1_elliptic_firstkind_output(ExprPool& pool, ExprId A, ExprId B, ExprId P, ExprId x,
                                                       Budget* budget) {
  if (!is_zero_number(pool, A)) return std::nullopt;
  std::optional<ExprId> c_expr = simplified(pool, pool.mul({B, P}), budget);
  if (!c_expr || !free_of(pool, *c_expr, x)) {
    // B·P read exactly: the simplifier leaves 340·10^9/(85·10^9·P expanded)
    // times P uncancelled.
    c_expr = constant_times_radicand(pool, B, P, x, budget);
    if (!c_expr) return std::nullopt;
  }
  const std::optional<double> c = numeric_eval_at(pool, *c_expr, x, 0.0);
  if (!c || !std::isfinite(*c) || *c == 0.0) return std::nullopt;
  const std::optional<Radicand> radicand = cubic_or_quartic(pool, P, x, budget);
  if (!radicand) return std::nullopt;
  const std::vector<double>& p = radicand->p;
  const LegendreForm L = legendre_reduce(p, int(p.size()) - 1, p.back(), x, pool);
  if (!L.ok) return std::nullopt;
  const std::optional<ExprId> answer = simplified(
      pool,
      pool.mul({exact_number_from_f64(*c * L.scale, pool),
                pool.func("EllipticF", {L.phi, exact_number_from_f64(L.m, pool)})}),
      budget);
  const ExprId integrand = pool.mul({*c_expr, pool.pow(pool.func("sqrt", {P}), pool.integer_i64(-1))});
  if (!answer || !verify_elliptic_answer(pool, *answer, integrand, P, x, budget)) return std::nullopt;
  return answer;
}

std::optional<ExprId> genus1_elliptic_higherkind_output(ExprPool& pool, ExprId A, ExprId B, ExprId P, ExprId x,
                                                        Budget* budget) {
  if (!is_zero_number(pool, A) || is_zero_number(pool, B)) return std::nullopt;
  const std::optional<Radicand> radicand = cubic_or_quartic(pool, P, x, budget);
  if (!radicand) return std::nullopt;
  const std::vector<double>& p = radicand->p;
  const int d = int(p.size()) - 1;
  std::optional<QRatFnPair> b = expr_to_ratfn(pool, B, x, budget);
  if (!b) return std::nullopt;
  const QPoly g = qpoly_gcd(b->numerator, b->denominator, budget);
  if (g.size() > 1) {
    b->numerator = qpoly_quo(b->numerator, g);
    b->denominator = qpoly_quo(b->denominator, g);
  }
  const std::vector<double> N = to_doubles(b->numerator), D = to_doubles(b->denominator);
  if (std::none_of(D.begin(), D.end(), [](double v) { return v != 0.0; })) return std::nullopt;
  const QPoly num = qpoly_trim(b->numerator), den = qpoly_trim(b->denominator);
  if (num.empty()) return std::nullopt;
  // The integrand's order at infinity, read exactly: N/D·sqrt(P) grows as
  // (x^k·sqrt(P))′ does for k = top = deg N − deg D + 1, and no other term
  // of an ansatz reaches the orders of (x^k·sqrt(P))′, k ≥ 0 (the others
  // fall off at least as x^(d/2 − 2)). A right answer holds no x^k·sqrt(P)
  // with k > top, and for top ≥ 0 its x^top·sqrt(P) carries the leading
  // coefficient lc(N)/lc(D)/(top + d/2).
  const int64_t top = qpoly_degree(num) - qpoly_degree(den) + 1;
  const LegendreForm L = legendre_reduce(p, d, p.back(), x, pool);
  if (!L.ok || !std::isfinite(L.scale) || !(std::isfinite(L.m) && L.m < 1.0)) return std::nullopt;
  const ExprId mE = exact_number_from_f64(L.m, pool);
  const ExprId sqrtP = pool.func("sqrt", {P});
  const ExprId s = exact_number_from_f64(L.scale, pool);
  const std::optional<ExprId> F = simplified(pool, pool.mul({s, pool.func("EllipticF", {L.phi, mE})}), budget);
  const std::optional<ExprId> E = simplified(pool, pool.mul({s, pool.func("EllipticE", {L.phi, mE})}), budget);
  if (!F || !E) return std::nullopt;
  const int64_t deg_n = N.empty() ? 0 : int64_t(N.size()) - 1, deg_d = D.empty() ? 0 : int64_t(D.size()) - 1;
  const uint32_t O = uint32_t(std::max<int64_t>(0, deg_n - deg_d));

  std::vector<double> roots;
  if (const std::optional<std::vector<Complex>> z = durand_kerner_roots(p)) roots = split_roots(*z).reals;
  std::stable_sort(roots.begin(), roots.end(), [](double u, double v) {
    if (std::isnan(u) || std::isnan(v)) return !std::isnan(u) && std::isnan(v);
    return u < v;
  });
  const std::vector<double> poles = real_poles(N, D);
  const std::vector<double> f_poles = integrand_real_poles(den, radicand->exact, budget);
  // A pole of f is written where it is: at the rational root of D exactly,
  // else at the double nearest it (Durand-Kerner's roots of D in doubles
  // put the pole of h = 1/x at 3.6·10^-15, and the answer was 0.73 % of f
  // off at ±10^-12).
  const std::vector<BigRat> rational_poles = rational_roots(std::span<const BigRat>(den), budget);
  const auto pole_at = [&](double a) -> ExprId {
    const double near = kSamePole * std::max(1.0, std::fabs(a));
    for (const BigRat& r : rational_poles) {
      if (std::fabs(r.to_double() - a) <= near) return rational_to_expr(pool, r);
    }
    for (double z : f_poles) {
      if (std::fabs(z - a) <= near) return exact_number_from_f64(z, pool);
    }
    return exact_number_from_f64(a, pool);
  };
  const auto Q1_pole = [&](double a) {
    return pool.mul({sqrtP, pool.pow(pool.add({x, pool.mul({pool.integer_i64(-1), pole_at(a)})}), pool.integer_i64(-1))});
  };
  const std::vector<double> sing = amplitude_poles(p, d);

  auto S = [&](uint32_t k) { return sqrt_times_power(pool, x, sqrtP, k); };
  auto Q1 = [&](double a) { return sqrt_over_linear(pool, x, sqrtP, a); };
  auto Q2 = [&](double a) { return sqrt_over_linear_squared(pool, x, sqrtP, a); };
  // x^k·sqrt(P) for k up to `last` that a right answer can hold.
  auto powers_to = [&](std::vector<ExprId>& basis, int64_t last) {
    for (int64_t k = 0; k <= std::min(last, top); ++k) basis.push_back(S(uint32_t(k)));
  };
  auto powers = [&](std::vector<ExprId>& basis) { powers_to(basis, int64_t(O) + 1); };
  auto singular = [&](std::vector<ExprId>& basis) {
    for (double a : sing) {
      basis.push_back(Q1(a));
      basis.push_back(Q2(a));
    }
  };

  const std::vector<PiPair> pis = pi_pairs(pool, poles, roots, L.phi, x);
  std::vector<ExprId> pi_terms;
  for (const PiPair& pair : pis) {
    const std::optional<ExprId> t = simplified(
        pool, pool.func("EllipticPi", {exact_number_from_f64(pair.characteristic, pool), L.phi, mE}), budget);
    if (!t) return std::nullopt;
    pi_terms.push_back(*t);
  }
  // The real abscissae where each term's derivative has a pole: E′ at the
  // amplitude's poles, EllipticPi′ where sin²φ = 1/n (its pole and the
  // partner), sqrt(P)/(x − a)^j and log(x − b) at a and b.
  std::vector<std::pair<ExprId, std::vector<double>>> carried{{*E, sing}};
  for (double a : sing) {
    carried.push_back({Q1(a), {a}});
    carried.push_back({Q2(a), {a}});
  }
  std::vector<ExprId> extra;
  for (size_t i = 0; i < pis.size(); ++i) {
    const double pole = pis[i].pole;
    carried.push_back({Q1_pole(pole), {pole}});
    carried.push_back({pi_terms[i], {pole}});
    if (const std::optional<double> partner = partner_abscissa(pool, pole, L.phi, x, budget)) {
      carried.back().second.push_back(*partner);
      for (ExprId t : log_terms_at(pool, *partner, sqrtP, x)) {
        extra.push_back(t);
        carried.push_back({t, {*partner}});
      }
    }
  }
  auto append = [](std::vector<ExprId>& basis, const std::vector<ExprId>& more) {
    basis.insert(basis.end(), more.begin(), more.end());
  };

  std::vector<std::vector<ExprId>> bases;
  {
    std::vector<ExprId> b1;
    powers(b1);
    append(b1, {*F, *E});
    bases.push_back(std::move(b1));
  }
  if (!sing.empty()) {
    std::vector<ExprId> b2;
    powers(b2);
    singular(b2);
    append(b2, {*F, *E});
    bases.push_back(std::move(b2));
  }
  // The bases after the first two hold sqrt(P) and x·sqrt(P) at most: an
  // integrand that grows faster is no answer of theirs.
  const bool low_powers_lead = top <= 1;
  auto low_powers = [&]() {
    std::vector<ExprId> basis;
    powers_to(basis, 1);
    return basis;
  };
  if (low_powers_lead && !roots.empty()) {
    std::vector<ExprId> b3 = low_powers();
    append(b3, {Q1(roots[0]), *F, *E});
    bases.push_back(std::move(b3));
  }
  if (low_powers_lead && roots.size() >= 2) {
    std::vector<ExprId> b4 = low_powers();
    for (double r : roots) b4.push_back(Q1(r));
    append(b4, {*F, *E});
    bases.push_back(std::move(b4));
  }
  if (low_powers_lead && !pis.empty()) {
    std::vector<ExprId> b5 = low_powers();
    b5.push_back(*F);
    append(b5, pi_terms);
    bases.push_back(std::move(b5));
    std::vector<ExprId> b6 = low_powers();
    if (!roots.empty()) b6.push_back(Q1(roots[0]));
    singular(b6);
    append(b6, {*F, *E});
    append(b6, pi_terms);
    for (const PiPair& pair : pis) b6.push_back(Q1_pole(pair.pole));
    bases.push_back(std::move(b6));
  }
  if (low_powers_lead && !pis.empty() && !extra.empty()) {
    std::vector<ExprId> b7 = low_powers();
    b7.push_back(*F);
    append(b7, pi_terms);
    append(b7, extra);
    bases.push_back(std::move(b7));
    std::vector<ExprId> b8 = low_powers();
    if (!roots.empty()) b8.push_back(Q1(roots[0]));
    append(b8, {*F, *E});
    append(b8, pi_terms);
    append(b8, extra);
    bases.push_back(std::move(b8));
  }
  // The term that leads at infinity carries its coefficient exactly, known
  // before the fit: for top ≥ 0 x^top·sqrt(P), lc(N)/lc(D)/(top + d/2);
  // for top = −1 the sqrt(P)/(x − a), each of order x^(d/2 − 1), whose
  // coefficients sum to lc(N)/lc(D)/(d/2 − 1). A fitted one is off by the
  // fit's 10^-7 (or is 0, where the coefficient is tiny), and so is F′ as
  // far out as one goes. Where P < 0 at both infinities (even degree,
  // negative lead) the real domain is bounded: no order at infinity binds
  // the fit there.
  const bool reaches_infinity = d % 2 == 1 || p.back() > 0.0;
  const std::vector<double> samples = fit_sample_points(D);
  const bool lead_known = reaches_infinity && top >= -1;
  const BigRat leading = !lead_known ? BigRat()
                                     : num.back() / den.back() * BigRat(BigInt(int64_t(2))) /
                                           BigRat(BigInt(2 * top + d));
  std::vector<ExprId> over_linear_terms;
  for (double a : sing) over_linear_terms.push_back(Q1(a));
  for (double r : roots) over_linear_terms.push_back(Q1(r));
  for (const PiPair& pair : pis) over_linear_terms.push_back(Q1_pole(pair.pole));
  const auto is_over_linear = [&](ExprId t) {
    return std::find(over_linear_terms.begin(), over_linear_terms.end(), t) != over_linear_terms.end();
  };
  // The fit with the leading coefficient held: the first term of that
  // order is known, and for top = −1 each other sqrt(P)/(x − a) enters as
  // its difference from it. The coefficients are given on basis.
  // For top ≥ 0 every x^k·sqrt(P), k ≤ top, is known: c_0 .. c_top. A fit
  // that may bend them matches the samples with a term it cannot carry
  // (a third-kind part at a place where P < 0) and is off far out, by
  // 1.7·10^-4 of f at 30 on (9/x − 8)·sqrt(P) + 170710/sqrt(P).
  const std::vector<BigRat> powers_known =
      lead_known && top >= 0 ? power_coefficients_at_infinity(num, den, radicand->exact, top) : std::vector<BigRat>{};
  std::optional<ExprId> powers_term;
  if (!powers_known.empty()) {
    std::vector<ExprId> poly;
    for (size_t k = 0; k < powers_known.size(); ++k) {
      if (!powers_known[k].is_zero()) poly.push_back(pool.mul({rational_to_expr(pool, powers_known[k]), S(uint32_t(k))}));
    }
    if (!poly.empty()) powers_term = pool.add(poly);
  }
  const auto known_power = [&](ExprId t) -> std::optional<size_t> {
    for (size_t k = 0; k < powers_known.size(); ++k) {
      if (t == S(uint32_t(k))) return k;
    }
    return std::nullopt;
  };
  const auto fit = [&](const std::vector<ExprId>& basis) -> std::optional<std::vector<BigRat>> {
    if (!powers_known.empty()) {
      std::vector<ExprId> rest;
      for (ExprId t : basis) {
        if (!known_power(t)) rest.push_back(t);
      }
      const std::optional<std::vector<BigRat>> c =
          powers_term ? fit_elliptic_coefficients(pool, rest, samples, p, N, D, x, budget, KnownFitTerm{*powers_term, 1.0})
                      : fit_elliptic_coefficients(pool, rest, samples, p, N, D, x, budget);
      if (!c) return std::nullopt;
      std::vector<BigRat> out;
      for (size_t i = 0, j = 0; i < basis.size(); ++i) {
        const std::optional<size_t> k = known_power(basis[i]);
        out.push_back(k ? powers_known[*k] : (*c)[j++]);
      }
      return out;
    }
    std::optional<size_t> lead_at;
    if (lead_known) {
      for (size_t i = 0; i < basis.size() && !lead_at; ++i) {
        if (top >= 0 ? basis[i] == S(uint32_t(top)) : is_over_linear(basis[i])) lead_at = i;
      }
    }
    if (!lead_at) return fit_elliptic_coefficients(pool, basis, samples, p, N, D, x, budget);
    const ExprId lead = basis[*lead_at];
    std::vector<ExprId> rest;
    std::vector<bool> paired;
    for (size_t i = 0; i < basis.size(); ++i) {
      if (i == *lead_at) continue;
      const bool with_lead = top < 0 && is_over_linear(basis[i]);
      rest.push_back(with_lead ? pool.add({basis[i], pool.mul({pool.integer_i64(-1), lead})}) : basis[i]);
      paired.push_back(with_lead);
    }
    const std::optional<std::vector<BigRat>> c =
        fit_elliptic_coefficients(pool, rest, samples, p, N, D, x, budget, KnownFitTerm{lead, leading.to_double()});
    if (!c) return std::nullopt;
    std::vector<BigRat> out;
    BigRat lead_coefficient = leading;
    for (size_t i = 0, j = 0; i < basis.size(); ++i) {
      if (i == *lead_at) {
        out.emplace_back();
        continue;
      }
      if (paired[j]) lead_coefficient = lead_coefficient - (*c)[j];
      out.push_back((*c)[j++]);
    }
    out[*lead_at] = lead_coefficient;
    return out;
  };
  // f = N/D·sqrt(P) has a pole at each real zero of D where P > 0: an
  // answer whose terms carry none there (with a nonzero coefficient) has
  // dropped a logarithm, however far out or however near a root of P the
  // pole lies. The points beside each such pole hold the fit to its residue.
  const auto carries_every_pole = [&](const std::vector<ExprId>& basis, const std::vector<BigRat>& c) {
    return std::all_of(f_poles.begin(), f_poles.end(), [&](double z) {
      const double near = kSamePole * std::max(1.0, std::fabs(z));
      for (size_t i = 0; i < basis.size(); ++i) {
        if (c[i].is_zero()) continue;
        for (const auto& [term, at] : carried) {
          if (term != basis[i]) continue;
          if (std::any_of(at.begin(), at.end(), [&](double a) { return std::fabs(a - z) <= near; })) return true;
        }
      }
      return false;
    });
  };
  std::vector<double> scaled = scaled_abscissae(radicand->exact, num, den);
  for (size_t i = 0; i < f_poles.size() && i < kMaxPolesBeside; ++i) {
    const double z = f_poles[i], step = kBesidePole * std::max(1.0, std::fabs(z));
    scaled.push_back(z - step);
    scaled.push_back(z + step);
  }
  // Held to f's own size: the scaled abscissae, and a ladder past the
  // fit's samples out to the farthest of them. A fit that matched the
  // samples with a term it cannot carry bends away from f beyond them:
  // (9/x − 8)·sqrt(P) + 170710/sqrt(P) on x³ − x² − 5/23, fitted on
  // [1.1, 6], is 1.5·10^-6 of f's size off at 30 and 3·10^-9 at 1000.
  std::vector<double> beside = scaled;
  // Closer beside each pole z, held to f's own size: z ± 2^-14·u and
  // z ± 10^-8·u, u = |z| (10^-2 at z = 0, where z·(1 ± 2^-14) collapses).
  // A pole placed as the double nearest an irrational z is 2^-53·|z| off,
  // which leaves 2·10^-8 of f at 10^-8·|z|.
  for (size_t i = 0; i < f_poles.size() && i < kMaxPolesBeside; ++i) {
    const double z = f_poles[i], u = z == 0.0 ? kZeroPoleUnit : std::fabs(z);
    for (double share : kBesidePoleShares) {
      beside.push_back(z - share * u);
      beside.push_back(z + share * u);
    }
  }
  double farthest = 0.0;
  for (double t : scaled) farthest = std::max(farthest, std::fabs(t));
  for (double t = kLadderStart; t <= std::min(farthest, kLadderEnd); t *= 2.0) {
    beside.push_back(t);
    beside.push_back(-t);
  }
  const std::vector<std::pair<double, double>> sized = sized_check_points(radicand->exact, num, den, beside, budget);
  const ExprId integrand = pool.mul({B, sqrtP});
  for (const std::vector<ExprId>& basis : bases) {
    const std::optional<std::vector<BigRat>> c = fit(basis);
    if (!c || !carries_every_pole(basis, *c)) continue;
    const std::optional<ExprId> answer = fitted_answer(pool, basis, *c, budget);
    if (answer && verify_elliptic_answer(pool, *answer, integrand, P, x, budget, scaled, sized)) return answer;
  }
  return std::nullopt;
}

}  // namespace quorvane
