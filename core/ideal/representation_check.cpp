#include "core/ideal/representation_check.hpp"

#include <flint/fmpq_poly.h>
#include <flint/fmpz.h>
#include <flint/nmod_vec.h>
#include <flint/nmod.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "core/algebra/factor_q.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

namespace {

FlintRatPoly constant_poly(const BigRat& c) { return FlintRatPoly::from_rationals(std::vector<BigRat>{c}); }

// a·b modulo f, charged by its coefficient products' words: the values
// of a representation reach thousands of bits, where a product of two
// such coefficients costs far more than a word's.
FlintRatPoly times_modulo(const FlintRatPoly& a, const FlintRatPoly& b, const FlintRatPoly& f, Budget* budget) {
  const uint64_t degree = static_cast<uint64_t>(std::max<int64_t>(1, f.degree()));
  const uint64_t words = (a.height_bits() + b.height_bits() + f.height_bits()) / 64 + 1;
  charge(budget, (degree * degree / 4 + 1) * words);
  FlintRatPoly product = a * b;
  FlintRatPoly out;
  fmpq_poly_rem(out.get_mutable(), product.get(), f.get());
  return out;
}

// p modulo φ.
FlintRatPoly reduced(const FlintRatPoly& p, const FlintRatPoly& phi) {
  FlintRatPoly out;
  fmpq_poly_rem(out.get_mutable(), p.get(), phi.get());
  return out;
}

uint64_t total_degree(const ExponentView& e) {
  uint64_t d = 0;
  for (const uint32_t k : e) d += k;
  return d;
}

// Products g_0^(e_0)·g_1^(e_1)···g_n^(e_n) modulo φ, each formed once from
// one with an exponent less (a term's monomial, homogenised to its
// generator's degree, is one such product; generators share most of them).
class HomogeneousProducts {
 public:
  HomogeneousProducts(std::vector<FlintRatPoly> bases, const FlintRatPoly& phi, Budget* budget)
      : bases_(std::move(bases)), phi_(phi), budget_(budget) {}

  const FlintRatPoly& of(const std::vector<uint32_t>& e) {
    if (auto it = known_.find(e); it != known_.end()) return it->second;
    const auto first = std::find_if(e.begin(), e.end(), [](uint32_t k) { return k != 0; });
    FlintRatPoly value;
    if (first == e.end()) {
      value = constant_poly(BigRat::from_i64(1));
    } else {
      std::vector<uint32_t> lower = e;
      --lower[static_cast<size_t>(first - e.begin())];
      value = times_modulo(of(lower), bases_[static_cast<size_t>(first - e.begin())], phi_, budget_);
    }
    return known_.emplace(e, std::move(value)).first->second;
  }

