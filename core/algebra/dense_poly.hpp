// Dense polynomials over any Field, each algorithm written once.
//
// Contract:
// - A dense polynomial is a vector of field elements, lowest degree first;
//   the canonical form has no trailing zero (by the field's is_zero), so zero
//   is the empty vector and its degree −1. Every function accepts arrays with
//   trailing zeros, never changes its arguments, and returns canonical arrays.
// - Division inverts the divisor's leading coefficient once. A zero divisor is
//   a ContractViolation "division by the zero polynomial"; a leading
//   coefficient the field refuses to invert (only a structure that is not a
//   field, such as an extension by a reducible modulus, can do that) ends
//   poly_divrem with "leading coefficient of a field element is invertible"
//   and poly_xgcd with that message or "nonzero leading coefficient of a field
//   element is invertible". The poly_try_ forms report both as absent instead.
// - The Euclidean algorithms make each remainder monic before dividing by it.
//   The monic gcd and the cofactors (the Bezout pair of least degrees:
//   deg s < deg b − deg g, deg t < deg a − deg g) are those of the plain
//   remainder sequence, but the coefficients of the intermediate remainders
//   stay the size of subresultants instead of compounding every leading
//   coefficient met so far.
// - A field may offer kernels for large operands (poly_mul_kernel,
//   poly_divrem_kernel, poly_gcd_kernel, poly_xgcd_kernel, each answering
//   absent to decline); they must return exactly what the algorithms here
//   return. The rationals hand large operands to FLINT this way.
// - Powers refuse results beyond the caps of core/algebra/size_caps.hpp with
//   LimitExceeded before building them.
// - The Euclidean algorithms (gcd, lcm, extended gcd, inverse modulo) and the
//   powers take an optional Budget, charged for every remainder step (the
//   length of the dividend) or product and polled on its interval, so Ctrl-C
//   stops a long run; a kernel's call is charged once, before it starts.
//   Composition with a linear polynomial charges the thread's current budget
//   per step (the length built so far), which no caller passes down.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/algebra/field_pow.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

template <class F>
struct PolyDivRem {
  DensePoly<F> quotient;
  DensePoly<F> remainder;
};

template <class F>
struct PolyXgcd {
  DensePoly<F> g;  // monic, or zero when both operands are zero
  DensePoly<F> s;  // cofactor of the first operand
  DensePoly<F> t;  // cofactor of the second operand
};

// --- kernels a field may offer (operands trimmed; the divisor and both xgcd
// operands nonzero) ---------------------------------------------------------
template <class F>
concept HasPolyMulKernel = requires(const F& f, const DensePoly<F>& a) {
  { f.poly_mul_kernel(a, a) } -> std::same_as<std::optional<DensePoly<F>>>;
};
template <class F>
concept HasPolyDivRemKernel = requires(const F& f, const DensePoly<F>& a) {
  { f.poly_divrem_kernel(a, a) } -> std::same_as<std::optional<PolyDivRem<F>>>;
};
template <class F>
concept HasPolyGcdKernel = requires(const F& f, const DensePoly<F>& a) {
  { f.poly_gcd_kernel(a, a) } -> std::same_as<std::optional<DensePoly<F>>>;
};
template <class F>
concept HasPolyXgcdKernel = requires(const F& f, const DensePoly<F>& a) {
  { f.poly_xgcd_kernel(a, a) } -> std::same_as<std::optional<PolyXgcd<F>>>;
};
// A kernel that runs long enough to poll the caller's Budget itself.
template <class F>
concept HasBudgetedPolyXgcdKernel = requires(const F& f, const DensePoly<F>& a, Budget* budget) {
  { f.poly_xgcd_kernel(a, a, budget) } -> std::same_as<std::optional<PolyXgcd<F>>>;
};

