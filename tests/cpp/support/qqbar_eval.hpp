// An independent exact evaluator: an expression of numbers, sums, products,
// Integer powers and square roots as a Calcium algebraic number (principal
// square roots), symbols bound to such numbers. Only tests use it, to decide
// exactly that a solution satisfies its equations.
#pragma once

#include <map>
#include <optional>
#include <utility>

#include "core/flint/companions.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/pool.hpp"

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

// Absent for anything outside that grammar, an unbound symbol, or 0 to a
// negative power.
inline std::optional<Qqbar> qqbar_eval(const ExprPool& pool, ExprId id, const std::map<ExprId, Qqbar>& bound) {
  if (auto it = bound.find(id); it != bound.end()) return it->second;
  const ExprNode& node = pool.node(id);
  if (auto* i = node.get_if<IntegerNode>()) return qqbar_of(BigRat(i->value));
  if (auto* r = node.get_if<RationalNode>()) return qqbar_of(r->value);
  auto fold = [&](const std::vector<ExprId>& ids, bool product) -> std::optional<Qqbar> {
    Qqbar acc(product ? 1 : 0);
    for (ExprId c : ids) {
      std::optional<Qqbar> v = qqbar_eval(pool, c, bound);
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
  if (auto* m = node.get_if<MulNode>()) return fold(m->factors, true);
  if (auto* p = node.get_if<PowNode>()) {
    auto* e = pool.node(p->exponent).get_if<IntegerNode>();
    std::optional<Qqbar> b = qqbar_eval(pool, p->base, bound);
    if (e == nullptr || !b || !e->value.fits_i64() || (b->is_zero() && e->value.sign() < 0)) return std::nullopt;
    Qqbar r;
    qqbar_pow_si(r.get(), b->get(), static_cast<slong>(e->value.to_i64()));
    return r;
  }
  if (auto* f = node.get_if<FuncNode>(); f != nullptr && pool.function_head(id) == FunctionHead::Sqrt) {
    std::optional<Qqbar> a = qqbar_eval(pool, f->args.at(0), bound);
    if (!a) return std::nullopt;
    Qqbar r;
    qqbar_sqrt(r.get(), a->get());
    return r;
  }
  return std::nullopt;
}

}  // namespace quorvane::test
