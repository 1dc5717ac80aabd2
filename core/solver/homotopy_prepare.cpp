#include "core/solver/homotopy_prepare.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "core/flint/mpoly.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/solver/generic_jacobian.hpp"
#include "core/solver/mixed_volume.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

namespace {

// The weight of the pull of every scale towards 0, beside one unit per term.
constexpr double kScalePull = 1e-3;
// Scales beyond 2^±1000 would leave the double range on the way back.
constexpr int64_t kMaxScale = 1000;
constexpr double kMaxScaleExponent = static_cast<double>(kMaxScale);
// Equations of degree up to this have their common factor sought: exact, and
// cheap beside one path; past it (x^(2^31 − 1)·y + 1, whose start points are
// past memory anyway) the gcd's dense work is not spent.
constexpr uint64_t kCommonFactorDegree = 256;

// 2^k as an exact rational.
BigRat power_of_two(int64_t k) {
  BigInt power(int64_t{1});
  power.mul_2exp(static_cast<uint64_t>(k < 0 ? -k : k));
  return k < 0 ? BigRat(BigInt(int64_t{1}), power) : BigRat(power);
}

// log2 |c| within a bit or two: all the scaling needs.
double log2_size(const BigRat& c) { return c.numerator_log2_abs() - c.denominator_log2(); }

// The powers of two s_k that, with a power of two per equation, bring every
// term's coefficient as near 1 as they can together: least squares on
// log2 |coefficient|, with a small pull towards 0 so that directions the
// terms leave free (a homogeneous equation) stay unscaled.
std::vector<int64_t> variable_scales(const std::vector<GbPoly>& system, size_t n) {
  const size_t m = system.size(), unknowns = m + n;
  RealMatrix normal(unknowns, std::vector<double>(unknowns, 0.0));
  std::vector<double> rhs(unknowns, 0.0);
  std::vector<std::pair<size_t, double>> row;
  for (size_t i = 0; i < m; ++i) {
    const GbPoly& p = system[i];
    for (size_t t = 0; t < p.term_count(); ++t) {
      row.assign(1, {i, 1.0});
      const ExponentView e = p.exponents(t);
      for (size_t k = 0; k < e.size() && k < n; ++k) {
        if (e[k] != 0) row.emplace_back(m + k, static_cast<double>(e[k]));
      }
      const double target = -log2_size(p.coefficient(t));
      for (const auto& [a, va] : row) {
        rhs[a] += va * target;
        for (const auto& [b, vb] : row) normal[a][b] += va * vb;
      }
    }
  }
  for (size_t a = 0; a < unknowns; ++a) normal[a][a] += kScalePull;
  std::vector<int64_t> scales(n, 0);
  const std::optional<std::vector<double>> u = solve_real_dense(std::move(normal), std::move(rhs));
  if (!u) return scales;
  for (size_t k = 0; k < n; ++k) {
    const double s = std::round((*u)[m + k]);
    scales[k] = std::isfinite(s) ? static_cast<int64_t>(std::clamp(s, -kMaxScaleExponent, kMaxScaleExponent)) : 0;
  }
  return scales;
}

// The system in z with x_k = 2^(s_k)·z_k, exactly.
std::vector<GbPoly> scale_variables(const std::vector<GbPoly>& system, const std::vector<int64_t>& scales) {
  std::vector<GbPoly> out;
  out.reserve(system.size());
  for (const GbPoly& p : system) {
    const size_t n = p.n_vars();
    std::vector<uint32_t> exponents;
    std::vector<BigRat> coefficients;
    exponents.reserve(p.term_count() * n);
    coefficients.reserve(p.term_count());
    for (size_t t = 0; t < p.term_count(); ++t) {
      const ExponentView e = p.exponents(t);
      int64_t shift = 0;
      for (size_t k = 0; k < n; ++k) {
        exponents.push_back(e[k]);
        if (k < scales.size()) shift += static_cast<int64_t>(e[k]) * scales[k];
      }
      coefficients.push_back(p.coefficient(t) * power_of_two(shift));
    }
    out.push_back(GbPoly::from_terms(n, std::move(exponents), std::move(coefficients)));
  }
  return out;
}

// p times the least common multiple of its denominators, over FLINT.
FlintMpoly integer_multiple(const GbPoly& p, const MpolyCtxRef& ctx) {
  BigInt common(int64_t{1});
  for (size_t t = 0; t < p.term_count(); ++t) common = BigInt::lcm(common, p.coefficient(t).denominator());
  FlintMpoly out(ctx);
  std::vector<uint64_t> e(p.n_vars());
  for (size_t t = 0; t < p.term_count(); ++t) {
    const BigRat& c = p.coefficient(t);
    const ExponentView view = p.exponents(t);
    for (size_t k = 0; k < e.size(); ++k) e[k] = view[k];
    out.push_term(BigInt::divexact(common, c.denominator()) * c.numerator(), e.data());
  }
  out.finish_terms();
  return out;
}

// Equations that share a factor h of positive degree vanish together on all
// of h = 0, a hypersurface of solutions (two products of lines that both
// hold x + 3): its paths would end anywhere on it.
void refuse_common_factor(const std::vector<GbPoly>& system) {
  if (system.size() < 2 || system.front().n_vars() == 0) return;
  for (const GbPoly& p : system) {
    if (gbpoly_total_degree(p) > kCommonFactorDegree) return;
  }
  const MpolyCtxRef ctx = FlintMpolyCtx::create(system.front().n_vars());
  std::optional<FlintMpoly> common;
  for (const GbPoly& p : system) {
    if (p.is_zero()) continue;  // a zero equation is the dependent equations' refusal
    FlintMpoly q = integer_multiple(p, ctx);
    if (!common) {
      common = std::move(q);
    } else {
      common = FlintMpoly::gcd(*common, q);
      if (!common) return;  // FLINT declined: the other checks decide
    }
    if (common->total_degree() == 0) return;
  }
  if (common && common->total_degree() > 0) throw homotopy_positive_dimensional();
}

// Whether the system has no solution at all: a nonzero constant equation, or
// dependent equations ([x·y − 1, x·y − 2]) whose ideal is the unit ideal.
// Other dependent equations ([x·y, x·y], a zero equation) have no isolated
// solution and are refused.
bool no_solution_or_refused(const std::vector<GbPoly>& system, const HomotopyOpts& opts, Budget* budget) {
  if (std::any_of(system.begin(), system.end(),
                  [](const GbPoly& p) { return !p.is_zero() && gbpoly_total_degree(p) == 0; })) {
    return true;
  }
  if (!jacobian_singular_everywhere(system, system.size(), opts.gamma_angle_seed.value_or(kDefaultGammaSeed))) {
    return false;
  }
  if (is_unit_ideal(GroebnerBasis::compute(system, MonomialOrder::Grevlex, nullptr, budget).generators)) return true;
  throw homotopy_positive_dimensional();
}

}  // namespace