namespace dense_detail {

template <Field F>
void trim_in_place(const F& f, DensePoly<F>& p) {
  while (!p.empty() && f.is_zero(p.back())) p.pop_back();
}

template <Field F>
size_t trimmed_length(const F& f, const DensePoly<F>& p) {
  size_t n = p.size();
  while (n > 0 && f.is_zero(p[n - 1])) --n;
  return n;
}

template <Field F>
DensePoly<F> trimmed_copy(const F& f, const DensePoly<F>& p) {
  return DensePoly<F>(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(trimmed_length(f, p)));
}

// Divides r in place by the trimmed nonzero b whose leading coefficient has
// the inverse lc_inv (absent: b is monic), leaving the remainder in r and,
// when q is given, the quotient in *q.
template <Field F>
void divide_in_place(const F& f, DensePoly<F>& r, const DensePoly<F>& b, const std::optional<FieldElement<F>>& lc_inv,
                     DensePoly<F>* q) {
  trim_in_place(f, r);
  const size_t db = b.size() - 1;
  if (r.size() < b.size()) {
    if (q != nullptr) q->clear();
    return;
  }
  if (q != nullptr) q->assign(r.size() - db, f.zero());
  FieldElement<F> scratch = f.zero();
  while (!r.empty() && r.size() - 1 >= db) {
    const size_t dr = r.size() - 1;
    const size_t shift = dr - db;
    FieldElement<F> c = lc_inv ? f.mul(r[dr], *lc_inv) : std::move(r[dr]);
    // The leading term cancels exactly: c · lc(b) = r[dr].
    r[dr] = f.zero();
    for (size_t i = 0; i < db; ++i) field_sub_product(f, r[shift + i], c, b[i], scratch);
    if (q != nullptr) (*q)[shift] = std::move(c);
    trim_in_place(f, r);
  }
  if (q != nullptr) trim_in_place(f, *q);
}

// c · p for a trimmed p, in place; c nonzero.
template <Field F>
void scale_in_place(const F& f, DensePoly<F>& p, const FieldElement<F>& c) {
  for (auto& x : p) x = f.mul(x, c);
  trim_in_place(f, p);
}

// Makes the trimmed nonzero p monic; false when its leading coefficient has
// no inverse. The inverse applied is stored in *applied (one when p was monic).
template <Field F>
bool make_monic(const F& f, DensePoly<F>& p, FieldElement<F>* applied) {
  const FieldElement<F> one = f.one();
  if (f.eq(p.back(), one)) {
    if (applied != nullptr) *applied = one;
    return true;
  }
  std::optional<FieldElement<F>> l = f.inv(p.back());
  if (!l) return false;
  for (size_t i = 0; i + 1 < p.size(); ++i) p[i] = f.mul(p[i], *l);
  p.back() = one;
  if (applied != nullptr) *applied = std::move(*l);
  return true;
}

// Estimated bits of the product of two trimmed polynomials: its length times
// the largest coefficients' sizes added.
template <Field F>
double product_bits(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  uint64_t ma = 0, mb = 0;
  for (const auto& c : a) ma = std::max(ma, f.size_bits(c));
  for (const auto& c : b) mb = std::max(mb, f.size_bits(c));
  double len = static_cast<double>(a.size() + b.size());
  return len * (static_cast<double>(ma) + static_cast<double>(mb) + 1.0);
}

// The extended Euclidean algorithm; absent when a leading coefficient has no
// inverse, with the broken precondition's text in *failure.
template <Field F>
std::optional<PolyXgcd<F>> try_xgcd(const F& f, const DensePoly<F>& a, const DensePoly<F>& b, bool want_t,
                                    Budget* budget, const char** failure);

template <Field F>
PolyXgcd<F> xgcd(const F& f, const DensePoly<F>& a, const DensePoly<F>& b, bool want_t, Budget* budget) {
  const char* failure = nullptr;
  std::optional<PolyXgcd<F>> x = try_xgcd(f, a, b, want_t, budget, &failure);
  if (!x) contract_fail(failure);
  return std::move(*x);
}

}  // namespace dense_detail

// --- shape ---------------------------------------------------------------------

template <Field F>
DensePoly<F> poly_trim(const F& f, DensePoly<F> p) {
  dense_detail::trim_in_place(f, p);
  return p;
}

template <Field F>
int64_t poly_degree(const F& f, const DensePoly<F>& p) {
  return static_cast<int64_t>(dense_detail::trimmed_length(f, p)) - 1;
}

// A copy of p[i]; zero for i < 0 or beyond the array.
template <Field F>
FieldElement<F> poly_coeff(const F& f, const DensePoly<F>& p, int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= p.size()) return f.zero();
  return p[static_cast<size_t>(i)];
}

template <Field F>
bool poly_eq(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  const size_t n = dense_detail::trimmed_length(f, a);
  if (n != dense_detail::trimmed_length(f, b)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!f.eq(a[i], b[i])) return false;
  }
  return true;
}

// --- ring operations -----------------------------------------------------------

template <Field F>
DensePoly<F> poly_add(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  const DensePoly<F>& longer = a.size() >= b.size() ? a : b;
  const DensePoly<F>& shorter = a.size() >= b.size() ? b : a;
  DensePoly<F> r = longer;
  for (size_t i = 0; i < shorter.size(); ++i) field_add_to(f, r[i], shorter[i]);
  dense_detail::trim_in_place(f, r);
  return r;
}

