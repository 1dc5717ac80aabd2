/*
 * Sparse multivariate polynomials over the rationals, held as two parallel arrays: coeffs_ has one
 * coefficient per term, and exps_ has n_vars_ exponents per term, laid end to end. Terms stand in
 * strictly ascending Lex order with no zero coefficient, so the zero polynomial is a pair of empty
 * arrays. from_terms brings arbitrary input into this form, and the arithmetic keeps it by merging
 * sorted terms or by maps that preserve order. Lookup, leading terms and equality depend on it, so
 * new code that writes the arrays must restore it before returning.
 */
#include "core/groebner/gb_poly.hpp"

#include <algorithm>
#include <numeric>

#include "core/base/contract.hpp"

namespace quorvane {

// Adding in 64 bits lets the test see the true sum: 4294967295 + 1 throws, where 32-bit arithmetic
// would wrap to 0 and silently yield a different monomial.
uint32_t checked_exponent_sum(uint32_t a, uint32_t b) {
  uint64_t s = uint64_t(a) + b;
  if (s > UINT32_MAX) throw LimitExceeded("GbPoly: an exponent would exceed 2^32 - 1");
  return static_cast<uint32_t>(s);
}

void GbPoly::require_same_n_vars(const GbPoly& a, const GbPoly& b, const char* op) {
  if (a.n_vars_ != b.n_vars_) {
    contract_fail(std::string("GbPoly::") + op + ": operands have different numbers of variables");
  }
}

// With n = 0 a nonzero constant has one coefficient and an empty exps_, so term counts must come
// from coeffs_, not from the exponent array.
GbPoly GbPoly::constant(const BigRat& c, size_t n) {
  GbPoly p(n);
  if (c.is_zero()) return p;
  p.exps_.assign(n, 0);
  p.coeffs_.push_back(c);
  return p;
}

GbPoly GbPoly::monomial(ExponentView e, const BigRat& c) {
  GbPoly p(e.size());
  if (c.is_zero()) return p;
  p.exps_.assign(e.begin(), e.end());
  p.coeffs_.push_back(c);
  return p;
}

// Sorts term indices instead of the terms, then adds up each run of equal monomials. With n = 1,
// exponents {2, 0, 2} and coefficients {3, 5, -3}, idx becomes {1, 0, 2}: the constant 5 is kept,
// and the run for x0^2 sums to 0 and is dropped.
GbPoly GbPoly::from_terms(size_t n, std::vector<uint32_t> exponents, std::vector<BigRat> coefficients) {
  size_t count = coefficients.size();
  if (exponents.size() != count * n) contract_fail("GbPoly::from_terms: exponent array does not match the terms");
  std::vector<size_t> idx(count);
  std::iota(idx.begin(), idx.end(), size_t{0});
  auto view = [&](size_t k) { return ExponentView(exponents.data() + k * n, n); };
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return lex_compare(view(a), view(b)); });
  GbPoly out(n);
  out.exps_.reserve(exponents.size());
  out.coeffs_.reserve(count);
  for (size_t i = 0; i < count;) {
    size_t k = idx[i];
    // Moving out is fine because each index occurs once in idx, and view(k) reads only the
    // exponents afterwards.
    BigRat sum = std::move(coefficients[k]);
    size_t j = i + 1;
    for (; j < count && exponents_equal(view(idx[j]), view(k), n); ++j) {
      sum += coefficients[idx[j]];
    }
    if (!sum.is_zero()) {
      ExponentView e = view(k);
      out.exps_.insert(out.exps_.end(), e.begin(), e.end());
      out.coeffs_.push_back(std::move(sum));
    }
    i = j;
  }
  return out;
}

GbPoly GbPoly::variable(size_t n, size_t i) {
  if (i >= n) contract_fail("GbPoly::variable: index past the variable count");
  std::vector<uint32_t> e(n, 0);
  e[i] = 1;
  return monomial(e, BigRat(BigInt(1)));
}

uint32_t GbPoly::degree_in(size_t i) const noexcept {
  if (i >= n_vars_) return 0;
  uint32_t d = 0;
  for (size_t k = 0; k < coeffs_.size(); ++k) d = std::max(d, exps_[k * n_vars_ + i]);
  return d;
}

