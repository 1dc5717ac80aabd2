// An independent exact evaluator: an expression of numbers, sums, products,
// Integer powers, square roots and RootSums as a Calcium algebraic number
// (principal square roots), symbols bound to such numbers. Only tests use it,
// to decide exactly that a solution satisfies its equations or that an
// antiderivative's derivative is the integrand.
#pragma once

#include <map>
#include <vector>
#include <optional>
#include <utility>

#include "core/flint/companions.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/pool.hpp"

#include <flint/fmpq.h>
#include <flint/fmpq_poly.h>
#include <flint/fmpz.h>

namespace quorvane::test {

class Qqbar {
 public:
  Qqbar() { qqbar_init(v_); }
  explicit Qqbar(int64_t n) : Qqbar() { qqbar_set_si(v_, static_cast<slong>(n)); }
  Qqbar(const Qqbar& o) : Qqbar() { qqbar_set(v_, o.v_); }
  Qqbar(Qqbar&& o) noexcept : Qqbar() { qqbar_swap(v_, o.v_); }
  Qqbar& operator=(Qqbar o) noexcept {
    qqbar_swap(v_, o.v_);
    return *this;
  }
  ~Qqbar() { qqbar_clear(v_); }
  qqbar_struct* get() { return v_; }
  const qqbar_struct* get() const { return v_; }
  bool is_zero() const { return qqbar_is_zero(v_) != 0; }
  friend bool operator==(const Qqbar& a, const Qqbar& b) { return qqbar_equal(a.v_, b.v_) != 0; }

 private:
  qqbar_t v_;
};

inline Qqbar qqbar_of(const BigRat& q) {
  Qqbar r;
  fmpq_t f;
  fmpq_init(f);
  fmpz_set_mpz(fmpq_numref(f), mpq_numref(q.get()));
  fmpz_set_mpz(fmpq_denref(f), mpq_denref(q.get()));
  qqbar_set_fmpq(r.get(), f);
  fmpq_clear(f);
  return r;
}

// Evaluates under fixed bindings, each distinct node once (derivatives of
// antiderivatives share most of their nodes). RootSum(p, v, body) is the sum
// of body over the roots of p in v (with multiplicity; p a polynomial in v
// with rational coefficients), v bound to each root in turn.
class QqbarEvaluator {
 public:
  QqbarEvaluator(const ExprPool& pool, std::map<ExprId, Qqbar> bound) : pool_(pool), bound_(std::move(bound)) {}

  // Absent for anything outside that grammar, an unbound symbol, or 0 to a
  // negative power.
  std::optional<Qqbar> eval(ExprId id) {
    if (auto it = bound_.find(id); it != bound_.end()) return it->second;
    if (auto it = memo_.find(id); it != memo_.end()) return it->second;
    std::optional<Qqbar> v = compute(id);
    memo_.emplace(id, v);
    return v;
  }

 private:
  std::optional<Qqbar> compute(ExprId id) {
    const ExprNode& node = pool_.node(id);
    if (auto* i = node.get_if<IntegerNode>()) return qqbar_of(BigRat(i->value));
    if (auto* r = node.get_if<RationalNode>()) return qqbar_of(r->value);
    auto fold = [&](const std::vector<ExprId>& ids, bool product) -> std::optional<Qqbar> {
      Qqbar acc(product ? 1 : 0);
      for (ExprId c : ids) {
        std::optional<Qqbar> v = eval(c);
        if (!v) return std::nullopt;
        if (product) {
          qqbar_mul(acc.get(), acc.get(), v->get());
        } else {
          qqbar_add(acc.get(), acc.get(), v->get());
        }
      }
      return acc;
    };
    if (auto* a = node.get_if<AddNode>()) return fold(a->terms, false);
    if (auto* m = node.get_if<MulNode>()) {
      // The Integer 0 annihilates whatever stands beside it (a derivative
      // keeps 0·log(...) where a factor's derivative vanished).
      for (ExprId c : m->factors) {
        if (const auto* z = pool_.node(c).get_if<IntegerNode>(); z != nullptr && z->value.sign() == 0) return Qqbar(0);
      }
      return fold(m->factors, true);
    }
    if (auto* p = node.get_if<PowNode>()) {
      auto* e = pool_.node(p->exponent).get_if<IntegerNode>();
      std::optional<Qqbar> b = eval(p->base);
      if (e == nullptr || !b || !e->value.fits_i64() || (b->is_zero() && e->value.sign() < 0)) return std::nullopt;
      Qqbar r;
      qqbar_pow_si(r.get(), b->get(), static_cast<slong>(e->value.to_i64()));
      return r;
    }
    if (auto* f = node.get_if<FuncNode>(); f != nullptr && pool_.function_head(id) == FunctionHead::Sqrt) {
      std::optional<Qqbar> a = eval(f->args.at(0));
      if (!a) return std::nullopt;
      Qqbar r;
      qqbar_sqrt(r.get(), a->get());
      return r;
    }
    if (auto* rs = node.get_if<RootSumNode>()) return root_sum(*rs);
    return std::nullopt;
  }