template <Field F>
DensePoly<F> poly_sub(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  DensePoly<F> r = a;
  if (r.size() < b.size()) r.resize(b.size(), f.zero());
  for (size_t i = 0; i < b.size(); ++i) r[i] = f.sub(r[i], b[i]);
  dense_detail::trim_in_place(f, r);
  return r;
}

template <Field F>
DensePoly<F> poly_neg(const F& f, const DensePoly<F>& p) {
  DensePoly<F> r;
  r.reserve(p.size());
  for (const auto& c : p) r.push_back(f.neg(c));
  dense_detail::trim_in_place(f, r);
  return r;
}

// Schoolbook product; zero coefficients of the left factor are skipped.
template <Field F>
DensePoly<F> poly_mul(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  if (a.empty() || b.empty()) return {};
  if constexpr (HasPolyMulKernel<F>) {
    if (auto r = f.poly_mul_kernel(a, b)) return std::move(*r);
  }
  DensePoly<F> r(a.size() + b.size() - 1, f.zero());
  FieldElement<F> scratch = f.zero();
  for (size_t i = 0; i < a.size(); ++i) {
    if (f.is_zero(a[i])) continue;
    for (size_t j = 0; j < b.size(); ++j) field_add_product(f, r[i + j], a[i], b[j], scratch);
  }
  dense_detail::trim_in_place(f, r);
  return r;
}

template <Field F>
DensePoly<F> poly_scale(const F& f, const DensePoly<F>& p, const FieldElement<F>& c) {
  if (p.empty() || f.is_zero(c)) return {};
  DensePoly<F> r;
  r.reserve(p.size());
  for (const auto& x : p) r.push_back(f.mul(x, c));
  dense_detail::trim_in_place(f, r);
  return r;
}

// --- division --------------------------------------------------------------------

// (quotient, remainder), or absent when b is zero or its leading coefficient
// has no inverse.
template <Field F>
std::optional<PolyDivRem<F>> poly_try_divrem(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  DensePoly<F> bt = dense_detail::trimmed_copy(f, b);
  if (bt.empty()) return std::nullopt;
  PolyDivRem<F> out;
  out.remainder = dense_detail::trimmed_copy(f, a);
  if (out.remainder.size() < bt.size()) return out;
  if constexpr (HasPolyDivRemKernel<F>) {
    if (auto r = f.poly_divrem_kernel(out.remainder, bt)) return r;
  }
  std::optional<FieldElement<F>> l = f.inv(bt.back());
  if (!l) return std::nullopt;
  dense_detail::divide_in_place(f, out.remainder, bt, l, &out.quotient);
  return out;
}

template <Field F>
PolyDivRem<F> poly_divrem(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  if (dense_detail::trimmed_length(f, b) == 0) contract_fail("division by the zero polynomial");
  std::optional<PolyDivRem<F>> r = poly_try_divrem(f, a, b);
  if (!r) contract_fail("leading coefficient of a field element is invertible");
  return std::move(*r);
}

// The remainder of a modulo b (b nonzero).
template <Field F>
DensePoly<F> poly_rem(const F& f, const DensePoly<F>& a, const DensePoly<F>& b) {
  return std::move(poly_divrem(f, a, b).remainder);
}

// --- gcds ------------------------------------------------------------------------

// p divided by its leading coefficient (zero stays zero); absent when that
// coefficient has no inverse.
template <Field F>
std::optional<DensePoly<F>> poly_try_monic(const F& f, const DensePoly<F>& p) {
  DensePoly<F> r = dense_detail::trimmed_copy(f, p);
  if (r.empty()) return r;
  if (!dense_detail::make_monic(f, r, static_cast<FieldElement<F>*>(nullptr))) return std::nullopt;
  dense_detail::trim_in_place(f, r);
  return r;
}

// The monic gcd (zero when both are zero); absent when an inverse fails.
template <Field F>
std::optional<DensePoly<F>> poly_try_gcd(const F& f, const DensePoly<F>& a, const DensePoly<F>& b,
                                         Budget* budget = nullptr) {
  DensePoly<F> u = dense_detail::trimmed_copy(f, a);
  DensePoly<F> v = dense_detail::trimmed_copy(f, b);
  if constexpr (HasPolyGcdKernel<F>) {
    if (!u.empty() && !v.empty()) {
      charge(budget);
      if (auto g = f.poly_gcd_kernel(u, v)) return g;
    }
  }
  while (!v.empty()) {
    charge(budget, u.size());
    if (!dense_detail::make_monic(f, v, static_cast<FieldElement<F>*>(nullptr))) return std::nullopt;
    dense_detail::divide_in_place(f, u, v, std::nullopt, static_cast<DensePoly<F>*>(nullptr));
    std::swap(u, v);
  }
  if (u.empty()) return u;
  if (!dense_detail::make_monic(f, u, static_cast<FieldElement<F>*>(nullptr))) return std::nullopt;
  return u;
}

