// A plain reference for the Smith elimination with transforms: each level
// starts its own U and V from identities, recurses on the lower-right block
// and multiplies the embedded block transforms in (U = (1 ⊕ U′)·U,
// V = V·(1 ⊕ V′)), the way the procedure reads. The library applies every
// step to the whole transforms as it is made instead; the two must give the
// same transforms entry for entry, which identities such as U·A·V = D alone
// do not pin. Written on bare lists of rows over a small ring interface,
// sharing no code with core/algebra/smith_elimination.hpp.
#pragma once

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/rat_uni_poly.hpp"
#include "core/algebra/smith_form_integer.hpp"
#include "core/base/bignum.hpp"
#include "tests/cpp/algebra/rat_poly_reference.hpp"

namespace quorvane::test {

// Row-major, with the column count held only by the inner lists. A matrix without rows therefore
// carries no width, which is why ref_smith takes m and n separately.
template <class E>
using RefRows = std::vector<std::vector<E>>;

// Z: GMP's extended gcd, sign normalisation.
struct RefIntegerRing {
  using E = BigInt;
  E zero() const { return E(); }
  E one() const { return E(1); }
  bool is_zero(const E& a) const { return a.is_zero(); }
  E add(const E& a, const E& b) const { return a + b; }
  E mul(const E& a, const E& b) const { return a * b; }
  E neg(const E& a) const { return E(a).negate(); }
  // p must be nonzero. Multiplying the quotient back detects a remainder of either sign: for p =
  // 4, a = 6 the quotient 1 gives 4, not 6, so the result is absent.
  std::optional<E> divides(const E& p, const E& a) const {
    E q = E::tdiv(a, p);
    if (q * p != a) return std::nullopt;
    return q;
  }
  // (g, s, t)
  std::vector<E> xgcd(const E& a, const E& b) const {
    auto x = E::gcdext(a, b);
    return {x.g, x.s, x.t};
  }
  E exquo(const E& a, const E& b) const { return smith_exact_quotient(a, b); }
  std::optional<E> unit(const E& a) const { return a.sign() < 0 ? std::optional<E>(E(-1)) : std::nullopt; }
};

// Q[x]: the recursive extended Euclid of rat_poly_reference.hpp, monic
// normalisation.
struct RefRatPolyRing {
  using E = RatUniPoly;
  E zero() const { return E(); }
  E one() const { return E::one(); }
  bool is_zero(const E& a) const { return a.is_zero(); }
  E add(const E& a, const E& b) const { return rp(ref_add(a.coeffs(), b.coeffs())); }
  E mul(const E& a, const E& b) const { return rp(ref_mul(a.coeffs(), b.coeffs())); }
  // Subtracts from the empty list, which ref_add first pads with zeros to the length of a.
  E neg(const E& a) const { return rp(ref_add({}, a.coeffs(), -1)); }
  std::optional<E> divides(const E& p, const E& a) const {
    auto [q, r] = ref_divrem(a.coeffs(), p.coeffs());
    if (!r.empty()) return std::nullopt;
    return rp(q);
  }
  std::vector<E> xgcd(const E& a, const E& b) const {
    auto [s, t, g] = ref_xgcd(a.coeffs(), b.coeffs());
    // ref_xgcd returns the gcd last; the elimination reads it first, as g[0], with the cofactors
    // in g[1] and g[2].
    return {rp(g), rp(s), rp(t)};
  }
  // The arguments swap, since divides takes the divisor first. b must divide a exactly, because
  // the optional is dereferenced unchecked.
  E exquo(const E& a, const E& b) const { return *divides(b, a); }
  // The factor that makes a monic, absent when it already is: 2x + 4 gives 1/2. ref_smith asks
  // only for a nonzero pivot.
  std::optional<E> unit(const E& a) const {
    if (a.lc().is_one()) return std::nullopt;
    return rp({BigRat::from_i64(1) / a.lc()});
  }
};

// The diagonal has min(m, n) entries, each dividing the next, zeros last; u is m by m and v is n
// by n.
template <class R, class E = typename R::E>
struct RefSmith {
  std::vector<E> diagonal;
  RefRows<E> u, v;
};

template <class R, class E = typename R::E>
RefRows<E> ref_identity(const R& ring, size_t n) {
  RefRows<E> r(n, std::vector<E>(n, ring.zero()));
  for (size_t i = 0; i < n; ++i) r[i][i] = ring.one();
  return r;
}

// Lines i and j (rows of `rows`, or columns when `columns`) become
// p·x + q·y and r·x + s·y of the old lines x, y.
template <class R, class E = typename R::E>
void ref_step(const R& ring, RefRows<E>& rows, bool columns, size_t i, size_t j, const E& p, const E& q, const E& r,
              const E& s) {
  auto mix = [&](E& x, E& y) {
    // Both new values need the old x, so it is overwritten last.
    E nx = ring.add(ring.mul(p, x), ring.mul(q, y));
    y = ring.add(ring.mul(r, x), ring.mul(s, y));
    x = std::move(nx);
  };
  if (columns) {
    for (auto& row : rows) mix(row[i], row[j]);
  } else {
    for (size_t k = 0; k < rows[0].size(); ++k) mix(rows[i][k], rows[j][k]);
  }
}

// Square factors of equal size only: n is taken from a and used for every dimension.
template <class R, class E = typename R::E>
RefRows<E> ref_product(const R& ring, const RefRows<E>& a, const RefRows<E>& b) {
  const size_t n = a.size();
  RefRows<E> c(n, std::vector<E>(n, ring.zero()));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      for (size_t k = 0; k < n; ++k) c[i][j] = ring.add(c[i][j], ring.mul(a[i][k], b[k][j]));
    }
  }
  return c;
}