// The smallest index of a variable that occurs in some term, absent for zero and for constants.
// The inner loop stops below the best index so far, since only a smaller one could change the
// result.
std::optional<size_t> GbPoly::main_variable() const noexcept {
  std::optional<size_t> best;
  for (size_t k = 0; k < coeffs_.size(); ++k) {
    ExponentView e = exponents(k);
    for (size_t i = 0; i < n_vars_ && (!best || i < *best); ++i) {
      if (e[i] != 0) {
        best = i;
        break;
      }
    }
  }
  return best;
}

// Zero gives false while a nonzero constant gives true for every j, so callers must not treat the
// two alike.
bool GbPoly::only_variables_from(size_t j) const noexcept {
  if (is_zero()) return false;
  for (size_t k = 0; k < coeffs_.size(); ++k) {
    ExponentView e = exponents(k);
    for (size_t i = 0; i < j && i < n_vars_; ++i) {
      if (e[i] != 0) return false;
    }
  }
  return true;
}

GbPoly GbPoly::mul_by_first_variable(const GbPoly& a) {
  if (a.n_vars_ == 0) contract_fail("GbPoly::mul_by_first_variable: the polynomial has no variable");
  GbPoly out = a;
  // Raising one entry of every vector keeps their Lex order.
  for (size_t k = 0; k < out.coeffs_.size(); ++k) {
    uint32_t& e = out.exps_[k * out.n_vars_];
    e = checked_exponent_sum(e, 1);
  }
  return out;
}

