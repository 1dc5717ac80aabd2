#include "core/roots/real_roots.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <flint/ulong_extras.h>

#include "core/algebra/rational_roots.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/unipoly.hpp"
#include "core/roots/refine_root.hpp"

namespace quorvane {

namespace {

// A Moebius image: the roots of P in (0, +inf) are the roots of the
// polynomial being isolated in the interval between b/d (image of 0) and a/c
// (image of +inf, infinite when c = 0), through x -> (a x + b)/(c x + d).
struct WorkItem {
  FlintPoly p;
  FlintInteger a, b, c, d;
  // An exact root at the image of 0 or 1 has just been divided out: the image
  // of 1 may lie inside the interval, so it must be split there first.
  bool removed_root;
};

BigRat fraction(const FlintInteger& num, const FlintInteger& den) {
  return BigRat(integer_from_fmpz(num), integer_from_fmpz(den));
}

FlintInteger sum(const FlintInteger& x, const FlintInteger& y) {
  FlintInteger r;
  fmpz_add(r.get_mutable(), x.get(), y.get());
  return r;
}

// A k >= 1 with every positive root of p above 2^k, or 0 when no such bound
// is proven. p(0) != 0. The roots of the reversed polynomial R are the
// reciprocals; Kioustelidis bounds R's positive roots by
// 2 max |r_k / r_n|^(1/(n-k)) over the coefficients of sign opposite to r_n,
// and the bit lengths give an upper estimate of each term.
int64_t positive_root_lower_bound_log2(const FlintPoly& p) {
  const int64_t n = p.degree();
  if (n < 1) return 0;
  // R's coefficient of degree k is p's coefficient of degree n - k.
  const fmpz* coeffs = p.get()->coeffs;
  const fmpz* lead = coeffs + 0;  // r_n = p_0
  const int lead_sign = fmpz_sgn(lead);
  const int64_t lead_bits = static_cast<int64_t>(fmpz_bits(lead));
  bool any = false;
  int64_t best = 0;
  for (int64_t k = 0; k < n; ++k) {
    const fmpz* r = coeffs + (n - k);
    if (fmpz_sgn(r) != -lead_sign) continue;
    const int64_t num = static_cast<int64_t>(fmpz_bits(r)) - lead_bits + 1;
    const int64_t m = n - k;
    // ceil(num / m) for either sign of num.
    const int64_t t = num >= 0 ? (num + m - 1) / m : -((-num) / m);
    if (!any || t > best) best = t;
    any = true;
  }
  if (!any) return 0;  // no positive roots at all; nothing to shift over
  const int64_t e = 1 + best;  // R's positive roots < 2^e, p's > 2^-e
  return e <= -1 ? -e : 0;
}

FlintPoly negate_variable(const FlintPoly& p) {
  FlintPoly r = p;
  for (uint64_t i = 1; i < p.length(); i += 2) fmpz_neg(r.get_mutable()->coeffs + i, p.get()->coeffs + i);
  return r;
}

// An interval (lo, hi) of one simple root whose end is itself a rational root
// is bisected until neither end is a root, so the closed interval holds one
// root. Every rational root at an end of an interval is reported by its own
// exact interval (an end is the image of 0 or of 1 of some item, and both are
// tested exactly), so only those intervals are touched. The number of halvings
// is bounded by the distance from the root to that end.
void clear_root_ends(RootInterval& r, const std::vector<BigRat>& exact_roots, const FlintPoly& q, Budget* budget) {
  auto is_root = [&](const BigRat& v) { return std::binary_search(exact_roots.begin(), exact_roots.end(), v); };
  if (r.is_exact() || (!is_root(r.lo) && !is_root(r.hi))) return;
  RootBisection b(q, r);
  while (b.end_is_root()) {
    charge(budget);
    if (b.halve()) break;
  }
  r = b.interval();
}

// Primes tried by the root test below, from the first above kRootTestStart.
// A polynomial without a rational root has no root modulo a good share of
// primes (about 1/e of them for an irreducible one of degree 2 or more, once
// the prime passes a few dozen), so a handful nearly always settles it.
constexpr int kRootTestPrimes = 12;
constexpr uint64_t kRootTestStart = 30;

// Whether q has a root modulo the prime l (l < 2^32, not dividing the
// leading coefficient): past degree l − 1 its coefficients are folded by
// x^l = x into a polynomial of degree below l, which takes q's values on the
// field. That one, of degree d, is evaluated at 0 … d, and at every further
// point from its table of forward differences by d additions: a few hundred
// additions at the degrees most callers isolate, next to which the isolation
// itself is large. O(length + l·d), whatever q's degree.
bool has_root_modulo(const FlintPoly& q, uint64_t l) {
  const uint64_t width = std::min<uint64_t>(q.length(), l);
  std::vector<uint64_t> folded(width, 0);
  const fmpz* c = q.get()->coeffs;
  folded[0] = fmpz_fdiv_ui(c, l);
  for (uint64_t k = 1; k < q.length(); ++k) {
    uint64_t& slot = folded[1 + (k - 1) % (l - 1)];
    slot = (slot + fmpz_fdiv_ui(c + k, l)) % l;
  }
  const uint64_t d = width - 1;
  std::vector<uint64_t> table(width);
  for (uint64_t a = 0; a <= d; ++a) {
    uint64_t value = 0;
    for (uint64_t k = width; k-- > 0;) value = (value * a + folded[k]) % l;
    if (value == 0) return true;
    table[a] = value;
  }
  if (width == l) return false;
  const auto add = [l](uint64_t u, uint64_t v) { return u + v >= l ? u + v - l : u + v; };
  // table[j] becomes Δ^j of the folded polynomial at 0; each step below
  // moves the table one point on, table[0] being the value there.
  for (uint64_t j = 1; j <= d; ++j) {
    for (uint64_t i = d; i >= j; --i) table[i] = add(table[i], l - table[i - 1]);
  }
  for (uint64_t a = 0; a < l; ++a) {
    if (a > d && table[0] == 0) return true;
    for (uint64_t j = 0; j < d; ++j) table[j] = add(table[j], table[j + 1]);
  }
  return false;
}

// False when q (degree at least 1) has no root modulo some prime that does
// not divide its leading coefficient; true when every prime tried shows one.
// A rational root u/v of q (v dividing the leading coefficient) is a root
// modulo every such prime, so false proves that q has none.
bool may_have_rational_root(const FlintPoly& q, Budget* budget) {
  if (q.degree() <= 1) return true;
  uint64_t l = kRootTestStart;
  for (int tried = 0; tried < kRootTestPrimes; ++tried) {
    l = n_nextprime(l, 1);
    charge(budget, 1 + (q.length() >> 10));
    if (fmpz_fdiv_ui(q.get()->coeffs + q.degree(), l) == 0) continue;
    if (!has_root_modulo(q, l)) return false;
  }
  return true;
}

// Makes exact every interval of `out` whose root is rational. Isolation meets
// a rational root exactly only where it falls on the image of 0 or 1 of some
// subdivision (3x - 1 ends in (0, 1)); the others are found here, from the
// squarefree part with the exact roots divided out (`rest`): nothing to do
// when the modular test proves it has no rational root, else its rational
// roots (the linear factors of FLINT's factorisation), each put in place of
// the open interval that holds it. A factorisation past its size caps (a
// degree of tens of thousands) leaves the intervals as they are.
void settle_rational_roots(std::vector<RootInterval>& out, const FlintPoly& squarefree, Budget* budget) {
  FlintPoly rest = squarefree;
  bool any_open = false;
  for (const RootInterval& r : out) {
    if (!r.is_exact()) {
      any_open = true;
      continue;
    }
    const BigInt n = r.lo.numerator();
    rest = FlintPoly::div(rest, FlintPoly::from_integer_coeffs({-n, r.lo.denominator()}));
  }
  if (!any_open || rest.degree() < 1 || !may_have_rational_root(rest, budget)) return;
  std::vector<BigRat> coefficients;
  coefficients.reserve(rest.length());
  for (uint64_t i = 0; i < rest.length(); ++i) coefficients.emplace_back(integer_from_fmpz(rest.coeff(i)));
  std::vector<BigRat> roots;
  try {
    roots = rational_roots(coefficients, budget);
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    return;
  }
  for (const BigRat& root : roots) {
    for (RootInterval& r : out) {
      if (!r.is_exact() && r.lo < root && root < r.hi) {
        r = {root, root};
        break;
      }
    }
  }
}

// Refuses a Taylor shift of p by s = 2^k whose result could pass the size
// cap: its coefficients are at most (n + 1)·max|p|·(1 + s)^n, so they grow by
// up to n·log2(1 + 2^k) + log2(n + 1) bits. A shift is one FLINT call that
// Ctrl-C cannot stop, and at degree 10^5 its result alone would take more
// than a gigabyte.
void check_shift_size(const FlintPoly& p, uint64_t k) {
  const double n = static_cast<double>(p.degree());
  const double kd = static_cast<double>(k);
  const double bits = (n + 1.0) * (static_cast<double>(p.max_bits()) + std::log2(n + 1.0) +
                                   n * (kd + std::log2(1.0 + std::exp2(-kd))));
  if (bits > static_cast<double>(kMaxPowerBits)) {
    RealRootError e(RealRootErrorKind::WorkLimit,
                    "real-root isolation: a Taylor shift of degree " + std::to_string(p.degree()) +
                        " would need about " + bits_estimate_text(bits) + " bits, above the cap of " +
                        std::to_string(kMaxPowerBits) + " bits (E-ROOT-003)");
    e.set_remediation("one Taylor shift of the polynomial would pass the size cap: real_roots takes degrees up to "
                      "about 30,000 with small coefficients, fewer with large ones; isolate the roots of its "
                      "factors of lower degree where it has some");
    throw e;
  }
}

// The work of one subdivision in budget units: one per 2^16 bits of the
// polynomial it shifts, so Ctrl-C is polled before every large shift.
uint64_t shift_work(const FlintPoly& p) { return 1 + ((p.length() * (p.max_bits() + 1)) >> 16); }

}  // namespace

std::vector<RootInterval> isolation_core(const FlintPoly& p, uint64_t work_limit, Budget* budget) {
  std::vector<RootInterval> found;
  if (p.is_zero()) return found;
  const FlintInteger one = FlintInteger::from_i64(1);
  const FlintPoly x_minus_one = FlintPoly::from_i64_coeffs({-1, 1});
  std::vector<WorkItem> stack;
  stack.push_back({p, one, FlintInteger(), FlintInteger(), one, false});
  uint64_t processed = 0;
  while (!stack.empty()) {
    if (processed == work_limit) {
      throw RealRootError(RealRootErrorKind::WorkLimit,
                          "real-root isolation reached its limit of " + std::to_string(work_limit) +
                              " subdivisions (E-ROOT-003)");
    }
    ++processed;
    WorkItem item = std::move(stack.back());
    stack.pop_back();
    charge(budget, shift_work(item.p));
    if (item.p.is_zero()) continue;
    if (fmpz_is_zero(item.p.get()->coeffs)) {
      found.push_back({fraction(item.b, item.d), fraction(item.b, item.d)});
      item.p = item.p.shift_right(1);
      if (item.p.degree() >= 1) {
        item.removed_root = true;
        stack.push_back(std::move(item));
      }
      continue;
    }
    if (item.p.evaluate(one).is_zero()) {
      BigRat at_one = fraction(sum(item.a, item.b), sum(item.c, item.d));
      found.push_back({at_one, at_one});
      item.p = FlintPoly::div(item.p, x_minus_one);
      if (item.p.degree() >= 1) {
        item.removed_root = true;
        stack.push_back(std::move(item));
      }
      continue;
    }
    const uint64_t v = item.p.sign_variations();
    if (v == 0) continue;
    if (v == 1 && !item.removed_root && !item.c.is_zero()) {
      BigRat end0 = fraction(item.b, item.d);
      BigRat end_inf = fraction(item.a, item.c);
      if (end0 < end_inf) {
        found.push_back({std::move(end0), std::move(end_inf)});
      } else {
        found.push_back({std::move(end_inf), std::move(end0)});
      }
      continue;
    }
    // Move over the proven root-free stretch (0, s] first: the roots far out
    // are then reached in a few steps instead of one unit at a time.
    if (const int64_t k = positive_root_lower_bound_log2(item.p); k >= 1) {
      check_shift_size(item.p, static_cast<uint64_t>(k));
      FlintInteger s;
      fmpz_one_2exp(s.get_mutable(), static_cast<ulong>(k));
      item.p = item.p.taylor_shift(s).primitive_part();
      fmpz_addmul(item.b.get_mutable(), item.a.get(), s.get());
      fmpz_addmul(item.d.get_mutable(), item.c.get(), s.get());
      // The image of 1 has moved with the shift and may be a root, which a
      // split there would hand to both halves as the image of 0: it is
      // tested first, as for any item. The root found before, if any, now
      // lies below the image of 0, outside this interval.
      if (item.p.evaluate(one).is_zero()) {
        item.removed_root = false;
        stack.push_back(std::move(item));
        continue;
      }
    }
    check_shift_size(item.p, 0);  // by 1
    charge(budget, shift_work(item.p));
    FlintPoly beyond = item.p.taylor_shift(one).primitive_part();
    FlintPoly between = item.p.reverse().taylor_shift(one).primitive_part();
    FlintInteger ab = sum(item.a, item.b), cd = sum(item.c, item.d);
    if (!beyond.is_zero()) stack.push_back({std::move(beyond), item.a, ab, item.c, cd, false});
    if (!between.is_zero()) stack.push_back({std::move(between), item.b, ab, item.d, cd, false});
  }
  return found;
}

std::vector<RootInterval> isolate_real_roots(const FlintPoly& poly, Budget* budget) {
  if (poly.is_zero()) throw RealRootError(RealRootErrorKind::ZeroPolynomial, "zero polynomial has infinitely many roots (E-ROOT-002)");
  std::vector<RootInterval> out;
  if (poly.degree() < 1) return out;
  // Before the squarefree part, itself one FLINT call at this degree; a
  // power of x is only the root 0 and costs no shift (x^100000 answers).
  slong zeros = 0;
  while (fmpz_is_zero(poly.get()->coeffs + zeros)) ++zeros;
  if (const FlintPoly rest = poly.shift_right(static_cast<uint64_t>(zeros)); rest.degree() >= 1) {
    check_shift_size(rest, 0);
  }
  FlintPoly q = squarefree_primitive_part(poly);
  const FlintPoly squarefree = q;
  if (fmpz_is_zero(q.get()->coeffs)) {
    out.push_back({BigRat(), BigRat()});
    q = q.shift_right(1);
  }
  if (q.degree() >= 1) {
    for (RootInterval& r : isolation_core(q, kRealRootWorkLimit, budget)) out.push_back(std::move(r));
    for (RootInterval& r : isolation_core(negate_variable(q), kRealRootWorkLimit, budget)) {
      out.push_back({-std::move(r.hi), -std::move(r.lo)});
    }
  }
  settle_rational_roots(out, squarefree, budget);
  std::vector<BigRat> exact_roots;
  for (const RootInterval& r : out) {
    if (r.is_exact()) exact_roots.push_back(r.lo);
  }
  std::sort(exact_roots.begin(), exact_roots.end());
  if (!exact_roots.empty()) {
    for (RootInterval& r : out) clear_root_ends(r, exact_roots, squarefree, budget);
  }
  std::stable_sort(out.begin(), out.end(), [](const RootInterval& x, const RootInterval& y) { return x.lo < y.lo; });
  return out;
}

FlintPoly real_root_polynomial(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget) {
  try {
    return UniPoly::from_symbolic_rational(expr, var, pool, budget).poly();
  } catch (const ConversionError& e) {
    throw RealRootConversionError(e);
  }
}

std::vector<RootInterval> real_roots(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget) {
  return isolate_real_roots(real_root_polynomial(expr, var, pool, budget), budget);
}

}  // namespace quorvane
