#include "core/groebner/fglm.hpp"

#include <algorithm>
#include <queue>
#include <unordered_set>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/word_prime.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reducer.hpp"

namespace quorvane {

namespace {

// The Grevlex leading monomials of the nonzero elements.
std::vector<std::vector<uint32_t>> grevlex_leading_monomials(const std::vector<GbPoly>& G) {
  std::vector<std::vector<uint32_t>> out;
  for (const GbPoly& g : G) {
    if (auto lm = g.leading_monomial(MonomialOrder::Grevlex)) out.push_back(std::move(*lm));
  }
  return out;
}

bool divisible_by_any(const std::vector<std::vector<uint32_t>>& divisors, const std::vector<uint32_t>& m) {
  for (const auto& d : divisors) {
    if (monomial_divides(d, m)) return true;
  }
  return false;
}

// Normal forms by a Grevlex basis, exactly over Q, as coordinates over the
// standard monomials. A candidate x^m of FGLM is x_j times a monomial whose
// normal form is already known, so its normal form is x_j applied to that
// one: the combination of the normal forms of x_j * N_k over the standard
// monomials N_k. Those are computed once each, when first needed, and each
// is one short reduction, where reducing x^m from scratch would take a chain
// as long as the degree of m.
class QuotientMultiplication {
 public:
  QuotientMultiplication(const std::vector<GbPoly>& G, const std::vector<std::vector<uint32_t>>& standard,
                         const PositionIndex& index, const MonomialLayout& layout, Budget* budget)
      : layout_(layout), standard_(standard), index_(index), divisors_(layout), reducer_(layout),
        mon_(layout.words()), columns_(layout.n_vars() * standard.size()) {
    reducer_.set_budget(budget);
    packed_.reserve(G.size());
    for (const GbPoly& g : G) {
      if (!g.is_zero()) packed_.push_back(pack_poly(g, layout));
    }
    for (const PackedPoly& p : packed_) divisors_.push(&p);
  }

  // The coordinates of the normal form of x_j * (the polynomial with coordinates v).
  ScaledVector times_variable(const ScaledVector& v, size_t j) {
    const size_t D = standard_.size();
    FlintInteger common = FlintInteger::from_i64(1);
    FlintInteger g;
    for (size_t k = 0; k < D; ++k) {
      if (v.numerators[k].is_zero()) continue;
      const Column& c = column(j, k);
      g.set_gcd(common, c.denominator);
      common.mul_assign(c.denominator);
      common.divexact_assign(g);
    }
    ScaledVector out;
    out.numerators.resize(D);
    FlintInteger factor;
    for (size_t k = 0; k < D; ++k) {
      if (v.numerators[k].is_zero()) continue;
      const Column& c = column(j, k);
      factor.set_divexact(common, c.denominator);
      factor.mul_assign(v.numerators[k]);
      for (const auto& [col, value] : c.entries) out.numerators[col].add_mul(factor, value);
    }
    out.denominator.set_mul(v.denominator, common);
    out.normalise();
    return out;
  }

 private:
  struct Column {
    std::vector<std::pair<size_t, FlintInteger>> entries;
    FlintInteger denominator = FlintInteger::from_i64(1);
  };

  // The normal form of x_j * N_k.
  const Column& column(size_t j, size_t k) {
    std::optional<Column>& slot = columns_[j * standard_.size() + k];
    if (slot) return *slot;
    std::vector<uint32_t> m = standard_[k];
    m[j] = checked_exponent_sum(m[j], 1);
    slot.emplace();
    auto it = index_.find(m);
    if (it != index_.end()) {
      slot->entries.emplace_back(it->second, FlintInteger::from_i64(1));
      return *slot;
    }
    if (!layout_.pack(m, mon_.data())) throw PackedOverflow();
    PackedPoly single;
    single.push(mon_.data(), layout_.words(), FlintInteger::from_i64(1));
    reducer_.work().add(std::move(single));
    PackedPoly remainder;
    ScaleTracker scale;
    reducer_.reduce_full(divisors_, remainder, kNoDivisor, &scale);
    std::vector<uint32_t> e(layout_.n_vars());
    for (size_t t = 0; t < remainder.size(); ++t) {
      layout_.unpack(remainder.mon(t, layout_.words()), e.data());
      auto pos = index_.find(e);
      if (pos == index_.end()) contract_fail("fglm: a normal form left the normal set");
      slot->entries.emplace_back(pos->second, std::move(remainder.coeff(t)));
    }
    slot->denominator = std::move(scale.num);
    return *slot;
  }

