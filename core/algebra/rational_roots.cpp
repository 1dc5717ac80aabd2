/*
 * Finds the rational roots of a polynomial by clearing its denominators, setting the root 0 apart,
 * and passing the remaining integer coefficients either to a scan of candidates or to a
 * factorisation. The scan meets the roots in candidate order as it goes. The factorisation does
 * not, so each of its roots is given the rank of the candidate that would have found it, and the
 * ranks are sorted. Both ways rest on one divisor order, so scan_divisors, DivisorRank and the
 * loops of the scan must change together.
 */
#include "core/algebra/rational_roots.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/base/contract.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/integer_factor.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {

namespace {

// Numbers below this are scanned by trial division, at most 2^8 steps; larger
// ones are factored by FLINT, never divided by every candidate.
constexpr uint64_t kDivisorScanLimit = uint64_t(1) << 16;

// Each divisor d up to √m brings its cofactor with it: 12 gives 1, 12, 2, 6, 3, 4. The test m / d
// != d keeps the root of a square from entering twice. An m of 0 would give an empty list, so
// positive_divisors answers 0 itself.
std::vector<BigInt> scan_divisors(uint64_t m) {
  std::vector<BigInt> out;
  for (uint64_t d = 1; d * d <= m; ++d) {
    if (m % d != 0) continue;
    out.push_back(BigInt::from_u64(d));
    if (m / d != d) out.push_back(BigInt::from_u64(m / d));
  }
  return out;
}

// Where x stands in the divisor list of m: the small divisor of its pair
// (x or m/x), and whether x is the pair's cofactor. Ordering these pairs
// orders divisors as positive_divisors lists them.
struct DivisorRank {
  BigInt small;
  bool cofactor = false;

  friend bool operator<(const DivisorRank& a, const DivisorRank& b) {
    if (auto c = a.small <=> b.small; c != 0) return c < 0;
    return !a.cofactor && b.cofactor;
  }
};

// x must divide m, or divexact has no exact quotient to return. For m = 12, 3 ranks as {3, false},
// 4 as {3, true} and 6 as {2, true}, so 6 sorts before both. The root of a square is its own
// cofactor and takes false.
DivisorRank divisor_rank(const BigInt& x, const BigInt& m) {
  BigInt co = BigInt::divexact(m, x);
  if (x <= co) return {x, false};
  return {std::move(co), true};
}

std::vector<BigInt> divisors_by_factoring(const BigInt& m) {
  if (m.bit_length() > kMaxDivisorListBits) {
    throw LimitExceeded("divisor list of a " + std::to_string(m.bit_length()) + "-bit integer is above the cap of " +
                        std::to_string(kMaxDivisorListBits) + " bits");
  }
  FlintIntegerFactor factored(fmpz_from_integer(m));
  uint64_t count = 1;
  for (size_t i = 0; i < factored.count(); ++i) {
    // The count is at most 2^20 before each multiplication and the exponents stay below 160, so
    // the product cannot wrap before it is checked.
    count *= factored.exponent(i) + 1;
    if (count > kMaxDivisorCount) {
      throw LimitExceeded("integer has more than " + std::to_string(kMaxDivisorCount) + " divisors");
    }
  }
  std::vector<BigInt> divisors{BigInt(int64_t{1})};
  divisors.reserve(count);
  for (size_t i = 0; i < factored.count(); ++i) {
    const BigInt prime = integer_from_fmpz(factored.prime(i));
    // Only the entries present before this prime are multiplied; taking in the new ones would
    // repeat divisors. 12 = 2²·3 grows {1} to {1, 2, 4}, then to {1, 2, 4, 3, 6, 12}.
    const size_t before = divisors.size();
    BigInt power(int64_t{1});
    for (uint64_t e = 1; e <= factored.exponent(i); ++e) {
      power *= prime;
      for (size_t k = 0; k < before; ++k) divisors.push_back(divisors[k] * power);
    }
  }
  // Sorting ranks with indices leaves the divisors in place until their order is known; each is
  // then moved out once.
  std::vector<std::pair<DivisorRank, size_t>> ranked;
  ranked.reserve(divisors.size());
  for (size_t k = 0; k < divisors.size(); ++k) ranked.emplace_back(divisor_rank(divisors[k], m), k);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BigInt> out;
  out.reserve(divisors.size());
  for (auto& [rank, k] : ranked) out.push_back(std::move(divisors[k]));
  return out;
}

// Σ t_i·a^i·b^(d−i), which vanishes exactly when a/b (b > 0) is a root.
BigInt homogeneous_value(const std::vector<BigInt>& t, const BigInt& a, const BigInt& b) {
  // Horner's rule in a, with b_power catching up the missing powers of b, so no fraction arises.
  // For 2x² − 3x + 1 at 1/2 the value runs 2, then 2 − 6 = −4, then −4 + 4 = 0.
  BigInt value = t.back();
  BigInt b_power(int64_t{1});
  for (size_t i = t.size() - 1; i-- > 0;) {
    b_power *= b;
    value *= a;
    value += t[i] * b_power;
  }
  return value;
}

std::vector<BigRat> nonzero_roots_by_scan(const std::vector<BigInt>& t) {
  const std::vector<BigInt> ps = positive_divisors(t.front());
  const std::vector<BigInt> qs = positive_divisors(t.back());
  std::vector<BigRat> roots;
  for (const BigInt& p : ps) {
    for (const BigInt& q : qs) {
      for (int sign : {1, -1}) {
        BigInt numerator = p;
        if (sign < 0) numerator.negate();
        BigRat c(numerator, q);
        // Different pairs can reduce to the same fraction (2/2 and 1/1), so a root already listed
        // is skipped. The first pair that reaches a root fixes its place.
        if (std::find(roots.begin(), roots.end(), c) != roots.end()) continue;
        if (homogeneous_value(t, c.numerator(), c.denominator()).is_zero()) roots.push_back(std::move(c));
      }
    }
  }
  return roots;
}

// The first candidate ±p/q of the scan that equals the root: for a root a/b
// in lowest terms the candidates are (a·g, b·g) with g dividing
// G = gcd(m0/a, md/b). As g grows, min(a·g, m0/(a·g)) climbs until a·g
// passes √m0 and falls after, so the earliest p is a or a·G; p fixes q.
struct CandidateRank {
  DivisorRank p;
  DivisorRank q;
  bool negative = false;