 private:
  std::vector<FlintRatPoly> bases_;  // g_0, g_1, ..., g_n modulo φ
  const FlintRatPoly& phi_;
  Budget* budget_;
  std::map<std::vector<uint32_t>, FlintRatPoly> known_;
};

// Whether g_0^d·F(g/g_0) ≡ 0 modulo φ for every generator F of total degree
// d, the g already reduced modulo φ.
bool generators_vanish_modulo(const std::vector<GbPoly>& generators, const std::vector<FlintRatPoly>& numerators,
                              const FlintRatPoly& denominator, const FlintRatPoly& phi, Budget* budget) {
  std::vector<FlintRatPoly> bases{denominator};
  bases.insert(bases.end(), numerators.begin(), numerators.end());
  HomogeneousProducts products(std::move(bases), phi, budget);
  for (const GbPoly& g : generators) {
    uint64_t d = 0;
    for (size_t t = 0; t < g.term_count(); ++t) d = std::max(d, total_degree(g.exponents(t)));
    FlintRatPoly sum;
    FlintInteger num, den;
    std::vector<uint32_t> e(numerators.size() + 1);
    for (size_t t = 0; t < g.term_count(); ++t) {
      const ExponentView x = g.exponents(t);
      e[0] = static_cast<uint32_t>(d - total_degree(x));
      for (size_t k = 0; k < numerators.size(); ++k) e[k + 1] = k < x.size() ? x[k] : 0;
      FlintRatPoly term = products.of(e);
      // By numerator and denominator: FLINT 3 deprecates the GMP-rational form.
      mpq_srcptr c = g.coefficient(t).get();
      fmpz_set_mpz(num.get_mutable(), mpq_numref(c));
      fmpz_set_mpz(den.get_mutable(), mpq_denref(c));
      fmpq_poly_scalar_mul_fmpz(term.get_mutable(), term.get(), num.get());
      fmpq_poly_scalar_div_fmpz(term.get_mutable(), term.get(), den.get());
      sum = sum + term;
    }
    if (!sum.is_zero()) return false;
  }
  return true;
}

// The global parts of the check: f monic and square-free, g_0 coprime to
// it, Σ form_k·g_k ≡ T·g_0 modulo f.
bool well_formed(const UnivariateRepresentation& r) {
  const FlintRatPoly& f = r.eliminant;
  if (f.degree() < 1 || !(f.coefficient(f.degree()) == BigRat::from_i64(1))) return false;
  FlintRatPoly derivative;
  fmpq_poly_derivative(derivative.get_mutable(), f.get());
  if (FlintRatPoly::gcd(f, derivative).degree() != 0 || r.denominator.is_zero() ||
      FlintRatPoly::gcd(f, r.denominator).degree() != 0) {
    return false;
  }
  FlintRatPoly form_value;
  for (size_t k = 0; k < r.form.size(); ++k) {
    form_value = form_value + r.numerators[k] * constant_poly(BigRat::from_i64(r.form[k]));
  }
  const std::vector<BigRat> t{BigRat(), BigRat::from_i64(1)};
  return reduced(form_value - r.denominator * FlintRatPoly::from_rationals(t), f).is_zero();
}

// Σ over the roots θ of φ of b(x(θ)) for every standard monomial b, in the
// chain's order: traces in Q[T]/(φ) of b(X(T)), X_k = g_k·g_0^(−1) modulo φ
// (for a linear φ, values at its rational root).
std::vector<BigRat> factor_traces(const UnivariateRepresentation& r, const FlintRatPoly& phi,
                                  const std::vector<std::pair<size_t, size_t>>& chain, Budget* budget) {
  const FlintRatPoly inverse = FlintRatPoly::xgcd(reduced(r.denominator, phi), phi).s;
  std::vector<FlintRatPoly> x;
  for (const FlintRatPoly& g : r.numerators) x.push_back(times_modulo(g, inverse, phi, budget));
  // Power sums p_k of φ's roots (k < e) over one denominator, FLINT's
  // Newton identities: each trace is then one integer dot product with
  // v's numerators over v's denominator, canonicalised once, where a sum of
  // rationals would take a gcd of thousands of bits per term.
  const int64_t e = phi.degree();
  FlintRatPoly power_sums;
  fmpq_poly_power_sums(power_sums.get_mutable(), phi.get(), e);
  std::vector<FlintRatPoly> value(chain.size());
  value[0] = constant_poly(BigRat::from_i64(1));
  std::vector<BigRat> out(chain.size());
  FlintInteger sum, denominator;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) value[i] = times_modulo(value[chain[i].first], x[chain[i].second], phi, budget);
    const slong terms = std::min(fmpq_poly_length(value[i].get()), fmpq_poly_length(power_sums.get()));
    charge(budget, (static_cast<uint64_t>(terms) + 1) * ((value[i].height_bits() + power_sums.height_bits()) / 64 + 1));
    fmpz_zero(sum.get_mutable());
    for (slong k = 0; k < terms; ++k) {
      fmpz_addmul(sum.get_mutable(), fmpq_poly_numref(value[i].get()) + k, fmpq_poly_numref(power_sums.get()) + k);
    }
    fmpz_mul(denominator.get_mutable(), fmpq_poly_denref(value[i].get()), fmpq_poly_denref(power_sums.get()));
    mpq_ptr q = out[i].get_mutable();
    fmpz_get_mpz(mpq_numref(q), sum.get());
    fmpz_get_mpz(mpq_denref(q), denominator.get());
    mpq_canonicalize(q);
  }
  return out;
}