// The lcm a·b / gcd(a, b): the other operand when one is zero (trimmed), so
// monic when both operands are monic. Absent when an inverse fails.
template <Field F>
std::optional<DensePoly<F>> poly_try_lcm(const F& f, const DensePoly<F>& a, const DensePoly<F>& b,
                                         Budget* budget = nullptr) {
  if (poly_degree(f, a) < 0) return dense_detail::trimmed_copy(f, b);
  if (poly_degree(f, b) < 0) return dense_detail::trimmed_copy(f, a);
  std::optional<DensePoly<F>> g = poly_try_gcd(f, a, b, budget);
  if (!g) return std::nullopt;
  std::optional<PolyDivRem<F>> q = poly_try_divrem(f, b, *g);
  if (!q) return std::nullopt;
  return poly_mul(f, a, q->quotient);
}

// (g, s, t) with s·a + t·b = g, g monic or zero; (0, [1], 0) for a = b = 0.
template <Field F>
PolyXgcd<F> poly_xgcd(const F& f, const DensePoly<F>& a, const DensePoly<F>& b, Budget* budget = nullptr) {
  return dense_detail::xgcd(f, a, b, true, budget);
}

// poly_xgcd, or absent when a leading coefficient has no inverse (only a
// structure that is not a field, such as an extension by a reducible
// modulus, meets one).
template <Field F>
std::optional<PolyXgcd<F>> poly_try_xgcd(const F& f, const DensePoly<F>& a, const DensePoly<F>& b,
                                         Budget* budget = nullptr) {
  const char* failure = nullptr;
  return dense_detail::try_xgcd(f, a, b, true, budget, &failure);
}

// u with u·a ≡ 1 modulo m and deg u < deg m, or absent when gcd(a, m) is not
// a nonzero constant (a = 0 included when deg m ≥ 1). m must be nonzero.
template <Field F>
std::optional<DensePoly<F>> poly_inv_mod(const F& f, const DensePoly<F>& a, const DensePoly<F>& m,
                                         Budget* budget = nullptr) {
  PolyXgcd<F> x = dense_detail::xgcd(f, a, m, false, budget);
  if (x.g.size() != 1) return std::nullopt;
  return poly_rem(f, x.s, m);
}

// --- calculus and powers --------------------------------------------------------

template <Field F>
DensePoly<F> poly_derivative(const F& f, const DensePoly<F>& p) {
  if (p.size() <= 1) return {};
  DensePoly<F> r;
  r.reserve(p.size() - 1);
  for (size_t i = 1; i < p.size(); ++i) r.push_back(f.mul(f.from_i64(static_cast<int64_t>(i)), p[i]));
  dense_detail::trim_in_place(f, r);
  return r;
}

// The antiderivative with constant term zero.
template <Field F>
DensePoly<F> poly_integrate(const F& f, const DensePoly<F>& p) {
  const size_t n = dense_detail::trimmed_length(f, p);
  if (n == 0) return {};
  DensePoly<F> r;
  r.reserve(n + 1);
  r.push_back(f.zero());
  for (size_t i = 1; i <= n; ++i) {
    std::optional<FieldElement<F>> k = f.inv(f.from_i64(static_cast<int64_t>(i)));
    if (!k) contract_fail("nonzero integer is invertible in a field");
    r.push_back(f.mul(p[i - 1], *k));
  }
  dense_detail::trim_in_place(f, r);
  return r;
}

// p(α·x + β) by Horner's rule from the top coefficient (shifts and scalings
// of the variable); the zero polynomial stays zero, α = 0 gives the constant
// p(β).
template <Field F>
DensePoly<F> poly_compose_linear(const F& f, const DensePoly<F>& p, const FieldElement<F>& alpha,
                                 const FieldElement<F>& beta) {
  const size_t n = dense_detail::trimmed_length(f, p);
  DensePoly<F> acc;
  const DensePoly<F> linear = poly_trim(f, DensePoly<F>{beta, alpha});
  for (size_t i = n; i-- > 0;) {
    // Each step is a product as long as the result: charged by its length to
    // the thread's budget, so a shift of a long polynomial stops at Ctrl-C.
    charge(nullptr, acc.size() + 1);
    acc = poly_mul(f, acc, linear);
    if (acc.empty()) acc.push_back(f.zero());
    field_add_to(f, acc[0], p[i]);
    dense_detail::trim_in_place(f, acc);
  }
  return acc;
}

