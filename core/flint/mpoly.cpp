/*
 * Wraps FLINT's integer polynomial calls in checked, value-returning operations. Terms are written
 * unsorted by the push and append methods, and finish_terms() brings them back to the sorted,
 * combined form that the arithmetic and the comparison rely on. Arithmetic follows one pattern:
 * check the arguments, estimate memory where a require_room function exists for it, build the
 * result on the left operand's context, then call FLINT. The calls that may run long are mostly
 * bracketed by budget polls. A FLINT failure becomes an absent optional or a contract failure,
 * depending on the operation.
 */
#include "core/flint/mpoly.hpp"

#include <flint/fmpz.h>
#include <flint/fmpz_mpoly_factor.h>
#include <flint/fmpz_vec.h>
#include <flint/mpoly.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/flint/mpoly_room.hpp"

namespace quorvane {

namespace {

// Word-sized values skip the decimal crossing; they are nearly every
// coefficient an expression carries.
void set_fmpz(fmpz* out, const BigInt& c) {
  if (c.fits_i64()) {
    fmpz_set_si(out, c.to_i64());
    return;
  }
  // The swap hands the converted value over without a second copy; what out held before goes to
  // big and is released with it.
  FlintInteger big = fmpz_from_integer(c);
  fmpz_swap(out, big.get_mutable());
}

BigInt get_bigint(const fmpz* c) {
  if (fmpz_fits_si(c)) return BigInt(static_cast<int64_t>(fmpz_get_si(c)));
  return integer_from_fmpz(c);
}

// The factor list FLINT fills, cleared on every path.
struct FmpzMpolyFactorOps {
  using Raw = fmpz_mpoly_factor_struct;
  using Context = const fmpz_mpoly_ctx_struct*;
  static void init(Raw* v, const fmpz_mpoly_ctx_struct* ctx) noexcept { fmpz_mpoly_factor_init(v, ctx); }
  static void clear(Raw* v, const fmpz_mpoly_ctx_struct* ctx) noexcept { fmpz_mpoly_factor_clear(v, ctx); }
};

// Keeps a bare context pointer, not a counted reference, so a list must not outlive the polynomial
// whose context it was made on.
class FactorList : public FlintOwner<FactorList, FmpzMpolyFactorOps> {
 public:
  explicit FactorList(const fmpz_mpoly_ctx_struct* ctx) : FlintOwner(ctx) {}
  using FlintOwner::get_mutable;
};

}  // namespace

void FmpzMpolyCtxOps::init(Raw* v, uint64_t nvars) {
  if (nvars == 0) contract_fail("FlintMpolyCtx: a context needs at least one variable");
  fmpz_mpoly_ctx_init(v, static_cast<slong>(nvars), ORD_LEX);
}

std::shared_ptr<const FlintMpolyCtx> FlintMpolyCtx::create(uint64_t nvars) {
  return std::make_shared<const FlintMpolyCtx>(nvars);
}

void FmpzMpolyOps::init(Raw* v, const MpolyCtxRef& ctx) {
  // Tested here because the next step already dereferences the context.
  if (!ctx) contract_fail("FlintMpoly: no context");
  fmpz_mpoly_init(v, ctx->get());
}

FlintMpoly FlintMpoly::constant(MpolyCtxRef ctx, const BigInt& value) {
  FlintMpoly r(std::move(ctx));
  if (value.fits_i64()) {
    fmpz_mpoly_set_si(r.v_, value.to_i64(), r.c());
  } else {
    FlintInteger big = fmpz_from_integer(value);
    fmpz_mpoly_set_fmpz(r.v_, big.get(), r.c());
  }
  return r;
}

FlintMpoly FlintMpoly::gen(MpolyCtxRef ctx, uint64_t var) {
  FlintMpoly r(std::move(ctx));
  // The count is read from r because ctx has been moved from by now; a null context has already
  // failed while r was built.
  if (var >= r.nvars()) contract_fail("FlintMpoly::gen: variable index out of range");
  fmpz_mpoly_gen(r.v_, static_cast<slong>(var), r.c());
  return r;
}

bool FlintMpoly::is_constant() const noexcept { return fmpz_mpoly_is_fmpz(v_, c()) != 0; }

BigInt FlintMpoly::term_coeff(size_t i) const {
  if (i >= length()) contract_fail("FlintMpoly: term index out of range");
  return get_bigint(v_->coeffs + i);
}

int FlintMpoly::term_sign(size_t i) const {
  if (i >= length()) contract_fail("FlintMpoly: term index out of range");
  return fmpz_sgn(v_->coeffs + i);
}

void FlintMpoly::term_exponents(size_t i, std::vector<uint64_t>& out) const {
  if (i >= length()) contract_fail("FlintMpoly: term index out of range");
  out.resize(nvars());
  // FLINT stores exponents packed and may use several words for one, so the fit is tested before
  // they are read out as single words.
  if (fmpz_mpoly_term_exp_fits_ui(v_, static_cast<slong>(i), c()) == 0) {
    contract_fail("FlintMpoly: a term exponent does not fit in a machine word");
  }
  // The cast below writes through a ulong pointer into uint64_t storage, which needs the two to be
  // the same size.
  static_assert(sizeof(ulong) == sizeof(uint64_t));
  fmpz_mpoly_get_term_exp_ui(reinterpret_cast<ulong*>(out.data()), v_, static_cast<slong>(i), c());
}

void FlintMpoly::push_term(const BigInt& coefficient, const uint64_t* exps) {
  FlintInteger value;
  set_fmpz(value.get_mutable(), coefficient);
  // FLINT widens the packing of the whole polynomial when an exponent needs more bits than the
  // present fields hold, so v_->bits can change from one push to the next.
  fmpz_mpoly_push_term_fmpz_ui(v_, value.get(), reinterpret_cast<const ulong*>(exps), c());
}

void FlintMpoly::append_terms(const FlintMpoly& other) {
  check_same_count(*this, other, "append_terms");
  // Read once, before anything is appended: when other is this same polynomial, the loop below
  // copies only the original terms.
  const slong m = other.v_->length;
  if (m == 0) return;
  // An empty target takes over the packing of other so that the word copy below applies. Resetting
  // the bits does not keep existing terms, hence the test for length 0.
  if (v_->length == 0 && v_->bits != other.v_->bits) fmpz_mpoly_fit_length_reset_bits(v_, m, other.v_->bits, c());
  if (v_->bits == other.v_->bits) {
    // Same packing: the packed exponent words are copied as they are, not
    // unpacked to one word per variable and packed again.
    const slong len = v_->length;
    // Each monomial takes n words, so term i starts at exps + i * n while its coefficient is
    // simply coeffs + i.
    const slong n = static_cast<slong>(mpoly_words_per_exp(v_->bits, c()->minfo));
    fmpz_mpoly_fit_length(v_, len + m, c());
    for (slong i = 0; i < m; ++i) {
      mpoly_monomial_set(v_->exps + (len + i) * n, other.v_->exps + i * n, n);
      fmpz_set(v_->coeffs + len + i, other.v_->coeffs + i);
    }
    _fmpz_mpoly_set_length(v_, len + m, c());
    return;
  }
  // With different packings each term goes through one word per variable, and FLINT repacks it to
  // fit the target.
  std::vector<uint64_t> exps;
  for (size_t i = 0; i < other.length(); ++i) {
    other.term_exponents(i, exps);
    fmpz_mpoly_push_term_fmpz_ui(v_, other.v_->coeffs + i, reinterpret_cast<const ulong*>(exps.data()), c());
  }
}

void FlintMpoly::append_shifted(const FlintMpoly& other, const int64_t* delta) {
  check_same_count(*this, other, "append_shifted");
  const size_t n = nvars();
  std::vector<uint64_t> exps;
  for (size_t i = 0; i < other.length(); ++i) {
    other.term_exponents(i, exps);
    for (size_t k = 0; k < n; ++k) {
      // Computed signed so that a negative result can be seen: exponent 2 with delta -3 gives -1
      // and fails, while delta -2 gives 0 and passes.
      const int64_t e = static_cast<int64_t>(exps[k]) + delta[k];
      if (e < 0) contract_fail("FlintMpoly: a shifted exponent is negative");
      exps[k] = static_cast<uint64_t>(e);
    }
    fmpz_mpoly_push_term_fmpz_ui(v_, other.v_->coeffs + i, reinterpret_cast<const ulong*>(exps.data()), c());
  }
}

void FlintMpoly::exponent_range(std::vector<uint64_t>& lo, std::vector<uint64_t>& hi) const {
  const size_t n = nvars();
  lo.assign(n, 0);
  hi.assign(n, 0);
  std::vector<uint64_t> exps;
  for (size_t i = 0; i < length(); ++i) {
    term_exponents(i, exps);
    for (size_t k = 0; k < n; ++k) {
      // The first term seeds lo, since a minimum started from 0 would stay 0. For exponents 3 and
      // 5 of one variable, lo ends at 3 and hi at 5; hi can start from 0 because exponents are not
      // negative.
      lo[k] = i == 0 ? exps[k] : std::min(lo[k], exps[k]);
      hi[k] = std::max(hi[k], exps[k]);
    }
  }
}

void FlintMpoly::finish_terms() {
  // FLINT's sort is a radix sort over every exponent bit, so sorting again
  // the terms of a sum whose operands were each sorted (a chain of nested
  // sums adds one term per level) costs the whole width per level. Terms made
  // of a few sorted runs are merged run by run instead; many runs (a sum of
  // single terms) are sorted.
  constexpr size_t kMaxMergedRuns = 8;
  const slong len = v_->length;
  const slong n = static_cast<slong>(mpoly_words_per_exp(v_->bits, c()->minfo));
  std::vector<ulong> cmpmask(static_cast<size_t>(n));
  // The mask adapts the word-by-word comparison of packed monomials to the context's order; it
  // depends on the packing, so it is built for the current bits.
  mpoly_get_cmpmask(cmpmask.data(), n, v_->bits, c()->minfo);
  std::vector<slong> starts{0};
  for (slong i = 1; i < len && starts.size() <= kMaxMergedRuns; ++i) {
    // A run is strictly descending, so an equal monomial starts a new one too: x^2, x, x, 1 gives
    // starts {0, 2}. The scan stops at the ninth start, when it is settled that the terms will be
    // sorted.
    if (!mpoly_monomial_gt(v_->exps + (i - 1) * n, v_->exps + i * n, n, cmpmask.data())) starts.push_back(i);
  }
  if (starts.size() > kMaxMergedRuns) fmpz_mpoly_sort_terms(v_, c());
  // A single run is already in order and a sorted one now is, so only equal neighbours and zero
  // coefficients are left to deal with.
  if (starts.size() == 1 || starts.size() > kMaxMergedRuns) {
    fmpz_mpoly_combine_like_terms(v_, c());
    return;
  }
  // The end marker lets each run r be read as [starts[r], starts[r + 1]). With 9 terms and starts
  // {0, 4, 6}, the list becomes {0, 4, 6, 9}: run 0 stays in v_, and [4, 6) and [6, 9) move to the
  // two polynomials reserved below.
  starts.push_back(len);
  std::vector<FlintMpoly> runs;
  runs.reserve(starts.size() - 2);
  for (size_t r = 1; r + 1 < starts.size(); ++r) {
    FlintMpoly& run = runs.emplace_back(ctx_);
    const slong from = starts[r], count = starts[r + 1] - from;
    // Giving the run the packing of v_ allows its exponent words to be copied unchanged.
    fmpz_mpoly_fit_length_reset_bits(run.v_, count, v_->bits, c());
    for (slong i = 0; i < count; ++i) {
      mpoly_monomial_set(run.v_->exps + i * n, v_->exps + (from + i) * n, n);
      // Swapping moves large coefficients without copying them. The tail of v_ loses its values,
      // which is why it is cut off below before v_ is used again.
      fmpz_swap(run.v_->coeffs + i, v_->coeffs + from + i);
    }
    _fmpz_mpoly_set_length(run.v_, count, c());
    fmpz_mpoly_combine_like_terms(run.v_, c());  // drops zero coefficients
  }
  // Cuts v_ back to its first run; this must follow the loop above, which still reads the later
  // terms.
  _fmpz_mpoly_set_length(v_, starts[1], c());
  fmpz_mpoly_combine_like_terms(v_, c());
  // Every operand is now sorted and free of zero terms, as fmpz_mpoly_add requires. The estimate
  // is repeated for each run because v_ may have grown.
  for (const FlintMpoly& run : runs) {
    require_room_for_sum(v_, run.v_, c());
    fmpz_mpoly_add(v_, v_, run.v_, c());
  }
}

std::vector<uint64_t> FlintMpoly::degrees() const {
  std::vector<uint64_t> out(nvars(), 0);
  // FLINT gives the zero polynomial degree -1, which would turn into a huge value when cast to
  // unsigned.
  if (is_zero()) return out;
  if (fmpz_mpoly_degrees_fit_si(v_, c()) == 0) contract_fail("FlintMpoly: a degree does not fit in a machine word");
  std::vector<slong> degs(nvars(), 0);
  fmpz_mpoly_degrees_si(degs.data(), v_, c());
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint64_t>(degs[i]);
  return out;
}

uint64_t FlintMpoly::total_degree() const {
  if (is_zero()) return 0;
  if (fmpz_mpoly_total_degree_fits_si(v_, c()) == 0) {
    contract_fail("FlintMpoly: the total degree does not fit in a machine word");
  }
  return static_cast<uint64_t>(fmpz_mpoly_total_degree_si(v_, c()));
}

uint64_t FlintMpoly::max_bits() const noexcept {
  if (is_zero()) return 0;
  slong bits = fmpz_mpoly_max_bits(v_);
  // FLINT returns the bit count negated when some coefficient is negative: for 3x - 8 it returns
  // -4, and the result here is 4.
  return static_cast<uint64_t>(bits < 0 ? -bits : bits);
}

void FlintMpoly::check_same_count(const FlintMpoly& a, const FlintMpoly& b, const char* op) {
  // Compares counts, not context pointers, since equal counts are enough for one operand's context
  // to serve both.
  if (a.nvars() != b.nvars()) {
    contract_fail(std::string("FlintMpoly::") + op + ": operands live in contexts of different variable counts");
  }
}

FlintMpoly FlintMpoly::add(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "add");
  // Estimated before the result exists, so a refusal leaves both operands untouched.
  require_room_for_sum(a.v_, b.v_, a.c());
  FlintMpoly r(a.ctx_);
  fmpz_mpoly_add(r.v_, a.v_, b.v_, r.c());
  return r;
}

