#include "core/ideal/zero_dimensional.hpp"

#include <flint/fmpz.h>

#include "core/algebra/factor_q.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/ideal/ideal_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/univariate_model.hpp"
#include "core/base/contract.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"

#include <algorithm>
#include <numeric>

namespace quorvane {

std::optional<QuotientRing> QuotientRing::of(const std::vector<GbPoly>& I, Budget* budget) {
  if (I.empty()) return std::nullopt;
  size_t n = I.front().n_vars();
  QuotientRing R;
  R.n_vars = n;
  R.grevlex = buchberger(I, MonomialOrder::Grevlex, nullptr, budget);
  if (is_unit_ideal(R.grevlex) || !is_zero_dimensional(R.grevlex, n)) return std::nullopt;
  auto basis = normal_set(R.grevlex, n);
  if (!basis) return std::nullopt;
  R.dimension = basis->size();
  for (size_t k = 0; k < basis->size(); ++k) R.index.emplace((*basis)[k], k);
  R.standard = std::move(*basis);
  return R;
}

std::optional<QuotientRing> QuotientRing::plus(const std::vector<GbPoly>& extra, Budget* budget) const {
  const size_t D = dimension;
  const BigRat one(BigInt(1));
  // (I + (extra)) / I is the subspace of the quotient spanned by e·b for
  // every extra e and standard monomial b. Its columns run from the largest
  // standard monomial down, so each pivot of the echelon form is the leading
  // monomial of an element of the sum.
  std::vector<ScaledVector> spanning;
  for (const GbPoly& e : extra) {
    const GbPoly reduced = normal_form(e, grevlex, MonomialOrder::Grevlex, budget);
    if (reduced.is_zero()) continue;
    for (const std::vector<uint32_t>& b : standard) {
      GbPoly product = normal_form(GbPoly::mul_term(reduced, b, one), grevlex, MonomialOrder::Grevlex, budget);
      if (!product.is_zero()) spanning.push_back(ScaledVector::from_rationals(fglm_coordinates(product, index, D)));
    }
  }
  if (spanning.empty()) return *this;
  FlintMat rows(spanning.size(), D);
  uint64_t bits = 0;
  for (size_t r = 0; r < spanning.size(); ++r) {
    for (size_t k = 0; k < D; ++k) {
      bits = std::max<uint64_t>(bits, spanning[r].numerators[k].bits());
      rows.set_entry(r, D - 1 - k, spanning[r].numerators[k]);
    }
  }
  spanning.clear();
  const uint64_t words = 1 + bits / 64;
  charge(budget, static_cast<uint64_t>(rows.rows()) * D * D * words);
  const FlintMat::EchelonForm echelon = rows.rref();
  if (echelon.rank == D) return std::nullopt;
  // The pivot coordinate of each echelon row; the coordinates without one
  // are the standard monomials of the sum.
  const size_t rank = static_cast<size_t>(echelon.rank);
  std::vector<size_t> pivot(rank);
  std::vector<bool> is_pivot(D, false);
  for (size_t r = 0; r < rank; ++r) {
    size_t c = 0;
    while (echelon.numerators.entry_is_zero(r, c)) ++c;
    pivot[r] = D - 1 - c;
    is_pivot[pivot[r]] = true;
  }
  QuotientRing out;
  out.n_vars = n_vars;
  for (size_t k = 0; k < D; ++k) {
    if (is_pivot[k]) continue;
    out.index.emplace(standard[k], out.standard.size());
    out.standard.push_back(standard[k]);
  }
  out.dimension = out.standard.size();
  const BigInt denominator = integer_from_fmpz(echelon.denominator);
  // The element x^m + sum_k c_k x^(standard k) over the standard monomials
  // of the sum.
  auto element = [&](const std::vector<uint32_t>& m, const std::vector<BigRat>& c) {
    std::vector<uint32_t> exps(m);
    std::vector<BigRat> coeffs{one};
    for (size_t k = 0; k < D; ++k) {
      if (is_pivot[k] || c[k].is_zero()) continue;
      exps.insert(exps.end(), standard[k].begin(), standard[k].end());
      coeffs.push_back(c[k]);
    }
    return GbPoly::from_terms(n_vars, std::move(exps), std::move(coeffs));
  };
  auto divides_another = [](const std::vector<std::vector<uint32_t>>& divisors, const std::vector<uint32_t>& m) {
    for (const std::vector<uint32_t>& d : divisors) {
      if (d != m && monomial_divides(d, m)) return true;
    }
    return false;
  };
  // The leading monomials of the sum are I's and the pivots; its reduced
  // basis has an element for each minimal one.
  std::vector<std::vector<uint32_t>> pivot_monomials;
  for (size_t r = 0; r < rank; ++r) pivot_monomials.push_back(standard[pivot[r]]);
  for (size_t r = 0; r < rank; ++r) {
    if (divides_another(pivot_monomials, pivot_monomials[r])) continue;
    std::vector<BigRat> c(D);
    for (size_t k = 0; k < D; ++k) {
      if (!is_pivot[k]) c[k] = BigRat(integer_from_fmpz(echelon.numerators.entry(r, D - 1 - k)), denominator);
    }
    out.grevlex.push_back(element(pivot_monomials[r], c));
  }
  for (const GbPoly& g : grevlex) {
    const std::vector<uint32_t> m = *g.leading_monomial(MonomialOrder::Grevlex);
    if (divides_another(pivot_monomials, m)) continue;
    // g is monic: the normal form of x^m is x^m - g, whose part along the
    // subspace the echelon rows remove.
    std::vector<BigRat> c = fglm_coordinates(g, index, D);
    for (size_t r = 0; r < rank; ++r) {
      const BigRat along = c[pivot[r]];
      if (along.is_zero()) continue;
      for (size_t k = 0; k < D; ++k) {
        if (is_pivot[k]) continue;
        const FlintInteger entry = echelon.numerators.entry(r, D - 1 - k);
        if (!entry.is_zero()) c[k] -= along * BigRat(integer_from_fmpz(entry), denominator);
      }
    }
    out.grevlex.push_back(element(m, c));
  }
  std::sort(out.grevlex.begin(), out.grevlex.end(), [](const GbPoly& a, const GbPoly& b) {
    return MonomialOrder::compare(MonomialOrder::Grevlex, *a.leading_monomial(MonomialOrder::Grevlex),
                                  *b.leading_monomial(MonomialOrder::Grevlex)) < 0;
  });
  return out;
}

namespace {

// The powers 1, p, p^2, ... in normal form until one depends on those
// before, which is decided modulo a word prime (an independent power is
// independent over Q); the dependency's coefficients come from one exact
// solve on the positions the modular echelon form pivots on and are checked
// on every coordinate. d^2·D word operations for a minimal polynomial of
// degree d, where an elimination over Z of the powers meets minors of
// thousands of digits. Absent when the prime was unlucky (the check fails).
std::optional<FlintPoly> minimal_polynomial_by_powers(const QuotientRing& R, const GbPoly& p, Budget* budget) {
  const size_t D = R.dimension;
  EchelonBasis<PrimeField> echelon(PrimeField{kFglmPrime}, D);
  std::vector<ScaledVector> powers;
  std::vector<uint64_t> residues(D);
  GbPoly power = GbPoly::constant(BigRat(BigInt(1)), R.n_vars);
  const GbPoly reduced_p = normal_form(p, R.grevlex, MonomialOrder::Grevlex, budget);
  for (size_t k = 0; k <= D; ++k) {
    charge(budget, static_cast<uint64_t>(D) * (k + 1));
    ScaledVector v = ScaledVector::from_rationals(fglm_coordinates(power, R.index, D));
    for (size_t i = 0; i < D; ++i) residues[i] = fmpz_fdiv_ui(v.numerators[i].get(), kFglmPrime);
    if (echelon.insert(residues)) {
      powers.push_back(std::move(v));
      power = normal_form(GbPoly::mul(power, reduced_p), R.grevlex, MonomialOrder::Grevlex, budget);
      continue;
    }
    // v = sum_j c_j v_j with v_j = N_j / d_j and v = N / d: solve
    // N = sum_j x_j N_j on the pivot positions, then check it everywhere.
    const std::vector<size_t>& rows = echelon.pivots();
    FlintMat a(k, k), b(k, 1);
    for (size_t r = 0; r < k; ++r) {
      for (size_t j = 0; j < k; ++j) a.set_entry(r, j, powers[j].numerators[rows[r]]);
      b.set_entry(r, 0, v.numerators[rows[r]]);
    }
    std::optional<FlintMat::RationalSolution> x = a.solve_polling(b, budget);
    if (!x) return std::nullopt;
    FlintInteger sum, term;
    for (size_t i = 0; i < D; ++i) {
      poll(budget);
      sum.set_si(0);
      for (size_t j = 0; j < k; ++j) {
        term.set_mul(x->numerators.entry(j, 0), powers[j].numerators[i]);
        sum.add_assign(term);
      }
      term.set_mul(x->denominator, v.numerators[i]);
      if (!(sum == term)) return std::nullopt;
    }
    // p^k = sum_j (x_j / den) (d_j / d) p^j: T^k - sum_j c_j T^j.
    std::vector<BigRat> coeffs(k + 1);
    const BigInt den = integer_from_fmpz(x->denominator) * integer_from_fmpz(v.denominator);
    for (size_t j = 0; j < k; ++j) {
      coeffs[j] = BigRat(-(integer_from_fmpz(x->numerators.entry(j, 0)) * integer_from_fmpz(powers[j].denominator)), den);
    }
    coeffs[k] = BigRat(BigInt(1));
    return to_flint_integer_poly(coeffs);
  }
  contract_fail("minimal_polynomial: no dependency within the quotient's dimension");
}

// The minimal polynomial of the matrix of multiplication by p, by FLINT's
// multimodular routine: D^3 word operations a prime, whatever the sizes
// the powers of p would reach.
FlintPoly minimal_polynomial_of_matrix(const QuotientRing& R, const GbPoly& p, Budget* budget) {
  const size_t D = R.dimension;
  const BigRat one(BigInt(1));
  const GbPoly reduced = normal_form(p, R.grevlex, MonomialOrder::Grevlex, budget);
  std::vector<std::vector<BigRat>> matrix(D, std::vector<BigRat>(D));
  uint64_t bits = 0;
  for (size_t j = 0; j < D; ++j) {
    const GbPoly column =
        normal_form(GbPoly::mul_term(reduced, R.standard[j], one), R.grevlex, MonomialOrder::Grevlex, budget);
    for (size_t k = 0; k < column.term_count(); ++k) {
      ExponentView e = column.exponents(k);
      const BigRat& c = column.coefficient(k);
      matrix[R.index.at(std::vector<uint32_t>(e.begin(), e.end()))][j] = c;
      bits = std::max<uint64_t>(bits, c.numerator_bits() + c.denominator_bits());
    }
  }
  charge(budget, static_cast<uint64_t>(D) * D * D * (1 + bits / 64));
  poll(budget);
  const FlintRatPoly m = FlintRatMat::from_square_rows(matrix).minpoly();
  poll(budget);
  return *to_flint_integer_poly(m.to_rationals());
}

}  // namespace

FlintPoly minimal_polynomial(const QuotientRing& R, const GbPoly& p, Budget* budget) {
  // A variable's powers keep near the input's coefficients and its degree
  // is often small beside D (40 against 800 for four triangular factors:
  // milliseconds by powers, two seconds by the matrix). A linear form's
  // powers reach 10^4 bits on a hundred points, where the matrix's
  // multimodular minimal polynomial takes milliseconds.
  const bool variable = p.term_count() == 1 && p.total_degree() == 1 && p.coefficient(0) == BigRat(BigInt(1));
  if (variable) {
    if (std::optional<FlintPoly> m = minimal_polynomial_by_powers(R, p, budget)) return std::move(*m);
  }
  return minimal_polynomial_of_matrix(R, p, budget);
}

namespace {

// The first element of R's basis in x_i alone, or null.
const GbPoly* univariate_element(const QuotientRing& R, size_t i) {
  for (const GbPoly& g : R.grevlex) {
    if (is_univariate_in(g, i)) return &g;
  }
  return nullptr;
}

}  // namespace

GbPoly compose(const QuotientRing& R, const FlintPoly& f, const GbPoly& p, Budget* budget) {
  // Horner's rule with a normal form after every product: the expanded f(p)
  // of a factor of degree 12 in four variables has thousands of terms whose
  // Groebner basis with R's takes minutes; its normal form has at most
  // dim Q[x]/I.
  size_t n = p.n_vars();
  GbPoly reduced_p = normal_form(p, R.grevlex, MonomialOrder::Grevlex, budget);
  GbPoly out(n);
  for (int64_t k = f.degree(); k >= 0; --k) {
    out = normal_form(GbPoly::mul(out, reduced_p), R.grevlex, MonomialOrder::Grevlex, budget);
    BigInt c = integer_from_fmpz(f.coeff(static_cast<uint64_t>(k)));
    if (!c.is_zero()) out = GbPoly::add(out, GbPoly::constant(BigRat(c), n));
  }
  return out;
}

namespace {

// Leading monomials in `order` pairwise coprime: the basis is one in that
// order too (Buchberger's first criterion), so Buchberger forms no pair.
bool coprime_leading_monomials(const std::vector<GbPoly>& G, MonomialOrder order) {
  std::vector<std::vector<uint32_t>> leading;
  for (const GbPoly& g : G) {
    const std::vector<uint32_t> m = *g.leading_monomial(order);
    for (const std::vector<uint32_t>& other : leading) {
      for (size_t k = 0; k < m.size(); ++k) {
        if (m[k] != 0 && other[k] != 0) return false;
      }
    }
    leading.push_back(m);
  }
  return true;
}

}  // namespace

GroebnerBasis zero_dimensional_basis(std::vector<GbPoly> grevlex, MonomialOrder order, Budget* budget) {
  if (order == MonomialOrder::Grevlex) return {std::move(grevlex), order};
  // FGLM costs about n·D^3 whatever the basis; one with coprime leading
  // monomials (univariate elements) is only interreduced.
  if (order == MonomialOrder::Lex && !grevlex.empty() && !coprime_leading_monomials(grevlex, order)) {
    if (auto lex = fglm(grevlex, grevlex.front().n_vars(), budget)) return {std::move(*lex), order};
  }
  return {buchberger(std::move(grevlex), order, nullptr, budget), order};
}

QuotientRing radical_ring(const QuotientRing& R, Budget* budget) {
  std::vector<GbPoly> extra;
  bool from_basis = true;
  for (size_t i = 0; i < R.n_vars; ++i) {
    // Any element of I in x_i alone serves as well as the eliminant (its
    // squarefree part lies in the radical), without the linear algebra.
    const GbPoly* univariate = univariate_element(R, i);
    FlintPoly m = univariate != nullptr ? *to_flint_integer_poly(univariate_coefficients(*univariate, i))
                                        : minimal_polynomial(R, GbPoly::variable(R.n_vars, i), budget);
    FlintPoly s = squarefree_part(m);
    // m lies in I: where it is squarefree it is the element the lemma asks for.
    if (s.degree() == m.degree()) continue;
    extra.push_back(gbpoly_from_univariate(s, R.n_vars, i));
    from_basis = from_basis && univariate != nullptr;
  }
  if (extra.empty()) return R;
  // Squarefree parts of the basis's own elements are added by Buchberger,
  // those of eliminants in the quotient, as split_by_forms adds factors.
  std::optional<QuotientRing> out;
  if (from_basis) {
    std::vector<GbPoly> generators = R.grevlex;
    generators.insert(generators.end(), extra.begin(), extra.end());
    out = QuotientRing::of(generators, budget);
  } else {
    out = R.plus(extra, budget);
  }
  if (!out) contract_fail("radical_ring: the radical of a proper ideal is the unit ideal");
  return std::move(*out);
}

GroebnerBasis zero_dimensional_radical(const QuotientRing& R, MonomialOrder order, Budget* budget) {
  return zero_dimensional_basis(radical_ring(R, budget).grevlex, order, budget);
}

namespace {

// The linear forms tried on a part so far: each variable once, then the
// generic forms sum (i+1)^k x_i for k = 1, 2, ...
struct FormsTried {
  std::vector<bool> variables;
  size_t generic = 0;
};

GbPoly generic_form(size_t n, uint64_t k) {
  GbPoly t(n);
  for (size_t i = 0; i < n; ++i) {
    BigInt c = BigInt::pow(BigInt(static_cast<int64_t>(i + 1)), k);
    t = GbPoly::add(t, GbPoly::scale(GbPoly::variable(n, i), BigRat(c)));
  }
  return t;
}

// Splits R by the factors of the minimal polynomial of the next form, or
// certifies it primary when the form generates the residue field of its
// radical. The variables come first, those with an element of R's basis in
// them alone before the others (highest index first in each group): that
// element's factors have the input's small coefficients, and the parts they
// cut out are found by Buchberger in a fraction of a millisecond (an
// echelon form of D rows in the quotient takes a third of a second at
// D = 800). Factors of a minimal polynomial (a generic form's, or a
// variable's eliminant) have coefficients of thousands of digits, where
// Buchberger takes minutes: their parts are formed in the quotient. A
// generic form's minimal polynomial is taken on the radical, whose
// dimension is the number of points, not D, and on R itself only when it
// splits.
void split_by_forms(const QuotientRing& R, MonomialOrder order, FormsTried tried, Budget* budget,
                    std::vector<std::pair<GroebnerBasis, GroebnerBasis>>& out) {
  const size_t n = R.n_vars;
  // The radical, once a form needs it: a split by a variable's factors
  // comes first and makes the parts' eliminants smaller.
  std::optional<QuotientRing> radical;
  auto root = [&]() -> const QuotientRing& {
    if (!radical) radical = radical_ring(R, budget);
    return *radical;
  };
  for (;;) {
    std::optional<size_t> variable;
    const GbPoly* univariate = nullptr;
    for (size_t i = n; i-- > 0 && !variable;) {
      if (!tried.variables[i] && (univariate = univariate_element(R, i)) != nullptr) variable = i;
    }
    for (size_t i = n; i-- > 0 && !variable;) {
      if (!tried.variables[i]) variable = i;
    }
    GbPoly t(n);
    if (variable) {
      tried.variables[*variable] = true;
      t = GbPoly::variable(n, *variable);
    } else if (tried.generic < kLinearFormAttempts) {
      t = generic_form(n, ++tried.generic);
    } else {
      throw IdealError::not_certified("primary decomposition",
                                      "no linear form among the ones tried separates the points of a "
                                      "zero-dimensional component");
    }
    // A variable's element in R's basis vanishes on the variety as its
    // eliminant does; a factor that does not meet it gives the unit ideal.
    FlintPoly mu = univariate != nullptr ? *to_flint_integer_poly(univariate_coefficients(*univariate, *variable))
                   : variable            ? minimal_polynomial(R, t, budget)
                                         : minimal_polynomial(root(), t, budget);
    std::optional<FlintPoly::Factored> factored = factor_integer_poly(mu, budget);
    if (!factored) contract_fail("zero_dimensional_primary: a minimal polynomial is never zero");
    if (factored->factors.size() == 1) {
      // mu(t) lies in I, so R is not split. t generates the residue field
      // of its radical, which is then maximal, when the degrees agree.
      if (static_cast<int64_t>(root().dimension) != factored->factors.front().first.degree()) continue;
      out.emplace_back(zero_dimensional_basis(R.grevlex, order, budget),
                       zero_dimensional_basis(root().grevlex, order, budget));
      return;
    }
    // The radical's minimal polynomial is the squarefree part of R's: the
    // multiplicities come from R's own.
    if (!variable && root().dimension != R.dimension) factored = factor_integer_poly(minimal_polynomial(R, t, budget), budget);
    for (const auto& [f, e] : factored->factors) {
      std::optional<QuotientRing> part;
      if (univariate != nullptr) {
        std::vector<GbPoly> generators = R.grevlex;
        generators.push_back(gbpoly_from_univariate(f.pow(e), n, *variable));
        part = QuotientRing::of(generators, budget);
      } else {
        part = R.plus({compose(R, f.pow(e), t, budget)}, budget);
      }
      if (part) split_by_forms(*part, order, tried, budget, out);  // absent: f vanishes at no point
    }
    return;
  }
}

}  // namespace

std::vector<std::pair<GroebnerBasis, GroebnerBasis>> zero_dimensional_primary(const QuotientRing& R,
                                                                             MonomialOrder order, Budget* budget) {
  std::vector<std::pair<GroebnerBasis, GroebnerBasis>> out;
  split_by_forms(R, order, FormsTried{std::vector<bool>(R.n_vars, false), 0}, budget, out);
  return out;
}

std::optional<QuotientMultiplications> quotient_multiplications(const std::vector<GbPoly>& grevlex, size_t n,
                                                                Budget* budget) {
  std::optional<std::vector<std::vector<uint32_t>>> standard = normal_set(grevlex, n);
  if (!standard || standard->empty()) return std::nullopt;
  // By degree, so that each monomial's divisor by one variable (standard,
  // the normal set being closed under division) comes before it.
  std::stable_sort(standard->begin(), standard->end(), [](const auto& a, const auto& b) {
    return std::accumulate(a.begin(), a.end(), uint64_t{0}) < std::accumulate(b.begin(), b.end(), uint64_t{0});
  });
  const size_t D = standard->size();
  QuotientMultiplications out;
  PositionIndex index;
  for (size_t k = 0; k < D; ++k) index.emplace((*standard)[k], k);
  const BigRat one(BigInt(int64_t{1}));
  // Multiplication by each variable: column j holds x_k·b_j in normal form.
  out.by_variable.assign(n, std::vector<std::vector<BigRat>>(D, std::vector<BigRat>(D)));
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < D; ++j) {
      std::vector<uint32_t> times = (*standard)[j];
      ++times[k];
      const std::vector<BigRat> column =
          fglm_coordinates(normal_form(GbPoly::monomial(times, one), grevlex, MonomialOrder::Grevlex, budget), index, D);
      for (size_t r = 0; r < D; ++r) out.by_variable[k][r][j] = column[r];
    }
  }
  out.chain.assign(D, {0, 0});
  for (size_t i = 1; i < D; ++i) {
    std::vector<uint32_t> divisor = (*standard)[i];
    size_t k = 0;
    while (k < n && divisor[k] == 0) ++k;
    if (k == n) contract_fail("quotient_multiplications: the constant is not first among the standard monomials");
    --divisor[k];
    out.chain[i] = {index.at(divisor), k};
  }
  out.standard = std::move(*standard);
  return out;
}

std::optional<size_t> distinct_solution_count(const std::vector<GbPoly>& grevlex, size_t n, Budget* budget) {
  const std::optional<QuotientMultiplications> m = quotient_multiplications(grevlex, n, budget);
  if (!m) return std::nullopt;
  return distinct_solution_count(*m, budget);
}

std::optional<size_t> distinct_solution_count(const QuotientMultiplications& m, Budget* budget) {
  return FlintRatMat::distinct_points(m.by_variable, m.chain, budget);
}

}  // namespace quorvane