// p(x) by Horner's rule; zero for the zero polynomial (trailing zeros are
// harmless).
template <Field F>
FieldElement<F> poly_eval(const F& f, const DensePoly<F>& p, const FieldElement<F>& x) {
  FieldElement<F> acc = f.zero();
  for (size_t i = p.size(); i-- > 0;) acc = f.add(f.mul(acc, x), p[i]);
  return acc;
}

// p^n by repeated squaring; p^0 = [1] (zero included). A constant or a single
// term is powered directly. The degree n · deg p and the estimated size of
// each product are checked against the caps before anything is built.
template <Field F>
DensePoly<F> poly_pow(const F& f, const DensePoly<F>& p, uint64_t n, Budget* budget = nullptr) {
  DensePoly<F> base = dense_detail::trimmed_copy(f, p);
  if (n == 0) return {f.one()};
  if (base.empty()) return {};
  const uint64_t deg = base.size() - 1;
  if (deg > 0) {
    const unsigned __int128 total = static_cast<unsigned __int128>(deg) * n;
    check_field_poly_degree(total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total));
  }
  size_t low = 0;
  while (f.is_zero(base[low])) ++low;
  if (low == deg) {
    DensePoly<F> r(static_cast<size_t>(deg * n), f.zero());
    r.push_back(field_pow(f, base[deg], n));
    dense_detail::trim_in_place(f, r);
    return r;
  }
  auto checked_mul = [&](const DensePoly<F>& x, const DensePoly<F>& y) {
    check_result_bits(dense_detail::product_bits(f, x, y), "power");
    charge(budget, x.size() + y.size());
    return poly_mul(f, x, y);
  };
  auto size = [&](const DensePoly<F>& x) {
    double bits = 0;
    for (const auto& c : x) bits += static_cast<double>(f.size_bits(c));
    return bits;
  };
  return power_by_squaring(std::move(base), n, checked_mul, size);
}

// --- the extended Euclidean algorithm ------------------------------------------

namespace dense_detail {

template <Field F>
std::optional<PolyXgcd<F>> try_xgcd(const F& f, const DensePoly<F>& a, const DensePoly<F>& b, bool want_t,
                                    Budget* budget, const char** failure) {
  DensePoly<F> r0 = trimmed_copy(f, a);
  DensePoly<F> r1 = trimmed_copy(f, b);
  if constexpr (HasBudgetedPolyXgcdKernel<F>) {
    if (!r0.empty() && !r1.empty()) {
      charge(budget);
      if (auto x = f.poly_xgcd_kernel(r0, r1, budget)) return x;
    }
  } else if constexpr (HasPolyXgcdKernel<F>) {
    if (!r0.empty() && !r1.empty()) {
      charge(budget);
      if (auto x = f.poly_xgcd_kernel(r0, r1)) return x;
    }
  }
  DensePoly<F> s0{f.one()}, s1, t0, t1{f.one()};
  DensePoly<F> q;
  FieldElement<F> l = f.one();
  while (!r1.empty()) {
    charge(budget, r0.size() + s1.size() + t1.size());
    if (!make_monic(f, r1, &l)) {
      *failure = "leading coefficient of a field element is invertible";
      return std::nullopt;
    }
    if (!f.eq(l, f.one())) {
      scale_in_place(f, s1, l);
      if (want_t) scale_in_place(f, t1, l);
    }
    divide_in_place(f, r0, r1, std::nullopt, &q);
    // (r0, r1) ← (r1, r0 − q·r1), the cofactors alike.
    std::swap(r0, r1);
    DensePoly<F> s2 = poly_sub(f, s0, poly_mul(f, q, s1));
    s0 = std::move(s1);
    s1 = std::move(s2);
    if (want_t) {
      DensePoly<F> t2 = poly_sub(f, t0, poly_mul(f, q, t1));
      t0 = std::move(t1);
      t1 = std::move(t2);
    }
  }
  if (!want_t) t0.clear();
  if (r0.empty()) return PolyXgcd<F>{{}, std::move(s0), std::move(t0)};
  if (!make_monic(f, r0, &l)) {
    *failure = "nonzero leading coefficient of a field element is invertible";
    return std::nullopt;
  }
  if (!f.eq(l, f.one())) {
    scale_in_place(f, s0, l);
    scale_in_place(f, t0, l);
  }
  return PolyXgcd<F>{std::move(r0), std::move(s0), std::move(t0)};
}

}  // namespace dense_detail

}  // namespace quorvane
