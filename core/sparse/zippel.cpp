#include "core/sparse/zippel.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/base/contract.hpp"
#include "core/sparse/ben_or_tiwari.hpp"
#include "core/sparse/fp_linear.hpp"
#include "core/sparse/unit_group.hpp"
#include "core/sparse/interp_errors.hpp"

namespace quorvane {

namespace {

struct Settings {
  PrimeField f;
  uint64_t t;
  uint32_t d;
  std::optional<UnitGroup> group;  // set on the Ben-Or/Tiwari path (d > t)
  bool stop_early = false;         // on the dense path only
};

// Newton's divided differences of several series of values at the points
// xs[0], xs[1], ..., taken one point at a time: says when a point adds
// nothing to any series (its new divided difference is zero everywhere).
class NewtonSeries {
 public:
  NewtonSeries(const PrimeField& f, const std::vector<uint64_t>& xs, size_t count)
      : f_(f), xs_(xs), differences_(count) {}

  // The values of every series at xs[q], q the number of points so far;
  // true when every new divided difference is zero (q ≥ 1).
  bool add(size_t q, const std::vector<uint64_t>& values) {
    // 1 / Π_(k<q) (xs[q] − xs[k]), the same for every series.
    uint64_t scale = f_.one();
    for (size_t k = 0; k < q; ++k) scale = f_.mul(scale, f_.sub(xs_[q], xs_[k]));
    const std::optional<uint64_t> inverse = f_.inv(scale);
    bool nothing_new = q >= 1 && inverse.has_value();
    for (size_t i = 0; i < differences_.size(); ++i) {
      std::vector<uint64_t>& c = differences_[i];
      // The interpolant so far at xs[q], in Newton form.
      uint64_t at = 0;
      for (size_t k = c.size(); k-- > 0;) at = f_.add(f_.mul(at, f_.sub(xs_[q], xs_[k])), c[k]);
      const uint64_t next = inverse ? f_.mul(f_.sub(values[i], at), *inverse) : 0;
      if (next != 0) nothing_new = false;
      c.push_back(next);
    }
    return nothing_new;
  }

