#include "core/sum/summation.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/render/display.hpp"
#include "core/sum/gosper.hpp"
#include "core/sum/hypergeometric.hpp"
#include "core/sum/read_in_k.hpp"
#include "core/simplify/engine.hpp"
#include "core/sum/shift_normal_form.hpp"
#include "core/zero_test/undefined_at.hpp"

namespace quorvane {

namespace {

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

// Expressions in messages are cut after this many bytes.
constexpr size_t kSumTextBytes = 200;

ExprId minus(ExprPool& pool, ExprId a, ExprId b) {
  return pool.add({a, pool.mul({b, pool.integer_i64(-1)})});
}

// F with var replaced by value.
ExprId substituted(ExprPool& pool, ExprId f, ExprId var, ExprId value, Budget* budget) {
  return substitute(pool, f, SubstitutionMap{{var, value}}, budget);
}

struct Antidifference {
  ExprId value;
  RatFnK rational;  // F's factor that is a rational function of k
};

// F = R·t written as (R·ρ)·u, where ρ is the term's rational part and u the
// rest of it: R's poles that the term's zeros cancel (k² beside R = N/k)
// are cancelled in R·ρ, so F has a value wherever its rational factor does
// (the sum of k² from 0 has none at 0 written R(0)·0²).
Antidifference antidifference(ExprPool& pool, ExprId term, ExprId k, const HypergeometricReading& reading,
                              Budget* budget) {
  std::optional<RatFnK> certificate = gosper(reading.ratio, budget);
  if (!certificate) throw SumError(SumErrorKind::NotGosperSummable, "sum: term is not Gosper-summable");
  RatFnK g = RatFnK::mul(*certificate, reading.rational);
  const ExprId n = qpoly_to_expr(pool, g.numerator(), k);
  const ExprId d = qpoly_to_expr(pool, g.denominator(), k);
  const ExprId rest = term_without_rational_part(pool, term, k, budget);
  const ExprId f = simplified(pool, pool.mul({rest, n, pool.pow(d, pool.integer_i64(-1))}), budget);
  return Antidifference{f, std::move(g)};
}

// A remediation, when given, says what to do about this cause in place of
// the table's general one.
[[noreturn]] void bound_substitution(const std::string& text, const char* remediation = nullptr) {
  SumError e(SumErrorKind::BoundSubstitution, "sum: bound substitution: " + text);
  if (remediation != nullptr) e.set_remediation(remediation);
  throw e;
}

bool has_infinity(ExprPool& pool, ExprId e) { return !free_of(pool, e, pool.pos_infinity()); }

// F(j) read off the antidifference F = g·u by substitution holds where its
// rational factor g, in lowest terms, has no pole and its other factor u
// (Γ's) is defined: F(k + 1) − F(k) = t(k) is an identity of g and of
// u(k + 1)/u(k), so it holds at every k where its parts are defined. A pole
// of the term's rational part that g cancels is no obstacle: the sum of
// 1/(k(k + 1)) up to −2 is F(−1) − F(lo) with F = −1/k. Elsewhere (a pole
// of u) substituting gives a wrong value.
bool substitution_holds(const TermPoles& poles, const RatFnK& rational, const BigInt& j) {
  const bool gamma_pole = poles.every_integer_up_to && j <= *poles.every_integer_up_to;
  return !gamma_pole && !qpoly_eval(rational.denominator(), BigRat(j)).is_zero();
}

// Σ_{j=a}^{b} t(j); t is defined on the whole range (checked by the
// caller). A rational function of k over Q is summed in exact arithmetic,
// any other term substituted and simplified term by term.
ExprId direct_sum(ExprPool& pool, ExprId term, ExprId k, const BigInt& a, const BigInt& b, Budget* budget) {
  const BigInt one(int64_t{1});
  if (const std::optional<QRatFnPair> f = expr_to_ratfn(pool, term, k, budget)) {
    BigRat total;
    bool defined = true;
    for (BigInt j = a; defined && j <= b; j += one) {
      charge(budget, 1 + f->numerator.size() + f->denominator.size());
      const BigRat d = qpoly_eval(f->denominator, BigRat(j));
      if (d.is_zero()) defined = false;
      else total += qpoly_eval(f->numerator, BigRat(j)) / d;
    }
    if (defined) return rational_to_expr(pool, total);
  }
  std::vector<ExprId> values;
  for (BigInt j = a; j <= b; j += one) {
    values.push_back(simplified(pool, substituted(pool, term, k, pool.integer(j), budget), budget));
  }
  if (values.empty()) return simplified(pool, pool.integer_i64(0), budget);
  if (values.size() == 1) return values[0];
  return simplified(pool, pool.add(std::move(values)), budget);
}

// Between two integers a sum no method here takes is still a finite sum of
// terms, which the caller can add as they are. The simplifier folds Integers
// and Rationals but not powers such as 2^-1 (1/2 as 1/k gives it), so the
// advice says how to read the value of what it returns.
void advise_finite_sum(SumError& e, const std::string& why) {
  // Advice of the refusal's own stays.
  if (e.remediation() != SumError::info(e.kind()).remediation) return;
  e.set_remediation(
      "the bounds are integers, so the sum has finitely many terms: s = pool.add([subs(term, {k: pool.integer(j)}) "
      "for j in range(lo, hi + 1)]) is the sum, exact (simplify(s) adds its Integers and Rationals and keeps "
      "powers such as 2^-1 as they are), and interval_eval(s, {}) encloses its value" + why);
}

// A term without a value wherever k is (Γ(−1)·k, k/0.0, a NaN, ∞·k,
// k/(x − x)) has no sum: the antidifference would carry the constant as a
// factor (Γ(−1)·55) or the simplifier cancel it (NaN·0). A term in doubt is
// summed where it has a value, as integration integrates it.
void refuse_term_without_value(ExprPool& pool, ExprId term, Budget* budget) {
  const UndefinedAnswer u = undefined_at(term, pool, budget, InfinityIs::NoValue);
  if (u.truth != Truth::True) return;
  std::string text = "the term " + to_plain_capped(pool, term, kSumTextBytes) + " has no value";
  if (u.at) text += ": " + to_plain_capped(pool, *u.at, kSumTextBytes) + " is zero";
  throw SumError(SumErrorKind::NotHypergeometric, "sum: not hypergeometric: " + text);
}

// The sum of a term no one reading takes whole because its constants
// differ (k + sqrt(2)), as the sum of its parts, one per constant
// (constant_coefficient_parts): each summed by `sum_of`, the values added
// and simplified. The term's own refusal (`whole`) stands when it has no
// such parts or a part is refused.
template <class SumOf>
ExprId part_by_part(ExprPool& pool, ExprId term, ExprId k, const SumError& whole, SumOf sum_of, Budget* budget) {
  if (whole.kind() != SumErrorKind::NotHypergeometric) throw whole;
  const std::vector<ExprId> parts = constant_coefficient_parts(pool, term, k, budget);
  if (parts.empty() || parts.size() > kMaxConstantParts) throw whole;
  std::vector<ExprId> sums;
  for (ExprId part : parts) {
    try {
      sums.push_back(sum_of(part));
    } catch (const SumError& refused) {
      // The first line of the part's own refusal says why.
      const std::string& why = refused.message();
      SumError e = SumError::wrapping(whole.kind(), whole,
                                      whole.message() + "; summed part by part, one part per constant, the part " +
                                          to_plain_capped(pool, part, kSumTextBytes) + " is refused: " +
                                          why.substr(0, why.find('\n')));
      // Advice to add the terms one by one would divide by the part's pole.
      if (refused.kind() == SumErrorKind::BoundSubstitution && refused.remediation() != nullptr) {
        e.set_remediation(refused.remediation());
      }
      throw e;
    }
  }
  return simplified(pool, pool.add(std::move(sums)), budget);
}

}  // namespace

DerivedResult gosper_indefinite(ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  refuse_term_without_value(pool, term, budget);
  const ExprId t = constant_coefficients_factored(pool, term, k, budget);
  ExprId f;
  try {
    f = antidifference(pool, t, k, read_hypergeometric_term(pool, t, k, budget), budget).value;
  } catch (const SumError& e) {
    f = part_by_part(pool, t, k, e, [&](ExprId part) { return gosper_indefinite(pool, part, k, budget).value; },
                     budget);
  }
  return DerivedResult::with_step(f, DerivationStep{{}, "gosper_indefinite", term, f});
}

namespace {

// A sum that is a number, written as the number it is: 1 + (−10^6)^−1 is
// 999999/1000000, as the direct sum of the same terms gives it; over Q(√d)
// it is a + b·√d (the sum of (1 + √2)/(k(k + 1)) up to 7 is 7/8 + 7/8·√2).
// Else s as it is.
ExprId as_the_number_it_is(ExprPool& pool, ExprId s, Budget* budget) {
  try {
    if (const std::optional<std::vector<BigRat>> q = exact_rational_values(pool, {s}, budget)) {
      return rational_to_expr(pool, (*q)[0]);
    }
    if (const std::optional<SquareRoot> root = single_square_root(pool, {s})) {
      if (const std::optional<std::vector<QuadraticNumber>> z = exact_quadratic_values(pool, {s}, *root, budget)) {
        const QuadraticNumber& v = (*z)[0];
        return simplified(
            pool, pool.add({rational_to_expr(pool, v.a), pool.mul({rational_to_expr(pool, v.b), root->node})}), budget);
      }
    }
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
  }
  return s;
}

// The definite sum of `term` (its constant coefficients factored), the
// step from `given`.
DerivedResult telescoped(ExprPool& pool, ExprId given, ExprId term, ExprId k, ExprId lo, ExprId hi,
                         Budget* budget) {
  const std::optional<BigInt> lo_value = integer_value(pool, lo);
  std::optional<BigInt> next = integer_value(pool, hi);  // hi + 1
  if (next) *next += BigInt(int64_t{1});
  const HypergeometricReading reading = [&] {
    try {
      return read_hypergeometric_term(pool, term, k, budget);
    } catch (SumError& e) {
      if (e.kind() == SumErrorKind::NotHypergeometric && lo_value && next) advise_finite_sum(e, "");
      throw;
    }
  }();
  const auto done = [&](ExprId s) {
    return DerivedResult::with_step(s, DerivationStep{{}, "gosper_definite_telescope", given, s});
  };
  // The empty range: nothing is summed, whatever the term.
  if (lo_value && next && *lo_value == *next) return done(simplified(pool, pool.integer_i64(0), budget));
  // A term that vanishes wherever it is defined needs no antidifference: its
  // sum is 0 over any range, an infinite one included, that holds none of
  // its poles.
  const bool zero_term = reading.ratio.is_zero();

  // The integers summed: [lo, hi], or [hi + 1, lo − 1] (taken with a minus
  // sign) when hi < lo − 1; with a symbolic bound, every integer that bound
  // may reach. A pole among them has no sum, whether or not an antidifference
  // exists: it is refused first, so that no advice to add the terms leads to
  // one of them dividing by zero.
  const bool reversed = lo_value && next && *next < *lo_value;
  std::optional<BigInt> first = reversed ? next : lo_value;
  std::optional<BigInt> last = reversed ? lo_value : next;
  if (last) *last -= BigInt(int64_t{1});
  if (!lo_value && !next) first.reset(), last.reset();
  // The cap Gosper's normal form applies comes before the poles are sought:
  // their factorisation cannot be interrupted either.
  if (!zero_term) check_gosper_ratio_degree(reading.ratio);
  const TermPoles poles = term_poles(pool, reading, k, budget);
  if (lo_value || next || zero_term) {
    if (const std::optional<BigInt> pole = poles.first_in(first, last)) {
      bound_substitution("the term has a pole at k = " + pole->to_string() +
                             (lo_value && next ? std::string() : ", which the symbolic range may or may not hold"),
                         "sum_definite sums over a range that holds no pole of the term: split the range around the "
                         "pole and sum the parts on either side of it, or move a bound past it");
    }
  }

  std::optional<Antidifference> f;
  if (!zero_term) {
    try {
      f = antidifference(pool, term, k, reading, budget);
    } catch (SumError& e) {
      if (e.kind() == SumErrorKind::NotGosperSummable && lo_value && next) {
        advise_finite_sum(e, "; Gosper's algorithm finds closed forms only for terms with a hypergeometric "
                             "antidifference");
      }
      throw;
    }
  }
  if (!zero_term && (has_infinity(pool, lo) || has_infinity(pool, hi))) {
    bound_substitution("an infinite bound needs the limit of the antidifference, which is not taken here",
                       "sum_definite takes finite bounds: sum to a symbol n and take the limit of that sum as n "
                       "grows");
  }
  if (zero_term) return done(simplified(pool, pool.integer_i64(0), budget));

  bool holds = true;
  for (const std::optional<BigInt>& at : {lo_value, next}) {
    if (at && !substitution_holds(poles, f->rational, *at)) holds = false;
  }
  if (!holds) {
    // The antidifference stands at a pole the term does not have there:
    // sum the terms themselves when there are few enough.
    if (!lo_value || !next) {
      bound_substitution("the antidifference is undefined at a bound, which the symbolic range leaves open");
    }
    if (*last - *first >= BigInt(kMaxDirectSumTerms)) {
      bound_substitution("the antidifference is undefined at a bound and the range holds more than " +
                         std::to_string(kMaxDirectSumTerms) + " terms");
    }
    const ExprId s = direct_sum(pool, term, k, *first, *last, budget);
    return done(reversed ? simplified(pool, pool.mul({s, pool.integer_i64(-1)}), budget) : s);
  }

  const ExprId h = simplified(pool, pool.add({hi, pool.integer_i64(1)}), budget);
  // At a number the table's exact values are folded: Γ(1) is 1.
  const auto at = [&](ExprId bound) {
    const ExprId v = simplified(pool, substituted(pool, f->value, k, bound, budget), budget);
    const ExprId folded = fold_exact_values(pool, v, budget);
    return folded == v ? v : simplified(pool, folded, budget);
  };
  const ExprId f_hi = at(h);
  const ExprId f_lo = at(lo);
  // Equal values cancel even where the simplifier would keep both copies
  // (unfolded numeric powers).
  const ExprId s =
      f_hi == f_lo ? simplified(pool, pool.integer_i64(0), budget) : simplified(pool, minus(pool, f_hi, f_lo), budget);
  return done(as_the_number_it_is(pool, s, budget));
}

}  // namespace

DerivedResult gosper_definite_telescope(ExprPool& pool, ExprId term, ExprId k, ExprId lo, ExprId hi,
                                        Budget* budget) {
  refuse_term_without_value(pool, term, budget);
  const ExprId t = constant_coefficients_factored(pool, term, k, budget);
  try {
    return telescoped(pool, term, t, k, lo, hi, budget);
  } catch (const SumError& e) {
    const auto sum_of = [&](ExprId part) { return gosper_definite_telescope(pool, part, k, lo, hi, budget).value; };
    const ExprId s = as_the_number_it_is(pool, part_by_part(pool, t, k, e, sum_of, budget), budget);
    return DerivedResult::with_step(s, DerivationStep{{}, "gosper_definite_telescope", term, s});
  }
}

bool check_wz_pair(ExprPool& pool, ExprId f, ExprId g, ExprId n, ExprId k, Budget* budget) {
  // A term without a value (1/(k − k), 0·0^-1, log 0, ∞, a NaN) is cancelled
  // to 0 by the simplifier (u − u, and 0·0^-1), which would verify any pair
  // holding one, as written or once simplified: such a pair is refused, and
  // so is one whose value rests on a difference the balls take for zero (a
  // pair refused is "not verified", never a wrong verdict).
  const ExprId terms[] = {f, simplified(pool, f, budget), g, simplified(pool, g, budget)};
  for (const UndefinedAnswer& u : undefined_at_each(terms, pool, budget, false, InfinityIs::NoValue)) {
    if (u.truth == Truth::True || u.numerically_zero) return false;
  }
  const ExprId k1 = simplified(pool, pool.add({k, pool.integer_i64(1)}), budget);
  const ExprId n1 = simplified(pool, pool.add({n, pool.integer_i64(1)}), budget);
  const ExprId f_shift = substituted(pool, f, n, n1, budget);
  const ExprId g_shift = substituted(pool, g, k, k1, budget);
  const ExprId left = minus(pool, f_shift, f);
  const ExprId right = minus(pool, g_shift, g);
  if (std::optional<bool> zero = is_zero_by_shift_normal_form(pool, minus(pool, left, right), budget); zero && *zero) {
    return true;
  }
  // The simplifier's forms, for what the rational reading takes for
  // independent atoms.
  return simplified(pool, left, budget) == simplified(pool, right, budget);
}

}  // namespace quorvane