FlintMpoly FlintMpoly::sub(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "sub");
  require_room_for_sum(a.v_, b.v_, a.c());
  FlintMpoly r(a.ctx_);
  fmpz_mpoly_sub(r.v_, a.v_, b.v_, r.c());
  return r;
}

void FlintMpoly::add_assign(const FlintMpoly& b) {
  check_same_count(*this, b, "add_assign");
  require_room_for_sum(v_, b.v_, c());
  // FLINT allows the output to be one of the operands, so no temporary is needed here.
  fmpz_mpoly_add(v_, v_, b.v_, c());
}

FlintMpoly FlintMpoly::neg() const {
  require_room_for_copy(v_, 0.0, c(), "a negation of a polynomial");
  FlintMpoly r(ctx_);
  fmpz_mpoly_neg(r.v_, v_, c());
  return r;
}

FlintMpoly FlintMpoly::derivative(uint64_t var) const {
  if (var >= nvars()) contract_fail("FlintMpoly::derivative: variable index out of range");
  // Differentiating multiplies coefficients by exponents, as in 5x^3 to 15x^2, so unlike neg()
  // this asks for room for growth.
  require_room_for_copy(v_, 32.0, c(), "a derivative of a polynomial");
  FlintMpoly r(ctx_);
  fmpz_mpoly_derivative(r.v_, v_, static_cast<slong>(var), c());
  return r;
}