  friend bool operator<(const CandidateRank& a, const CandidateRank& b) {
    if (a.p < b.p) return true;
    if (b.p < a.p) return false;
    if (a.q < b.q) return true;
    if (b.q < a.q) return false;
    return !a.negative && b.negative;
  }
};

// For the root 3 with m0 = 6 and md = 2, G is 2. The scan lists p as 1, 6, 2, 3 and so meets 6/2
// before 3/1; the rank returned is that of 6/2. The root must be nonzero, because m0 is divided by
// its numerator.
CandidateRank candidate_rank(const BigRat& root, const BigInt& m0, const BigInt& md) {
  const BigInt a = root.numerator().abs(), b = root.denominator();
  CandidateRank first{divisor_rank(a, m0), divisor_rank(b, md), root.sign() < 0};
  const BigInt g = BigInt::gcd(BigInt::divexact(m0, a), BigInt::divexact(md, b));
  if (g == 1) return first;
  DivisorRank p_last = divisor_rank(a * g, m0);
  if (!(p_last < first.p)) return first;
  return CandidateRank{std::move(p_last), divisor_rank(b * g, md), first.negative};
}

std::vector<BigRat> nonzero_roots_by_factoring(const std::vector<BigInt>& t, Budget* budget) {
  std::optional<FlintPoly::Factored> factored = factor_integer_poly(FlintPoly::from_integer_coeffs(t), budget);
  if (!factored) return {};
  const BigInt m0 = t.front().abs(), md = t.back().abs();
  std::vector<std::pair<CandidateRank, BigRat>> found;
  for (const auto& [factor, multiplicity] : factored->factors) {
    // A linear factor c1·x + c0 gives the root −c0/c1: 2x − 3 gives 3/2. Factors of higher degree
    // are irreducible and have no rational root. The multiplicity is ignored, so a repeated root
    // is listed once.
    if (factor.degree() != 1) continue;
    BigInt numerator = integer_from_fmpz(factor.coeff(0));
    numerator.negate();
    BigRat root(numerator, integer_from_fmpz(factor.coeff(1)));
    // The rank is taken before the root is moved into the list.
    CandidateRank rank = candidate_rank(root, m0, md);
    found.emplace_back(std::move(rank), std::move(root));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BigRat> roots;
  roots.reserve(found.size());
  for (auto& [rank, root] : found) roots.push_back(std::move(root));
  return roots;
}

enum class RootProcedure : uint8_t { Choose, Scan, Factor };

std::vector<BigRat> roots_with(std::span<const BigRat> coeffs, RootProcedure procedure, Budget* budget) {
  std::optional<ClearedPolynomial> cleared = clear_denominators(coeffs);
  if (!cleared) return {};
  std::vector<BigRat> out;
  // A default BigRat is 0; it enters once, however high the power of x that divides the
  // polynomial.
  if (cleared->low_degree > 0) out.emplace_back();
  const std::vector<BigInt>& t = cleared->coefficients;
  // A single coefficient left is a nonzero constant: 5x³ has the root 0 and no other.
  if (t.size() < 2) return out;
  if (procedure == RootProcedure::Choose) {
    // Only the end coefficients matter here, since they alone set the number of candidates. No
    // integer up to 16 has more than 6 divisors, so a chosen scan tries at most 6·6·2 = 72.
    const bool small = t.front().abs() <= BigInt(kRationalRootScanBound) && t.back().abs() <= BigInt(kRationalRootScanBound);
    procedure = small ? RootProcedure::Scan : RootProcedure::Factor;
  }
  std::vector<BigRat> nonzero =
      procedure == RootProcedure::Scan ? nonzero_roots_by_scan(t) : nonzero_roots_by_factoring(t, budget);
  for (BigRat& r : nonzero) out.push_back(std::move(r));
  return out;
}

}  // namespace

std::vector<BigInt> positive_divisors(const BigInt& n) {
  // Zero has no finite divisor list; {1} stands in for it.
  if (n.is_zero()) return {BigInt(int64_t{1})};
  const BigInt m = n.abs();
  if (m.fits_u64() && m.to_u64() < kDivisorScanLimit) return scan_divisors(m.to_u64());
  return divisors_by_factoring(m);
}

// The divisor list caps are never met here: a chosen scan has end coefficients up to 16, and
// factoring lists no divisors.
std::vector<BigRat> rational_roots(std::span<const BigRat> coeffs, Budget* budget) {
  return roots_with(coeffs, RootProcedure::Choose, budget);
}

// Large end coefficients can throw LimitExceeded from positive_divisors here. No budget is taken
// because the scan polls none.
std::vector<BigRat> rational_roots_by_scan(std::span<const BigRat> coeffs) {
  return roots_with(coeffs, RootProcedure::Scan, nullptr);
}

std::vector<BigRat> rational_roots_by_factoring(std::span<const BigRat> coeffs, Budget* budget) {
  return roots_with(coeffs, RootProcedure::Factor, budget);
}

}  // namespace quorvane
