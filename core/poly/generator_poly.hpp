// Expressions as integer polynomials, and as quotients of them, in their
// generators: the one reading of symbolic entries that the fraction-free
// eliminations of matrices run on (through FLINT rather than on expression
// trees), and that the zero test reads an expression in.
//
// Contract: a generator is every maximal sub-expression that is not a sum, a
// product, an Integer, a Rational or a power to an Integer exponent the
// reading takes (0 .. kMaxRingExponent for polynomials, −kMaxRingExponent ..
// kMaxRingExponent for fractions): symbols, Float nodes, calls, other powers
// (so (x + 1)^100000 stays one generator instead of being expanded into a
// polynomial of 10^5 terms with 30000-digit coefficients), ... Generators are
// taken as independent indeterminates, so a polynomial identity found here
// holds for the values whatever relations their generators satisfy; the
// way back to expressions (MultiPoly::to_expr) puts each generator's own node
// in place of its variable. Both passes are walks of the kernel (the second
// the conversion walk, core/algebra/poly_walk.hpp): each distinct node is
// read once across all the expressions, without recursion, and a Budget, when
// given, is charged per node. Expressions with a non-commutative node are not
// read (absent): the ring would commute what they do not.
//
// - Polynomials (entries_as_generator_polys): the Rationals share one
//   generator, the Rational node 1/D with D their common denominator (interned
//   in the pool): p/q is (p·D/q)·(1/D), so rational coefficients add one
//   variable, not one per value.
// - Fractions (read_generator_fraction): Rationals are coefficients, and so
//   are finite Floats, at their exact binary value (those with no more than
//   2^16 bits of significand and exponent; others are generators); negative
//   powers are denominators; a quotient is kept in lowest terms (a gcd per
//   sum and product, none past kMaxReadingGcdPairs), and a zero value is a
//   zero numerator either way. Each reduction charges the thread's budget
//   its terms, and a large gcd or product is polled for before FLINT starts;
//   a product past kMaxReadingProductPairs throws ReadingPastSizeCap. The inverse of a zero
//   polynomial leaves no reading (absent), and so does a product or power past
//   the size caps of MultiPoly. The values the walk keeps, one a node, ask
//   for room as they grow (GrowthRoom, core/base/memory_room.hpp): past the
//   memory left the reading throws AllocationRefused (MemoryError).
#pragma once

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_domain.hpp"

namespace quorvane {

inline constexpr int64_t kMaxRingExponent = 64;
inline constexpr size_t kMaxComparedRoots = 64;
// The exact binary value of a Float the readings take as a number: finite,
// its significand and exponent within kMaxExactFloatBits together (the
// rational has no more bits than that); absent otherwise.
inline constexpr int64_t kMaxExactFloatBits = int64_t{1} << 16;
std::optional<BigRat> exact_float_value(const FloatNode& f);
// A quotient whose numerator and denominator make more term pairs than this
// is left unreduced (no gcd): see GeneratorFraction::reduced.
inline constexpr uint64_t kMaxReadingGcdPairs = uint64_t{1} << 27;
// A product in the fraction reading past this many term pairs (a numerator's
// terms times a denominator's, say) ends the reading with ReadingPastSizeCap
// before FLINT allocates it.
inline constexpr uint64_t kMaxReadingProductPairs = uint64_t{1} << 24;

// The fraction reading met kMaxReadingProductPairs: its quotient, and any
// expansion of it, is past what the zero test can afford.
class ReadingPastSizeCap : public LimitExceeded {
 public:
  using LimitExceeded::LimitExceeded;
};

struct GeneratorPolys {
  std::vector<ExprId> generators;
  std::vector<MultiPoly> values;  // one per entry, over `generators`
};

std::optional<GeneratorPolys> entries_as_generator_polys(const std::vector<ExprId>& entries, ExprPool& pool,
                                                         Budget* budget = nullptr);

// The integral domain Z[generators] for bareiss_* (fraction_free.hpp).
using GeneratorPolyDomain = MultiPolyDomain;

// A quotient of polynomials over one generator list, in lowest terms after
// every operation (the zero numerator over the denominator 1) unless the
// gcd would pass kMaxReadingGcdPairs: then unreduced, the same value. The
// denominator is never the zero polynomial.
struct GeneratorFraction {
  MultiPoly num;
  MultiPoly den;

  // num/1 for a polynomial.
  static GeneratorFraction polynomial(MultiPoly num);
  // num/den with their gcd divided out; den must not be zero.
  static GeneratorFraction reduced(MultiPoly num, MultiPoly den);
  friend GeneratorFraction operator*(const GeneratorFraction& a, const GeneratorFraction& b);
  friend GeneratorFraction operator/(const GeneratorFraction& a, const GeneratorFraction& b);
  friend GeneratorFraction operator+(const GeneratorFraction& a, const GeneratorFraction& b);
  friend GeneratorFraction operator-(const GeneratorFraction& a, const GeneratorFraction& b);
  // num·den^(−1) (num alone over 1), unsimplified.
  ExprId to_expr(ExprPool& pool) const;
};

// A generator g = base^(p/q) (sqrt(base) is p/q = 1/2) with q ≥ 2 and p, q
// within kMaxRingExponent: g^q = base^p holds on the principal branch.
struct GeneratorRoot {
  ExprId generator;
  ExprId base;
  int32_t p;
  int32_t q;
};
std::optional<GeneratorRoot> generator_root(const ExprPool& pool, ExprId id);

// `relations` are polynomials over the generators that vanish at their
// values whatever the symbols are, the ones the reading knows: g^q·D − N for
// a generator g = b^(p/q) (sqrt(b) is b^(1/2)) whose base reads as a
// quotient with b^p = N/D (q and |p| within kMaxRingExponent),
// g − g' for two such roots with one p/q whose bases read as one quotient
// (among the first kMaxComparedRoots roots),
// exp(r·B)^q − exp(s·B)^p for two exponentials of rational multiples of one
// argument with r/s = p/q (exp(x)·exp(−x) − 1 where p < 0), and
// sin(u)² + cos(u)² − 1 for a pair of generators sin(u), cos(u). The bases of
// such roots are read for their generators too, which join the list. A
// numerator in the ideal they span is zero in value.
struct GeneratorFractionReading {
  std::vector<ExprId> generators;
  GeneratorFraction value;
  std::vector<MultiPoly> relations;
};

std::optional<GeneratorFractionReading> read_generator_fraction(ExprId e, const ExprPool& pool,
                                                                 Budget* budget = nullptr);

// The same for several expressions over one generator list (each distinct
// node read once): absent when one of them has no reading.
struct GeneratorFractionsReading {
  std::vector<ExprId> generators;
  std::vector<GeneratorFraction> values;
  std::vector<MultiPoly> relations;
};
std::optional<GeneratorFractionsReading> read_generator_fractions(const std::vector<ExprId>& entries,
                                                                  const ExprPool& pool, Budget* budget = nullptr);

// The remainder of p by the relations, taken one relation after another in
// rounds while a round changes it (one relation's remainder may open
// another's: exp(2x)·exp(−x) − exp(x) needs exp(2x) = exp(x)² first, then
// exp(x)·exp(−x) = 1). A zero remainder puts p in their ideal, so p vanishes
// at the generators' values; a nonzero one proves nothing (the rounds may
// miss a member of the ideal).
MultiPoly remainder_by_relations(MultiPoly p, const std::vector<MultiPoly>& relations);

}  // namespace quorvane