FlintMpoly FlintMpoly::pow(uint64_t e) const {
  // Powers 0 and 1 are the constant 1 and a copy, so they skip the estimate.
  if (e >= 2) require_room_for_power(v_, e, c());
  FlintMpoly r(ctx_);
  // The budget is polled on both sides of the FLINT call, so a limit reached during it is noticed
  // before the result is handed out.
  poll(nullptr);
  if (fmpz_mpoly_pow_ui(r.v_, v_, static_cast<ulong>(e), c()) == 0) {
    contract_fail("FlintMpoly::pow: FLINT could not raise the polynomial to this power");
  }
  poll(nullptr);
  return r;
}

FlintInteger FlintMpoly::content() const {
  FlintInteger g;
  // The gcd of an empty vector is 0, which gives the zero polynomial content 0. For 4x + 6 the
  // result is 2.
  _fmpz_vec_content(g.get_mutable(), v_->coeffs, v_->length);
  return g;
}

FlintMpoly FlintMpoly::scalar_mul(const FlintInteger& k) const {
  // A product has at most as many bits as its factors together, so the bits of k bound the growth
  // of each coefficient.
  require_room_for_copy(v_, static_cast<double>(fmpz_bits(k.get())), c(), "a multiple of a polynomial");
  FlintMpoly r(ctx_);
  fmpz_mpoly_scalar_mul_fmpz(r.v_, v_, k.get(), c());
  return r;
}

