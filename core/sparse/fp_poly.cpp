/*
 * Supplies modular polynomial arithmetic and, built on it, a randomised root finder. The finder
 * keeps a stack of monic parts, raises a random polynomial to the power (p - 1) / 2 modulo a part,
 * and uses gcds to separate the roots by the value that power takes there. Linear parts yield
 * roots directly, and parts that resist splitting are searched exhaustively if small enough. The
 * draws come from the caller's RandomState, so the order of calls affects later results.
 */
#include "core/sparse/fp_poly.hpp"

#include <utility>

#include "core/errors/area_error.hpp"
#include "core/sparse/interp_errors.hpp"

namespace quorvane {

FpPoly make_monic_mod_p(const PrimeField& f, const FpPoly& a) {
  FpPoly t = poly_trim(f, a);
  if (t.empty()) return t;
  return *poly_try_monic(f, t);
}

std::optional<PolyDivRem<PrimeField>> poly_divrem_mod_p(const PrimeField& f, const FpPoly& a, const FpPoly& b) {
  if (poly_degree(f, b) < 0) return std::nullopt;
  return poly_divrem(f, a, b);
}

FpPoly poly_mulmod_mod_p(const PrimeField& f, const FpPoly& a, const FpPoly& b, const FpPoly& m) {
  if (poly_degree(f, m) < 0) return {};
  return poly_rem(f, poly_mul(f, a, b), m);
}

FpPoly poly_powmod_mod_p(const PrimeField& f, const FpPoly& base, uint64_t e, const FpPoly& m) {
  if (poly_degree(f, m) < 0) return {};
  FpPoly result = poly_rem(f, FpPoly{f.one()}, m);
  FpPoly square = poly_rem(f, base, m);
  // Binary powering from the lowest bit: for e = 5 the result takes base, then base^4. The last
  // squaring is skipped because nothing would use it.
  while (e > 0) {
    if (e & 1) result = poly_mulmod_mod_p(f, result, square, m);
    e >>= 1;
    if (e > 0) square = poly_mulmod_mod_p(f, square, square, m);
  }
  return result;
}

FpPoly poly_gcd_mod_p(const PrimeField& f, const FpPoly& a, const FpPoly& b) { return *poly_try_gcd(f, a, b); }

std::vector<uint64_t> random_poly_mod_p(RandomState& state, uint64_t p, uint64_t count) {
  std::vector<uint64_t> r;
  r.reserve(count);
  for (uint64_t i = 0; i < count; ++i) r.push_back(state.residue(p));
  return r;
}

namespace {

// d = gcd(a, h + shift) when it splits a properly.
std::optional<FpPoly> proper_factor(const PrimeField& f, const FpPoly& a, FpPoly h, uint64_t shift) {
  // The zero polynomial is empty and needs a constant slot before the shift can be added.
  if (h.empty()) h.push_back(0);
  h[0] = f.add(h[0], shift);
  FpPoly d = poly_gcd_mod_p(f, a, h);
  const int64_t deg = poly_degree(f, d);
  if (deg > 0 && deg < poly_degree(f, a)) return d;
  return std::nullopt;
}

}  // namespace

void roots_mod_p(const PrimeField& f, const FpPoly& a, RandomState& state, std::vector<uint64_t>& out) {
  const uint64_t p = f.p;
  // Parts still to split, each monic; an explicit stack keeps the depth flat.
  std::vector<FpPoly> parts{make_monic_mod_p(f, a)};
  while (!parts.empty()) {
    FpPoly g = std::move(parts.back());
    parts.pop_back();
    const int64_t n = poly_degree(f, g);
    if (n < 1) continue;
    if (n == 1) {
      out.push_back(f.neg(g[0]));
      continue;
    }
    bool split = false;
    for (int attempt = 0; attempt < 256 && !split; ++attempt) {
      FpPoly r = random_poly_mod_p(state, p, static_cast<uint64_t>(n));
      if (poly_degree(f, r) < 0) {
        const uint64_t v = state.nonzero(p);
        r[state.step() % static_cast<uint64_t>(n)] = v;
      }
      r = poly_trim(f, std::move(r));
      FpPoly h = poly_powmod_mod_p(f, r, (p - 1) / 2, g);
      // At a root, h is 1, -1 or 0 as r is a nonzero square, a non-square or zero there, so h - 1
      // and h + 1 collect different roots. With p = 7, roots 1 and 3 and r = z, h is 1 and -1, and
      // the first gcd is z - 1.
      for (uint64_t shift : {f.neg(f.one()), f.one()}) {
        if (auto d = proper_factor(f, g, h, shift)) {
          FpPoly rest = make_monic_mod_p(f, poly_divrem(f, g, *d).quotient);
          parts.push_back(std::move(rest));
          parts.push_back(make_monic_mod_p(f, *d));
          split = true;
          break;
        }
      }
    }
    if (split) continue;
    const unsigned __int128 work = static_cast<unsigned __int128>(p) * static_cast<uint64_t>(n);
    // For p = 10007 a part of degree 249 is still searched, while degree 250 throws; roots already
    // appended stay in out.
    if (work > 2500000) throw roots_not_found_error();
    for (uint64_t x = 0; x < p; ++x) {
      if (poly_eval(f, g, x) == 0) out.push_back(x);
    }
  }
}

}  // namespace quorvane