// log2 of an upper bound of |q| (−∞ for 0).
double log2_size(const BigRat& q) {
  return q.is_zero() ? -INFINITY : q.numerator_log2_abs() - q.denominator_log2() + 1e-9;
}

// For each standard monomial b, the bits an integer needs that is the
// difference of the two sides of b's identity times their denominators:
// the matrices' own denominators δ_k^(e_k) and that of the right side.
std::vector<double> identity_bits(const QuotientMultiplications& m, const std::vector<BigRat>& right) {
  const size_t n = m.by_variable.size(), d = m.dimension();
  std::vector<double> denominator_bits(n), norm_bits(n);
  for (size_t k = 0; k < n; ++k) {
    BigInt lcm(int64_t{1});
    double largest = -INFINITY;
    for (const auto& row : m.by_variable[k]) {
      for (const BigRat& v : row) {
        if (!v.is_integer()) lcm = BigInt::lcm(lcm, v.denominator());
        largest = std::max(largest, log2_size(v));
      }
    }
    denominator_bits[k] = static_cast<double>(mpz_sizeinbase(lcm.get(), 2));
    // A row sum of absolute values: at most d times the largest entry.
    norm_bits[k] = largest + std::log2(static_cast<double>(d));
  }
  std::vector<double> out(d);
  for (size_t j = 0; j < d; ++j) {
    double pi = 0.0, left = std::log2(static_cast<double>(d));
    for (size_t k = 0; k < n; ++k) {
      pi += m.standard[j][k] * denominator_bits[k];
      left += m.standard[j][k] * std::max(0.0, norm_bits[k]);
    }
    const double right_bits = log2_size(right[j]);
    out[j] = pi + static_cast<double>(right[j].denominator_bits()) + std::max(left, right_bits) + 2.0;
  }
  return out;
}

// Whether one prime's row of traces agrees with the right sides; absent
// when p divides a right side's denominator (the prime says nothing).
std::optional<bool> agrees_modulo(const TraceResidues& t, const std::vector<BigRat>& right) {
  nmod_t mod;
  nmod_init(&mod, t.p);
  for (size_t j = 0; j < right.size(); ++j) {
    const mp_limb_t den = right[j].denominator_mod_u64(t.p);
    if (den == 0) return std::nullopt;
    const mp_limb_t value = nmod_mul(right[j].numerator_mod_u64(t.p), n_invmod(den, t.p), mod);
    if (value != t.traces[j]) return false;
  }
  return true;
}

}  // namespace

MatrixImages::MatrixImages(const QuotientMultiplications& m) {
  for (const auto& rows : m.by_variable) {
    BigInt lcm(int64_t{1});
    for (const auto& row : rows) {
      for (const BigRat& v : row) {
        if (!v.is_integer()) lcm = BigInt::lcm(lcm, v.denominator());
      }
    }
    std::vector<std::vector<BigInt>> scaled;
    for (const auto& row : rows) {
      std::vector<BigInt>& out = scaled.emplace_back();
      for (const BigRat& v : row) out.push_back(v.numerator() * BigInt::divexact(lcm, v.denominator()));
    }
    numerators_.push_back(FlintMat::from_rows(scaled, rows.size()));
    denominators_.push_back(std::move(lcm));
  }
}

std::optional<std::vector<NmodMat>> MatrixImages::modulo(mp_limb_t p) const {
  std::vector<NmodMat> out;
  out.reserve(numerators_.size());
  for (size_t k = 0; k < numerators_.size(); ++k) {
    const mp_limb_t den = mpz_fdiv_ui(denominators_[k].get(), p);
    if (den == 0) return std::nullopt;
    NmodMat image = numerators_[k].modulo(p);
    if (den != 1) nmod_mat_scalar_mul(image.get_mutable(), image.get(), n_invmod(den, p));
    out.push_back(std::move(image));
  }
  return out;
}