// Binary search over the half-open range [lo, hi), valid only because terms ascend in Lex. The
// pointer refers into coeffs_, so changing the polynomial can invalidate it. Null means either
// that the monomial is absent or that e has the wrong length.
const BigRat* GbPoly::coefficient_of(ExponentView e) const {
  if (e.size() != n_vars_) return nullptr;
  size_t lo = 0;
  size_t hi = coeffs_.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    auto c = MonomialOrder::compare(MonomialOrder::Lex, exponents(mid), e);
    if (c == 0) return &coeffs_[mid];
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// Zero gives 0, the same as a nonzero constant; use is_zero to tell them apart.
uint64_t GbPoly::total_degree() const noexcept {
  uint64_t best = 0;
  for (size_t k = 0; k < coeffs_.size(); ++k) best = std::max(best, quorvane::total_degree(exponents(k)));
  return best;
}

std::optional<GbPoly::LeadingTerm> GbPoly::leading_term(MonomialOrder order) const {
  // Also keeps size() - 1 below from wrapping around on an empty array.
  if (coeffs_.empty()) return std::nullopt;
  // The storage order is Lex, so the last term leads there.
  size_t best = coeffs_.size() - 1;
  // In other orders the storage position says nothing about rank, so this takes a full scan.
  if (order.value != MonomialOrder::Lex) {
    best = 0;
    for (size_t k = 1; k < coeffs_.size(); ++k) {
      if (MonomialOrder::compare(order, exponents(best), exponents(k)) <= 0) best = k;
    }
  }
  return LeadingTerm{exponents(best), coeffs_[best]};
}

// Copies the exponents into a vector of its own, so the result outlives the polynomial.
std::optional<std::vector<uint32_t>> GbPoly::leading_monomial(MonomialOrder order) const {
  auto lt = leading_term(order);
  if (!lt) return std::nullopt;
  return std::vector<uint32_t>(lt->exponents.begin(), lt->exponents.end());
}

std::optional<BigRat> GbPoly::leading_coefficient(MonomialOrder order) const {
  auto lt = leading_term(order);
  if (!lt) return std::nullopt;
  return lt->coefficient;
}

// Zero has no leading term and comes back unchanged. Otherwise the leading coefficient is nonzero
// by the storage rule and can be inverted: 2*x0 + 3 becomes x0 + 3/2.
GbPoly GbPoly::monic(MonomialOrder order) const {
  auto lt = leading_term(order);
  if (!lt || lt->coefficient.is_one()) return *this;
  BigRat inverse = lt->coefficient;
  return scale(*this, inverse.invert());
}

// A two-way merge of sorted term lists, linear in their combined length. For (x0 + 1) + (-x0 + 2)
// the constants meet first and give 3, then the x0 terms cancel and nothing is stored for them.
GbPoly GbPoly::add(const GbPoly& a, const GbPoly& b) {
  require_same_n_vars(a, b, "add");
  const size_t n = a.n_vars_;
  GbPoly out(n);
  out.exps_.reserve(a.exps_.size() + b.exps_.size());
  out.coeffs_.reserve(a.coeffs_.size() + b.coeffs_.size());
  auto push = [&](ExponentView e, BigRat c) {
    out.exps_.insert(out.exps_.end(), e.begin(), e.end());
    out.coeffs_.push_back(std::move(c));
  };
  size_t i = 0;
  size_t j = 0;
  while (i < a.term_count() || j < b.term_count()) {
    if (j == b.term_count()) {
      push(a.exponents(i), a.coeffs_[i]);
      ++i;
      continue;
    }
    if (i == a.term_count()) {
      push(b.exponents(j), b.coeffs_[j]);
      ++j;
      continue;
    }
    auto c = MonomialOrder::compare(MonomialOrder::Lex, a.exponents(i), b.exponents(j));
    if (c < 0) {
      push(a.exponents(i), a.coeffs_[i]);
      ++i;
    } else if (c > 0) {
      push(b.exponents(j), b.coeffs_[j]);
      ++j;
    } else {
      BigRat sum = a.coeffs_[i];
      sum += b.coeffs_[j];
      // Both cursors advance even when the sum vanishes, because the monomial is used up on both
      // sides.
      if (!sum.is_zero()) push(a.exponents(i), std::move(sum));
      ++i;
      ++j;
    }
  }
  return out;
}

GbPoly GbPoly::neg(const GbPoly& a) {
  GbPoly out = a;
  for (BigRat& c : out.coeffs_) c.negate();
  return out;
}

GbPoly GbPoly::sub(const GbPoly& a, const GbPoly& b) { return add(a, neg(b)); }

GbPoly GbPoly::scale(const GbPoly& a, const BigRat& r) {
  // Needs its own case: multiplying through by zero would leave terms with zero coefficients,
  // which is_zero and equality don't expect.
  if (r.is_zero()) return GbPoly(a.n_vars_);
  GbPoly out = a;
  for (BigRat& c : out.coeffs_) c *= r;
  return out;
}

GbPoly GbPoly::mul(const GbPoly& a, const GbPoly& b) {
  require_same_n_vars(a, b, "mul");
  const size_t n = a.n_vars_;
  if (a.is_zero() || b.is_zero()) return GbPoly(n);
  // Heap multiplication: one stream a[i] * b per term of the shorter factor,
  // each already in ascending Lex order, merged through a heap, so memory is
  // the product's terms, not every pair of terms.
  const GbPoly& s = a.term_count() <= b.term_count() ? a : b;
  const GbPoly& l = &s == &a ? b : a;
  const size_t streams = s.term_count();
  std::vector<size_t> next(streams, 0);            // position in l of each stream
  std::vector<uint32_t> heads(streams * n);        // current exponent sum of each stream
  auto head = [&](size_t i) { return ExponentView(heads.data() + i * n, n); };
  // Must run again whenever next[i] moves, and only while stream i is outside the heap, since the
  // comparator reads heads directly.
  auto load = [&](size_t i) {
    ExponentView e = s.exponents(i), f = l.exponents(next[i]);
    for (size_t k = 0; k < n; ++k) heads[i * n + k] = checked_exponent_sum(e[k], f[k]);
  };
  // A min-heap on the heads; equal heads by stream index, for a fixed order.
  auto later = [&](size_t i, size_t j) {
    // The standard heap keeps its largest element on top, so the comparison is reversed to bring
    // out the smallest monomial.
    auto c = MonomialOrder::compare(MonomialOrder::Lex, head(i), head(j));
    return c != 0 ? c > 0 : i > j;
  };
  std::vector<size_t> heap(streams);
  std::iota(heap.begin(), heap.end(), size_t{0});
  for (size_t i = 0; i < streams; ++i) load(i);
  std::make_heap(heap.begin(), heap.end(), later);
  GbPoly out(n);
  BigRat product;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const size_t i = heap.back();
    product.assign_product(s.coeffs_[i], l.coeffs_[next[i]]);
    const size_t last = out.coeffs_.size();
    // Products leave the heap in ascending order, so equal monomials come out in succession and
    // comparing with the last output term is enough. In (x0 - 1)(x0 + 1) the constant -1 comes
    // first, then -x0 and x0 meet and sum to 0, and x0^2 takes over that slot.
    if (last > 0 && exponents_equal(out.exponents(last - 1), head(i), n)) {
      out.coeffs_.back() += product;
    } else {
      // A zero sum can't be dropped at once, because further products of the same monomial may
      // follow; only a different head shows that it is finished.
      if (last > 0 && out.coeffs_.back().is_zero()) {
        // The previous monomial cancelled: reuse its slot.
        std::copy(head(i).begin(), head(i).end(), out.exps_.end() - static_cast<std::ptrdiff_t>(n));
        out.coeffs_.back() = product;
      } else {
        // This view points into heads, not into out.exps_, so the insertion may reallocate without
        // invalidating it.
        ExponentView h = head(i);
        out.exps_.insert(out.exps_.end(), h.begin(), h.end());
        out.coeffs_.push_back(product);
      }
    }
    // pop_heap left i at the back of the vector, outside the heap proper. Its head can therefore
    // be reloaded there and push_heap puts it back in order; an exhausted stream is simply
    // removed.
    if (++next[i] < l.term_count()) {
      load(i);
      std::push_heap(heap.begin(), heap.end(), later);
    } else {
      heap.pop_back();
    }
  }
  if (!out.coeffs_.empty() && out.coeffs_.back().is_zero()) {
    out.coeffs_.pop_back();
    out.exps_.resize(out.exps_.size() - n);
  }
  return out;
}

