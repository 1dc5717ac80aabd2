#include "core/ideal/univariate_representation.hpp"

#include <flint/fmpq.h>
#include <flint/fmpq_poly.h>
#include <flint/fmpz.h>
#include <flint/nmod.h>
#include <flint/nmod_mat.h>
#include <flint/nmod_poly.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <span>

#include "core/algebra/factor_q.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/flint/rat_mat.hpp"

namespace quorvane {

namespace {

// Forms of the list after the variables themselves: Σ (k + 1)^a·x_k for a
// from 1 up to this.
constexpr int64_t kPowerForms = 8;
// Primes a form is tried modulo before the next form: one that does not
// divide a denominator and keeps the degree suffices unless it is unlucky.
constexpr int kSeparationPrimes = 2;
// The most primes a lift takes (about 10^6 bits of each coefficient) before
// the representation is given up.
constexpr size_t kMostPrimes = 16384;

// The forms of the list, in order.
std::vector<std::vector<int64_t>> candidate_forms(size_t n) {
  std::vector<std::vector<int64_t>> forms;
  for (size_t k = n; k-- > 0;) {
    std::vector<int64_t> f(n, 0);
    f[k] = 1;
    forms.push_back(std::move(f));
  }
  for (int64_t a = 1; a <= kPowerForms && n > 1; ++a) {
    std::vector<int64_t> f(n, 1);
    for (size_t k = 0; k < n; ++k) {
      for (int64_t i = 0; i < a; ++i) f[k] *= static_cast<int64_t>(k + 1);
    }
    forms.push_back(std::move(f));
  }
  return forms;
}

// The word primes in turn, from 2^62 up.
class PrimeStream {
 public:
  mp_limb_t next() { return p_ = n_nextprime(p_, 1); }

