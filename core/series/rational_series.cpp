#include "core/series/rational_series.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/series/coefficient_domain.hpp"
#include "core/series/expansion_walk.hpp"
#include "core/series/series.hpp"
#include "core/series/series_error.hpp"

namespace quorvane {

namespace {

// This path cannot vouch for the expansion: the general one takes over.
struct Unsupported {};
// A divisor or an argument is zero to the precision carried: more may show
// its leading term.
struct ShortOfPrecision {};

constexpr int64_t kMaxIntegerPower = int64_t(1) << 16;
constexpr int64_t kPollLength = 128;
// Past this many bits of coefficients (length times height) one FLINT call,
// which Ctrl-C cannot reach inside, may run for seconds; the lazy graph polls
// per coefficient and takes such an expansion.
constexpr uint64_t kMaxSeriesBits = uint64_t(1) << 25;

// h^v·p(h) + O(h^prec): p's constant term nonzero, or p zero and v = prec.
// A value no parent reads any more is dropped to prec = kReleased.
constexpr int64_t kReleased = INT64_MIN;
struct Truncated {
  int64_t v = 0;
  FlintRatPoly p;
  int64_t prec = 0;
};

// FLINT's series of the function a call of one argument applies, by its
// row of the function table; absent for any other node.
std::optional<FunctionSeries> flint_series_of(const ExprPool& pool, ExprId call) {
  const PrimitiveRow* row = builtin_row(pool.function_head(call));
  if (row == nullptr || pool.node(call).as<FuncNode>().args.size() != 1) return std::nullopt;
  return row->rational_series;
}

// How many parent edges read each node's value in Builder's walk (a sum's
// and a product's operands, a power's base, a call's argument, below every
// node that holds the variable), so that a value is released once its last
// reader has it: a chain of levels whose coefficients grow by a few bits a
// level held all of them, memory growing with the square of its depth.
class ParentEdges {
 public:
  using Result = Unit;
  struct Frame {
    ChildList kids;
    size_t next;
    size_t count;
  };

  ParentEdges(const ExprPool& pool, ExprId var, Dependence& depends, IdMap<uint32_t>& edges)
      : pool_(pool), var_(var), depends_(depends), edges_(edges) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.next = 0;
    f.count = 0;
    if (key.id == var_ || !depends_.depends(key.id)) return WalkStep<Unit>::finish({});
    const ExprNode& n = pool_.node(key.id);
    f.kids = ChildList(n);
    // A power reads its base only; a call (one argument) its argument.
    f.count = n.kind() == NodeKind::Add || n.kind() == NodeKind::Mul ? f.kids.size() : std::min<size_t>(1, f.kids.size());
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  WalkStep<Unit> advance(Frame& f) {
    while (f.next < f.count) {
      const ExprId kid = f.kids[f.next++];
      if (edges_[kid]++ == 0) return WalkStep<Unit>::visit(kid);
    }
    return WalkStep<Unit>::finish({});
  }

  const ExprPool& pool_;
  ExprId var_;
  Dependence& depends_;
  IdMap<uint32_t>& edges_;
};

class Builder {
 public:
  using Result = Truncated;
  using Frame = ExpansionFrame<const Truncated*>;

  // `edges`: ParentEdges' counts below the expression built.
  Builder(ExprPool& pool, ExprId var, const BigRat& point, int64_t precision, IdMap<uint32_t> edges,
          Budget* budget)
      : pool_(pool), dom_(pool, field_, budget), var_(var), depends_(pool, var), point_(point), w_(precision),
        budget_(budget), readers_(std::move(edges)) {}

  const Truncated& build(ExprId e) {
    IdMemo<Truncated> memo(memo_);
    return walk(*this, memo, WalkKey{e}, budget_);
  }

  WalkStep<Truncated> enter(Frame& fr, WalkKey key) {
    fr.start(key.id);
    if (key.id == var_) return WalkStep<Truncated>::finish(variable());
    if (!depends_.depends(key.id)) return WalkStep<Truncated>::finish(constant(dom_.read(key.id)));
    const ExprNode& n = pool_.node(key.id);
    switch (n.kind()) {
      case NodeKind::Add:
        break;
      case NodeKind::Mul:
        if (!pool_.is_commutative(key.id)) throw Unsupported{};
        break;
      case NodeKind::Pow: {
        if (!pool_.is_commutative(key.id)) throw Unsupported{};
        const std::optional<BigInt> e = integer_value(pool_, n.as<PowNode>().exponent);
        if (!e || e->is_zero() || !e->fits_i64()) throw Unsupported{};
        // Compared without negating: -INT64_MIN does not exist.
        if (const int64_t k = e->to_i64(); k < -kMaxIntegerPower || k > kMaxIntegerPower) throw Unsupported{};
        break;
      }
      case NodeKind::Func:
        if (!flint_series_of(pool_, key.id)) throw Unsupported{};
        break;
      default:
        throw Unsupported{};
    }
    if (ChildList(n).size() == 0) throw Unsupported{};
    return WalkStep<Truncated>::visit(ChildList(n)[fr.next++]);
  }

