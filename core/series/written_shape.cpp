#include "core/series/written_shape.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/series/coefficient_domain.hpp"
#include "core/series/series.hpp"
#include "core/series/truncated_reading.hpp"

namespace quorvane {

namespace {

uint64_t saturating_mul(uint64_t a, const BigInt& b) {
  if (a == 0) return 0;
  const BigInt m = b.sign() < 0 ? -b : b;
  if (!m.fits_u64()) return UINT64_MAX;
  const uint64_t v = m.to_u64();
  return v > UINT64_MAX / a ? UINT64_MAX : a * v;
}

// The walk of written_degree: each node's degree from its children's.
class WrittenDegree {
 public:
  using Result = uint64_t;
  using Frame = DegreeFrame;

  explicit WrittenDegree(const ExprPool& pool) : pool_(pool) {}

  WalkStep<uint64_t> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    f.acc = 0;
    const ExprNode& n = pool_.node(key.id);
    if (n.kind() == NodeKind::Symbol) return WalkStep<uint64_t>::finish(1);
    return next_degree_child(f, n);
  }

  WalkStep<uint64_t> resume(Frame& f, uint64_t& child) {
    const ExprNode& n = pool_.node(f.id);
    if (const auto* p = n.get_if<PowNode>()) {
      if (f.next == 1) {
        if (const std::optional<BigRat> q = rational_value(pool_, p->exponent)) {
          return WalkStep<uint64_t>::finish(saturating_mul(child, q->numerator()));
        }
      }
      f.acc = saturating_add(f.acc, child);
    } else if (n.kind() == NodeKind::Mul) {
      f.acc = saturating_add(f.acc, child);
    } else {
      f.acc = std::max(f.acc, child);
    }
    return next_degree_child(f, n);
  }

 private:
  const ExprPool& pool_;
};

}  // namespace

uint64_t written_degree(const ExprPool& pool, ExprId e, Budget* budget) {
  WrittenDegree visitor(pool);
  std::unordered_map<ExprId, uint64_t> map;
  IdMemo<uint64_t> memo(map);
  return walk(visitor, memo, WalkKey{e}, budget);
}

namespace {

// The generators the constants as written need, in the order the
// conversion walk reads them: the point's, then below the nodes that hold x
// (the kinds the expansion takes apart), each constant operand read whole
// where a walk in operand order first meets it.
class WrittenGenerators {
 public:
  using Result = Unit;
  struct Frame {
    ChildList kids;
    size_t next;
  };

  // `folded`: each constant's calls at rational arguments folded first, as
  // the expansion reads it (interning the folded forms in the reading's
  // order); else its atoms as written, a bound that interns nothing.
  WrittenGenerators(ExprPool& pool, ExprId x, bool folded, Budget* budget)
      : pool_(pool), x_(x), depends_(pool, x), folded_(folded), budget_(budget) {}

  // Adds the atoms of a constant not met yet; false once past the cap.
  bool read(ExprId constant) {
    const std::vector<ExprId> atoms = folded_ ? generator_atoms(pool_, constant, budget_)
                                              : reading_atoms(pool_, constant, constant_reading_rules());
    for (ExprId atom : atoms) {
      if (seen_.insert(atom).second) atoms_.push_back(atom);
    }
    return atoms_.size() <= kMaxSeriesGenerators;
  }
  std::vector<ExprId>& atoms() { return atoms_; }

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.next = 0;
    f.kids = ChildList();
    if (key.id == x_ || atoms_.size() > kMaxSeriesGenerators) return WalkStep<Unit>::finish({});
    if (!depends_.depends(key.id)) {
      read(key.id);
      return WalkStep<Unit>::finish({});
    }
    const NodeKind k = pool_.kind(key.id);
    if (k == NodeKind::Add || k == NodeKind::Mul || k == NodeKind::Pow || k == NodeKind::Func) {
      f.kids = ChildList(pool_.node(key.id));
    }
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  static WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<Unit>::visit(f.kids[f.next++]);
    return WalkStep<Unit>::finish({});
  }

  ExprPool& pool_;
  ExprId x_;
  Dependence depends_;
  bool folded_;
  Budget* budget_;
  std::vector<ExprId> atoms_;
  std::unordered_set<ExprId> seen_;
};

// The generators the constants as written need, the point's and the
// expression's, in the conversion walk's order; counted up to one past the
// cap. The values at the point (sin(1) for sin(x + 1)) come on top as the
// expansion meets them.
}  // namespace

std::vector<ExprId> written_generators(ExprPool& pool, ExprId expr, ExprId x, ExprId a, bool folded,
                                       Budget* budget) {
  WrittenGenerators visitor(pool, x, folded, budget);
  if (visitor.read(a)) {
    IdMap<Unit> seen;
    FlatIdMemo<Unit> memo(seen);
    walk(visitor, memo, WalkKey{expr}, budget);
  }
  return std::move(visitor.atoms());
}

// Whether the whole expression is a polynomial shape the truncated reading
// takes (its first attempt then reads every constant, in the order
// written_generators lists them).
bool is_polynomial_shape(const ExprPool& pool, ExprId expr, ExprId x, Budget* budget) {
  Dependence depends(pool, x, budget);
  PolynomialDegree degree(pool, x, depends);
  std::unordered_map<ExprId, uint64_t> degrees;
  IdMemo<uint64_t> memo(degrees);
  return walk(degree, memo, WalkKey{expr}, budget) != kNotPolynomial;
}

}  // namespace quorvane
