#include "core/solver/generic_jacobian.hpp"

#include <optional>

#include "core/algebra/field_pow.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/solver/homotopy_opts.hpp"

namespace quorvane {

namespace {

// Whether the Jacobian of `system` has rank below n at `point` (elements of
// `f`); absent when a coefficient has no image in `f`.
template <class F>
std::optional<bool> jacobian_singular_at(const F& f, const std::vector<GbPoly>& system, size_t n,
                                         const std::vector<typename F::Element>& point,
                                         std::optional<typename F::Element> (*image)(const F&, const BigRat&)) {
  using E = typename F::Element;
  std::vector<std::vector<E>> rows(system.size(), std::vector<E>(n, f.zero()));
  std::vector<E> powers(n, f.one());
  for (size_t i = 0; i < system.size(); ++i) {
    const GbPoly& p = system[i];
    for (size_t t = 0; t < p.term_count(); ++t) {
      const std::optional<E> c = image(f, p.coefficient(t));
      if (!c) return std::nullopt;
      const ExponentView e = p.exponents(t);
      for (size_t k = 0; k < n; ++k) powers[k] = k < e.size() ? field_pow(f, point[k], e[k]) : f.one();
      for (size_t j = 0; j < n && j < e.size(); ++j) {
        if (e[j] == 0) continue;
        // c·e_j·a_j^(e_j − 1)·Π_{k≠j} a_k^(e_k)
        E v = f.mul(*c, f.from_i64(static_cast<int64_t>(e[j])));
        for (size_t k = 0; k < n; ++k) v = f.mul(v, k == j ? field_pow(f, point[k], e[k] - 1) : powers[k]);
        rows[i][j] = f.add(rows[i][j], v);
      }
    }
  }
  return gauss_jordan(FieldRows<F>{f}, rows).pivot_columns.size() < n;
}

}  // namespace

bool jacobian_singular_everywhere(const std::vector<GbPoly>& system, size_t n, uint64_t seed) {
  const PrimeField f{(uint64_t{1} << 61) - 1};
  std::vector<uint64_t> point(n);
  for (uint64_t& a : point) a = f.from_u64(static_cast<uint64_t>(next_seeded_unit(seed) * 0x1.0p53));
  const std::optional<bool> modular = jacobian_singular_at<PrimeField>(
      f, system, n, point, [](const PrimeField& p, const BigRat& c) { return p.from_rational(c); });
  if (modular != true) return false;
  // The prime may divide every coefficient of the determinant ((2^61 − 1)·x
  // − 1 is singular modulo it): only the same point over Q decides.
  std::vector<BigRat> exact;
  exact.reserve(n);
  for (uint64_t a : point) exact.push_back(BigRat::from_i64(static_cast<int64_t>(a)));
  return jacobian_singular_at<RationalField>(RationalField{}, system, n, exact,
                                             [](const RationalField&, const BigRat& c) {
                                               return std::optional<BigRat>(c);
                                             }) == true;
}

}  // namespace quorvane