  WalkStep<Truncated> resume(Frame& fr, Truncated& child) {
    if (child.prec == kReleased) contract_fail("rational_series: a released value was read again");
    fr.kids.push_back(&child);
    const ExprNode& n = pool_.node(fr.id);
    if (n.kind() != NodeKind::Pow && fr.next < ChildList(n).size()) {
      return WalkStep<Truncated>::visit(ChildList(n)[fr.next++]);
    }
    Truncated out = value_of(fr, n);
    release_children(fr, n);
    return WalkStep<Truncated>::finish(std::move(out));
  }

 private:
  Truncated value_of(const Frame& fr, const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Add:
        return sum(fr.kids);
      case NodeKind::Mul: {
        Truncated acc = *fr.kids[0];
        for (size_t i = 1; i < fr.kids.size(); ++i) acc = product(acc, *fr.kids[i]);
        return acc;
      }
      case NodeKind::Pow:
        return power(*fr.kids[0], integer_value(pool_, n.as<PowNode>().exponent)->to_i64());
      default:
        return call(*flint_series_of(pool_, fr.id), *fr.kids[0]);
    }
  }

  // The children's values no parent reads again are dropped (their memo
  // entries stay, empty: nothing asks for them any more).
  void release_children(const Frame& fr, const ExprNode& n) {
    const ChildList kids(n);
    for (size_t i = 0; i < fr.next; ++i) {
      uint32_t* left = readers_.find(kids[i]);
      if (left == nullptr || *left == 0 || --*left != 0) continue;
      if (auto it = memo_.find(kids[i]); it != memo_.end()) it->second = Truncated{0, FlintRatPoly(), kReleased};
    }
  }

  // One unit per coefficient; a long call is preceded by a poll, since
  // Ctrl-C cannot reach inside it.
  void before_flint(int64_t length) {
    charge(budget_, static_cast<uint64_t>(length));
    if (length >= kPollLength) poll(budget_);
  }

  // p·h^v known below h^prec (clamped to the working precision), with its
  // leading zero coefficients moved into the valuation.
  Truncated normalised(int64_t v, FlintRatPoly p, int64_t prec) const {
    prec = std::min(prec, w_);
    if (static_cast<uint64_t>(p.degree() + 1) * p.height_bits() > kMaxSeriesBits) throw Unsupported{};
    if (prec < -kMaxSeriesTerms) throw Unsupported{};
    if (!p.is_zero()) {
      const int64_t z = p.lowest_exponent();
      if (z > 0) {
        p = p.shifted_down(z);
        v += z;
      }
    }
    if (v >= prec || p.is_zero()) return Truncated{prec, FlintRatPoly(), prec};
    if (v < -kMaxSeriesTerms) throw Unsupported{};
    if (p.degree() >= prec - v) p = p.truncated(prec - v);
    return Truncated{v, std::move(p), prec};
  }

  Truncated variable() const {
    const BigRat one(BigInt(1));
    if (point_.is_zero()) return normalised(1, FlintRatPoly::from_rationals(std::span(&one, 1)), w_);
    const BigRat coefficients[] = {point_, one};
    return normalised(0, FlintRatPoly::from_rationals(coefficients), w_);
  }

  Truncated constant(const BigRat& c) const {
    return normalised(0, FlintRatPoly::from_rationals(std::span(&c, 1)), w_);
  }

  Truncated sum(const std::vector<const Truncated*>& terms) {
    int64_t prec = w_, v = w_;
    for (const Truncated* t : terms) {
      prec = std::min(prec, t->prec);
      if (!t->p.is_zero()) v = std::min(v, t->v);
    }
    FlintRatPoly acc;
    if (v < prec) {
      for (const Truncated* t : terms) {
        if (t->p.is_zero() || t->v >= prec) continue;
        acc = std::move(acc) + t->p.truncated(prec - t->v).shifted_up(t->v - v);
      }
    }
    before_flint(std::max<int64_t>(prec - v, 1));
    return normalised(v, std::move(acc), prec);
  }