  const MonomialLayout& layout_;
  const std::vector<std::vector<uint32_t>>& standard_;
  const PositionIndex& index_;
  std::vector<PackedPoly> packed_;
  DivisorSet divisors_;
  Reducer reducer_;
  std::vector<uint64_t> mon_;
  std::vector<std::optional<Column>> columns_;
};

// A queued monomial: x_variable times the element `parent` of B.
struct Candidate {
  std::vector<uint32_t> monomial;
  size_t parent;
  size_t variable;
};

struct LexGreater {
  bool operator()(const Candidate& a, const Candidate& b) const { return lex_compare(b.monomial, a.monomial); }
};

}  // namespace

size_t ExponentHash::operator()(const std::vector<uint32_t>& e) const noexcept {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint32_t v : e) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  }
  return static_cast<size_t>(h);
}

bool is_zero_dimensional(const std::vector<GbPoly>& G, size_t n) {
  if (n == 0) return true;
  std::vector<std::vector<uint32_t>> lms = grevlex_leading_monomials(G);
  for (const auto& lm : lms) {
    if (lm.size() < n) return false;
  }
  for (size_t k = 0; k < n; ++k) {
    bool found = false;
    for (const auto& lm : lms) {
      bool pure = lm[k] != 0;
      for (size_t j = 0; j < n && pure; ++j) pure = j == k || lm[j] == 0;
      if (pure) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::vector<std::vector<uint32_t>> monomials_of_degree(uint32_t d, size_t n) {
  std::vector<std::vector<uint32_t>> out;
  if (n == 0) {
    if (d == 0) out.emplace_back();
    return out;
  }
  // Odometer over positions 0 ... n-2, the last position taking the rest.
  std::vector<uint32_t> e(n, 0);
  for (;;) {
    uint64_t used = 0;
    for (size_t k = 0; k + 1 < n; ++k) used += e[k];
    e[n - 1] = static_cast<uint32_t>(d - used);
    out.push_back(e);
    // Advance the innermost position that still has room; inner loops run
    // from position n-2 outwards, so position 0 changes slowest.
    size_t k = n - 1;
    for (;;) {
      if (k == 0) return out;
      --k;
      uint64_t before = 0;
      for (size_t j = 0; j < k; ++j) before += e[j];
      if (before + e[k] < d) {
        ++e[k];
        for (size_t j = k + 1; j + 1 < n; ++j) e[j] = 0;
        break;
      }
    }
  }
}

std::optional<std::vector<std::vector<uint32_t>>> normal_set(const std::vector<GbPoly>& G, size_t n) {
  std::vector<std::vector<uint32_t>> lms = grevlex_leading_monomials(G);
  // The standard monomials are closed under division, so a walk from 1 that
  // multiplies by each variable reaches them all without enumerating every
  // monomial of each degree.
  std::vector<std::vector<uint32_t>> found;
  std::unordered_set<std::vector<uint32_t>, ExponentHash> seen;
  std::vector<uint32_t> one(n, 0);
  if (divisible_by_any(lms, one)) return std::vector<std::vector<uint32_t>>{};
  seen.insert(one);
  found.push_back(one);
  for (size_t next = 0; next < found.size(); ++next) {
    for (size_t j = 0; j < n; ++j) {
      std::vector<uint32_t> m = found[next];
      ++m[j];
      if (seen.count(m) != 0 || divisible_by_any(lms, m)) continue;
      if (total_degree(m) >= kMaxNormalSetDegree) return std::nullopt;
      if (found.size() >= kMaxFglmDimension) return std::nullopt;
      seen.insert(m);
      found.push_back(std::move(m));
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return MonomialOrder::compare(MonomialOrder::Grevlex, a, b) < 0;
  });
  return found;
}

std::vector<BigRat> fglm_coordinates(const GbPoly& p, const PositionIndex& index, size_t D) {
  std::vector<BigRat> out(D);
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    auto it = index.find(std::vector<uint32_t>(e.begin(), e.end()));
    if (it != index.end() && it->second < D) out[it->second] = p.coefficient(k);
  }
  return out;
}

ScaledVector ScaledVector::from_rationals(const std::vector<BigRat>& v) {
  const BigInt lcm = denominator_lcm(v);
  ScaledVector out;
  out.numerators.reserve(v.size());
  for (const BigInt& scaled : scaled_numerators(v, lcm)) out.numerators.push_back(fmpz_from_integer(scaled));
  out.denominator = fmpz_from_integer(lcm);
  return out;
}

std::vector<BigRat> ScaledVector::to_rationals() const {
  BigInt den = integer_from_fmpz(denominator);
  std::vector<BigRat> out;
  out.reserve(numerators.size());
  for (const FlintInteger& x : numerators) {
    out.push_back(x.is_zero() ? BigRat() : BigRat(integer_from_fmpz(x), den));
  }
  return out;
}

void ScaledVector::normalise() {
  FlintInteger g = denominator;
  for (const FlintInteger& x : numerators) {
    if (g.is_one()) return;
    g.set_gcd(g, x);
  }
  if (g.is_one() || g.is_zero()) return;
  for (FlintInteger& x : numerators) x.divexact_assign(g);
  denominator.divexact_assign(g);
}

std::optional<std::vector<BigRat>> fglm_dependency(FglmElimination& state, std::vector<BigRat> v) {
  auto a = fglm_dependency_scaled(state, ScaledVector::from_rationals(v));
  if (!a) return std::nullopt;
  return a->to_rationals();
}

std::optional<ScaledVector> fglm_dependency_scaled(FglmElimination& state, ScaledVector v) {
  if (v.numerators.size() != state.dimension) contract_fail("fglm_dependency: vector of the wrong length");
  const std::vector<FlintInteger>& V = v.numerators;  // v = V / L
  const size_t rows = state.rows.size();
  const FlintInteger& delta = state.delta;
  // W = delta * V - sum_r V[p_r] R_r: V minus its echelon part, times
  // delta; and its expression over the stored inputs (as the integers
  // I_k = input_scale[k] * v_k), combined = sum_r V[p_r] T_r, which is delta
  // times V's coordinates when W is zero.
  std::vector<FlintInteger> W(V.size());
  for (size_t col = 0; col < V.size(); ++col) W[col].set_mul(V[col], delta);
  std::vector<FlintInteger> combined(state.inputs + 1);
  for (size_t r = 0; r < rows; ++r) {
    const FlintInteger& f = V[state.pivot_column[r]];
    if (f.is_zero()) continue;
    for (size_t col = 0; col < W.size(); ++col) {
      if (!state.rows[r][col].is_zero()) W[col].sub_mul(f, state.rows[r][col]);
    }
    for (size_t k = 0; k < state.transforms[r].size(); ++k) {
      if (!state.transforms[r][k].is_zero()) combined[k].add_mul(f, state.transforms[r][k]);
    }
  }
  auto pivot = std::find_if(W.begin(), W.end(), [](const FlintInteger& x) { return !x.is_zero(); });
  if (pivot == W.end()) {
    // V = sum_k (combined_k / delta) I_k, so v = sum_k combined_k input_scale_k / (delta L) v_k.
    ScaledVector a;
    combined.pop_back();
    for (size_t k = 0; k < combined.size(); ++k) combined[k].mul_assign(state.input_scale[k]);
    a.numerators = std::move(combined);
    a.denominator.set_mul(delta, v.denominator);
    if (a.denominator.sign() < 0) {
      a.denominator.neg_assign();
      for (FlintInteger& x : a.numerators) x.neg_assign();
    }
    a.normalise();
    return a;
  }
  // Independent: W is the new row with pivot value w, its transform
  // delta e_new - combined; every old row loses its entry in column q:
  // R_r = (R_r w - R_r[q] W) / delta, exactly, and delta becomes w.
  const size_t q = static_cast<size_t>(pivot - W.begin());
  FlintInteger w = W[q];
  std::vector<FlintInteger> TW(state.inputs + 1);
  for (size_t k = 0; k < state.inputs; ++k) {
    TW[k] = std::move(combined[k]);
    TW[k].neg_assign();
  }
  TW[state.inputs] = delta;
  // x = (x w - e y) / delta entry by entry, exactly.
  auto eliminate = [&](std::vector<FlintInteger>& x, const FlintInteger& e, const std::vector<FlintInteger>& y) {
    for (size_t k = 0; k < x.size(); ++k) {
      x[k].mul_assign(w);
      if (!e.is_zero() && !y[k].is_zero()) x[k].sub_mul(e, y[k]);
      if (!x[k].is_zero()) x[k].divexact_assign(delta);
    }
  };
  for (size_t r = 0; r < rows; ++r) {
    FlintInteger e = state.rows[r][q];
    state.transforms[r].resize(state.inputs + 1);
    eliminate(state.rows[r], e, W);
    eliminate(state.transforms[r], e, TW);
  }
  state.rows.push_back(std::move(W));
  state.transforms.push_back(std::move(TW));
  state.pivot_column.push_back(q);
  state.input_scale.push_back(v.denominator);
  state.delta = std::move(w);
  ++state.inputs;
  return std::nullopt;
}

namespace {

// What the candidate walk of FGLM found: the independent monomials B with
// their coordinates, in the order found, and the monomials found dependent,
// each with its coordinates, the size of B when it was taken and, once known,
// its coefficients over those first elements of B.
struct FglmWalk {
  struct Dependent {
    std::vector<uint32_t> monomial;
    ScaledVector coords;
    size_t known;
    ScaledVector coefficients;
  };
  std::vector<std::vector<uint32_t>> B;
  std::vector<ScaledVector> forms;
  std::vector<Dependent> dependents;
  bool unit_ideal = false;
};

// The candidate loop of FGLM. independent(coords, coefficients) says whether
// a coordinate vector is independent of those it was given before (and keeps
// it); of a dependent one it may set the coefficients. Absent when FGLM gives
// up: the queue runs dry short of D, or the cap is passed.
template <class Independent>
std::optional<FglmWalk> walk_candidates(QuotientMultiplication& multiply, size_t n, size_t D,
                                        const PositionIndex& index, Budget* budget, Independent&& independent) {
  FglmWalk out;
  std::vector<std::vector<uint32_t>> S;  // leading monomials of the new basis
  std::unordered_set<std::vector<uint32_t>, ExponentHash> seen;
  std::priority_queue<Candidate, std::vector<Candidate>, LexGreater> queue;
  auto queue_successors = [&](const std::vector<uint32_t>& m) {
    for (size_t j = 0; j < n; ++j) {
      std::vector<uint32_t> next = m;
      next[j] = checked_exponent_sum(next[j], 1);
      if (divisible_by_any(S, next) || seen.count(next) != 0) continue;
      seen.insert(next);
      queue.push(Candidate{std::move(next), out.B.size() - 1, j});
    }
  };

  std::vector<uint32_t> one(n, 0);
  seen.insert(one);
  ScaledVector unit_coords =
      ScaledVector::from_rationals(fglm_coordinates(GbPoly::constant(BigRat(BigInt(1), BigInt(1)), n), index, D));
  ScaledVector coefficients;
  if (!independent(unit_coords, coefficients)) {
    out.unit_ideal = true;
    return out;
  }
  out.B.push_back(one);
  out.forms.push_back(std::move(unit_coords));
  queue_successors(one);

  const uint64_t cap = static_cast<uint64_t>(D) * (n + 2) + 200;
  uint64_t count = 0;
  while (!queue.empty()) {
    Candidate candidate = queue.top();
    queue.pop();
    std::vector<uint32_t> m = std::move(candidate.monomial);
    if (++count > cap) return std::nullopt;
    // A candidate costs a product of a coordinate vector by a D x D
    // multiplication matrix and an elimination against D others: charged
    // by that size and the vector's coefficient words, not one unit.
    charge(budget, static_cast<uint64_t>(D) * D * (1 + out.forms[candidate.parent].denominator.bits() / 64));
    // Queued before a divisor of it entered S: its element would be
    // redundant (interreduction drops it) and it cannot be independent,
    // so neither its normal form nor its rational element is worth making.
    if (divisible_by_any(S, m)) continue;
    ScaledVector coords = multiply.times_variable(out.forms[candidate.parent], candidate.variable);
    if (independent(coords, coefficients)) {
      out.B.push_back(m);
      out.forms.push_back(std::move(coords));
      queue_successors(m);
      continue;
    }
    S.push_back(m);
    out.dependents.push_back(
        FglmWalk::Dependent{std::move(m), std::move(coords), out.B.size(), std::move(coefficients)});
    coefficients = ScaledVector{};
  }
  if (out.B.size() < D) return std::nullopt;
  return out;
}

// The coefficients of every dependent vector of a walk over B, by one exact
// solve with B's coordinates as the columns of a (nonsingular, D x D)
// matrix; false when a dependent vector needs an element of B found after it,
// which means it was independent when taken. The solve goes prime by prime
// and polls: as one FLINT call it runs for seconds (katsura-7) out of
// Ctrl-C's reach.
bool solve_dependents(FglmWalk& walk, size_t D, Budget* budget) {
  if (walk.dependents.empty()) return true;
  FlintMat basis(D, D);
  FlintMat targets(D, walk.dependents.size());
  for (size_t k = 0; k < D; ++k) {
    for (size_t i = 0; i < D; ++i) basis.set_entry(i, k, walk.forms[k].numerators[i]);
  }
  for (size_t j = 0; j < walk.dependents.size(); ++j) {
    for (size_t i = 0; i < D; ++i) targets.set_entry(i, j, walk.dependents[j].coords.numerators[i]);
  }
  auto solution = basis.solve_polling(targets, budget);
  if (!solution) return false;
  // With v_k = N_k / d_k and u = U / e: U = sum_k (X_k / den) N_k, so
  // u = sum_k X_k d_k / (den e) v_k.
  for (size_t j = 0; j < walk.dependents.size(); ++j) {
    FglmWalk::Dependent& dep = walk.dependents[j];
    ScaledVector a;
    a.numerators.resize(dep.known);
    for (size_t k = 0; k < D; ++k) {
      FlintInteger x = solution->numerators.entry(k, j);
      if (k >= dep.known) {
        if (!x.is_zero()) return false;
        continue;
      }
      a.numerators[k].set_mul(x, walk.forms[k].denominator);
    }
    a.denominator.set_mul(solution->denominator, dep.coords.denominator);
    if (a.denominator.sign() < 0) {
      a.denominator.neg_assign();
      for (FlintInteger& x : a.numerators) x.neg_assign();
    }
    a.normalise();
    dep.coefficients = std::move(a);
  }
  return true;
}

// x^m - sum_k a_k x^(B[k]) over the nonzero a_k, for each dependent
// monomial in the order found, then interreduced.
std::vector<GbPoly> lex_basis(const FglmWalk& walk, size_t n) {
  std::vector<GbPoly> basis;
  for (const FglmWalk::Dependent& dep : walk.dependents) {
    std::vector<uint32_t> exps(dep.monomial);
    std::vector<BigRat> coeffs{BigRat(BigInt(1), BigInt(1))};
    const BigInt denominator = integer_from_fmpz(dep.coefficients.denominator);
    for (size_t k = 0; k < dep.coefficients.numerators.size(); ++k) {
      const FlintInteger& a = dep.coefficients.numerators[k];
      if (a.is_zero()) continue;
      exps.insert(exps.end(), walk.B[k].begin(), walk.B[k].end());
      BigRat negated(integer_from_fmpz(a), denominator);
      negated.negate();
      coeffs.push_back(std::move(negated));
    }
    basis.push_back(GbPoly::from_terms(n, std::move(exps), std::move(coeffs)));
  }
  return interreduce(std::move(basis), MonomialOrder::Lex);
}

}  // namespace

std::optional<std::vector<GbPoly>> fglm(const std::vector<GbPoly>& G, size_t n, Budget* budget, uint64_t prime) {
  if (n <= 1) return G;
  for (const GbPoly& g : G) {
    if (g.n_vars() != n) contract_fail("fglm: basis elements must have n variables");
  }
  if (prime < 2 || prime > 0xFFFFFFFFULL || !is_prime_u64(prime)) contract_fail("fglm: the modulus must be a prime below 2^32");
  auto standard = normal_set(G, n);
  if (!standard) return std::nullopt;
  const size_t D = standard->size();
  if (D == 0) return std::vector<GbPoly>{GbPoly::constant(BigRat(BigInt(1), BigInt(1)), n)};
  PositionIndex index;
  for (size_t k = 0; k < D; ++k) index.emplace((*standard)[k], k);

  uint64_t max_degree = 0;
  for (const GbPoly& g : G) max_degree = std::max(max_degree, g.total_degree());
  return run_widening(MonomialOrder::Grevlex, n, std::max<uint64_t>(max_degree, D),
                      [&](const MonomialLayout& layout) -> std::optional<std::vector<GbPoly>> {
    QuotientMultiplication multiply(G, *standard, index, layout, budget);
    auto finish = [&](const FglmWalk& walk) {
      if (walk.unit_ideal) return std::vector<GbPoly>{GbPoly::constant(BigRat(BigInt(1), BigInt(1)), n)};
      return lex_basis(walk, n);
    };
    // The walk needs only to know which vectors are independent. Modulo a
    // prime that is word arithmetic, and a rank modulo p never exceeds the
    // rank over Q, so "independent" is certain; each "dependent" is confirmed
    // by the exact solve that gives its coefficients. An unlucky prime (a
    // vector dependent modulo p only) shows there, and the exact elimination
    // walks again.
    EchelonBasis<PrimeField> echelon(PrimeField{prime}, D);
    std::vector<uint64_t> residues(D);
    auto modular = [&](const ScaledVector& v, ScaledVector&) {
      for (size_t k = 0; k < D; ++k) residues[k] = fmpz_fdiv_ui(v.numerators[k].get(), prime);
      return echelon.insert(residues);
    };
    std::optional<FglmWalk> walk = walk_candidates(multiply, n, D, index, budget, modular);
    if (walk && solve_dependents(*walk, D, budget)) return finish(*walk);
    FglmElimination state(D);
    auto exact = [&](const ScaledVector& v, ScaledVector& coefficients) {
      auto a = fglm_dependency_scaled(state, v);
      if (!a) return true;
      coefficients = std::move(*a);
      return false;
    };
    walk = walk_candidates(multiply, n, D, index, budget, exact);
    if (!walk) return std::nullopt;
    return finish(*walk);
  });
}

}  // namespace quorvane
