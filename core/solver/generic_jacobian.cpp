#include "core/solver/generic_jacobian.hpp"

#include <optional>

#include "core/algebra/linear_solve.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/solver/homotopy_opts.hpp"

namespace quorvane {

bool jacobian_singular_everywhere(const std::vector<GbPoly>& system, size_t n, uint64_t seed) {
  const PrimeField f{(uint64_t{1} << 61) - 1};
  std::vector<uint64_t> point(n);
  for (uint64_t& a : point) a = f.from_u64(static_cast<uint64_t>(next_seeded_unit(seed) * 0x1.0p53));
  std::vector<std::vector<uint64_t>> rows(system.size(), std::vector<uint64_t>(n, 0));
  std::vector<uint64_t> powers(n);
  for (size_t i = 0; i < system.size(); ++i) {
    const GbPoly& p = system[i];
    for (size_t t = 0; t < p.term_count(); ++t) {
      const std::optional<uint64_t> c = f.from_rational(p.coefficient(t));
      if (!c) return false;
      const ExponentView e = p.exponents(t);
      for (size_t k = 0; k < n; ++k) powers[k] = k < e.size() ? f.pow(point[k], e[k]) : 1;
      for (size_t j = 0; j < n && j < e.size(); ++j) {
        if (e[j] == 0) continue;
        // c·e_j·a_j^(e_j − 1)·Π_{k≠j} a_k^(e_k)
        uint64_t v = f.mul(*c, f.from_u64(e[j]));
        for (size_t k = 0; k < n; ++k) v = f.mul(v, k == j ? f.pow(point[k], e[k] - 1) : powers[k]);
        rows[i][j] = f.add(rows[i][j], v);
      }
    }
  }
  return gauss_jordan(FieldRows<PrimeField>{f}, rows).pivot_columns.size() < n;
}

}  // namespace quorvane
