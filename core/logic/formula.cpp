/*
 * Stores a logical formula as an array of nodes that refer to their children by index, converts it
 * from and to pool expressions, and rewrites it. A child is stored before its parent, so walks
 * from the root down to index 0 meet parents first, and walks up to the root meet children first;
 * no pass over a Formula recurses. Nodes may be shared, and some may not hang from the root, so
 * each pass first works out which ones the root reaches. The rewrites read one formula and append
 * to a new one, and every pass needs set_root to have been called.
 */
#include "core/logic/formula.hpp"

#include <unordered_map>

#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// Marks a slot of a rewrite's made table that has no node yet; push stops early enough that no
// real index equals it.
constexpr Formula::Index kNone = ~Formula::Index(0);

}  // namespace

// The relation that holds exactly where the given one fails, for ordered values: not (a < b) is a
// >= b. A kind outside the six comes back unchanged, which is no negation, so negation_normal_form
// asks is_relation first.
PredicateKind negated_relation(PredicateKind relation) noexcept {
  switch (relation) {
    case PredicateKind::Lt: return PredicateKind::Ge;
    case PredicateKind::Le: return PredicateKind::Gt;
    case PredicateKind::Gt: return PredicateKind::Le;
    case PredicateKind::Ge: return PredicateKind::Lt;
    case PredicateKind::Eq: return PredicateKind::Ne;
    case PredicateKind::Ne: return PredicateKind::Eq;
    default: return relation;
  }
}

// Compares enum values, so it depends on PredicateKind declaring the six relations up to Ne before
// the connectives and constants.
bool is_relation(PredicateKind kind) noexcept { return static_cast<uint8_t>(kind) <= static_cast<uint8_t>(PredicateKind::Ne); }

// --- Formula --------------------------------------------------------------------------

Formula::Index Formula::push(const Node& node) {
  // The largest index handed out is kNone - 2, so a loop counting up to and including the root, or
  // starting at root + 1, cannot wrap around.
  if (nodes_.size() >= kNone - 1) throw LimitExceeded("formula: more than 2^32 - 2 nodes");
  nodes_.push_back(node);
  return static_cast<Index>(nodes_.size() - 1);
}

// make_pair, make_not and make_binder call this before push, so a child's index is smaller than
// its parent's. That rules out cycles and is what lets the passes go by index order alone.
void Formula::check_child(Index child) const {
  if (child >= nodes_.size()) contract_fail("Formula: child index " + std::to_string(child) + " out of range");
}

// The arguments of all atoms lie end to end in args_, and the node keeps only its start and count.
// args must not point into this formula's own args_, because the insertion may move that storage.
Formula::Index Formula::make_atom(PredicateKind relation, std::span<const ExprId> args) {
  if (args_.size() + args.size() >= kNone) throw LimitExceeded("formula: more than 2^32 - 2 atom arguments");
  Node n{.kind = FormulaKind::Atom, .relation = relation};
  n.args_begin = static_cast<uint32_t>(args_.size());
  n.args_count = static_cast<uint32_t>(args.size());
  args_.insert(args_.end(), args.begin(), args.end());
  return push(n);
}

Formula::Index Formula::make_pair(FormulaKind kind, Index left, Index right) {
  check_child(left);
  check_child(right);
  return push({.kind = kind, .first = left, .second = right});
}

Formula::Index Formula::make_not(Index child) {
  check_child(child);
  return push({.kind = FormulaKind::Not, .first = child});
}

Formula::Index Formula::make_binder(FormulaKind kind, ExprId var, Index body) {
  check_child(body);
  return push({.kind = kind, .first = body, .var = var});
}

void Formula::set_root(Index root) {
  check_child(root);
  root_ = root;
}

Formula::Index Formula::root() const {
  if (!root_.has_value()) contract_fail("Formula: no root");
  return *root_;
}

// The reference points into nodes_, so adding a node to the same formula can invalidate it.
const Formula::Node& Formula::node(Index i) const {
  check_child(i);
  return nodes_[i];
}

std::span<const ExprId> Formula::atom_args(Index i) const {
  const Node& n = node(i);
  return std::span<const ExprId>(args_).subspan(n.args_begin, n.args_count);
}

