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

#include "core/flint/integer.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/ideal/representation_check.hpp"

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

// Multiplication by ℓ modulo p.
NmodMat form_image(const std::vector<NmodMat>& by_variable, const std::vector<int64_t>& form, mp_limb_t p) {
  const slong d = nmod_mat_nrows(by_variable.front().get());
  NmodMat out(d, d, p);
  const nmod_t mod = out.get()->mod;
  for (size_t k = 0; k < form.size(); ++k) {
    if (form[k] == 0) continue;
    nmod_mat_scalar_addmul_ui(out.get_mutable(), out.get(), by_variable[k].get(), residue_of(form[k], mod));
  }
  return out;
}

// ℓ's characteristic polynomial modulo p and its square-free part, monic.
struct Eliminant {
  NmodPoly characteristic;
  NmodPoly square_free;
};

Eliminant eliminant_of(const NmodMat& form, mp_limb_t p, Budget* budget) {
  const uint64_t d = static_cast<uint64_t>(nmod_mat_nrows(form.get()));
  charge(budget, d * d * d / 16 + 1);
  Eliminant out{NmodPoly(p), NmodPoly(p)};
  NmodPoly derivative(p), common(p);
  nmod_mat_charpoly(out.characteristic.get_mutable(), form.get());
  nmod_poly_derivative(derivative.get_mutable(), out.characteristic.get());
  nmod_poly_gcd(common.get_mutable(), out.characteristic.get(), derivative.get());
  nmod_poly_div(out.square_free.get_mutable(), out.characteristic.get(), common.get());
  nmod_poly_make_monic(out.square_free.get_mutable(), out.square_free.get());
  return out;
}

// One prime's image of f and of g_0, ..., g_n: coefficient lists, lowest
// degree first (f monic with degree + 1 of them, each g with `degree`), and
// its row of traces. Absent when p divides a denominator or ℓ's eliminant
// has another degree modulo p.
struct PrimeImage {
  std::vector<mp_limb_t> eliminant;
  std::vector<std::vector<mp_limb_t>> g;
  TraceResidues traces;
};

// tr(v·ℓ^j) for v = 1 and each variable, j below `degree`: the row of
// traces times ℓ^j, read at the coordinates of v (those of x_k are column 0
// of x_k's matrix).
std::vector<std::vector<mp_limb_t>> traces_of_powers(const std::vector<NmodMat>& images, const NmodMat& multiply,
                                                     const std::vector<mp_limb_t>& traces, size_t degree,
                                                     Budget* budget) {
  const slong d = nmod_mat_nrows(multiply.get());
  const nmod_t mod = multiply.get()->mod;
  NmodMat row(1, d, mod.n), scratch(1, d, mod.n);
  for (slong j = 0; j < d; ++j) nmod_mat_entry(row.get_mutable(), 0, j) = traces[static_cast<size_t>(j)];
  std::vector<std::vector<mp_limb_t>> out(images.size() + 1, std::vector<mp_limb_t>(degree));
  for (size_t j = 0; j < degree; ++j) {
    if (j > 0) {
      charge(budget, static_cast<uint64_t>(d) * static_cast<uint64_t>(d) / 16 + 1);
      nmod_mat_mul(scratch.get_mutable(), row.get(), multiply.get());
      nmod_mat_swap(row.get_mutable(), scratch.get_mutable());
    }
    out[0][j] = nmod_mat_entry(row.get(), 0, 0);
    for (size_t k = 0; k < images.size(); ++k) {
      mp_limb_t sum = 0;
      for (slong r = 0; r < d; ++r) {
        sum = nmod_add(sum, nmod_mul(nmod_mat_entry(row.get(), 0, r), nmod_mat_entry(images[k].get(), r, 0), mod), mod);
      }
      out[k + 1][j] = sum;
    }
  }
  return out;
}

