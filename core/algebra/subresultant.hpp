// The resultant of two polynomials over an integral domain by the
// subresultant algorithm, written once for every coefficient ring.
//
// Contract: the domain is an IntegralDomain (core/algebra/ring.hpp); a
// polynomial is the dense vector of its coefficients, index = degree, with
// no zero leading coefficient (an empty vector is 0). Every division made is
// exact (the subresultant theorem), so coefficients grow like minors of the
// Sylvester matrix, not like products of them. The value is the determinant
// of the Sylvester matrix: Res(a, b) = lc(a)^deg b · ∏ b(r) over the roots r
// of a; it is 0 when either input is 0. Work is O(deg a · deg b) coefficient
// operations; a Budget, when given, is charged per pseudo-division step and
// polled at every coefficient operation, so Ctrl-C reaches a long run.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/algebra/ring.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

namespace subresultant_detail {

template <IntegralDomain D>
using Coeffs = std::vector<typename D::Element>;

template <IntegralDomain D>
void trim(const D& d, Coeffs<D>& p) {
  while (!p.empty() && d.is_zero(p.back())) p.pop_back();
}

template <IntegralDomain D>
typename D::Element power(const D& d, const typename D::Element& a, size_t n, Budget* budget) {
  typename D::Element r = d.one();
  for (size_t i = 0; i < n; ++i) {
    poll(budget);
    r = d.mul(r, a);
  }
  return r;
}

// lc(b)^(deg a − deg b + 1) · a mod b, for deg a >= deg b >= 0 and b nonzero.
template <IntegralDomain D>
Coeffs<D> pseudo_remainder(const D& d, Coeffs<D> r, const Coeffs<D>& b, Budget* budget) {
  const size_t db = b.size() - 1;
  size_t unused = r.size() - b.size() + 1;  // factors lc(b) still owed
  const typename D::Element& lb = b.back();
  while (!r.empty() && r.size() - 1 >= db) {
    charge(budget, r.size());
    const typename D::Element lr = r.back();
    const size_t shift = r.size() - 1 - db;
    for (size_t i = 0; i + 1 < r.size(); ++i) {
      poll(budget);
      typename D::Element v = d.mul(lb, r[i]);
      if (i >= shift) v = d.sub(v, d.mul(lr, b[i - shift]));
      r[i] = std::move(v);
    }
    r.pop_back();
    trim(d, r);
    --unused;
  }
  if (unused > 0 && !r.empty()) {
    const typename D::Element f = power(d, lb, unused, budget);
    for (auto& c : r) c = d.mul(f, c);
  }
  return r;
}

}  // namespace subresultant_detail

template <IntegralDomain D>
typename D::Element subresultant_resultant(const D& d, std::vector<typename D::Element> a,
                                           std::vector<typename D::Element> b, Budget* budget = nullptr) {
  using E = typename D::Element;
  using namespace subresultant_detail;
  trim(d, a);
  trim(d, b);
  if (a.empty() || b.empty()) return d.zero();
  bool negate = false;
  if (a.size() < b.size()) {
    // Res(b, a) = (−1)^(deg a · deg b) Res(a, b).
    negate = (a.size() - 1) % 2 == 1 && (b.size() - 1) % 2 == 1;
    std::swap(a, b);
  }
  E g = d.one(), h = d.one();
  while (b.size() > 1) {
    const size_t da = a.size() - 1, db = b.size() - 1, delta = da - db;
    if (da % 2 == 1 && db % 2 == 1) negate = !negate;
    Coeffs<D> r = pseudo_remainder(d, a, b, budget);
    if (r.empty()) return d.zero();
    // r / (g · h^delta), exact by the subresultant theorem.
    const E divisor = d.mul(g, power(d, h, delta, budget));
    for (auto& c : r) {
      poll(budget);
      c = d.divexact(c, divisor);
    }
    a = std::move(b);
    b = std::move(r);
    g = a.back();
    // h ← g^delta / h^(delta − 1).
    if (delta == 0) {
      // h stays.
    } else {
      h = d.divexact(power(d, g, delta, budget), power(d, h, delta - 1, budget));
    }
  }
  // b is a nonzero constant: Res = lc(b)^deg a / h^(deg a − 1).
  const size_t da = a.size() - 1;
  E value = da == 0 ? d.one() : d.divexact(power(d, b.back(), da, budget), power(d, h, da - 1, budget));
  return negate ? d.neg(value) : value;
}

}  // namespace quorvane