// Marks the nodes the root leads to in one downward sweep. By the time i is visited, all its
// parents, which have larger indices, have already had their chance to mark it.
std::vector<bool> Formula::reachable() const {
  std::vector<bool> seen(nodes_.size(), false);
  const Index r = root();
  seen[r] = true;
  // The test compares before it decrements, so i runs from r to 0 and the unsigned index ends the
  // loop without an extra pass.
  for (Index i = r + 1; i-- > 0;) {
    if (!seen[i]) continue;
    const Node& n = nodes_[i];
    switch (n.kind) {
      case FormulaKind::And:
      case FormulaKind::Or: seen[n.first] = seen[n.second] = true; break;
      case FormulaKind::Not:
      case FormulaKind::Forall:
      case FormulaKind::Exists: seen[n.first] = true; break;
      default: break;
    }
  }
  return seen;
}

// --- from and to expressions --------------------------------------------------------------

FormulaReading formula_from_expr(const ExprPool& pool, ExprId id, Budget* budget) {
  Formula f;
  // Each expression id is converted once; a subexpression that occurs in several places becomes
  // one shared node.
  std::unordered_map<ExprId, Formula::Index> done;
  struct Frame {
    ExprId id;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  std::string_view failure;

  // Checks `e` where a left-to-right reading would start on it; a leaf is
  // built at once, a connective or quantifier gets a frame.
  auto start = [&](ExprId e) -> bool {
    if (done.contains(e)) return true;
    const ExprNode& n = pool.node(e);
    if (const auto* p = n.get_if<PredicateNode>()) {
      switch (p->kind) {
        case PredicateKind::And:
        case PredicateKind::Or: break;
        case PredicateKind::Not:
          if (p->args.size() != 1) {
            failure = "Not predicate arity must be 1";
            return false;
          }
          break;
        case PredicateKind::True: done.emplace(e, f.make_true()); return true;
        case PredicateKind::False: done.emplace(e, f.make_false()); return true;
        default:
          if (p->args.size() != 2) {
            failure = "relation arity must be 2";
            return false;
          }
          // The arguments of a relation are kept as expression ids and are not looked into.
          done.emplace(e, f.make_atom(p->kind, p->args));
          return true;
      }
    } else if (n.kind() != NodeKind::Forall && n.kind() != NodeKind::Exists) {
      failure = "expression is not a predicate or quantified formula";
      return false;
    }
    stack.push_back({e});
    return true;
  };

  if (!start(id)) return {std::nullopt, failure};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const ExprNode& n = pool.node(top.id);
    const auto* p = n.get_if<PredicateNode>();
    // The 0 is a filler for predicates, whose children are read from args instead.
    const ExprId body = p != nullptr ? 0 : (n.kind() == NodeKind::Forall ? n.as<ForallNode>().body : n.as<ExistsNode>().body);
    const size_t child_count = p != nullptr ? p->args.size() : 1;
    if (top.next < child_count) {
      const ExprId child = p != nullptr ? p->args[top.next] : body;
      // Advanced before start, which may push onto the stack and leave top dangling; the continue
      // then fetches top afresh.
      ++top.next;
      if (!start(child)) return {std::nullopt, failure};
      continue;
    }
    // Every child is converted: collect and build.
    std::vector<Formula::Index> kids;
    kids.reserve(child_count);
    for (size_t i = 0; i < child_count; ++i) kids.push_back(done.at(p != nullptr ? p->args[i] : body));
    Formula::Index made;
    if (p == nullptr) {
      made = n.kind() == NodeKind::Forall ? f.make_forall(n.as<ForallNode>().var, kids[0])
                                          : f.make_exists(n.as<ExistsNode>().var, kids[0]);
    } else if (p->kind == PredicateKind::Not) {
      made = f.make_not(kids[0]);
    } else if (kids.empty()) {
      // An empty And is true and an empty Or is false, the neutral element of each.
      made = p->kind == PredicateKind::And ? f.make_true() : f.make_false();
    } else {
      // Formula nodes take two operands, so a longer list nests to the left: And(a, b, c) becomes
      // And(And(a, b), c). A single operand stands for itself, with no new node.
      made = kids[0];
      for (size_t i = 1; i < kids.size(); ++i) {
        made = p->kind == PredicateKind::And ? f.make_and(made, kids[i]) : f.make_or(made, kids[i]);
      }
    }
    done.emplace(top.id, made);
    stack.pop_back();
    // One unit per connective or quantifier; relations and constants are built in start without a
    // charge.
    charge(budget);
  }
  f.set_root(done.at(id));
  return {std::move(f), {}};
}