 private:
  mp_limb_t p_ = UWORD(1) << 62;
};

// A form's value modulo p.
mp_limb_t residue_of(int64_t c, const nmod_t& mod) {
  const mp_limb_t magnitude = static_cast<mp_limb_t>(c < 0 ? -c : c) % mod.n;
  return c < 0 ? nmod_neg(magnitude, mod) : magnitude;
}

// The multiplication matrices modulo p, absent when p divides a denominator.
std::optional<std::vector<NmodMat>> images_of(const std::vector<FlintRatMat>& by_variable, mp_limb_t p) {
  std::vector<NmodMat> out;
  out.reserve(by_variable.size());
  for (const FlintRatMat& m : by_variable) {
    std::optional<NmodMat> image = m.modulo(p);
    if (!image) return std::nullopt;
    out.push_back(std::move(*image));
  }
  return out;
}

// Multiplication by ℓ modulo p.
NmodMat form_image(const std::vector<NmodMat>& by_variable, const std::vector<int64_t>& form, mp_limb_t p) {
  const slong d = nmod_mat_nrows(by_variable.front().get());
  NmodMat out(d, d, p);
  const nmod_t mod = out.get()->mod;
  for (size_t k = 0; k < form.size(); ++k) {
    if (form[k] != 0) nmod_mat_scalar_addmul_ui(out.get_mutable(), out.get(), by_variable[k].get(), residue_of(form[k], mod));
  }
  return out;
}

// The square-free part of ℓ's characteristic polynomial modulo p, monic.
NmodPoly square_free_eliminant(const NmodMat& form, mp_limb_t p) {
  NmodPoly chi(p), derivative(p), common(p), out(p);
  nmod_mat_charpoly(chi.get_mutable(), form.get());
  nmod_poly_derivative(derivative.get_mutable(), chi.get());
  nmod_poly_gcd(common.get_mutable(), chi.get(), derivative.get());
  nmod_poly_div(out.get_mutable(), chi.get(), common.get());
  nmod_poly_make_monic(out.get_mutable(), out.get());
  return out;
}

// Row vector times matrix modulo p.
void times(NmodMat& row, const NmodMat& m, NmodMat& scratch) {
  nmod_mat_mul(scratch.get_mutable(), row.get(), m.get());
  nmod_mat_swap(row.get_mutable(), scratch.get_mutable());
}

// tr(L_{b_j}) for every standard monomial b_j, modulo p: as
// (L_{b_j})_ii = (L_{b_i})_ij, the row of traces is Σ_i e_i^T·L_{b_i}, each
// term a chain of deg(b_i) row-times-matrix products.
NmodMat trace_row(const std::vector<NmodMat>& by_variable, const std::vector<std::pair<size_t, size_t>>& chain,
                  mp_limb_t p, Budget* budget) {
  const slong d = static_cast<slong>(chain.size());
  NmodMat traces(1, d, p), row(1, d, p), scratch(1, d, p);
  const nmod_t mod = traces.get()->mod;
  for (slong i = 0; i < d; ++i) {
    nmod_mat_zero(row.get_mutable());
    nmod_mat_entry(row.get_mutable(), 0, i) = 1;
    for (size_t at = static_cast<size_t>(i); at != 0; at = chain[at].first) {
      charge(budget, static_cast<uint64_t>(d) * static_cast<uint64_t>(d) / 16 + 1);
      times(row, by_variable[chain[at].second], scratch);
    }
    for (slong j = 0; j < d; ++j) {
      nmod_mat_entry(traces.get_mutable(), 0, j) =
          nmod_add(nmod_mat_entry(traces.get(), 0, j), nmod_mat_entry(row.get(), 0, j), mod);
    }
  }
  return traces;
}

// One prime's image of f and of g_0, ..., g_n: coefficient lists, lowest
// degree first (f monic with `distinct` + 1 of them, each g with
// `distinct`). Absent when p divides a denominator or ℓ's eliminant drops
// degree modulo p.
struct PrimeImage {
  std::vector<mp_limb_t> eliminant;
  std::vector<std::vector<mp_limb_t>> g;
};

std::optional<PrimeImage> image_modulo(const std::vector<FlintRatMat>& by_variable,
                                       const std::vector<std::pair<size_t, size_t>>& chain,
                                       const std::vector<int64_t>& form, size_t distinct, mp_limb_t p,
                                       Budget* budget) {
  const std::optional<std::vector<NmodMat>> images = images_of(by_variable, p);
  if (!images) return std::nullopt;
  const NmodMat multiply = form_image(*images, form, p);
  const slong d = nmod_mat_nrows(multiply.get());
  charge(budget, static_cast<uint64_t>(d) * static_cast<uint64_t>(d) * static_cast<uint64_t>(d) / 16 + 1);
  const NmodPoly f = square_free_eliminant(multiply, p);
  if (f.degree() != static_cast<int64_t>(distinct)) return std::nullopt;
  const nmod_t mod = multiply.get()->mod;
  // tr(v·ℓ^j) for v = 1 and each variable: the row of traces times ℓ^j,
  // read at the coordinates of v (those of x_k are column 0 of x_k's matrix).
  const size_t n = images->size();
  std::vector<std::vector<mp_limb_t>> traces(n + 1, std::vector<mp_limb_t>(distinct));
  NmodMat row = trace_row(*images, chain, p, budget), scratch(1, d, p);
  for (size_t j = 0; j < distinct; ++j) {
    if (j > 0) {
      charge(budget, static_cast<uint64_t>(d) * static_cast<uint64_t>(d) / 16 + 1);
      times(row, multiply, scratch);
    }
    traces[0][j] = nmod_mat_entry(row.get(), 0, 0);
    for (size_t k = 0; k < n; ++k) {
      mp_limb_t sum = 0;
      for (slong r = 0; r < d; ++r) {
        sum = nmod_add(sum, nmod_mul(nmod_mat_entry(row.get(), 0, r), nmod_mat_entry((*images)[k].get(), r, 0), mod), mod);
      }
      traces[k + 1][j] = sum;
    }
  }
  PrimeImage out;
  for (size_t i = 0; i <= distinct; ++i) out.eliminant.push_back(f.coeff(i));
  out.g.assign(n + 1, std::vector<mp_limb_t>(distinct, 0));
  for (size_t v = 0; v <= n; ++v) {
    for (size_t j = 0; j < distinct; ++j) {
      mp_limb_t sum = 0;
      for (size_t i = j + 1; i <= distinct; ++i) sum = nmod_add(sum, nmod_mul(out.eliminant[i], traces[v][i - j - 1], mod), mod);
      out.g[v][j] = sum;
    }
  }
  return out;
}

// Integers known modulo a growing product of primes, each coefficient of
// the images by the Chinese remainders.
class Lift {
 public:
  explicit Lift(size_t count) : values_(count) {}
  void add(const std::vector<mp_limb_t>& residues, mp_limb_t p) {
    for (size_t i = 0; i < values_.size(); ++i) {
      fmpz_CRT_ui(values_[i].get_mutable(), values_[i].get(), modulus_.get(), residues[i], p, 0);
    }
    fmpz_mul_ui(modulus_.get_mutable(), modulus_.get(), p);
  }
  // The rationals the values stand for, when every one has a small enough
  // one (rational reconstruction).
  std::optional<std::vector<BigRat>> rationals() const {
    std::vector<BigRat> out(values_.size());
    fmpq_t q;
    fmpq_init(q);
    bool all = true;
    for (size_t i = 0; i < values_.size() && all; ++i) {
      all = fmpq_reconstruct_fmpz(q, values_[i].get(), modulus_.get()) != 0;
      if (!all) break;
      fmpz_get_mpz(mpq_numref(out[i].get_mutable()), fmpq_numref(q));
      fmpz_get_mpz(mpq_denref(out[i].get_mutable()), fmpq_denref(q));
    }
    fmpq_clear(q);
    if (!all) return std::nullopt;
    return out;
  }