std::optional<PrimeImage> image_modulo(const MatrixImages& matrices,
                                       const std::vector<std::pair<size_t, size_t>>& chain,
                                       const std::vector<int64_t>& form, size_t degree, mp_limb_t p,
                                       Budget* budget) {
  const std::optional<std::vector<NmodMat>> images = matrices.modulo(p);
  if (!images) return std::nullopt;
  const NmodMat multiply = form_image(*images, form, p);
  const Eliminant e = eliminant_of(multiply, p, budget);
  if (e.square_free.degree() != static_cast<int64_t>(degree)) return std::nullopt;
  PrimeImage out{{}, {}, TraceResidues{p, trace_residues(*images, chain, budget)}};
  const std::vector<std::vector<mp_limb_t>> traces =
      traces_of_powers(*images, multiply, out.traces.traces, degree, budget);
  const nmod_t mod = multiply.get()->mod;
  for (size_t i = 0; i <= degree; ++i) out.eliminant.push_back(e.square_free.coeff(i));
  out.g.assign(traces.size(), std::vector<mp_limb_t>(degree, 0));
  for (size_t v = 0; v < traces.size(); ++v) {
    for (size_t j = 0; j < degree; ++j) {
      mp_limb_t sum = 0;
      for (size_t i = j + 1; i <= degree; ++i) {
        sum = nmod_add(sum, nmod_mul(out.eliminant[i], traces[v][i - j - 1], mod), mod);
      }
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

UnivariateRepresentation unflattened(const std::vector<BigRat>& c, const std::vector<int64_t>& form, size_t degree) {
  UnivariateRepresentation out;
  out.form = form;
  const auto part = [&](size_t first, size_t count) {
    return FlintRatPoly::from_rationals(std::span<const BigRat>(c.data() + first, count));
  };
  out.eliminant = part(0, degree + 1);
  out.denominator = part(degree + 1, degree);
  for (size_t k = 0; k < form.size(); ++k) out.numerators.push_back(part((k + 2) * degree + 1, degree));
  return out;
}

// The multiplicity in ℓ's characteristic polynomial of each irreducible
// factor of f, read modulo a prime where f keeps its degree (so its
// factors stay square-free and coprime there); absent when no prime tried
// gives them or they do not add up to the quotient's dimension.
std::optional<std::vector<uint32_t>> factor_multiplicities(const UnivariateRepresentation& r,
                                                           const MatrixImages& matrices, PrimeStream& primes,
                                                           Budget* budget) {
  for (int tries = 0; tries < kSeparationPrimes; ++tries) {
    const mp_limb_t p = primes.next();
    const std::optional<std::vector<NmodMat>> images = matrices.modulo(p);
    if (!images) continue;
    const Eliminant e = eliminant_of(form_image(*images, r.form, p), p, budget);
    if (e.square_free.degree() != r.eliminant.degree()) continue;
    std::vector<uint32_t> out;
    NmodPoly rest = e.characteristic, quotient(p), remainder(p);
    uint64_t total = 0;
    for (const FlintRatPoly& phi : r.factors) {
      NmodPoly factor(p);
      for (int64_t i = 0; i <= phi.degree(); ++i) {
        const BigRat c = phi.coefficient(i);
        const mp_limb_t den = c.denominator_mod_u64(p);
        if (den == 0) return std::nullopt;
        factor.set_coeff(static_cast<uint64_t>(i), nmod_mul(c.numerator_mod_u64(p), n_invmod(den, p), rest.get()->mod));
      }
      uint32_t m = 0;
      for (;;) {
        nmod_poly_divrem(quotient.get_mutable(), remainder.get_mutable(), rest.get(), factor.get());
        if (!remainder.is_zero()) break;
        nmod_poly_swap(rest.get_mutable(), quotient.get_mutable());
        ++m;
      }
      out.push_back(m);
      total += static_cast<uint64_t>(m) * static_cast<uint64_t>(phi.degree());
    }
    if (total != static_cast<uint64_t>(nmod_mat_nrows((*images)[0].get()))) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// Each form of the list with the degree its square-free eliminant has
// modulo the primes tried (the largest: a prime can only lower it, so the
// largest over the forms is at most the number of distinct solutions, and
// a separating form reaches it at a prime that is not unlucky), the
// largest degree first, the list's order kept among equals.
std::vector<std::pair<std::vector<int64_t>, size_t>> forms_by_degree(const MatrixImages& matrices,
                                                                     PrimeStream& primes, Budget* budget) {
  std::vector<std::pair<std::vector<int64_t>, size_t>> out;
  for (std::vector<int64_t>& form : candidate_forms(matrices.count())) out.emplace_back(std::move(form), 0);
  for (int tries = 0; tries < kSeparationPrimes; ++tries) {
    const std::optional<std::vector<NmodMat>> images = matrices.modulo(primes.next());
    if (!images) continue;
    for (auto& [form, degree] : out) {
      const NmodMat multiply = form_image(*images, form, (*images)[0].get()->mod.n);
      const Eliminant e = eliminant_of(multiply, multiply.get()->mod.n, budget);
      degree = std::max(degree, static_cast<size_t>(e.square_free.degree()));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

// The representation over the form ℓ, proven; absent when the checks fail
// (ℓ does not separate the solutions: the lift settles on the quotients of
// sums of traces, which are no points of the system) or the lift passes
// kMostPrimes.
std::optional<UnivariateRepresentation> representation_over(const QuotientMultiplications& m,
                                                            const MatrixImages& matrices,
                                                            const std::vector<GbPoly>& generators,
                                                            const std::vector<int64_t>& form, size_t degree,
                                                            PrimeStream& primes, Budget* budget) {
  Lift lift((degree + 1) + (matrices.count() + 1) * degree);
  std::vector<TraceResidues> residues;
  std::optional<std::vector<BigRat>> last;
  // Reconstruction is tried whenever the primes have grown by half, and a
  // candidate that two attempts agree on is checked exactly.
  size_t used = 0, next_attempt = 1;
  for (size_t tried = 0; tried < kMostPrimes; ++tried) {
    const mp_limb_t p = primes.next();
    std::optional<PrimeImage> image = image_modulo(matrices, m.chain, form, degree, p, budget);
    if (!image) continue;
    lift.add(flattened(*image), p);
    residues.push_back(std::move(image->traces));
    if (++used < next_attempt) continue;
    next_attempt = used + std::max<size_t>(1, used / 2);
    std::optional<std::vector<BigRat>> candidate = lift.rationals();
    if (!candidate) continue;
    if (last && *last == *candidate) {
      UnivariateRepresentation r = unflattened(*candidate, form, degree);
      if (!vanishes_on_representation(r, generators, budget)) return std::nullopt;
      std::optional<std::vector<uint32_t>> multiplicities = factor_multiplicities(r, matrices, primes, budget);
      if (!multiplicities) return std::nullopt;
      r.multiplicities = std::move(*multiplicities);
      if (accounts_for_every_solution(r, m, matrices, std::move(residues), budget)) return r;
      return std::nullopt;
    }
    last = std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace

std::optional<UnivariateRepresentation> univariate_representation(const QuotientMultiplications& m,
                                                                  const std::vector<GbPoly>& generators,
                                                                  Budget* budget) {
  if (m.dimension() == 0 || m.by_variable.empty()) return std::nullopt;
  const MatrixImages matrices(m);
  PrimeStream primes;
  for (const auto& [form, degree] : forms_by_degree(matrices, primes, budget)) {
    if (degree == 0) break;
    if (std::optional<UnivariateRepresentation> r =
            representation_over(m, matrices, generators, form, degree, primes, budget)) {
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace quorvane
