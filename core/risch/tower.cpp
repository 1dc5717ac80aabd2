/*
 * Lists the exp and log nodes of an expression whose argument depends on the variable, and picks
 * those that lie inside no other. Starting from an empty list or extending a given one,
 * GeneratorScan runs through the kernel's walk and appends to the caller's vector as nodes are
 * entered. The outermost filter then works on such a list alone, searching the arguments instead
 * of walking the expression again.
 */
#include "core/risch/tower.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// A pre-order walk of the kernel, each distinct node entered once: the
// generators come out in the order of their first occurrence, as a tree walk
// would list them. Sums, products, powers and one-argument functions are
// entered; every other node is a leaf here.
class GeneratorScan {
 public:
  using Result = Unit;
  struct Frame {
    ChildCursor children;
  };

  GeneratorScan(const ExprPool& pool, Dependence& depends, std::vector<TowerLevel>& levels)
      : pool_(pool), depends_(depends), levels_(levels) {
    // Seeding with the levels already held makes a later call append only new thetas. The argument
    // of a held theta is still entered, so generators below it are found.
    for (const TowerLevel& level : levels) listed_.insert(level.theta);
  }

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    const ExprNode& node = pool_.node(key.id);
    switch (node.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Pow:
        break;
      case NodeKind::Func: {
        const FuncNode& fn = node.as<FuncNode>();
        if (fn.args.size() != 1) return WalkStep<Unit>::finish({});
        const FunctionHead head = pool_.function_head(key.id);
        const bool is_exp = head == FunctionHead::Exp;
        // The insert comes last, so only a dependent exp or log is marked as listed. The push
        // precedes the visit to the argument: exp(x·log(x)) is listed before log(x).
        if ((is_exp || head == FunctionHead::Log) && depends_.depends(fn.args[0]) && listed_.insert(key.id).second) {
          levels_.push_back(TowerLevel{is_exp ? TowerLevelKind::Exp : TowerLevelKind::Log, fn.args[0], key.id});
        }
        break;
      }
      default:
        return WalkStep<Unit>::finish({});
    }
    f.children.start(node);
    return resume(f, unit_);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) {
    if (f.children.done()) return WalkStep<Unit>::finish({});
    return WalkStep<Unit>::visit(f.children.take());
  }

 private:
  const ExprPool& pool_;
  Dependence& depends_;
  std::vector<TowerLevel>& levels_;
  std::unordered_set<ExprId> listed_;
  Unit unit_;
};

}  // namespace

void collect_tower_levels(const ExprPool& pool, ExprId e, ExprId var, std::vector<TowerLevel>& levels) {
  (void)pool.node(var);
  Dependence depends(pool, var);
  GeneratorScan scan(pool, depends, levels);
  std::unordered_map<ExprId, Unit> walked;
  IdMemo<Unit> memo(walked);
  walk(scan, memo, WalkKey{e});
}

std::vector<TowerLevel> outermost_levels(const ExprPool& pool, const std::vector<TowerLevel>& levels,
                                         TowerLevelKind kind) {
  std::vector<TowerLevel> out;
  for (const TowerLevel& l : levels) {
    if (l.kind != kind) continue;
    // Levels of both kinds are searched: with exp(x·log(x)) and log(x) listed, asking for Log
    // gives nothing, since log(x) lies in the exp's argument.
    const bool inside = std::any_of(levels.begin(), levels.end(), [&](const TowerLevel& o) {
      return o.theta != l.theta && !free_of(pool, o.argument, l.theta);
    });
    if (!inside) out.push_back(l);
  }
  return out;
}

std::vector<TowerLevel> tower_levels(const ExprPool& pool, ExprId e, ExprId var) {
  std::vector<TowerLevel> levels;
  collect_tower_levels(pool, e, var, levels);
  return levels;
}

}  // namespace quorvane
