// Independent references for the eigen tests: FLINT's characteristic
// polynomial and rank of a rational matrix, Calcium's exact roots of a
// polynomial, and a complex ball evaluator of the closed forms the eigen code
// builds (numbers, sums, products, integer powers, sqrt, exp). Only tests
// use them; each FLINT value has one small owner here.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/flint/companions.hpp"
#include "core/base/bignum.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/rational_grid.hpp"
#include "tests/cpp/support/algebraic_reference.hpp"

#include <flint/fmpq.h>
#include <flint/fmpq_mat.h>
#include <flint/fmpz_mat.h>
#include <flint/fmpz_poly.h>
#include <flint/fmpz_vec.h>

namespace quorvane::test {

inline constexpr slong kAcbPrec = 256;

class Acb {
 public:
  Acb() { acb_init(v_); }
  Acb(const Acb& o) {
    acb_init(v_);
    acb_set(v_, o.v_);
  }
  Acb& operator=(const Acb& o) {
    acb_set(v_, o.v_);
    return *this;
  }
  ~Acb() { acb_clear(v_); }
  acb_ptr get() { return v_; }
  acb_srcptr get() const { return v_; }

  static Acb rational(const BigRat& q) {
    Acb r;
    fmpq_t f;
    fmpq_init(f);
    fmpq_set_mpq(f, q.get());
    arb_set_fmpq(acb_realref(r.v_), f, kAcbPrec);
    fmpq_clear(f);
    return r;
  }
  // Whether the two balls can hold the same number.
  friend bool overlap(const Acb& a, const Acb& b) { return acb_overlaps(a.v_, b.v_) != 0; }
  bool contains_zero() const { return acb_contains_zero(v_) != 0; }
  // The ball is small: both radii below 2^-100.
  bool is_tight() const {
    return arb_rel_accuracy_bits(acb_realref(v_)) > 100 || mag_cmp_2exp_si(arb_radref(acb_realref(v_)), -100) < 0;
  }