// Builds expressions from the lowest index up, so the operands of a node are ready in expr when it
// is reached. Slots of unreached nodes keep 0 and are not read.
ExprId formula_to_expr(const Formula& formula, ExprPool& pool) {
  const std::vector<bool> live = formula.reachable();
  std::vector<ExprId> expr(formula.size(), 0);
  for (Formula::Index i = 0; i <= formula.root(); ++i) {
    if (!live[i]) continue;
    const Formula::Node& n = formula.node(i);
    switch (n.kind) {
      case FormulaKind::Atom: {
        auto args = formula.atom_args(i);
        expr[i] = pool.predicate(n.relation, std::vector<ExprId>(args.begin(), args.end()));
        break;
      }
      case FormulaKind::And: expr[i] = pool.pred_and({expr[n.first], expr[n.second]}); break;
      case FormulaKind::Or: expr[i] = pool.pred_or({expr[n.first], expr[n.second]}); break;
      case FormulaKind::Not: expr[i] = pool.pred_not(expr[n.first]); break;
      case FormulaKind::True: expr[i] = pool.pred_true(); break;
      case FormulaKind::False: expr[i] = pool.pred_false(); break;
      case FormulaKind::Forall: expr[i] = pool.forall(n.var, expr[n.first]); break;
      case FormulaKind::Exists: expr[i] = pool.exists(n.var, expr[n.first]); break;
    }
  }
  return expr[formula.root()];
}

// --- rewrites ----------------------------------------------------------------------------

Formula negation_normal_form(Formula in) {
  const Formula::Index root = in.root();
  // need[2i + 1]: node i is read under a negation; need[2i]: as it stands.
  std::vector<bool> need(2 * (size_t(root) + 1), false);
  need[2 * size_t(root)] = true;
  for (Formula::Index i = root + 1; i-- > 0;) {
    for (int neg = 0; neg < 2; ++neg) {
      if (!need[2 * size_t(i) + neg]) continue;
      const Formula::Node& n = in.node(i);
      switch (n.kind) {
        case FormulaKind::And:
        case FormulaKind::Or:
          need[2 * size_t(n.first) + neg] = need[2 * size_t(n.second) + neg] = true;
          break;
        // A Not swaps the polarity of its child, so a double negation arrives back at the plain
        // reading.
        case FormulaKind::Not: need[2 * size_t(n.first) + (1 - neg)] = true; break;
        case FormulaKind::Forall:
        case FormulaKind::Exists: need[2 * size_t(n.first) + neg] = true; break;
        default: break;
      }
    }
  }
  Formula out;
  std::vector<Formula::Index> made(need.size(), kNone);
  for (Formula::Index i = 0; i <= root; ++i) {
    for (int neg = 0; neg < 2; ++neg) {
      if (!need[2 * size_t(i) + neg]) continue;
      const Formula::Node& n = in.node(i);
      auto sub = [&](Formula::Index child, int child_neg) { return made[2 * size_t(child) + child_neg]; };
      Formula::Index r = kNone;
      switch (n.kind) {
        case FormulaKind::And:
        case FormulaKind::Or: {
          // De Morgan's laws: negation swaps the connective, so an Or read negated gives false !=
          // true, a conjunction.
          const bool conj = (n.kind == FormulaKind::And) != (neg == 1);
          r = conj ? out.make_and(sub(n.first, neg), sub(n.second, neg))
                   : out.make_or(sub(n.first, neg), sub(n.second, neg));
          break;
        }
        // No node is made; the Not becomes its child built under the other polarity.
        case FormulaKind::Not: r = sub(n.first, 1 - neg); break;
        case FormulaKind::Forall:
        case FormulaKind::Exists: {
          // Not Forall x. p is Exists x. not p, and the other way round; the variable stays the
          // same.
          const bool universal = (n.kind == FormulaKind::Forall) != (neg == 1);
          r = universal ? out.make_forall(n.var, sub(n.first, neg)) : out.make_exists(n.var, sub(n.first, neg));
          break;
        }
        case FormulaKind::True: r = neg ? out.make_false() : out.make_true(); break;
        case FormulaKind::False: r = neg ? out.make_true() : out.make_false(); break;
        case FormulaKind::Atom: {
          auto args = in.atom_args(i);
          if (!neg) {
            r = out.make_atom(n.relation, args);
          } else if (is_relation(n.relation)) {
            r = out.make_atom(negated_relation(n.relation), args);
          } else if (n.relation == PredicateKind::True) {
            r = out.make_false();
          } else if (n.relation == PredicateKind::False) {
            r = out.make_true();
          } else {
            // The one place where a Not enters the result, directly above an atom whose kind has
            // no opposite relation.
            r = out.make_not(out.make_atom(n.relation, args));
          }
          break;
        }
      }
      made[2 * size_t(i) + neg] = r;
    }
  }
  out.set_root(made[2 * size_t(root)]);
  return out;
}