  std::optional<Qqbar> root_sum(const RootSumNode& rs) {
    // The polynomial's rational coefficients, read from its terms.
    std::optional<std::vector<BigRat>> coefficients = polynomial_coefficients(rs.poly, rs.var);
    if (!coefficients || coefficients->size() < 2) return std::nullopt;
    fmpq_poly_t p;
    fmpq_poly_init(p);
    for (size_t k = 0; k < coefficients->size(); ++k) {
      fmpq_t c;
      fmpq_init(c);
      fmpz_set_mpz(fmpq_numref(c), mpq_numref((*coefficients)[k].get()));
      fmpz_set_mpz(fmpq_denref(c), mpq_denref((*coefficients)[k].get()));
      fmpq_poly_set_coeff_fmpq(p, static_cast<slong>(k), c);
      fmpq_clear(c);
    }
    const slong n = fmpq_poly_degree(p);
    qqbar_ptr roots = _qqbar_vec_init(n);
    qqbar_roots_fmpq_poly(roots, p, 0);
    fmpq_poly_clear(p);
    Qqbar sum(0);
    bool ok = true;
    for (slong i = 0; i < n && ok; ++i) {
      std::map<ExprId, Qqbar> inner = bound_;
      Qqbar root;
      qqbar_set(root.get(), roots + i);
      inner.insert_or_assign(rs.var, root);
      std::optional<Qqbar> v = QqbarEvaluator(pool_, std::move(inner)).eval(rs.body);
      if (!v) {
        ok = false;
      } else {
        qqbar_add(sum.get(), sum.get(), v->get());
      }
    }
    _qqbar_vec_clear(roots, n);
    if (!ok) return std::nullopt;
    return sum;
  }

  // The coefficients of a polynomial in v written as a sum of terms c,
  // c·v, c·v^k (c rational, a coefficient 1 omitted).
  std::optional<std::vector<BigRat>> polynomial_coefficients(ExprId poly, ExprId v) {
    std::vector<BigRat> out;
    auto add_term = [&](ExprId t) -> bool {
      BigRat c = BigRat::from_i64(1);
      uint64_t k = 0;
      const std::vector<ExprId> single{t};
      const auto* m = pool_.node(t).get_if<MulNode>();
      for (ExprId f : m != nullptr ? m->factors : single) {
        if (f == v) {
          k += 1;
        } else if (auto* p = pool_.node(f).get_if<PowNode>(); p != nullptr && p->base == v) {
          auto* e = pool_.node(p->exponent).get_if<IntegerNode>();
          if (e == nullptr || !e->value.fits_u64()) return false;
          k += e->value.to_u64();
        } else if (auto* i = pool_.node(f).get_if<IntegerNode>()) {
          c *= BigRat(i->value);
        } else if (auto* r = pool_.node(f).get_if<RationalNode>()) {
          c *= r->value;
        } else {
          return false;
        }
      }
      if (out.size() <= k) out.resize(k + 1);
      out[k] += c;
      return true;
    };
    const auto* a = pool_.node(poly).get_if<AddNode>();
    for (ExprId t : a != nullptr ? a->terms : std::vector<ExprId>{poly}) {
      if (!add_term(t)) return std::nullopt;
    }
    while (!out.empty() && out.back().is_zero()) out.pop_back();
    return out;
  }

  const ExprPool& pool_;
  std::map<ExprId, Qqbar> bound_;
  std::map<ExprId, std::optional<Qqbar>> memo_;
};

// Absent for anything outside that grammar, an unbound symbol, or 0 to a
// negative power.
inline std::optional<Qqbar> qqbar_eval(const ExprPool& pool, ExprId id, const std::map<ExprId, Qqbar>& bound) {
  return QqbarEvaluator(pool, bound).eval(id);
}

}  // namespace quorvane::test