template <class R, class E = typename R::E>
RefSmith<R> ref_smith(const R& ring, RefRows<E> a, size_t m, size_t n) {
  RefSmith<R> out{{}, ref_identity(ring, m), ref_identity(ring, n)};
  if (m == 0 || n == 0) return out;
  RefRows<E>& u = out.u;
  RefRows<E>& v = out.v;
  size_t r = 0;
  while (r < m && ring.is_zero(a[r][0])) ++r;
  // The first nonzero entry of column 0 becomes the pivot; row 0 is searched only if that column
  // is zero. If r is 0 the else branch finds c = 0 and swaps nothing. This search order decides
  // which transforms come out.
  if (r < m && r != 0) {
    std::swap(a[0], a[r]);
    std::swap(u[0], u[r]);
  } else {
    size_t c = 0;
    while (c < n && ring.is_zero(a[0][c])) ++c;
    if (c < n && c != 0) {
      for (auto& row : a) std::swap(row[0], row[c]);
      for (auto& row : v) std::swap(row[0], row[c]);
    }
  }
  // Column steps that use a gcd can refill column 0, hence the repetition. It ends because each
  // gcd step replaces the pivot by a proper divisor, and once the pivot divides everything in its
  // row and column, one round clears both.
  for (;;) {
    bool clear = true;
    for (size_t j = 1; j < n; ++j) clear = clear && ring.is_zero(a[0][j]);
    for (size_t i = 1; i < m; ++i) clear = clear && ring.is_zero(a[i][0]);
    if (clear) break;
    for (int pass = 0; pass < 2; ++pass) {
      const bool columns = pass == 1;
      RefRows<E>& t = columns ? v : u;
      for (size_t i = 1; i < (columns ? n : m); ++i) {
        const E e = columns ? a[0][i] : a[i][0];
        if (ring.is_zero(e)) continue;
        // Read afresh for each i, since a gcd step changes the pivot; a copy, since ref_step
        // overwrites the entry while using values derived from it.
        const E p = a[0][0];
        // When the pivot divides e, the pivot line must stay untouched. Bezout cofactors could mix
        // line i into it and undo the entries already cleared, so the gcd step is kept for the
        // other case.
        if (std::optional<E> q = ring.divides(p, e)) {
          for (RefRows<E>* w : {&a, &t}) ref_step(ring, *w, columns, 0, i, ring.one(), ring.zero(), ring.neg(*q), ring.one());
        } else {
          std::vector<E> g = ring.xgcd(p, e);
          const E alpha = ring.exquo(e, g[0]), pi = ring.exquo(p, g[0]);
          // The pivot becomes s·p + t·e = g and the other entry (e/g)·p − (p/g)·e = 0, with
          // determinant −1. For p = 4, e = 6, s = −1, t = 1, they become 2 and 3·4 − 2·6 = 0.
          for (RefRows<E>* w : {&a, &t}) ref_step(ring, *w, columns, 0, i, g[1], g[2], alpha, ring.neg(pi));
        }
      }
    }
  }
  if (!ring.is_zero(a[0][0])) {
    if (std::optional<E> c = ring.unit(a[0][0])) {
      a[0][0] = ring.mul(a[0][0], *c);
      // The rest of row 0 of a is already zero, so only the pivot and this row of u need scaling.
      for (auto& e : u[0]) e = ring.mul(e, *c);
    }
  }
  std::vector<E> sub;
  if (m >= 2 && n >= 2) {
    RefRows<E> b(m - 1);
    for (size_t i = 1; i < m; ++i) b[i - 1].assign(a[i].begin() + 1, a[i].end());
    RefSmith<R> inner = ref_smith(ring, std::move(b), m - 1, n - 1);
    sub = std::move(inner.diagonal);
    RefRows<E> ubig = ref_identity(ring, m), vbig = ref_identity(ring, n);
    for (size_t i = 1; i < m; ++i) std::copy(inner.u[i - 1].begin(), inner.u[i - 1].end(), ubig[i].begin() + 1);
    for (size_t i = 1; i < n; ++i) std::copy(inner.v[i - 1].begin(), inner.v[i - 1].end(), vbig[i].begin() + 1);
    // The block's row steps come after the ones recorded here, so they multiply u from the left,
    // and its column steps multiply v from the right.
    u = ref_product(ring, ubig, u);
    v = ref_product(ring, v, vbig);
  }
  // A zero pivot here means row 0 and column 0 were zero from the start, though the block may not
  // be. Moving that row and column to the end puts the zero last: 0, 5 becomes 5, 0. The block's
  // entries already form a divisor chain, so no repair follows.
  if (ring.is_zero(a[0][0])) {
    if (m >= 2) std::rotate(u.begin(), u.begin() + 1, u.end());
    if (n >= 2) {
      for (auto& row : v) std::rotate(row.begin(), row.begin() + 1, row.end());
    }
    out.diagonal = std::move(sub);
    out.diagonal.push_back(ring.zero());
    return out;
  }
  std::vector<E>& d = out.diagonal;
  d.push_back(a[0][0]);
  d.insert(d.end(), sub.begin(), sub.end());
  // The block's entries form a divisor chain, but the new pivot need not divide the first of them.
  // Each step turns x, y into g, x·y/g and carries the second value on; the loop can stop at the
  // first pair that divides, as the tail is untouched. For 6, 4, 12 the first step gives 2, 12, 12
  // and the next pair already divides.
  for (size_t i = 0; i + 1 < d.size(); ++i) {
    const E x = d[i], y = d[i + 1];
    if (ring.is_zero(y) || ring.divides(x, y)) break;
    std::vector<E> g = ring.xgcd(x, y);
    const E xi = ring.exquo(x, g[0]), eta = ring.exquo(y, g[0]);
    const E one = ring.one(), zero = ring.zero();
    // These five steps take diag(x, y) to diag(g, y·xi), and their order matters. The row steps
    // give rows (s·x, y) and (xi·s·x − x, xi·y); adding t times the second column to the first
    // leaves g above 0, and subtracting eta times the first column clears y. Only u and v are
    // stepped, as the new diagonal is known directly.
    ref_step(ring, u, false, i, i + 1, one, zero, g[1], one);
    ref_step(ring, u, false, i, i + 1, one, ring.neg(xi), zero, one);
    ref_step(ring, u, false, i, i + 1, zero, one, ring.neg(one), zero);
    ref_step(ring, v, true, i, i + 1, one, g[2], zero, one);
    ref_step(ring, v, true, i, i + 1, one, zero, ring.neg(eta), one);
    d[i] = g[0];
    d[i + 1] = ring.mul(y, xi);
  }
  return out;
}

}  // namespace quorvane::test