FlintMpoly FlintMpoly::scalar_divexact(const FlintInteger& k) const {
  if (k.is_zero()) contract_fail("FlintMpoly::scalar_divexact: division by zero");
  // k divides every coefficient exactly when it divides their gcd: for 4x + 6, with content 2, k =
  // 2 passes and k = 4 fails. The zero polynomial has content 0 and passes for any nonzero k.
  if (!fmpz_divisible(content().get(), k.get())) contract_fail("FlintMpoly::scalar_divexact: division is not exact");
  require_room_for_copy(v_, 0.0, c(), "a quotient of a polynomial by an integer");
  FlintMpoly r(ctx_);
  fmpz_mpoly_scalar_divexact_fmpz(r.v_, v_, k.get(), c());
  return r;
}

std::optional<FlintMpoly> FlintMpoly::gcd(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "gcd");
  FlintMpoly g(a.ctx_);
  poll(nullptr);
  // Absent means that FLINT gave up, not that the operands are coprime; coprime operands yield the
  // constant 1.
  if (fmpz_mpoly_gcd(g.v_, a.v_, b.v_, g.c()) == 0) return std::nullopt;
  poll(nullptr);
  return g;
}

std::optional<FlintMpoly> FlintMpoly::divides(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "divides");
  if (b.is_zero()) contract_fail("FlintMpoly::divides: division by the zero polynomial");
  require_room_for_quotient(a.v_, b.v_, false, a.c());
  FlintMpoly q(a.ctx_);
  poll(nullptr);
  // Here a zero return is an ordinary answer, that b does not divide a, so callers can use this as
  // a divisibility test.
  if (fmpz_mpoly_divides(q.v_, a.v_, b.v_, q.c()) == 0) return std::nullopt;
  poll(nullptr);
  return q;
}