 private:
  std::vector<FlintInteger> values_;
  FlintInteger modulus_ = FlintInteger::from_i64(1);
};

// The flat list of an image's coefficients: f's, then each g's.
std::vector<mp_limb_t> flattened(const PrimeImage& image) {
  std::vector<mp_limb_t> out = image.eliminant;
  for (const std::vector<mp_limb_t>& g : image.g) out.insert(out.end(), g.begin(), g.end());
  return out;
}

UnivariateRepresentation unflattened(const std::vector<BigRat>& c, const std::vector<int64_t>& form, size_t distinct) {
  UnivariateRepresentation out;
  out.form = form;
  const auto part = [&](size_t first, size_t count) {
    return FlintRatPoly::from_rationals(std::span<const BigRat>(c.data() + first, count));
  };
  out.eliminant = part(0, distinct + 1);
  out.denominator = part(distinct + 1, distinct);
  for (size_t k = 0; k < form.size(); ++k) out.numerators.push_back(part((k + 2) * distinct + 1, distinct));
  return out;
}

// a·b modulo f.
FlintRatPoly times_modulo(const FlintRatPoly& a, const FlintRatPoly& b, const FlintRatPoly& f, Budget* budget) {
  charge(budget, static_cast<uint64_t>(std::max<int64_t>(1, f.degree())) *
                     static_cast<uint64_t>(std::max<int64_t>(1, f.degree())) / 4 + 1);
  FlintRatPoly product = a * b;
  FlintRatPoly out;
  fmpq_poly_rem(out.get_mutable(), product.get(), f.get());
  return out;
}

// p^0, ..., p^top modulo f.
std::vector<FlintRatPoly> powers_modulo(const FlintRatPoly& p, uint32_t top, const FlintRatPoly& f, Budget* budget) {
  std::vector<FlintRatPoly> out;
  out.push_back(FlintRatPoly::from_rationals(std::vector<BigRat>{BigRat::from_i64(1)}));
  for (uint32_t e = 1; e <= top; ++e) out.push_back(times_modulo(out.back(), p, f, budget));
  return out;
}

// The largest total degree of the generator's terms.
uint64_t total_degree(const GbPoly& g) {
  uint64_t degree = 0;
  for (size_t t = 0; t < g.term_count(); ++t) {
    uint64_t d = 0;
    for (const uint32_t e : g.exponents(t)) d += e;
    degree = std::max(degree, d);
  }
  return degree;
}

// Whether g_0^d·F(g/g_0) ≡ 0 modulo φ for every generator F of total degree
// d, the g already reduced modulo φ.
bool generators_vanish_modulo(const std::vector<GbPoly>& generators, const std::vector<FlintRatPoly>& numerators,
                              const FlintRatPoly& denominator, const FlintRatPoly& phi, Budget* budget) {
  std::vector<uint32_t> top(numerators.size(), 0);
  uint64_t degree = 0;
  for (const GbPoly& g : generators) {
    degree = std::max(degree, total_degree(g));
    for (size_t t = 0; t < g.term_count(); ++t) {
      const ExponentView e = g.exponents(t);
      for (size_t k = 0; k < e.size() && k < top.size(); ++k) top[k] = std::max(top[k], e[k]);
    }
  }
  std::vector<std::vector<FlintRatPoly>> powers;
  for (size_t k = 0; k < numerators.size(); ++k) powers.push_back(powers_modulo(numerators[k], top[k], phi, budget));
  const std::vector<FlintRatPoly> denominator_powers =
      powers_modulo(denominator, static_cast<uint32_t>(degree), phi, budget);
  for (const GbPoly& g : generators) {
    const uint64_t d = total_degree(g);
    FlintRatPoly sum;
    for (size_t t = 0; t < g.term_count(); ++t) {
      const ExponentView e = g.exponents(t);
      uint64_t own = 0;
      for (const uint32_t k : e) own += k;
      FlintRatPoly term = denominator_powers[d - own];
      for (size_t k = 0; k < e.size(); ++k) {
        if (e[k] != 0) term = times_modulo(term, powers[k][e[k]], phi, budget);
      }
      const std::vector<BigRat> c{g.coefficient(t)};
      sum = sum + term * FlintRatPoly::from_rationals(c);
    }
    if (!sum.is_zero()) return false;
  }
  return true;
}

// p modulo φ.
FlintRatPoly reduced(const FlintRatPoly& p, const FlintRatPoly& phi) {
  FlintRatPoly out;
  fmpq_poly_rem(out.get_mutable(), p.get(), phi.get());
  return out;
}

// The global parts of the check: f monic of degree `distinct` and
// square-free, g_0 coprime to it, Σ form_k·g_k ≡ T·g_0 modulo f.
bool well_formed(const UnivariateRepresentation& r, size_t distinct) {
  const FlintRatPoly& f = r.eliminant;
  if (f.degree() != static_cast<int64_t>(distinct) || !(f.coefficient(f.degree()) == BigRat::from_i64(1))) return false;
  FlintRatPoly derivative;
  fmpq_poly_derivative(derivative.get_mutable(), f.get());
  if (FlintRatPoly::gcd(f, derivative).degree() != 0 || r.denominator.is_zero() ||
      FlintRatPoly::gcd(f, r.denominator).degree() != 0) {
    return false;
  }
  FlintRatPoly form_value;
  for (size_t k = 0; k < r.form.size(); ++k) {
    const std::vector<BigRat> c{BigRat::from_i64(r.form[k])};
    form_value = form_value + r.numerators[k] * FlintRatPoly::from_rationals(c);
  }
  const std::vector<BigRat> t{BigRat(), BigRat::from_i64(1)};
  return reduced(form_value - r.denominator * FlintRatPoly::from_rationals(t), f).is_zero();
}

// The exact check of the contract, factor by factor of f (a rational root,
// the common case of products of lines and planes, is a rational point to
// substitute; another factor a quotient of lower degree than f's).
bool represents(const UnivariateRepresentation& r, const std::vector<GbPoly>& generators, size_t distinct,
                Budget* budget) {
  if (!well_formed(r, distinct)) return false;
  const std::vector<BigRat> coefficients = r.eliminant.to_rationals();
  std::vector<FlintRatPoly> factors;
  for (const MonicFactor& m : monic_factors_over_q(coefficients, budget)) {
    factors.push_back(FlintRatPoly::from_rationals(m.coefficients));
  }
  if (factors.empty()) factors.push_back(r.eliminant);
  for (const FlintRatPoly& phi : factors) {
    std::vector<FlintRatPoly> numerators;
    for (const FlintRatPoly& g : r.numerators) numerators.push_back(reduced(g, phi));
    if (!generators_vanish_modulo(generators, numerators, reduced(r.denominator, phi), phi, budget)) return false;
  }
  return true;
}

// The first form of the list that separates the solutions, with the prime
// that showed it; absent when none does.
std::optional<std::vector<int64_t>> separating_form(const std::vector<FlintRatMat>& by_variable,
                                                    size_t distinct, PrimeStream& primes, Budget* budget) {
  for (const std::vector<int64_t>& form : candidate_forms(by_variable.size())) {
    for (int tries = 0; tries < kSeparationPrimes; ++tries) {
      const mp_limb_t p = primes.next();
      const std::optional<std::vector<NmodMat>> images = images_of(by_variable, p);
      if (!images) continue;
      const NmodMat multiply = form_image(*images, form, p);
      const uint64_t d = static_cast<uint64_t>(nmod_mat_nrows(multiply.get()));
      charge(budget, d * d * d / 16 + 1);
      if (square_free_eliminant(multiply, p).degree() == static_cast<int64_t>(distinct)) return form;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<UnivariateRepresentation> univariate_representation(const QuotientMultiplications& m,
                                                                  const std::vector<GbPoly>& generators,
                                                                  size_t distinct, Budget* budget) {
  if (distinct == 0 || m.dimension() == 0 || m.by_variable.empty()) return std::nullopt;
  std::vector<FlintRatMat> by_variable;
  for (const auto& rows : m.by_variable) by_variable.push_back(FlintRatMat::from_square_rows(rows));
  PrimeStream primes;
  const std::optional<std::vector<int64_t>> form = separating_form(by_variable, distinct, primes, budget);
  if (!form) return std::nullopt;
  const size_t count = (distinct + 1) + (by_variable.size() + 1) * distinct;
  Lift lift(count);
  std::optional<std::vector<BigRat>> last;
  // Reconstruction is tried whenever the primes have grown by half, and a
  // candidate that two attempts agree on is checked exactly.
  size_t used = 0, next_attempt = 1;
  for (size_t tried = 0; tried < kMostPrimes; ++tried) {
    const mp_limb_t p = primes.next();
    const std::optional<PrimeImage> image = image_modulo(by_variable, m.chain, *form, distinct, p, budget);
    if (!image) continue;
    lift.add(flattened(*image), p);
    if (++used < next_attempt) continue;
    next_attempt = used + std::max<size_t>(1, used / 2);
    std::optional<std::vector<BigRat>> candidate = lift.rationals();
    if (!candidate) continue;
    if (last && *last == *candidate) {
      UnivariateRepresentation r = unflattened(*candidate, *form, distinct);
      if (represents(r, generators, distinct, budget)) return r;
    }
    last = std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace quorvane
