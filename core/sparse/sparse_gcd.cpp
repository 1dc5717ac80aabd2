#include "core/sparse/sparse_gcd.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/prime_stream.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/modular/crt.hpp"
#include "core/modular/reduce.hpp"
#include "core/sparse/ben_or_tiwari.hpp"
#include "core/sparse/fp_poly.hpp"
#include "core/sparse/tail_evaluator.hpp"
#include "core/sparse/zippel.hpp"

namespace quorvane {

FpPoly eval_tail_mod_p(const MultiPolyFp& poly, std::span<const uint64_t> y) {
  const PrimeField f{poly.modulus};
  size_t length = 1;
  // Powers of each point value up to the largest exponent met: one table
  // lookup per variable and term instead of a power by squaring.
  std::vector<std::vector<uint64_t>> powers;
  for (const auto& [key, c] : poly.terms) {
    length = std::max<size_t>(length, key.empty() ? 1 : size_t{key[0]} + 1);
    if (key.size() > powers.size() + 1) powers.resize(key.size() - 1);
    for (size_t i = 1; i < key.size(); ++i) {
      std::vector<uint64_t>& table = powers[i - 1];
      if (table.size() > key[i]) continue;
      const uint64_t at = i - 1 < y.size() ? y[i - 1] % f.p : 0;
      if (table.empty()) table.push_back(f.one());
      while (table.size() <= key[i]) table.push_back(f.mul(table.back(), at));
    }
  }
  FpPoly out(length, 0);
  for (const auto& [key, c] : poly.terms) {
    uint64_t v = c % f.p;
    for (size_t i = 1; i < key.size() && v != 0; ++i) v = f.mul(v, powers[i - 1][key[i]]);
    const size_t e0 = key.empty() ? 0 : key[0];
    out[e0] = f.add(out[e0], v);
  }
  return poly_trim(f, std::move(out));
}

namespace {

// A point or prime at which the images cannot be trusted.
struct UnluckyImage {};

uint32_t degree_in_first(const MultiPoly& p) {
  uint32_t d = 0;
  for (size_t k = 0; k < p.term_count(); ++k) {
    const ExponentKey key = p.key(k);
    if (!key.empty()) d = std::max(d, key[0]);
  }
  return d;
}

// The coefficients of the powers of x_0, as polynomials over the same list.
std::vector<MultiPoly> coefficients_in_first(const MultiPoly& p) {
  std::vector<std::vector<std::pair<ExponentKey, BigInt>>> parts(size_t{degree_in_first(p)} + 1);
  for (auto& [key, c] : p.terms()) {
    const size_t e = key.empty() ? 0 : key[0];
    ExponentKey rest = key;
    if (!rest.empty()) rest[0] = 0;
    parts[e].emplace_back(trim_exponent_key(std::move(rest)), std::move(c));
  }
  std::vector<MultiPoly> out;
  for (auto& part : parts) out.push_back(MultiPoly::from_terms(p.vars(), part));
  return out;
}

MultiPoly checked_gcd(const MultiPoly& a, const MultiPoly& b) {
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;
  auto g = MultiPoly::gcd(a, b);
  if (!g) contract_fail("gcd_sparse: the gcd of two coefficient polynomials failed");
  return *g;
}

// The coefficient of the highest power of x_0.
MultiPoly leading_coefficient_in_first(const MultiPoly& p) {
  const uint32_t top = degree_in_first(p);
  std::vector<std::pair<ExponentKey, BigInt>> part;
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentKey key = p.key(k);
    if ((key.empty() ? 0 : key[0]) != top) continue;
    if (!key.empty()) key[0] = 0;
    part.emplace_back(trim_exponent_key(std::move(key)), p.coeff(k));
  }
  return MultiPoly::from_terms(p.vars(), part);
}

// The gcd of p's coefficients in x_0 (a polynomial free of x_0), the
// coefficients with fewest terms first: the gcd usually reaches 1 at the
// first, cheapest, pair.
MultiPoly content_in_first(const MultiPoly& p) {
  MultiPoly c(p.vars());
  std::vector<MultiPoly> parts = coefficients_in_first(p);
  std::stable_sort(parts.begin(), parts.end(),
                   [](const MultiPoly& a, const MultiPoly& b) { return a.term_count() < b.term_count(); });
  for (const MultiPoly& part : parts) {
    if (part.is_zero()) continue;
    c = checked_gcd(c, part);
    if (c.is_constant_value(1)) break;
  }
  return c;
}

MultiPoly exact_quotient(const MultiPoly& a, const MultiPoly& b) {
  auto q = MultiPoly::divides(a, b);
  if (!q) contract_fail("gcd_sparse: a content does not divide its polynomial");
  return *q;
}

MultiPoly normalised(MultiPoly p) {
  if (p.leading_sign() < 0) p = MultiPoly::neg(p);
  return p.primitive_part();
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

// Lifted images to a candidate: the primitive part in x_0, sign fixed.
MultiPoly candidate_from(const MultiPoly& lifted) {
  if (lifted.is_zero()) return lifted;
  MultiPoly c = lifted.vars().size() >= 2 ? content_in_first(lifted) : MultiPoly::constant(lifted.vars(), 1);
  MultiPoly q = c.is_constant_value(1) ? lifted : exact_quotient(lifted, c);
  return normalised(std::move(q));
}

// True when every coefficient c of the lift has 2·|c| < sqrt(M): the lift of
// images that still lack primes has coefficients spread over (−M/2, M/2],
// so a lift this small is the answer but for a rare accident, which the
// exact division catches. The answer is then tried after one prime, where
// waiting for two equal lifts costs a second one.
bool small_lift(const MultiPoly& lifted, const BigInt& modulus) {
  const size_t room = modulus.bit_length() / 2;
  for (size_t k = 0; k < lifted.term_count(); ++k) {
    if (lifted.coeff(k).bit_length() + 1 >= room) return false;
  }
  return true;
}

bool divides_both(const MultiPoly& f, const MultiPoly& g, const MultiPoly& h) {
  if (h.is_zero()) return false;
  return MultiPoly::divides(f, h).has_value() && MultiPoly::divides(g, h).has_value();
}

[[noreturn]] void give_up(const std::optional<SparseInterpError>& last) {
  if (last) {
    throw SparseGcdError::wrapping(SparseGcdErrorKind::Interp, *last, "interpolation step failed: " + last->message());
  }
  throw SparseGcdError(SparseGcdErrorKind::Interp,
                       "interpolation step failed: the modular images did not lift to a common divisor; the "
                       "bounds may be too small");
}

// The gcd of f and g, both primitive in x_0 with positive degree in it.
MultiPoly gcd_of_primitive(const MultiPoly& f, const MultiPoly& g, uint64_t t, uint32_t d, uint64_t seed,
                           Budget* budget) {
  const std::vector<ExprId>& vars = f.vars();
  const size_t n = vars.size();
  const MultiPoly gamma = checked_gcd(leading_coefficient_in_first(f), leading_coefficient_in_first(g));
  // The images interpolate gamma / lc(G) * G: its coefficients carry gamma's
  // terms and degrees on top of the gcd's.
  const uint64_t ti = std::min<uint64_t>(saturating_mul(std::max<uint64_t>(t, 1), gamma.term_count()), kMaxSparseTerms);
  uint64_t gamma_degree = 0;  // the largest degree of gamma in one variable
  for (size_t k = 0; k < gamma.term_count(); ++k) {
    for (uint32_t e : gamma.key(k)) gamma_degree = std::max<uint64_t>(gamma_degree, e);
  }
  const uint64_t di64 = uint64_t{d} + gamma_degree;
  const uint32_t di = static_cast<uint32_t>(std::min<uint64_t>(di64, std::numeric_limits<uint32_t>::max() - 2));
  const BigInt bound = mignotte_bound(gamma) * std::min(mignotte_bound(f), mignotte_bound(g));
  BigInt threshold = bound;
  threshold *= uint64_t{2};

  // Primes of at least 2^24 make a point at which a leading coefficient or
  // an unrelated factor vanishes rare, so few images are lost.
  PrimeStream primes = PrimeStream::upward(std::max<uint64_t>({2 * ti + 2, uint64_t{di} + 2, kSparseGcdMinPrime}));
  std::vector<CrtImage> images;
  BigInt modulus(1);
  int64_t least = -1;
  std::optional<MultiPoly> previous;
  std::optional<SparseInterpError> last_error;
  int failures = 0, restarts = 0, unlucky = 0;
  auto skip_unlucky = [&] {
    if (++unlucky > kSparseGcdUnlucky) give_up(last_error);
  };
  for (uint64_t p = primes.next();; p = primes.next()) {
    if (p == 0) give_up(last_error);  // past the last word prime
    const MultiPolyFp ff = modular_reduce(f, p), fg = modular_reduce(g, p), fgamma = modular_reduce(gamma, p);
    const PrimeField field{p};
    if (ff.is_zero() || fg.is_zero()) continue;
    RandomState state{(p * 0x9e3779b97f4a7c15ULL) ^ (p + seed)};
    if (state.x == 0) state.x = kDefaultSparseSeed;
    std::vector<uint64_t> probe(n - 1);
    for (uint64_t& v : probe) v = state.nonzero(p);
    // The interpolation evaluates at fixed small points (1 ... D + 1 on its
    // dense path); a gamma or a gcd degree that is special at one of them
    // would spoil every prime alike. The box reads y_i * scale_i instead, a
    // random point per prime, and the coefficients are scaled back below.
    std::vector<uint64_t> scale(n - 1);
    for (uint64_t& v : scale) v = state.nonzero(p);
    // The inputs at a point of the box are read at y_i * scale_i.
    const TailEvaluator eval_f(ff, scale), eval_g(fg, scale), eval_gamma(fgamma, scale);
    // The monic gcd at a point, scaled by gamma there. Where gamma does not
    // vanish, neither does lc(G), so the gcd at the point has at least G's
    // degree, and exactly that degree only when it is G's image there:
    // UnluckyImage otherwise (gamma zero, or a degree other than `expect`).
    auto image_from = [&](const FpPoly& gamma_at, const FpPoly& f_at, const FpPoly& g_at, int64_t expect) {
      const uint64_t scale = poly_eval(field, gamma_at, 0);
      if (scale == 0) throw UnluckyImage{};
      FpPoly h = poly_gcd_mod_p(field, f_at, g_at);
      if (expect >= 0 && poly_degree(field, h) != expect) throw UnluckyImage{};
      for (uint64_t& c : h) c = field.mul(c, scale);
      if (expect >= 0) h.resize(static_cast<size_t>(expect) + 1, 0);
      return h;
    };
    auto image_at = [&](std::span<const uint64_t> y, int64_t expect) {
      charge(budget);
      return image_from(eval_gamma.at(y), eval_f.at(y), eval_g.at(y), expect);
    };
    FpPoly h;
    try {
      h = image_at(probe, -1);
    } catch (const UnluckyImage&) {
      skip_unlucky();
      continue;
    }
    const int64_t degree = poly_degree(field, h);
    if (degree == 0) return MultiPoly::constant(vars, 1);
    if (least >= 0 && degree > least) {
      skip_unlucky();
      continue;
    }
    if (least < 0 || degree < least) {
      images.clear();
      modulus = BigInt(1);
      previous.reset();
      least = degree;
    }
    MultiPolyFp image;
    image.vars = vars;
    image.modulus = p;
    try {
      if (n == 1) {
        for (int64_t k = 0; k <= degree; ++k) {
          if (h[static_cast<size_t>(k)] != 0) {
            image.terms.emplace(k == 0 ? ExponentKey{} : ExponentKey{static_cast<uint32_t>(k)}, h[static_cast<size_t>(k)]);
          }
        }
      } else {
        check_sparse_interp(ti, di, p);
        VectorOracle box = [&](std::span<const uint64_t> y) { return image_at(y, degree); };
        RunOracle run = [&](std::span<const uint64_t> y, std::span<const uint64_t> anchor, size_t count) {
          charge(budget, count);
          const std::vector<FpPoly> gammas = eval_gamma.run(y, anchor, count), fs = eval_f.run(y, anchor, count),
                                    gs = eval_g.run(y, anchor, count);
          std::vector<std::vector<uint64_t>> out(count);
          for (size_t r = 0; r < count; ++r) out[r] = image_from(gammas[r], fs[r], gs[r], degree);
          return out;
        };
        std::vector<ExponentMap> coeffs =
            sparse_interp_vector(box, n - 1, static_cast<size_t>(degree) + 1, ti, di, p, state, {&run, true});
        for (size_t k = 0; k < coeffs.size(); ++k) {
          for (auto& [key, c] : coeffs[k]) {
            for (size_t i = 0; i < key.size() && i < scale.size(); ++i) {
              c = field.mul(c, field.pow(*field.inv(scale[i]), key[i]));
            }
            ExponentKey full;
            full.push_back(static_cast<uint32_t>(k));
            full.insert(full.end(), key.begin(), key.end());
            image.terms.emplace(trim_exponent_key(std::move(full)), c);
          }
        }
      }
    } catch (const UnluckyImage&) {
      skip_unlucky();
      continue;
    } catch (const SparseInterpError& e) {
      last_error = e;
      if (++failures > kSparseGcdFailures) give_up(last_error);
      continue;
    }
    failures = 0;
    unlucky = 0;
    images.push_back({std::move(image), p});
    modulus *= BigInt::from_u64(p);
    MultiPoly lifted(vars);
    try {
      lifted = lift_crt(images);
    } catch (const ModularError& e) {
      throw SparseGcdError::wrapping(SparseGcdErrorKind::Crt, e, "CRT lifting failed: " + e.message());
    }
    const bool past_bound = modulus > threshold;
    if (past_bound || (previous && *previous == lifted) || small_lift(lifted, modulus)) {
      MultiPoly candidate = candidate_from(lifted);
      if (divides_both(f, g, candidate)) return candidate;
      if (past_bound) {
        // Some image was wrong (a cancelled coefficient, an unlucky point the
        // degree test missed): start again on fresh primes.
        if (++restarts > kSparseGcdFailures) give_up(last_error);
        images.clear();
        modulus = BigInt(1);
        least = -1;
        previous.reset();
        continue;
      }
    }
    previous = std::move(lifted);
  }
}

}  // namespace

MultiPoly gcd_sparse(const MultiPoly& f, const MultiPoly& g, uint64_t term_bound, uint32_t degree_bound,
                     uint64_t seed, Budget* budget) {
  if (!MultiPoly::vars_match(f, g)) {
    throw SparseGcdError(SparseGcdErrorKind::IncompatibleVariables, "polynomials have incompatible variable lists");
  }
  if (f.is_zero()) return g;
  if (g.is_zero()) return f;
  const std::vector<ExprId>& vars = f.vars();
  if (vars.empty()) return MultiPoly::constant(vars, 1);
  // Split off the contents in x_0; their gcd is a factor of the answer.
  MultiPoly cf = vars.size() >= 2 ? content_in_first(f) : MultiPoly::constant(vars, 1);
  MultiPoly cg = vars.size() >= 2 ? content_in_first(g) : MultiPoly::constant(vars, 1);
  const MultiPoly f1 = normalised(cf.is_constant_value(1) ? f : exact_quotient(f, cf));
  const MultiPoly g1 = normalised(cg.is_constant_value(1) ? g : exact_quotient(g, cg));
  const MultiPoly content = checked_gcd(cf, cg);
  if (degree_in_first(f1) == 0 || degree_in_first(g1) == 0) return normalised(content);
  MultiPoly primitive = gcd_of_primitive(f1, g1, term_bound, degree_bound, seed, budget);
  return normalised(MultiPoly::mul(content, primitive));
}

}  // namespace quorvane