GbPoly GbPoly::mul_term(const GbPoly& a, ExponentView e, const BigRat& c) {
  if (e.size() != a.n_vars_) contract_fail("GbPoly::mul_term: exponent vector of the wrong length");
  if (c.is_zero()) return GbPoly(a.n_vars_);
  GbPoly out = a;
  const size_t n = a.n_vars_;
  // k % n walks e once per term. With n = 0 the array is empty, so the remainder is never taken.
  for (size_t k = 0; k < out.exps_.size(); ++k) out.exps_[k] = checked_exponent_sum(out.exps_[k], e[k % n]);
  for (BigRat& d : out.coeffs_) d *= c;
  // Multiplying by one monomial keeps the Lex order of the terms.
  return out;
}

// Prints from the last term to the first, so the Lex leading term comes first. In one variable
// x0^2 + 1/2 gives GbPoly(n_vars=1, [x0^2: 1, 1: 1/2]), and zero gives an empty list.
std::string GbPoly::debug_string() const {
  std::string out = "GbPoly(n_vars=" + std::to_string(n_vars_) + ", [";
  for (size_t t = coeffs_.size(); t-- > 0;) {
    std::string mono;
    ExponentView e = exponents(t);
    for (size_t k = 0; k < n_vars_; ++k) {
      if (e[k] == 0) continue;
      if (!mono.empty()) mono += "*";
      mono += "x" + std::to_string(k);
      if (e[k] != 1) mono += "^" + std::to_string(e[k]);
    }
    if (mono.empty()) mono = "1";
    BigInt num = coeffs_[t].numerator();
    BigInt den = coeffs_[t].denominator();
    std::string c = num.to_string(10);
    if (!(den == BigInt(1))) c += "/" + den.to_string(10);
    out += mono + ": " + c;
    if (t > 0) out += ", ";
  }
  return out + "])";
}

// Comparing the arrays is enough because equal polynomials are stored identically. The variable
// count matters too: the constant 1 in one variable differs from 1 in two.
bool operator==(const GbPoly& a, const GbPoly& b) {
  return a.n_vars_ == b.n_vars_ && a.exps_ == b.exps_ && a.coeffs_ == b.coeffs_;
}

}  // namespace quorvane
