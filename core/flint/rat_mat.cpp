#include "core/flint/rat_mat.hpp"

#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/ulong_extras.h>

#include <limits>

#include "core/base/contract.hpp"
#include "core/flint/mat.hpp"

namespace quorvane {

namespace {

constexpr slong kDixonInverseRows = 20;

void check_square_refs(size_t n, const std::vector<RationalRef>& entries) {
  if (n > static_cast<size_t>(std::numeric_limits<slong>::max()) / (n == 0 ? 1 : n)) {
    contract_fail("FlintRatMat: dimension exceeds 2^63 - 1");
  }
  if (entries.size() != n * n) contract_fail("FlintRatMat: the entries do not make a square matrix");
}

// An integer matrix owned for one call, its entries written in place.
class ScaledRows : public FlintOwner<ScaledRows, FmpzMatOps> {
 public:
  explicit ScaledRows(size_t n) : FlintOwner(n, n) {}
  fmpz* entry(size_t i, size_t j) noexcept { return fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j)); }
  const fmpz_mat_struct* get() const noexcept { return v_; }
};

}  // namespace

std::vector<RationalRef> square_row_refs(const std::vector<std::vector<BigRat>>& rows) {
  const size_t n = rows.size();
  std::vector<RationalRef> refs;
  refs.reserve(n * n);
  for (const auto& r : rows) {
    if (r.size() != n) contract_fail("FlintRatMat: the rows do not make a square matrix");
    for (const BigRat& q : r) refs.push_back({mpq_numref(q.get()), mpq_denref(q.get())});
  }
  return refs;
}

FlintRatMat FlintRatMat::from_square_rows(const std::vector<std::vector<BigRat>>& rows) {
  return from_square_refs(rows.size(), square_row_refs(rows));
}

FlintRatMat FlintRatMat::from_square_refs(size_t n, const std::vector<RationalRef>& entries) {
  check_square_refs(n, entries);
  FlintRatMat m(static_cast<slong>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const RationalRef& e = entries[i * n + j];
      fmpq* q = fmpq_mat_entry(m.v_, static_cast<slong>(i), static_cast<slong>(j));
      fmpz_set_mpz(fmpq_numref(q), e.num);
      if (e.den != nullptr) fmpz_set_mpz(fmpq_denref(q), e.den);
    }
  }
  return m;
}

namespace {

void fmpq_to_rational(const fmpq* value, BigRat& out) {
  mpq_ptr q = out.get_mutable();
  fmpz_get_mpz(mpq_numref(q), fmpq_numref(value));
  fmpz_get_mpz(mpq_denref(q), fmpq_denref(value));  // an fmpq is canonical already
}

// One FLINT rational, for the determinant's value.
struct FmpqOps {
  using Raw = fmpq;
  static void init(Raw* v) noexcept { fmpq_init(v); }
  static void clear(Raw* v) noexcept { fmpq_clear(v); }
};

class FlintRational : public FlintOwner<FlintRational, FmpqOps> {
 public:
  FlintRational() : FlintOwner() {}
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

}  // namespace

BigRat FlintRatMat::determinant(size_t n, const std::vector<RationalRef>& entries) {
  check_square_refs(n, entries);
  ScaledRows z(n);
  FlintInteger scale, den, quotient;
  // The product of the row scales: det = det(z) / total_scale.
  FlintInteger total_scale = FlintInteger::from_i64(1);
  for (size_t i = 0; i < n; ++i) {
    const RationalRef* row = entries.data() + i * n;
    // The lcm of the row's denominators, in a word while it fits one (the
    // common case, and most of the cost of reading the matrix otherwise).
    ulong word_scale = 1;
    bool in_word = true;
    for (size_t j = 0; j < n && in_word; ++j) {
      if (row[j].den == nullptr) continue;
      if (mpz_fits_ulong_p(row[j].den) == 0) {
        in_word = false;
        break;
      }
      const ulong d = mpz_get_ui(row[j].den);
      in_word = !__builtin_mul_overflow(word_scale, d / n_gcd(word_scale, d), &word_scale);
    }
    if (in_word) {
      fmpz_set_ui(scale.get_mutable(), word_scale);
    } else {
      fmpz_one(scale.get_mutable());
      for (size_t j = 0; j < n; ++j) {
        if (row[j].den == nullptr) continue;
        fmpz_set_mpz(den.get_mutable(), row[j].den);
        fmpz_lcm(scale.get_mutable(), scale.get(), den.get());
      }
    }
    for (size_t j = 0; j < n; ++j) {
      fmpz* out = z.entry(i, j);
      const RationalRef& e = row[j];
      if (in_word && mpz_fits_slong_p(e.num) != 0) {
        fmpz_set_si(out, mpz_get_si(e.num));
        fmpz_mul_ui(out, out, e.den == nullptr ? word_scale : word_scale / mpz_get_ui(e.den));
        continue;
      }
      fmpz_set_mpz(out, e.num);
      if (e.den == nullptr) {
        fmpz_mul(out, out, scale.get());
      } else {
        fmpz_set_mpz(den.get_mutable(), e.den);
        fmpz_divexact(quotient.get_mutable(), scale.get(), den.get());
        fmpz_mul(out, out, quotient.get());
      }
    }
    fmpz_mul(total_scale.get_mutable(), total_scale.get(), scale.get());
  }
  FlintRational d;
  fmpz_mat_det(fmpq_numref(d.get_mutable()), z.get());
  fmpz_swap(fmpq_denref(d.get_mutable()), total_scale.get_mutable());
  fmpq_canonicalise(d.get_mutable());
  BigRat out;
  fmpq_to_rational(d.get(), out);
  return out;
}

std::optional<std::vector<std::vector<BigRat>>> FlintRatMat::inverse() const {
  const slong n = fmpq_mat_nrows(v_);
  FlintRatMat inv(n);
  // From 20 rows on FLINT's p-adic solver against the identity is a few per
  // cent faster than its inverse (multimodular, then a gcd per entry), and
  // far slower below; the inverse is one value either way.
  if (n >= kDixonInverseRows) {
    FlintRatMat identity(n);
    fmpq_mat_one(identity.v_);
    if (!fmpq_mat_solve_dixon(inv.v_, v_, identity.v_)) return std::nullopt;
  } else if (!fmpq_mat_inv(inv.v_, v_)) {
    return std::nullopt;
  }
  std::vector<std::vector<BigRat>> rows(static_cast<size_t>(n), std::vector<BigRat>(static_cast<size_t>(n)));
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < n; ++j) {
      fmpq_to_rational(fmpq_mat_entry(inv.v_, i, j), rows[static_cast<size_t>(i)][static_cast<size_t>(j)]);
    }
  }
  return rows;
}

FlintRatPoly FlintRatMat::charpoly() const {
  FlintRatPoly p;
  fmpq_mat_charpoly(p.get_mutable(), v_);
  return p;
}

FlintRatPoly FlintRatMat::minpoly() const {
  FlintRatPoly p;
  // FLINT 2.9 answers 1 for a zero matrix of size 2 or more; its minimal
  // polynomial is x.
  if (fmpq_mat_nrows(v_) > 0 && fmpq_mat_is_zero(v_)) {
    fmpq_poly_set_coeff_si(p.get_mutable(), 1, 1);
    return p;
  }
  fmpq_mat_minpoly(p.get_mutable(), v_);
  return p;
}

}  // namespace quorvane
