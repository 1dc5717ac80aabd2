/*
 * Multiplies out a sum raised to an integer power of at least 2 and hands back one rewrite, or
 * nothing when the shape or a size cap rules it out. The terms are first read into exact rational
 * coefficients and exponent vectors over a shared table of bases, then like terms are merged. The
 * size checks must come before the expansion, since the enumeration itself has no limit. Only the
 * surviving monomials are turned back into pool nodes, in a sorted order.
 */
#include "core/simplify/expand_pow.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/kernel/queries.hpp"
#include "core/simplify/const_fold.hpp"

namespace quorvane {

namespace {

using Exponents = std::vector<int64_t>;  // one entry per base

// Mixes position as well as value, so [1, 0] and [0, 1] are folded differently; negative exponents
// are cast to unsigned, where wraparound is well defined.
struct ExponentsHash {
  size_t operator()(const Exponents& e) const noexcept {
    uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (int64_t v : e) h = (h ^ static_cast<uint64_t>(v)) * 0x100000001B3ULL + (h >> 29);
    return static_cast<size_t>(h);
  }
};

using SparsePoly = std::unordered_map<Exponents, BigRat, ExponentsHash>;

constexpr int64_t kMaxExponent = int64_t(1) << 62;

// Reads one term of the sum into (coefficient, exponents over `bases`).
// Absent for a Float, which is not exact.
bool read_term(const ExprPool& pool, ExprId term, std::vector<ExprId>& bases,
               std::unordered_map<ExprId, size_t>& base_slot, std::vector<std::pair<BigRat, std::vector<std::pair<size_t, int64_t>>>>& out) {
  BigRat coefficient(BigInt(1), BigInt(1));
  std::vector<std::pair<size_t, int64_t>> powers;
  auto factor = [&](ExprId f) -> bool {
    const ExprNode& n = pool.node(f);
    switch (n.kind()) {
      case NodeKind::Float: return false;
      case NodeKind::Integer: coefficient *= BigRat(n.as<IntegerNode>().value); return true;
      case NodeKind::Rational: coefficient *= n.as<RationalNode>().value; return true;
      default: break;
    }
    // What is not a number counts as a base to the first power. A power gives up its own base only
    // for an integer exponent strictly within the limit; x^(1/2) stays whole and becomes a base
    // separate from x.
    ExprId base = f;
    int64_t k = 1;
    if (n.kind() == NodeKind::Pow) {
      const ExprNode& e = pool.node(n.as<PowNode>().exponent);
      if (e.kind() == NodeKind::Integer && e.as<IntegerNode>().value.fits_i64()) {
        int64_t v = e.as<IntegerNode>().value.to_i64();
        if (v > -kMaxExponent && v < kMaxExponent) {
          base = n.as<PowNode>().base;
          k = v;
        }
      }
    }
    // Slots are numbered by first appearance and shared by all terms of the sum, so a base met
    // again reuses its column.
    auto [it, inserted] = base_slot.try_emplace(base, bases.size());
    if (inserted) bases.push_back(base);
    powers.emplace_back(it->second, k);
    return true;
  };
  const ExprNode& tn = pool.node(term);
  if (tn.kind() == NodeKind::Mul) {
    for (ExprId f : tn.as<MulNode>().factors) {
      if (!factor(f)) return false;
    }
  } else if (!factor(term)) {
    return false;
  }
  out.emplace_back(std::move(coefficient), std::move(powers));
  return true;
}

// C(n + k - 1, k - 1), the most terms (k terms)^n can have; saturates.
size_t multinomial_bound(uint64_t n, uint64_t k) {
  if (k <= 1) return 1;
  unsigned __int128 r = 1;
  const uint64_t m = std::min<uint64_t>(n, k - 1);
  for (uint64_t i = 1; i <= m; ++i) {
    // The division is exact because r is a binomial coefficient after each step. For n = 2, k = 3,
    // r goes 1, 3, 6, the six monomials of (a + b + c)^2. Returning once past the cap also keeps r
    // small enough not to overflow.
    r = r * (n + k - 1 - m + i) / i;
    if (r > kMaxExpandedTerms) return kMaxExpandedTerms + 1;
  }
  return static_cast<size_t>(r);
}

// (sum of terms)^n by the multinomial theorem: one leaf per composition
// a_1 + ... + a_k = n, coefficient prod C(r_i, a_i) c_i^a_i with r_i the
// exponent still to place. Linear in the number of compositions.
SparsePoly multinomial_power(const std::vector<std::pair<BigRat, Exponents>>& terms, uint64_t n, size_t width) {
  const size_t k = terms.size();
  SparsePoly out;
  // Index i of rem, coef and ex describes the prefix a[0..i-1], so changing a[i] leaves the
  // entries up to i valid and only later ones are recomputed.
  std::vector<uint64_t> a(k, 0), rem(k + 1, 0);
  std::vector<BigRat> coef(k + 1);
  std::vector<Exponents> ex(k + 1, Exponents(width, 0));
  coef[0] = BigRat(BigInt(1), BigInt(1));
  rem[0] = n;
  BigRat factor;
  BigInt binomial;
  auto extend = [&](size_t i) {  // prefix i+1 from prefix i and the choice a[i]
    coef[i + 1].assign_product(coef[i], factor.assign_pow(terms[i].first, a[i]));
    coef[i + 1] *= binomial.assign_binomial(rem[i], a[i]);
    for (size_t j = 0; j < width; ++j) ex[i + 1][j] = ex[i][j] + static_cast<int64_t>(a[i]) * terms[i].second[j];
    rem[i + 1] = rem[i] - a[i];
  };
  size_t i = 0;
  a[0] = rem[0];
  while (true) {
    // The last position has no choice and takes all that remains. For two terms and n = 2 the
    // leaves come as (2,0), (1,1), (0,2).
    if (i == k - 1) {
      a[i] = rem[i];
      extend(i);
      if (!coef[k].is_zero()) {
        // Different compositions can reach the same monomial: in (1 + x + x^2)^2, x*x and 2*1*x^2
        // add up to 3*x^2.
        auto [it, inserted] = out.try_emplace(ex[k], coef[k]);
        if (!inserted) it->second += coef[k];
      }
      // Back to the last position that can still give one less.
      size_t j = i;
      while (j > 0 && a[j - 1] == 0) --j;
      // Everything before the last position is zero, so the last composition has been taken.
      if (j == 0) break;
      i = j - 1;
      --a[i];
    }
    extend(i);
    ++i;
    a[i] = rem[i];
  }
  // Contributions can cancel, as x^2 does in (1 + x - x^2/2)^2, where 1 - 1 = 0; such entries go
  // only once all leaves are in.
  for (auto it = out.begin(); it != out.end();) {
    it = it->second.is_zero() ? out.erase(it) : std::next(it);
  }
  return out;
}

}  // namespace

std::optional<RuleFiring> ExpandPowRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Pow) return std::nullopt;
  const auto& p = n.as<PowNode>();
  const ExprNode& base = pool.node(p.base);
  const ExprNode& exponent = pool.node(p.exponent);
  if (base.kind() != NodeKind::Add || exponent.kind() != NodeKind::Integer) return std::nullopt;
  const BigInt& k = exponent.as<IntegerNode>().value;
  // The theorem reorders factors, so it holds only for a commutative base.
  if (!k.fits_i64() || k.to_i64() < 2 || !pool.is_commutative(p.base)) return std::nullopt;
  const uint64_t power = static_cast<uint64_t>(k.to_i64());
  const auto& terms = base.as<AddNode>().terms;
  // Checked on the raw term count before any term is read: three terms to the power 1500 could
  // give 1127251 monomials and are refused.
  if (multinomial_bound(power, terms.size()) > kMaxExpandedTerms) return std::nullopt;

  std::vector<ExprId> bases;
  std::unordered_map<ExprId, size_t> base_slot;
  std::vector<std::pair<BigRat, std::vector<std::pair<size_t, int64_t>>>> read;
  for (ExprId t : terms) {
    if (!read_term(pool, t, bases, base_slot, read)) return std::nullopt;
  }
  SparsePoly sum;
  int64_t largest = 0;
  for (auto& [c, powers] : read) {
    // Vectors are built only after all terms are read, when the number of bases is final, so they
    // share one width.
    Exponents e(bases.size(), 0);
    for (auto [slot, v] : powers) {
      e[slot] += v;
      largest = std::max(largest, e[slot] < 0 ? -e[slot] : e[slot]);
    }
    // Like terms merge here, x + 2*x becoming 3*x, which shrinks both the enumeration and the
    // estimate below.
    auto [it, inserted] = sum.try_emplace(std::move(e), c);
    if (!inserted) it->second += c;
  }
  // A result exponent is at most power * largest in magnitude, so this keeps it below the limit
  // without forming a product that could overflow.
  if (largest >= kMaxExponent / static_cast<int64_t>(power)) return std::nullopt;
  if (sum.empty()) return std::nullopt;

  std::vector<std::pair<BigRat, Exponents>> base_terms;
  for (auto& [e, c] : sum) base_terms.emplace_back(c, e);
  // Coefficients grow to about n * (bits(k) + bits(c)) bits; bound the whole result.
  size_t coefficient_bits = 1;
  for (const auto& [c, e] : base_terms) {
    coefficient_bits = std::max({coefficient_bits, c.numerator_bits(), c.denominator_bits()});
  }
  // Two terms with one-bit coefficients to the power 10 give 11 * 10 * (1 + 2) = 330. The sum is
  // known to be non-empty here, which __builtin_clzll needs, and the 128-bit type holds products a
  // 64-bit one could not.
  const unsigned __int128 estimate = static_cast<unsigned __int128>(multinomial_bound(power, base_terms.size())) *
                                     power * (coefficient_bits + 64 - __builtin_clzll(base_terms.size()));
  if (estimate > kMaxExpandedBits) return std::nullopt;
  SparsePoly result = multinomial_power(base_terms, power, bases.size());

  // Terms in a fixed order (total degree descending, then exponents), so the
  // nodes are interned in the same order on every run.
  struct Keyed {
    int64_t degree;
    // Points into `result`, which must stay alive and unmodified until the nodes are built.
    const Exponents* exponents;
    const BigRat* coefficient;
  };
  std::vector<Keyed> ordered;
  ordered.reserve(result.size());
  for (const auto& [e, c] : result) {
    int64_t d = 0;
    for (int64_t v : e) d += v;
    ordered.push_back({d, &e, &c});
  }
  std::sort(ordered.begin(), ordered.end(), [](const Keyed& a, const Keyed& b) {
    if (a.degree != b.degree) return a.degree > b.degree;
    // Exponent vectors are unique map keys, so no two entries tie.
    return *a.exponents > *b.exponents;
  });
  std::vector<ExprId> out_terms;
  out_terms.reserve(ordered.size());
  for (const Keyed& term : ordered) {
    const Exponents& e = *term.exponents;
    const BigRat& c = *term.coefficient;
    std::vector<ExprId> factors;
    const bool unit = c == 1;
    if (!unit) factors.push_back(rational_to_expr(pool, c));
    for (size_t i = 0; i < e.size(); ++i) {
      if (e[i] == 0) continue;
      factors.push_back(e[i] == 1 ? bases[i] : pool.pow(bases[i], pool.integer_i64(e[i])));
    }
    // No factors means a constant term equal to 1, whose coefficient was left out above and has to
    // be written after all.
    if (factors.empty()) {
      out_terms.push_back(rational_to_expr(pool, c));
    } else if (factors.size() == 1) {
      out_terms.push_back(factors[0]);
    } else {
      out_terms.push_back(pool.mul(std::move(factors)));
    }
  }
  // The sum is empty when everything cancelled, and the expansion is then 0.
  ExprId out = out_terms.empty()        ? pool.integer_i64(0)
               : out_terms.size() == 1 ? out_terms[0]
                                       : pool.add(std::move(out_terms));
  if (out == expr) return std::nullopt;
  return make_firing(name(), expr, out);
}

}  // namespace quorvane