  Truncated product(const Truncated& a, const Truncated& b) {
    if (a.p.is_zero() && b.p.is_zero()) return normalised(a.prec + b.prec, FlintRatPoly(), a.prec + b.prec);
    if (a.p.is_zero()) return normalised(a.prec + b.v, FlintRatPoly(), a.prec + b.v);
    if (b.p.is_zero()) return normalised(b.prec + a.v, FlintRatPoly(), b.prec + a.v);
    const int64_t v = a.v + b.v;
    const int64_t prec = std::min({a.prec + b.v, b.prec + a.v, w_});
    if (prec <= v) return normalised(prec, FlintRatPoly(), prec);
    before_flint(prec - v);
    return normalised(v, FlintRatPoly::mullow(a.p, b.p, prec - v), prec);
  }

  // The relative precision of a power is its base's.
  Truncated power(const Truncated& base, int64_t e) {
    if (base.p.is_zero()) throw ShortOfPrecision{};
    const int64_t k = e < 0 ? -e : e;
    const int64_t v = base.v * (e < 0 ? -k : k);
    if (v < -kMaxSeriesTerms) throw Unsupported{};
    if (v >= w_) return normalised(w_, FlintRatPoly(), w_);
    const int64_t length = std::min(base.prec - base.v, w_ - v);
    if (length <= 0) return normalised(v, FlintRatPoly(), v);
    before_flint(length);
    const FlintRatPoly b = e < 0 ? FlintRatPoly::inv_series(base.p, length) : base.p;
    // The coefficients of b^k are up to k times as wide as b's.
    if (static_cast<uint64_t>(length) * (b.height_bits() + 1) * static_cast<uint64_t>(k) > kMaxSeriesBits) {
      throw Unsupported{};
    }
    return normalised(v, k == 1 ? b.truncated(length) : FlintRatPoly::pow_trunc(b, static_cast<uint64_t>(k), length),
                      v + length);
  }

  // f(u) where u has no pole and its constant term is f's expansion point.
  Truncated call(FunctionSeries f, const Truncated& u) {
    if (!u.p.is_zero() && u.v < 0) throw Unsupported{};
    const int64_t length = std::min(u.prec, w_);
    if (length < 1) throw ShortOfPrecision{};
    const FlintRatPoly arg = u.p.is_zero() ? FlintRatPoly() : u.p.shifted_up(u.v).truncated(length);
    const bool at_one = expands_at_one(f);
    const BigRat c0 = arg.coefficient(0);
    if (at_one ? c0 != BigRat(BigInt(1)) : !c0.is_zero()) throw Unsupported{};
    before_flint(length);
    return normalised(0, FlintRatPoly::function_series(f, arg, length), length);
  }

  ExprPool& pool_;
  RationalField field_;
  CoefficientDomain<RationalField> dom_;
  ExprId var_;
  Dependence depends_;
  BigRat point_;
  int64_t w_;  // the working precision: no node is carried past h^w
  Budget* budget_;
  IdMap<uint32_t> readers_;  // per node, the parent edges that have still to read its value
  std::unordered_map<ExprId, Truncated> memo_;
};

}  // namespace

std::optional<RationalSeries> rational_series(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order,
                                              Budget* budget) {
  const int64_t n = order;
  // FLINT's calls cannot be stopped inside: past this order one of them may
  // run for seconds, and the lazy graph, which polls per coefficient, takes
  // the expansion (and refuses one past the term cap).
  if (n > kMaxFlintSeriesOrder) return std::nullopt;
  try {
    const RationalField field;
    const BigRat point = CoefficientDomain<RationalField>(pool, field, budget).read(a);
    const int64_t most = n + kLeadingTermSearch;
    IdMap<uint32_t> edges;
    {
      Dependence depends(pool, x, budget);
      ParentEdges counter(pool, x, depends, edges);
      NoMemo<Unit> memo;
      walk(counter, memo, WalkKey{expr}, budget);
    }
    for (int64_t precision = n;;) {
      int64_t next = precision + std::max<int64_t>(8, 2 * (precision - n));
      try {
        Builder builder(pool, x, point, precision, edges, budget);
        const Truncated& root = builder.build(expr);
        if (root.prec >= n) {
          if (root.p.is_zero() || root.v >= n) return RationalSeries{n, FlintRatPoly()};
          return RationalSeries{root.v, root.p.truncated(n - root.v)};
        }
        next = precision + (n - root.prec);
      } catch (const ShortOfPrecision&) {
      }
      if (precision == most) break;
      precision = std::min(next, most);
    }
  } catch (const Unsupported&) {
  } catch (const NeedGenerators&) {
  } catch (const SeriesError&) {
  }
  return std::nullopt;
}

}  // namespace quorvane
