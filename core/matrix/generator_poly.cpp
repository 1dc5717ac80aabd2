#include "core/matrix/generator_poly.hpp"

#include <unordered_map>
#include <utility>

#include "core/algebra/poly_walk.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// The exponent of a power the ring takes, or absent for a generator.
std::optional<uint32_t> ring_exponent(const ExprPool& pool, const PowNode& p) {
  const auto* e = pool.node(p.exponent).get_if<IntegerNode>();
  if (e == nullptr || e->value < 0 || e->value > kMaxRingExponent) return std::nullopt;
  return static_cast<uint32_t>(*as_i64(pool, p.exponent));
}

// The sub-expressions whose values a ring node combines; none for a generator.
void ring_children(const ExprPool& pool, ExprId id, std::vector<ExprId>& out) {
  const ExprNode& n = pool.node(id);
  if (const auto* a = n.get_if<AddNode>()) {
    out.insert(out.end(), a->terms.begin(), a->terms.end());
  } else if (const auto* m = n.get_if<MulNode>()) {
    out.insert(out.end(), m->factors.begin(), m->factors.end());
  } else if (const auto* p = n.get_if<PowNode>(); p != nullptr && ring_exponent(pool, *p)) {
    out.push_back(p->base);
  }
}

bool is_generator(const ExprNode& n, const ExprPool& pool) {
  switch (n.kind()) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Integer: return false;
    case NodeKind::Pow: return !ring_exponent(pool, n.as<PowNode>());
    default: return true;
  }
}

MultiPoly power(const MultiPoly& base, uint32_t e, const std::vector<ExprId>& vars) {
  MultiPoly result = MultiPoly::constant(vars, 1);
  MultiPoly square = base;
  while (e != 0) {
    if (e & 1u) result = MultiPoly::mul(result, square);
    e >>= 1;
    if (e != 0) square = MultiPoly::mul(square, square);
  }
  return result;
}

// The generators below the entries and the common denominator of their
// Rationals: a walk of the kernel that stops at generators, its operands
// taken last first (the order in which the generators are numbered). A
// non-commutative node ends it.
class GeneratorScan {
 public:
  using Result = Unit;
  struct Frame {
    std::vector<ExprId> kids;
    size_t next;
  };

  explicit GeneratorScan(const ExprPool& pool) : pool_(pool) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.kids.clear();
    f.next = 0;
    const ExprId id = key.id;
    const ExprNode& n = pool_.node(id);
    if (noncommutative_ || !pool_.is_commutative(id)) {
      noncommutative_ = true;
    } else if (const auto* q = n.get_if<RationalNode>()) {
      common_ = BigInt::lcm(common_, q->value.denominator());
      any_rational_ = true;
    } else if (is_generator(n, pool_)) {
      generators_.push_back(id);
    } else {
      ring_children(pool_, id, f.kids);
    }
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

  bool noncommutative() const { return noncommutative_; }
  std::vector<ExprId>& generators() { return generators_; }
  const BigInt& common_denominator() const { return common_; }
  bool any_rational() const { return any_rational_; }

 private:
  static WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<Unit>::visit(f.kids[f.kids.size() - 1 - f.next++]);
    return WalkStep<Unit>::finish({});
  }

  const ExprPool& pool_;
  std::vector<ExprId> generators_;
  // Every Rational p/q is (p·D/q)·t with D the common denominator and the one
  // generator t = 1/D: a generator per distinct rational would make the
  // determinant of a matrix of rationals and one symbol a sum of n! terms.
  BigInt common_{int64_t{1}};
  bool any_rational_ = false;
  bool noncommutative_ = false;
};

// The conversion walk's algebra (core/algebra/poly_walk.hpp) into
// Z[generators]: a generator (every maximal node that is not a sum, a product,
// a number or a ring power) is its variable, a Rational its multiple of the
// unit generator 1/D.
class GeneratorAlgebra {
 public:
  using Value = MultiPoly;

  GeneratorAlgebra(const ExprPool& pool, const std::vector<ExprId>& vars, std::optional<size_t> unit_position,
                   BigInt common)
      : pool_(pool), vars_(vars), unit_position_(unit_position), common_(std::move(common)) {
    for (size_t i = 0; i < vars.size(); ++i) position_.emplace(vars[i], i);
  }

  bool is_leaf(ExprId, const ExprNode& n) const { return is_generator(n, pool_); }
  uint32_t exponent(ExprId e) const { return static_cast<uint32_t>(*as_i64(pool_, e)); }
  Value leaf(ExprId id, const ExprNode& n) const {
    if (auto it = position_.find(id); it != position_.end()) return variable(it->second, BigInt(int64_t{1}));
    if (const auto* i = n.get_if<IntegerNode>()) return MultiPoly::from_terms(vars_, {{ExponentKey{}, i->value}});
    if (const auto* r = n.get_if<RationalNode>()) {
      const BigRat& q = r->value;
      return variable(*unit_position_, BigInt::divexact(common_, q.denominator()) * q.numerator());
    }
    contract_fail("generator polynomial: a generator was not listed");
  }
  Value zero() const { return MultiPoly(vars_); }
  Value one() const { return MultiPoly::constant(vars_, 1); }
  void add_into(Value& acc, Value&& term) const { acc = MultiPoly::add(acc, term); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const { return MultiPoly::mul(a, b); }
  Value pow(const Value& a, uint32_t e) const { return power(a, e, vars_); }

 private:
  Value variable(size_t position, BigInt coefficient) const {
    ExponentKey key(position + 1, 0);
    key[position] = 1;
    return MultiPoly::from_terms(vars_, {{key, std::move(coefficient)}});
  }

  const ExprPool& pool_;
  const std::vector<ExprId>& vars_;
  std::unordered_map<ExprId, size_t> position_;
  std::optional<size_t> unit_position_;
  BigInt common_;
};

}  // namespace

std::optional<GeneratorPolys> entries_as_generator_polys(const std::vector<ExprId>& entries, ExprPool& pool,
                                                         Budget* budget) {
  GeneratorScan scan(pool);
  {
    std::unordered_map<ExprId, Unit> seen;
    IdMemo<Unit> memo(seen);
    for (size_t k = entries.size(); k-- > 0;) walk(scan, memo, WalkKey{entries[k]}, budget);
  }
  if (scan.noncommutative()) return std::nullopt;
  GeneratorPolys out;
  out.generators = std::move(scan.generators());
  std::optional<size_t> unit_position;
  if (scan.any_rational()) {
    unit_position = out.generators.size();
    out.generators.push_back(pool.rational(BigInt(int64_t{1}), scan.common_denominator()));
  }
  GeneratorAlgebra algebra(pool, out.generators, unit_position, scan.common_denominator());
  out.values = PolyWalk<GeneratorAlgebra>(pool, algebra, budget).run_all(entries);
  return out;
}

}  // namespace quorvane