 private:
  PrimeField f_;
  const std::vector<uint64_t>& xs_;
  std::vector<std::vector<uint64_t>> differences_;
};

using TermList = std::vector<SparseTerm>;

// The points of a univariate step: 1 ... D + 1 (dense) or g^0 ... g^(2T-1).
std::vector<uint64_t> step_points(const Settings& s) {
  if (s.group) return power_table_mod_p(s.group->generator, s.f.p, 0, 2 * s.t);
  std::vector<uint64_t> xs(uint64_t{s.d} + 1);
  for (uint64_t j = 0; j < xs.size(); ++j) xs[j] = j + 1;
  return xs;
}

// The terms of one univariate polynomial from its values at step_points.
TermList univariate_terms(const std::vector<uint64_t>& xs, const std::vector<uint64_t>& values, const Settings& s,
                          RandomState& state) {
  TermList terms;
  if (s.group) {
    if (s.t == 0) return terms;
    terms = ben_or_tiwari_from_values(values, *s.group, state);
    for (const SparseTerm& term : terms) {
      if (term.exponent > s.d) throw roots_not_found_error();
    }
    return terms;
  }
  auto c = interpolate_dense(s.f, xs, values);
  if (!c) throw singular_vandermonde_error();
  for (uint64_t e = 0; e < c->size(); ++e) {
    if ((*c)[e] != 0) terms.push_back({(*c)[e], e});
  }
  return terms;
}

// A monomial of the variables done so far, with its coefficient.
struct Term {
  ExponentKey key;
  uint64_t coeff;
};

uint64_t monomial_at(const PrimeField& f, const ExponentKey& key, const std::vector<uint64_t>& b) {
  uint64_t v = 1;
  for (size_t i = 0; i < key.size(); ++i) v = f.mul(v, f.pow(b[i], key[i]));
  return v;
}

// Zippel's variable-by-variable scheme for k polynomials at once. The
// variables after x_j sit at one random point; after the shape in x_0 ...
// x_(j-1) is known, each value of x_j costs max-shape-size evaluations at
// the powers b^0, b^1, ... of one random anchor b, and the coefficients come
// from a transposed Vandermonde system in the monomials' values at b.
std::vector<ExponentMap> vector_interp(const VectorOracle& box, const RunOracle* run, size_t n, size_t k,
                                       const Settings& s, RandomState& state) {
  std::vector<ExponentMap> maps(k);
  if (k == 0) return maps;
  auto component = [&](const std::vector<uint64_t>& w, size_t i) { return i < w.size() ? w[i] % s.f.p : 0; };
  if (n == 0) {
    std::vector<uint64_t> w = box({});
    for (size_t i = 0; i < k; ++i) {
      if (const uint64_t v = component(w, i); v != 0) maps[i].emplace(ExponentKey{}, v);
    }
    return maps;
  }
  std::vector<uint64_t> rest(n - 1);
  for (uint64_t& a : rest) a = state.nonzero(s.f.p);
  const std::vector<uint64_t> xs = step_points(s);
  std::vector<uint64_t> point(n);
  std::copy(rest.begin(), rest.end(), point.begin() + 1);

  // x_0 alone.
  std::vector<std::vector<Term>> shapes(k);
  {
    std::vector<std::vector<uint64_t>> values(k, std::vector<uint64_t>(xs.size()));
    NewtonSeries newton(s.f, xs, k);
    std::vector<uint64_t> latest(k);
    size_t used = xs.size();
    for (size_t q = 0; q < xs.size(); ++q) {
      point[0] = xs[q];
      std::vector<uint64_t> w = box(point);
      for (size_t i = 0; i < k; ++i) latest[i] = values[i][q] = component(w, i);
      if (s.stop_early && newton.add(q, latest)) {
        used = q + 1;
        break;
      }
    }
    const std::vector<uint64_t> xs_used(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(used));
    for (size_t i = 0; i < k; ++i) {
      values[i].resize(used);
      for (const SparseTerm& t : univariate_terms(xs_used, values[i], s, state)) {
        shapes[i].push_back({ExponentKey{static_cast<uint32_t>(t.exponent)}, t.coeff});
      }
    }
  }

  for (size_t j = 1; j < n; ++j) {
    size_t widest = 0;
    for (const auto& shape : shapes) widest = std::max(widest, shape.size());
    if (widest == 0) break;
    // An anchor at which every component's monomials take distinct values.
    std::vector<uint64_t> b(j);
    std::vector<std::vector<uint64_t>> nodes(k);
    bool distinct = false;
    for (int attempt = 0; attempt <= kAnchorRedraws && !distinct; ++attempt) {
      for (uint64_t& v : b) v = state.nonzero(s.f.p);
      distinct = true;
      for (size_t i = 0; i < k && distinct; ++i) {
        nodes[i].clear();
        for (const Term& t : shapes[i]) nodes[i].push_back(monomial_at(s.f, t.key, b));
        std::vector<uint64_t> sorted = nodes[i];
        std::sort(sorted.begin(), sorted.end());
        distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
      }
    }
    if (!distinct) throw singular_vandermonde_error();
    // values[i][t][q]: the coefficient of monomial t of component i at x_j = xs[q].
    std::vector<std::vector<std::vector<uint64_t>>> values(k);
    for (size_t i = 0; i < k; ++i) values[i].assign(shapes[i].size(), std::vector<uint64_t>(xs.size()));
    std::vector<std::vector<uint64_t>> column(k, std::vector<uint64_t>(widest));
    size_t series = 0;
    for (const auto& shape : shapes) series += shape.size();
    NewtonSeries newton(s.f, xs, series);
    std::vector<uint64_t> latest(series);
    size_t used = xs.size();
    for (size_t q = 0; q < xs.size(); ++q) {
      point[j] = xs[q];
      if (run != nullptr) {
        const std::vector<std::vector<uint64_t>> ws = (*run)(point, b, widest);
        for (size_t r = 0; r < widest; ++r) {
          for (size_t i = 0; i < k; ++i) column[i][r] = r < ws.size() ? component(ws[r], i) : 0;
        }
      } else {
        std::vector<uint64_t> power(j, 1);
        for (size_t r = 0; r < widest; ++r) {
          std::copy(power.begin(), power.end(), point.begin());
          std::vector<uint64_t> w = box(point);
          for (size_t i = 0; i < k; ++i) column[i][r] = component(w, i);
          for (size_t v = 0; v < j; ++v) power[v] = s.f.mul(power[v], b[v]);
        }
      }
      for (size_t i = 0; i < k; ++i) {
        if (shapes[i].empty()) continue;
        std::vector<uint64_t> rhs(column[i].begin(), column[i].begin() + static_cast<std::ptrdiff_t>(shapes[i].size()));
        auto c = solve_transposed_vandermonde(s.f, nodes[i], rhs);
        if (!c) throw singular_vandermonde_error();
        for (size_t t = 0; t < shapes[i].size(); ++t) values[i][t][q] = (*c)[t];
      }
      if (s.stop_early) {
        size_t at = 0;
        for (size_t i = 0; i < k; ++i) {
          for (size_t t = 0; t < shapes[i].size(); ++t) latest[at++] = values[i][t][q];
        }
        if (newton.add(q, latest)) {
          used = q + 1;
          break;
        }
      }
    }
    const std::vector<uint64_t> xs_used(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(used));
    for (size_t i = 0; i < k; ++i) {
      std::vector<Term> next;
      for (size_t t = 0; t < shapes[i].size(); ++t) {
        values[i][t].resize(used);
        for (const SparseTerm& term : univariate_terms(xs_used, values[i][t], s, state)) {
          ExponentKey key = shapes[i][t].key;
          key.push_back(static_cast<uint32_t>(term.exponent));
          next.push_back({std::move(key), term.coeff});
        }
      }
      if (next.size() > kMaxSparseComponents) {
        throw LimitExceeded("sparse interpolation: more than " + std::to_string(kMaxSparseComponents) + " terms");
      }
      shapes[i] = std::move(next);
    }
  }
  for (size_t i = 0; i < k; ++i) {
    for (Term& t : shapes[i]) {
      t.key.resize(n, 0);
      maps[i].emplace(std::move(t.key), t.coeff);
    }
  }
  return maps;
}

Settings settings_for(uint64_t t, uint32_t d, uint64_t p) {
  Settings s{PrimeField{p}, t, d, std::nullopt};
  if (d > t) s.group = unit_group(p);
  return s;
}

}  // namespace

void check_sparse_interp(uint64_t t, uint32_t d, uint64_t p) {
  const bool ben_or_tiwari_path = d > t && t > 0;
  check_interp_prime(p, t, false);
  if (ben_or_tiwari_path) {
    if (p - 1 <= d) throw prime_below_degree_error(p, d);
    check_interp_prime(p, t, true);
  }
}

std::vector<ExponentMap> sparse_interp_vector(const VectorOracle& box, size_t n, size_t k, uint64_t t, uint32_t d,
                                              uint64_t p, RandomState& state, const VectorInterpOptions& options) {
  Settings s = settings_for(t, d, p);
  s.stop_early = options.stop_early && !s.group;
  return vector_interp(box, options.run, n, k, s, state);
}

MultiPolyFp sparse_interp(const PointOracle& box, std::vector<ExprId> vars, uint64_t t, uint32_t d, uint64_t p,
                          uint64_t seed) {
  check_sparse_interp(t, d, p);
  RandomState state = seeded_state(seed);
  VectorOracle one = [&](std::span<const uint64_t> point) { return std::vector<uint64_t>{box(point) % p}; };
  std::vector<ExponentMap> maps = sparse_interp_vector(one, vars.size(), 1, t, d, p, state);
  MultiPolyFp out;
  out.vars = std::move(vars);
  out.modulus = p;
  // The oracle's monomials come with one exponent per variable; the value
  // keeps keys in their trimmed form, as every other MultiPolyFp does.
  for (auto& [key, c] : maps[0]) out.terms.emplace(trim_exponent_key(key), c);
  return out;
}

}  // namespace quorvane
