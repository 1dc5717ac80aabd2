/*
 * Builds the extension of Q(x) by q and differentiates in it. The constructor fixes the modulus
 * first, then solves q_x + q_y·y' = 0 for y' and stores the result in dy_. derivative applies the
 * chain rule with that stored value, so it needs no inversion of its own.
 */
#include "core/algebra/alg_field.hpp"

#include <utility>

#include "core/algebra/field_pow.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

constexpr RatFnField kQx{};

// The formal derivative in y: entry i is (i + 1)·p_(i+1).
AlgField::Element y_derivative(const AlgField::Element& p) {
  AlgField::Element r;
  // The loop starts at 1 because the constant term drops out; an element free of y gives the empty
  // array, which is zero.
  for (size_t i = 1; i < p.size(); ++i) r.push_back(RatFn::mul(RatFn::constant(static_cast<int64_t>(i)), p[i]));
  return r;
}

AlgField::Element x_derivative(const AlgField::Element& p) {
  AlgField::Element r;
  r.reserve(p.size());
  for (const RatFn& c : p) r.push_back(RatFn::derivative(c));
  return r;
}

}  // namespace

AlgField::AlgField(const std::vector<QPoly>& q_coefficients)
    : extension_(RatFnField{}, [&] {
        AlgField::Element q;
        q.reserve(q_coefficients.size());
        for (const QPoly& c : q_coefficients) q.push_back(RatFn::from_poly(c));
        return poly_trim(kQx, std::move(q));
      }()) {
  const Element& q = extension_.modulus();
  Element a = poly_rem(kQx, x_derivative(q), q);
  Element b = poly_rem(kQx, y_derivative(q), q);
  std::optional<Element> c = poly_inv_mod(kQx, b, q);
  if (!c) contract_fail("q is separable (squarefree, char 0): q_y is invertible mod q");
  // For y² = x, q_x = −1 and q_y = 2y, whose inverse is y/(2x), so dy_ becomes y/(2x).
  dy_ = extension_.mul(extension_.neg(a), *c);
}

AlgField AlgField::radical(uint32_t n, const QPoly& p) {
  if (n == 0) contract_fail("AlgField::radical: the index must be at least 1");
  std::vector<QPoly> q(static_cast<size_t>(n) + 1);
  // With n at least 1, q[0] and q[n] are different entries. A zero p with n of 2 or more gives q =
  // y^n, which the constructor refuses.
  q[0] = qpoly_scale(p, BigRat::from_i64(-1));
  q[n] = qpoly_one();
  return AlgField(q);
}

AlgField::Element AlgField::derivative(const Element& e) const {
  return extension_.add(x_derivative(e), extension_.mul(y_derivative(e), dy_));
}

std::optional<AlgField::Element> AlgField::pow(const Element& e, int64_t n) const {
  // Answered before any inversion, so the zero element to the power 0 is one as well.
  if (n == 0) return extension_.one();
  if (n > 0) return field_pow(extension_, e, static_cast<uint64_t>(n));
  std::optional<Element> inverse = extension_.inv(e);
  if (!inverse) return std::nullopt;
  // The magnitude of a negative 64-bit n is exact in unsigned arithmetic.
  return field_pow(extension_, *inverse, uint64_t(0) - static_cast<uint64_t>(n));
}

AlgField::Element AlgField::gen() { return Element{RatFn::constant(0), RatFn::constant(1)}; }

AlgField::Element AlgField::from_ratfn(RatFn r) const { return extension_.reduce(Element{std::move(r)}); }

}  // namespace quorvane
