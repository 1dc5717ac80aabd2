#include "core/poly/rational_function.hpp"

#include "core/base/budget.hpp"

#include "core/errors/area_error.hpp"

namespace quorvane {

namespace {

[[noreturn]] void zero_denominator() {
  throw ConversionError(ConversionErrorKind::ZeroDenominator, "denominator is zero");
}

bool is_one(const MultiPoly& p) { return p.is_constant_value(1); }

}  // namespace

RationalFunction RationalFunction::make(MultiPoly n, MultiPoly d) {
  if (d.is_zero()) zero_denominator();
  // The numerator's content matters only where the denominator's is not 1
  // (a polynomial's is 1): each is a gcd over coefficients that grow with a
  // chain of sums and products. Each content, gcd and exact division takes
  // time in the length of the coefficients (seconds for those of a series at
  // 2^(10^7) + 1, which hold powers of it): the thread's budget is polled
  // before each, so Ctrl-C is heard within one of them.
  const uint64_t bits = n.term_count() * n.flint().max_bits() + d.term_count() * d.flint().max_bits();
  poll_if_large(nullptr, bits);
  BigInt g = d.integer_content();
  if (g > 1 && !n.is_zero()) {
    poll_if_large(nullptr, bits);
    const BigInt content = n.integer_content();
    poll_if_large(nullptr, bits);
    g = BigInt::gcd(g, content);
  }
  if (g > 1) {
    poll_if_large(nullptr, bits);
    n = n.div_integer(g);
    poll_if_large(nullptr, bits);
    d = d.div_integer(g);
  }
  // Over a constant denominator, or beside a nonzero constant numerator,
  // the contents were all there was to cancel. The univariate gcd below
  // reads its operands densely (k^(2^20) as 2^20 coefficients), however few
  // their terms: it runs only where the multivariate gcd is unavailable.
  const bool constant_side = d.flint().is_constant() || (!n.is_zero() && n.flint().is_constant());
  bool settled = constant_side;
  if (!settled) {
    if (auto common = MultiPoly::gcd(n, d)) {
      settled = true;
      if (!common->is_constant_value(1) && !common->is_constant_value(-1)) {
        auto qn = MultiPoly::divides(n, *common);
        auto qd = MultiPoly::divides(d, *common);
        if (qn && qd) {
          n = std::move(*qn);
          d = std::move(*qd);
        } else {
          settled = false;
        }
      }
    }
  }
  // Variable 0 of two different lists may be two different variables: the
  // univariate fallback cancels only over one list.
  if (!settled && MultiPoly::vars_match(n, d)) {
    auto un = n.to_univariate_flint();
    auto ud = d.to_univariate_flint();
    if (un && ud) {
      FlintPoly h = FlintPoly::gcd(*un, *ud);
      if (h.degree() > 0) {
        n = MultiPoly::from_univariate_flint(FlintPoly::div(*un, h), n.vars());
        d = MultiPoly::from_univariate_flint(FlintPoly::div(*ud, h), d.vars());
      }
    }
  }
  if (d.leading_sign() < 0) {
    n = MultiPoly::neg(n);
    d = MultiPoly::neg(d);
  }
  return RationalFunction(std::move(n), std::move(d));
}

RationalFunction RationalFunction::from_symbolic(ExprId numerator, ExprId denominator, std::vector<ExprId> vars,
                                                 const ExprPool& pool, Budget* budget) {
  MultiPoly n = MultiPoly::from_symbolic(numerator, vars, pool, budget);
  MultiPoly d = MultiPoly::from_symbolic(denominator, std::move(vars), pool, budget);
  return make(std::move(n), std::move(d));
}

RationalFunction RationalFunction::add(const RationalFunction& a, const RationalFunction& b) {
  // Polynomials add without the products by their denominators.
  if (is_one(a.denominator_) && is_one(b.denominator_)) {
    return make(MultiPoly::add(a.numerator_, b.numerator_), a.denominator_);
  }
  MultiPoly ps = MultiPoly::mul(a.numerator_, b.denominator_);
  MultiPoly rq = MultiPoly::mul(b.numerator_, a.denominator_);
  return make(MultiPoly::add(ps, rq), MultiPoly::mul(a.denominator_, b.denominator_));
}

RationalFunction RationalFunction::sub(const RationalFunction& a, const RationalFunction& b) { return add(a, neg(b)); }

RationalFunction RationalFunction::mul(const RationalFunction& a, const RationalFunction& b) {
  if (is_one(a.denominator_) && is_one(b.denominator_)) {
    return make(MultiPoly::mul(a.numerator_, b.numerator_), a.denominator_);
  }
  MultiPoly n = MultiPoly::mul(a.numerator_, b.numerator_);
  return make(std::move(n), MultiPoly::mul(a.denominator_, b.denominator_));
}

RationalFunction RationalFunction::div(const RationalFunction& a, const RationalFunction& b) {
  if (b.is_zero()) zero_denominator();
  MultiPoly n = MultiPoly::mul(a.numerator_, b.denominator_);
  return make(std::move(n), MultiPoly::mul(a.denominator_, b.numerator_));
}

RationalFunction RationalFunction::neg(const RationalFunction& a) {
  return RationalFunction(MultiPoly::neg(a.numerator_), a.denominator_);
}

std::string RationalFunction::display_with_pool(const ExprPool& pool) const {
  if (is_one(denominator_)) return numerator_.display_with_pool(pool);
  return "(" + numerator_.display_with_pool(pool) + ") / (" + denominator_.display_with_pool(pool) + ")";
}

std::string RationalFunction::to_string() const {
  if (is_one(denominator_)) return numerator_.to_string();
  return "(" + numerator_.to_string() + ") / (" + denominator_.to_string() + ")";
}

std::string RationalFunction::debug_string() const {
  return "RationalFunction(" + numerator_.debug_string() + " / " + denominator_.debug_string() + ")";
}

}  // namespace quorvane