bool vanishes_on_representation(UnivariateRepresentation& r, const std::vector<GbPoly>& generators, Budget* budget) {
  if (!well_formed(r)) return false;
  r.factors.clear();
  for (const MonicFactor& m : monic_factors_over_q(r.eliminant.to_rationals(), budget)) {
    r.factors.push_back(FlintRatPoly::from_rationals(m.coefficients));
  }
  if (r.factors.empty()) r.factors.push_back(r.eliminant);
  for (const FlintRatPoly& phi : r.factors) {
    std::vector<FlintRatPoly> numerators;
    for (const FlintRatPoly& g : r.numerators) numerators.push_back(reduced(g, phi));
    if (!generators_vanish_modulo(generators, numerators, reduced(r.denominator, phi), phi, budget)) return false;
  }
  return true;
}

std::vector<mp_limb_t> trace_residues(const std::vector<NmodMat>& by_variable,
                                      const std::vector<std::pair<size_t, size_t>>& chain, Budget* budget) {
  const slong d = static_cast<slong>(chain.size());
  const mp_limb_t p = by_variable.front().get()->mod.n;
  NmodMat pending(d, d, p), product(1, d, p);
  nmod_mat_one(pending.get_mutable());
  const nmod_t mod = pending.get()->mod;
  for (slong i = d - 1; i > 0; --i) {
    charge(budget, static_cast<uint64_t>(d) * static_cast<uint64_t>(d) / 16 + 1);
    nmod_mat_t row;
    nmod_mat_window_init(row, pending.get(), i, 0, i + 1, d);
    nmod_mat_mul(product.get_mutable(), row, by_variable[chain[static_cast<size_t>(i)].second].get());
    nmod_mat_window_clear(row);
    mp_limb_t* parent = nmod_mat_entry_ptr(pending.get_mutable(), static_cast<slong>(chain[static_cast<size_t>(i)].first), 0);
    _nmod_vec_add(parent, parent, nmod_mat_entry_ptr(product.get_mutable(), 0, 0), d, mod);
  }
  std::vector<mp_limb_t> traces(chain.size());
  for (slong j = 0; j < d; ++j) traces[static_cast<size_t>(j)] = nmod_mat_entry(pending.get(), 0, j);
  return traces;
}

bool accounts_for_every_solution(const UnivariateRepresentation& r, const QuotientMultiplications& m,
                                 const MatrixImages& images, std::vector<TraceResidues> residues,
                                 Budget* budget) {
  if (r.multiplicities.size() != r.factors.size()) return false;
  std::vector<BigRat> right(m.dimension());
  for (size_t f = 0; f < r.factors.size(); ++f) {
    const std::vector<BigRat> traces = factor_traces(r, r.factors[f], m.chain, budget);
    for (size_t j = 0; j < right.size(); ++j) right[j] += BigRat::from_i64(r.multiplicities[f]) * traces[j];
  }
  const std::vector<double> bits = identity_bits(m, right);
  const double needed = *std::max_element(bits.begin(), bits.end());
  double have = 0.0;
  mp_limb_t largest = UWORD(1) << 62;
  for (size_t i = 0; have <= needed; ++i) {
    if (i == residues.size()) {  // one more prime past every one met
      std::optional<std::vector<NmodMat>> image;
      while (!image) image = images.modulo(largest = n_nextprime(largest, 1));
      residues.push_back(TraceResidues{largest, trace_residues(*image, m.chain, budget)});
    }
    largest = std::max(largest, residues[i].p);
    const std::optional<bool> agrees = agrees_modulo(residues[i], right);
    if (!agrees) continue;
    if (!*agrees) return false;
    have += std::log2(static_cast<double>(residues[i].p));
  }
  return true;
}

}  // namespace quorvane