void check_path_budget(const std::vector<GbPoly>& system, const HomotopyOpts& opts) {
  uint64_t bezout = 1;
  for (const GbPoly& f : system) {
    const uint64_t d = std::max<uint64_t>(gbpoly_total_degree(f), 1);
    if (bezout > UINT64_MAX / d) throw homotopy_budget_exceeded(UINT64_MAX, opts.max_bezout_paths);
    bezout *= d;
  }
  const uint64_t count = prefer_polyhedral_start(system) ? mixed_volume_2d(system).value_or(bezout) : bezout;
  if (count > opts.max_bezout_paths) throw homotopy_budget_exceeded(count, opts.max_bezout_paths);
}

std::vector<GbPoly> balanced_equations(const std::vector<GbPoly>& system) {
  std::vector<GbPoly> out;
  out.reserve(system.size());
  for (const GbPoly& p : system) {
    if (p.is_zero()) {
      out.push_back(p);
      continue;
    }
    int64_t largest = INT64_MIN;
    for (size_t t = 0; t < p.term_count(); ++t) {
      const BigRat& c = p.coefficient(t);
      largest = std::max(largest, static_cast<int64_t>(c.numerator_bits()) - static_cast<int64_t>(c.denominator_bits()));
    }
    out.push_back(GbPoly::scale(p, power_of_two(-largest)));
  }
  return out;
}

ScaledSystem::ScaledSystem(const std::vector<GbPoly>& target) {
  const std::vector<GbPoly> balanced = balanced_equations(target);
  scales = variable_scales(balanced, balanced.size());
  system = balanced_equations(scale_variables(balanced, scales));
}

ScaledSystem::ScaledSystem(const std::vector<GbPoly>& target, std::vector<int64_t> powers) {
  for (int64_t& s : powers) s = std::clamp<int64_t>(s, -kMaxScale, kMaxScale);
  scales = std::move(powers);
  system = balanced_equations(scale_variables(balanced_equations(target), scales));
}

double ScaledSystem::unscaled(double z, size_t k) const { return std::ldexp(z, static_cast<int>(scales[k])); }

PreparedSystem prepare_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts, Budget* budget) {
  refuse_common_factor(system);
  const bool none = no_solution_or_refused(system, opts, budget);
  ScaledSystem scaled(system);
  ScaledSystem by_coefficients = scaled;
  return PreparedSystem{none, std::move(scaled), std::move(by_coefficients), balanced_equations(system)};
}

std::optional<std::vector<int64_t>> moved_scales(const ScaledSystem& scaled, const std::vector<ComplexPoint>& where) {
  if (where.empty()) return std::nullopt;
  std::vector<int64_t> out = scaled.scales;
  bool far = false;
  std::vector<double> sizes;
  for (size_t k = 0; k < out.size(); ++k) {
    sizes.clear();
    for (const ComplexPoint& p : where) {
      const double size = k < p.size() ? modulus(p[k]) : 0.0;
      if (size > 0 && std::isfinite(size)) sizes.push_back(size);
    }
    if (sizes.empty()) continue;
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    const int64_t shift = static_cast<int64_t>(std::round(std::log2(sizes[sizes.size() / 2])));
    out[k] = std::clamp<int64_t>(out[k] + shift, -kMaxScale, kMaxScale);
    far = far || out[k] - scaled.scales[k] >= 2 || scaled.scales[k] - out[k] >= 2;
  }
  if (!far) return std::nullopt;
  return out;
}

}  // namespace quorvane