// Removes True and False operands of And and Or from the bottom up. The kinds are read from the
// rebuilt children, so folds carry upwards: Or(And(True, p), False) becomes p. Operands dropped by
// an absorbing constant stay stored in the result, unreached from its root.
Formula fold_formula_constants(Formula in) {
  const Formula::Index root = in.root();
  const std::vector<bool> live = in.reachable();
  Formula out;
  std::vector<Formula::Index> made(size_t(root) + 1, kNone);
  for (Formula::Index i = 0; i <= root; ++i) {
    if (!live[i]) continue;
    const Formula::Node& n = in.node(i);
    Formula::Index r = kNone;
    switch (n.kind) {
      case FormulaKind::And:
      case FormulaKind::Or: {
        const Formula::Index a = made[n.first], b = made[n.second];
        const FormulaKind ka = out.kind(a), kb = out.kind(b);
        // And: False absorbs, True is neutral; Or the other way round.
        const FormulaKind absorbing = n.kind == FormulaKind::And ? FormulaKind::False : FormulaKind::True;
        const FormulaKind neutral = n.kind == FormulaKind::And ? FormulaKind::True : FormulaKind::False;
        if (ka == absorbing || kb == absorbing) {
          r = absorbing == FormulaKind::False ? out.make_false() : out.make_true();
        } else if (ka == neutral) {
          r = b;
        } else if (kb == neutral) {
          r = a;
        } else {
          r = n.kind == FormulaKind::And ? out.make_and(a, b) : out.make_or(a, b);
        }
        break;
      }
      // Not and the quantifiers are copied even above a constant; negation_normal_form is what
      // turns Not(True) into False.
      case FormulaKind::Not: r = out.make_not(made[n.first]); break;
      case FormulaKind::Forall: r = out.make_forall(n.var, made[n.first]); break;
      case FormulaKind::Exists: r = out.make_exists(n.var, made[n.first]); break;
      case FormulaKind::True: r = out.make_true(); break;
      case FormulaKind::False: r = out.make_false(); break;
      case FormulaKind::Atom: r = out.make_atom(n.relation, in.atom_args(i)); break;
    }
    made[i] = r;
  }
  out.set_root(made[root]);
  return out;
}

// --- queries ---------------------------------------------------------------------------

bool formula_has_quantifier(const Formula& formula) {
  const std::vector<bool> live = formula.reachable();
  for (Formula::Index i = 0; i <= formula.root(); ++i) {
    const FormulaKind k = formula.kind(i);
    // The live test keeps a quantifier left behind by a fold from counting.
    if (live[i] && (k == FormulaKind::Forall || k == FormulaKind::Exists)) return true;
  }
  return false;
}

// Collects the symbols of the atoms' arguments together with the variables the quantifiers bind,
// so the set is not that of the free symbols alone.
std::set<ExprId> formula_symbols(const Formula& formula, const ExprPool& pool) {
  std::set<ExprId> out;
  const std::vector<bool> live = formula.reachable();
  for (Formula::Index i = 0; i <= formula.root(); ++i) {
    if (!live[i]) continue;
    const Formula::Node& n = formula.node(i);
    if (n.kind == FormulaKind::Atom) {
      for (ExprId arg : formula.atom_args(i)) collect_symbols(pool, arg, out);
    } else if (n.kind == FormulaKind::Forall || n.kind == FormulaKind::Exists) {
      // Added even where the body does not mention the variable.
      out.insert(n.var);
    }
  }
  return out;
}

}  // namespace quorvane