FlintMpoly::DivRem FlintMpoly::divrem(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "divrem");
  if (b.is_zero()) contract_fail("FlintMpoly::divrem: division by the zero polynomial");
  require_room_for_quotient(a.v_, b.v_, true, a.c());
  DivRem out{FlintMpoly(a.ctx_), FlintMpoly(a.ctx_)};
  poll(nullptr);
  fmpz_mpoly_divrem(out.quotient.v_, out.remainder.v_, a.v_, b.v_, a.c());
  poll(nullptr);
  return out;
}

std::optional<FlintMpoly> FlintMpoly::resultant(const FlintMpoly& a, const FlintMpoly& b, uint64_t var) {
  check_same_count(a, b, "resultant");
  if (var >= a.nvars()) contract_fail("FlintMpoly::resultant: variable index out of range");
  FlintMpoly r(a.ctx_);
  if (fmpz_mpoly_resultant(r.v_, a.v_, b.v_, static_cast<slong>(var), r.c()) == 0) return std::nullopt;
  return r;
}

std::optional<FlintMpoly::Factored> FlintMpoly::factor() const {
  if (is_zero()) contract_fail("FlintMpoly::factor: the zero polynomial has no factorisation");
  FactorList list(c());
  if (fmpz_mpoly_factor(list.get_mutable(), v_, c()) == 0) return std::nullopt;
  // The constant is read as a plain integer below, which is only possible when its denominator is
  // 1.
  if (fmpz_cmp_ui(list.get_mutable()->constant_den, 1) != 0) return std::nullopt;
  Factored out{FlintInteger(), {}};
  fmpz_mpoly_factor_get_constant_fmpz(out.constant.get_mutable(), list.get_mutable(), c());
  slong n = fmpz_mpoly_factor_length(list.get_mutable(), c());
  for (slong i = 0; i < n; ++i) {
    FlintMpoly base(ctx_);
    // The polynomial equals the constant times the product of base^e over the list. For 6x^2 - 6
    // that is 6 with x - 1 and x + 1, each to the power 1. The base is copied out, since the list
    // clears its own entries when it goes.
    fmpz_mpoly_factor_get_base(base.v_, list.get_mutable(), i, c());
    int64_t e = fmpz_mpoly_factor_get_exp_si(list.get_mutable(), i, c());
    out.factors.emplace_back(std::move(base), e);
  }
  return out;
}

bool operator==(const FlintMpoly& a, const FlintMpoly& b) {
  // Must come first, because FLINT reads both operands through a's context. The comparison goes
  // term by term, so both must be in finished form: unsorted or uncombined terms could make equal
  // polynomials differ.
  if (a.nvars() != b.nvars()) return false;
  return fmpz_mpoly_equal(a.v_, b.v_, a.c()) != 0;
}

}  // namespace quorvane