 private:
  acb_t v_;
};

inline Acb operator+(const Acb& a, const Acb& b) {
  Acb r;
  acb_add(r.get(), a.get(), b.get(), kAcbPrec);
  return r;
}
inline Acb operator-(const Acb& a, const Acb& b) {
  Acb r;
  acb_sub(r.get(), a.get(), b.get(), kAcbPrec);
  return r;
}
inline Acb operator*(const Acb& a, const Acb& b) {
  Acb r;
  acb_mul(r.get(), a.get(), b.get(), kAcbPrec);
  return r;
}

using AcbMemo = std::unordered_map<ExprId, std::optional<Acb>>;
inline std::optional<Acb> acb_value_of(const ExprPool& pool, ExprId id, AcbMemo& memo);

// The complex value of a closed form, or absent for a node it does not know;
// each distinct node once.
inline std::optional<Acb> acb_value(const ExprPool& pool, ExprId id) {
  AcbMemo memo;
  return acb_value_of(pool, id, memo);
}

inline std::optional<Acb> acb_node_value(const ExprPool& pool, ExprId id, AcbMemo& memo) {
  auto acb_value = [&](const ExprPool& p, ExprId e) { return acb_value_of(p, e, memo); };
  if (std::optional<BigRat> q = rational_value(pool, id)) return Acb::rational(*q);
  const ExprNode& n = pool.node(id);
  if (const auto* a = n.get_if<AddNode>()) {
    Acb acc = Acb::rational(BigRat());
    for (ExprId t : a->terms) {
      std::optional<Acb> v = acb_value(pool, t);
      if (!v) return std::nullopt;
      acc = acc + *v;
    }
    return acc;
  }
  if (const auto* m = n.get_if<MulNode>()) {
    Acb acc = Acb::rational(BigRat::from_i64(1));
    for (ExprId f : m->factors) {
      std::optional<Acb> v = acb_value(pool, f);
      if (!v) return std::nullopt;
      acc = acc * *v;
    }
    return acc;
  }
  if (const auto* p = n.get_if<PowNode>()) {
    std::optional<Acb> base = acb_value(pool, p->base);
    std::optional<BigRat> e = rational_value(pool, p->exponent);
    if (!base || !e) return std::nullopt;
    Acb r;
    if (e->is_integer()) {
      std::optional<int64_t> k = as_i64(pool, p->exponent);
      if (!k) return std::nullopt;
      acb_pow_si(r.get(), base->get(), *k, kAcbPrec);
    } else {
      Acb exponent = Acb::rational(*e);
      acb_pow(r.get(), base->get(), exponent.get(), kAcbPrec);
    }
    return r;
  }
  for (FunctionHead head : {FunctionHead::Sqrt, FunctionHead::Exp}) {
    if (std::optional<ExprId> arg = unary_call_arg(pool, id, head)) {
      std::optional<Acb> v = acb_value(pool, *arg);
      if (!v) return std::nullopt;
      Acb r;
      if (head == FunctionHead::Sqrt) {
        acb_sqrt(r.get(), v->get(), kAcbPrec);
      } else {
        acb_exp(r.get(), v->get(), kAcbPrec);
      }
      return r;
    }
  }
  return std::nullopt;
}

inline std::optional<Acb> acb_value_of(const ExprPool& pool, ExprId id, AcbMemo& memo) {
  if (auto it = memo.find(id); it != memo.end()) return it->second;
  std::optional<Acb> v = acb_node_value(pool, id, memo);
  memo.emplace(id, v);
  return v;
}

// Owner of an fmpq_mat filled from a rational grid.
class RatMatRef {
 public:
  explicit RatMatRef(const RationalGrid& g) {
    const slong r = static_cast<slong>(g.size());
    const slong c = g.empty() ? 0 : static_cast<slong>(g[0].size());
    fmpq_mat_init(m_, r, c);
    for (slong i = 0; i < r; ++i) {
      for (slong j = 0; j < c; ++j) fmpq_set_mpq(fmpq_mat_entry(m_, i, j), g[i][j].get());
    }
  }
  RatMatRef(const RatMatRef&) = delete;
  RatMatRef& operator=(const RatMatRef&) = delete;
  ~RatMatRef() { fmpq_mat_clear(m_); }

  // Rows scaled to integers keep the rank.
  slong rank() const {
    fmpz_mat_t num;
    fmpz_mat_init(num, fmpq_mat_nrows(m_), fmpq_mat_ncols(m_));
    fmpz* den = _fmpz_vec_init(fmpq_mat_nrows(m_));
    fmpq_mat_get_fmpz_mat_rowwise(num, den, m_);
    const slong r = fmpz_mat_rank(num);
    _fmpz_vec_clear(den, fmpq_mat_nrows(m_));
    fmpz_mat_clear(num);
    return r;
  }
  // det(x·I − M), lowest coefficient first.
  std::vector<BigRat> charpoly() const {
    FlintRatPoly p;
    fmpq_mat_charpoly(p.get_mutable(), m_);
    return p.to_rationals();
  }

 private:
  fmpq_mat_t m_;
};

// The complex roots of a nonzero polynomial with rational coefficients,
// repeated by multiplicity, as Calcium finds them.
inline std::vector<Acb> exact_roots(const std::vector<BigRat>& coeffs) {
  FlintRatPoly p = FlintRatPoly::from_rationals(std::span<const BigRat>(coeffs));
  fmpz_poly_t integral;
  fmpz_poly_init(integral);
  fmpq_poly_get_numerator(integral, p.get());
  const slong n = fmpz_poly_degree(integral);
  std::vector<Acb> out;
  if (n > 0) {
    qqbar_ptr roots = _qqbar_vec_init(n);
    qqbar_roots_fmpz_poly(roots, integral, 0);
    for (slong i = 0; i < n; ++i) {
      Acb r;
      qqbar_get_acb(r.get(), roots + i, kAcbPrec);
      out.push_back(r);
    }
    _qqbar_vec_clear(roots, n);
  }
  fmpz_poly_clear(integral);
  return out;
}

}  // namespace quorvane::test
