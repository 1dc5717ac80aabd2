/*
 * Turns the text of an e-graph program into flat tables of sorts, constructors, terms, rules and
 * commands that refer to one another by index. The text is first read into a forest of
 * s-expressions, then each top-level form is checked and converted in order, so a name must be
 * declared before it is used. Rules and terms share one term converter, whose context decides what
 * a bare name means. The name maps live only in the parser, and the result keeps the numbers they
 * gave out. The first error ends the parse through egraph_parse_fail.
 */
#include "core/egraph/program.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/egraph/egraph_error.hpp"
#include "core/egraph/sexpr.hpp"

namespace quorvane {

// Datatype sorts are numbered from kEgraphFirstDatatype in order of declaration, so subtracting it
// gives the index of the name.
std::string EgraphProgram::sort_name(EgraphSort sort) const {
  if (sort == kEgraphSortI64) return "i64";
  if (sort == kEgraphSortString) return "String";
  return datatypes[sort - kEgraphFirstDatatype];
}

namespace {

using egraph_detail::SExpr;
using egraph_detail::SExprForest;
using egraph_detail::SExprKind;

// Stands for "no sort required" when a term is converted. It is not a sort a term can have, and it
// must not reach sort_name, which would use it as an index.
constexpr EgraphSort kAnySort = std::numeric_limits<EgraphSort>::max();

// Where a term stands decides what a bare name means and whether primitives
// may appear.
enum class TermContext {
  Pattern,  // names are variables, bound on first use; no primitives
  Action,   // names are variables bound by the pattern; primitives allowed
  Ground,   // names are earlier lets; primitives allowed
};

// Name tables looked up by string_view, so a lookup allocates nothing.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

// A variable's number is its index in sorts. The sorts list can be one longer than the map,
// because a rewrite adds a variable for the matched term that has no name.
struct RuleScope {
  NameMap<uint32_t> variables;
  std::vector<EgraphSort> sorts;
};

// Overflow is caught at the digit that causes it: for 18446744073709551616 the product
// 18446744073709551610 still fits, and adding the last 6 does not. An empty text gives no value,
// so a lone "-" is refused by decimal_i64 as well.
std::optional<uint64_t> decimal_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<int64_t> decimal_i64(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::optional<uint64_t> magnitude = decimal_u64(negative ? text.substr(1) : text);
  if (!magnitude) return std::nullopt;
  // The negative side reaches one further, so -9223372036854775808 is accepted while
  // 9223372036854775808 is not. The sign is applied by unsigned subtraction from zero, since
  // negating that magnitude as a signed value would overflow.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (*magnitude > limit) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}

class ProgramParser {
 public:
  explicit ProgramParser(std::string_view text) : forest_(egraph_detail::read_sexprs(text)) {
    for (uint32_t i = 0; i < text.size(); ++i) {
      // The offsets are collected in ascending order, which the binary search in push_command
      // relies on.
      if (text[i] == '\n') line_ends_.push_back(i);
    }
  }

  EgraphProgram parse() {
    for (uint32_t root : forest_.roots) command(forest_.at(root));
    // The program is moved out, so a parser object is good for one call.
    return std::move(program_);
  }

 private:
  [[noreturn]] void fail(const SExpr& at, const std::string& what) const {
    egraph_parse_fail(forest_.text, forest_.span(at), what);
  }
  std::string text_of(const SExpr& e) const { return std::string(forest_.atom(e)); }
  // The text of e as a message shows it: quoted and cut short.
  std::string shown(const SExpr& e) const { return egraph_detail::quote_text(forest_.text.substr(e.begin, e.end - e.begin)); }
  // The index is not checked here, so callers test the list's child_count before they ask for an
  // item.
  const SExpr& item(const SExpr& list, size_t k) const { return forest_.at(forest_.items(list)[k]); }

  const SExpr& expect_name(const SExpr& e, const char* what) const {
    if (e.kind != SExprKind::Name) fail(e, std::string("expected ") + what);
    return e;
  }
  void expect_items(const SExpr& list, size_t count, const char* form) const {
    if (list.child_count != count) fail(list, std::string("expected the form ") + form);
  }
  uint64_t count_of(const SExpr& e, const char* what) const {
    std::optional<uint64_t> value;
    // decimal_u64 takes digits only, so an integer with a minus sign ends in the same error as one
    // that is too large.
    if (e.kind == SExprKind::Integer) value = decimal_u64(forest_.atom(e));
    if (!value) fail(e, std::string(what) + " must be an integer from 0 to 18446744073709551615");
    return *value;
  }
  void push_command(EgraphCommand c, const SExpr& e) {
    c.span = forest_.span(e);
    c.line = 1 + static_cast<uint32_t>(std::lower_bound(line_ends_.begin(), line_ends_.end(), e.begin) -
                                       line_ends_.begin());
    program_.commands.push_back(c);
  }
  uint32_t ruleset_of(const SExpr& e) const {
    auto it = rulesets_.find(text_of(expect_name(e, "a rule set name")));
    if (it == rulesets_.end()) fail(e, "unknown rule set " + shown(e) + " (declare it with (ruleset name))");
    return it->second;
  }
  // The trailing ":ruleset name" of a rewrite or rule.
  uint32_t ruleset_clause(const SExpr& list, const char* form) const {
    // Counting back from the end needs at least two items; rule_header has already required five.
    const SExpr& keyword = item(list, list.child_count - 2);
    if (keyword.kind != SExprKind::Keyword || forest_.atom(keyword) != ":ruleset") {
      fail(keyword, std::string("expected ':ruleset' in the form ") + form);
    }
    return ruleset_of(item(list, list.child_count - 1));
  }

  void command(const SExpr& e) {
    // The order of the tests matters: the first item may be looked at only once the form is known
    // to be a list that is not empty.
    if (e.kind != SExprKind::List || e.child_count == 0 || item(e, 0).kind != SExprKind::Name) {
      fail(e, "expected a command: (datatype ...), (ruleset ...), (rewrite ...), (rule ...), (let ...), (run ...), "
              "(extract ...) or (set-option ...)");
    }
    std::string_view head = forest_.atom(item(e, 0));
    if (head == "datatype") return datatype(e);
    if (head == "ruleset") return ruleset(e);
    if (head == "rewrite") return rewrite(e);
    if (head == "rule") return rule(e);
    if (head == "let") return let(e);
    if (head == "run") return run(e);
    if (head == "extract") return extract(e);
    if (head == "set-option") return set_option(e);
    fail(item(e, 0), "unknown command " + shown(item(e, 0)));
  }

  void datatype(const SExpr& e) {
    if (e.child_count < 2) fail(e, "expected the form (datatype Name (Constructor Sort ...) ...)");
    const SExpr& name = expect_name(item(e, 1), "a datatype name");
    std::string sort_name = text_of(name);
    if (sort_name == "i64" || sort_name == "String" || sorts_.count(sort_name)) {
      fail(name, "the sort " + shown(name) + " is already declared");
    }
    EgraphSort sort = kEgraphFirstDatatype + static_cast<EgraphSort>(program_.datatypes.size());
    program_.datatypes.push_back(sort_name);
    // The sort is registered before its constructors are read, so a constructor can take arguments
    // of the datatype being declared. A datatype declared further down is still unknown here.
    sorts_.emplace(sort_name, sort);
    for (uint32_t k = 2; k < e.child_count; ++k) {
      const SExpr& variant = item(e, k);
      if (variant.kind != SExprKind::List || variant.child_count == 0) {
        fail(variant, "expected a constructor (Constructor Sort ...)");
      }
      const SExpr& ctor = expect_name(item(variant, 0), "a constructor name");
      std::string ctor_name = text_of(ctor);
      // One map serves all datatypes, so a constructor name is unique in the whole program and a
      // term's head alone decides its sort.
      if (constructors_.count(ctor_name)) fail(ctor, "the constructor " + shown(ctor) + " is already declared");
      EgraphConstructor c{ctor_name, sort, {}};
      for (uint32_t a = 1; a < variant.child_count; ++a) {
        const SExpr& arg = expect_name(item(variant, a), "a sort name");
        c.args.push_back(sort_named(arg));
      }
      // The number is taken before the push and so equals the index the constructor is about to
      // get. Terms carry it as their operator.
      constructors_.emplace(ctor_name, static_cast<uint32_t>(program_.constructors.size()));
      program_.constructors.push_back(std::move(c));
    }
  }

  EgraphSort sort_named(const SExpr& e) const {
    std::string_view name = forest_.atom(e);
    if (name == "i64") return kEgraphSortI64;
    if (name == "String") return kEgraphSortString;
    auto it = sorts_.find(std::string(name));
    if (it == sorts_.end()) fail(e, "unknown sort " + shown(e));
    return it->second;
  }

  void ruleset(const SExpr& e) {
    expect_items(e, 2, "(ruleset name)");
    const SExpr& name = expect_name(item(e, 1), "a rule set name");
    // A failed emplace leaves the map unchanged and doubles as the duplicate test. The value is
    // the index the name receives in the push below.
    if (!rulesets_.emplace(text_of(name), static_cast<uint32_t>(program_.rulesets.size())).second) {
      fail(name, "the rule set " + shown(name) + " is already declared");
    }
    program_.rulesets.push_back(text_of(name));
  }

  // The part of a rewrite or rule that is the same in both: five items, the
  // last two ":ruleset name".
  EgraphRule rule_header(const SExpr& e, const char* form) const {
    expect_items(e, 5, form);
    EgraphRule r;
    r.ruleset = ruleset_clause(e, form);
    r.span = forest_.span(e);
    return r;
  }

  // A rewrite becomes a rule with one union between the matched term and the right side. In
  // (rewrite (F a b) (F b a) :ruleset r) the variables a and b get numbers 0 and 1, the matched
  // term gets 2, and the union joins variable 2 with the term built from (F b a).
  void rewrite(const SExpr& e) {
    EgraphRule r = rule_header(e, "(rewrite lhs rhs :ruleset name)");
    RuleScope scope;
    // The left side must be converted first, because it fills the scope that the right side is
    // resolved against.
    r.pattern = rule_pattern(item(e, 1), scope, "the left side of a rewrite");
    r.root_variable = static_cast<uint32_t>(scope.sorts.size());  // hidden: no name reaches it
    scope.sorts.push_back(program_.terms[r.pattern].sort);
    // Requiring the pattern's sort here means both sides of the union belong to the same datatype.
    // The Action context refuses a name the left side did not bind.
    uint32_t rhs = term(item(e, 2), program_.terms[r.pattern].sort, TermContext::Action, &scope);
    uint32_t root = variable_term(r.root_variable, program_.terms[r.pattern].sort);
    r.unions.emplace_back(root, rhs);
    r.variable_sorts = std::move(scope.sorts);
    program_.rules.push_back(std::move(r));
  }

  void rule(const SExpr& e) {
    EgraphRule r = rule_header(e, "(rule (facts ...) (actions ...) :ruleset name)");
    const SExpr& facts = item(e, 1);
    const SExpr& actions = item(e, 2);
    if (facts.kind != SExprKind::List) fail(facts, "expected the list of facts of a rule");
    if (actions.kind != SExprKind::List) fail(actions, "expected the list of actions of a rule");
    RuleScope scope;
    // The pattern fact binds the variables the conditions use, wherever it stands.
    const SExpr* pattern_fact = nullptr;
    // The facts are walked twice: this pass checks their shape and finds the pattern, and the
    // later one converts the conditions once the variables are known.
    for (uint32_t index : forest_.items(facts)) {
      const SExpr& fact = forest_.at(index);
      if (is_form(fact, "=", 3)) {
        if (pattern_fact) fail(fact, "a rule has exactly one (= variable pattern) fact");
        pattern_fact = &fact;
      } else if (!is_form(fact, ">=", 3)) {
        fail(fact, "expected a fact (= variable pattern) or (>= a b)");
      }
    }
    if (!pattern_fact) fail(facts, "a rule has exactly one (= variable pattern) fact");
    const SExpr& bound = expect_name(item(*pattern_fact, 1), "a variable naming the matched term");
    r.pattern = rule_pattern(item(*pattern_fact, 2), scope, "the pattern of a rule");
    std::string bound_name = text_of(bound);
    // If the name were already in the scope, the emplace below would keep the old number while
    // root_variable took a new one, and the name would no longer mean the matched term.
    if (scope.variables.count(bound_name)) {
      fail(bound, "the variable " + shown(bound) + " names the matched term and cannot stand inside its pattern");
    }
    r.root_variable = static_cast<uint32_t>(scope.sorts.size());
    scope.variables.emplace(bound_name, r.root_variable);
    scope.sorts.push_back(program_.terms[r.pattern].sort);
    for (uint32_t index : forest_.items(facts)) {
      const SExpr& fact = forest_.at(index);
      if (&fact == pattern_fact) continue;
      // Braced initialisation evaluates from left to right, so the terms of the left operand are
      // always stored before those of the right.
      r.guards.push_back(EgraphGuard{term(item(fact, 1), kEgraphSortI64, TermContext::Action, &scope),
                                     term(item(fact, 2), kEgraphSortI64, TermContext::Action, &scope)});
    }
    for (uint32_t index : forest_.items(actions)) {
      const SExpr& action = forest_.at(index);
      if (!is_form(action, "union", 3)) fail(action, "expected an action (union a b)");
      // The first side may be of any datatype, and its sort is then demanded of the second. The
      // check in between keeps i64 and String values out of unions.
      uint32_t a = term(item(action, 1), kAnySort, TermContext::Action, &scope);
      if (program_.terms[a].sort < kEgraphFirstDatatype) fail(item(action, 1), "union joins terms of a datatype");
      uint32_t b = term(item(action, 2), program_.terms[a].sort, TermContext::Action, &scope);
      r.unions.emplace_back(a, b);
    }
    r.variable_sorts = std::move(scope.sorts);
    program_.rules.push_back(std::move(r));
  }

  // Answers false for a different head, but raises an error when the head fits and the count does
  // not, so the user hears about the arguments and not about an unknown fact or action. The count
  // includes the head: 3 means two arguments.
  bool is_form(const SExpr& e, std::string_view head, uint32_t items) const {
    if (e.kind != SExprKind::List || e.child_count == 0) return false;
    const SExpr& h = item(e, 0);
    if ((h.kind != SExprKind::Name && h.kind != SExprKind::Operator) || forest_.atom(h) != head) return false;
    if (e.child_count != items) fail(e, "'" + std::string(head) + "' takes " + std::to_string(items - 1) + " arguments");
    return true;
  }

  uint32_t rule_pattern(const SExpr& e, RuleScope& scope, const char* what) {
    uint32_t pattern = term(e, kAnySort, TermContext::Pattern, &scope);
    // Integer and string literals are what this test catches. A bare variable has already failed
    // in atom_term, since at the root no sort can be inferred for it, and primitives are refused
    // in patterns.
    if (program_.terms[pattern].kind != EgraphTermKind::Apply) {
      fail(e, std::string(what) + " must be a constructor application");
    }
    return pattern;
  }

  // Makes a variable term that has no place in the text. Its first is its own index, as push_term
  // would set it, so its subtree is the term alone.
  uint32_t variable_term(uint32_t variable, EgraphSort sort) {
    uint32_t index = static_cast<uint32_t>(program_.terms.size());
    program_.terms.push_back(EgraphTerm{EgraphTermKind::Variable, sort, variable, index, 0, 0, 0});
    return index;
  }

  void let(const SExpr& e) {
    expect_items(e, 3, "(let name term)");
    const SExpr& name = expect_name(item(e, 1), "the name of a let");
    // The term is converted before the name is entered, so a let cannot refer to itself.
    uint32_t t = datatype_term(item(e, 2), "a let");
    if (!globals_.emplace(text_of(name), static_cast<uint32_t>(program_.globals.size())).second) {
      fail(name, "the name " + shown(name) + " is already bound by a let");
    }
    EgraphCommand c{EgraphCommandKind::Let};
    c.target = static_cast<uint32_t>(program_.globals.size());
    c.term = t;
    program_.globals.push_back(text_of(name));
    // Kept in step with the globals list, so the number found for a name also gives its sort.
    global_sorts_.push_back(program_.terms[t].sort);
    push_command(c, e);
  }

  uint32_t datatype_term(const SExpr& e, const char* what) {
    uint32_t t = term(e, kAnySort, TermContext::Ground, nullptr);
    // The built-in sorts lie below kEgraphFirstDatatype, so one comparison refuses both i64 and
    // String terms.
    if (program_.terms[t].sort < kEgraphFirstDatatype) fail(e, std::string(what) + " takes a term of a datatype");
    return t;
  }

  void run(const SExpr& e) {
    expect_items(e, 3, "(run ruleset count)");
    EgraphCommand c{EgraphCommandKind::Run};
    c.target = ruleset_of(item(e, 1));
    c.count = count_of(item(e, 2), "the iteration count of a run");
    // Records how many rules stood before this command. Rules declared further down get numbers
    // from this value upwards, so the two groups can be told apart by index.
    c.rules_declared = static_cast<uint32_t>(program_.rules.size());
    push_command(c, e);
  }

  void extract(const SExpr& e) {
    expect_items(e, 2, "(extract term)");
    EgraphCommand c{EgraphCommandKind::Extract};
    c.term = datatype_term(item(e, 1), "extract");
    push_command(c, e);
  }

  void set_option(const SExpr& e) {
    expect_items(e, 3, "(set-option iteration_limit count)");
    const SExpr& option = expect_name(item(e, 1), "an option name");
    if (forest_.atom(option) != "iteration_limit") {
      fail(option, "unknown option " + shown(option) + " (the engine knows iteration_limit)");
    }
    EgraphCommand c{EgraphCommandKind::SetIterationLimit};
    c.count = count_of(item(e, 2), "the iteration limit");
    push_command(c, e);
  }

  // --- terms ---------------------------------------------------------------

  std::string describe_sort(EgraphSort sort) const { return program_.sort_name(sort); }

  void check_sort(const SExpr& at, EgraphSort expected, EgraphSort found) const {
    if (expected != kAnySort && expected != found) {
      fail(at, "expected a term of sort " + describe_sort(expected) + ", found one of sort " + describe_sort(found));
    }
  }

  uint32_t push_term(EgraphTerm t) {
    uint32_t index = static_cast<uint32_t>(program_.terms.size());
    // A leaf is its own whole subtree. For Apply and Primitive the caller has already set first to
    // the index where the children began, and it must be kept.
    if (t.kind != EgraphTermKind::Apply && t.kind != EgraphTermKind::Primitive) t.first = index;
    program_.terms.push_back(t);
    return index;
  }

  uint32_t atom_term(const SExpr& e, EgraphSort expected, TermContext context, RuleScope* scope) {
    switch (e.kind) {
      case SExprKind::Integer: {
        check_sort(e, expected, kEgraphSortI64);
        std::optional<int64_t> value = decimal_i64(forest_.atom(e));
        if (!value) fail(e, "the integer " + text_of(e) + " is outside the signed 64-bit range");
        return push_term(EgraphTerm{EgraphTermKind::Integer, kEgraphSortI64, 0, 0, 0, 0, *value});
      }
      case SExprKind::String: {
        check_sort(e, expected, kEgraphSortString);
        // Equal strings share one number, so two string values can be compared by number alone.
        auto it = strings_.find(forest_.atom(e));
        if (it == strings_.end()) {
          it = strings_.emplace(text_of(e), static_cast<uint32_t>(program_.strings.size())).first;
          program_.strings.push_back(text_of(e));
        }
        return push_term(EgraphTerm{EgraphTermKind::String, kEgraphSortString, it->second, 0, 0, 0, 0});
      }
      case SExprKind::Name: {
        std::string_view name = forest_.atom(e);
        if (context == TermContext::Ground) {
          auto it = globals_.find(name);
          if (it == globals_.end()) fail(e, "unknown name " + shown(e) + " (bind it with an earlier let)");
          EgraphSort sort = global_sorts_[it->second];
          // A global has its sort from its let, so the use is checked against that sort and never
          // changes it.
          check_sort(e, expected, sort);
          return push_term(EgraphTerm{EgraphTermKind::Global, sort, it->second, 0, 0, 0, 0});
        }
        auto it = scope->variables.find(name);
        if (it == scope->variables.end()) {
          if (context == TermContext::Action) fail(e, "the variable " + shown(e) + " is not bound by the pattern");
          // A new pattern variable takes its sort from the argument position it stands in. In (F x
          // x) the first x is entered with the sort of the first argument, and the second finds it
          // and only has its sort checked.
          if (expected == kAnySort) fail(e, "the sort of the variable " + shown(e) + " cannot be inferred here");
          it = scope->variables.emplace(std::string(name), static_cast<uint32_t>(scope->sorts.size())).first;
          scope->sorts.push_back(expected);
        }
        EgraphSort sort = scope->sorts[it->second];
        check_sort(e, expected, sort);
        return push_term(EgraphTerm{EgraphTermKind::Variable, sort, it->second, 0, 0, 0, 0});
      }
      default:
        fail(e, "expected a term, found " + shown(e));
    }
  }

  // Converts one term with an explicit stack, children before parents, so a
  // term nested a million deep costs heap, not native stack.
  uint32_t term(const SExpr& root, EgraphSort expected, TermContext context, RuleScope* scope) {
    struct Frame {
      const SExpr* e;
      EgraphSort expected;
      bool expanded;
      EgraphTermKind kind;
      uint32_t op;
      EgraphSort sort;
      // The size of the values stack before the children were converted; what lies above it on the
      // second visit is this term's arguments, in order.
      size_t values_from;
      uint32_t first;
    };
    std::vector<Frame> stack{Frame{&root, expected, false, EgraphTermKind::Apply, 0, 0, 0, 0}};
    std::vector<uint32_t> values;
    while (!stack.empty()) {
      // A copy, because the pushes below may move the stack's storage. Changes made on the first
      // visit are therefore written back before any child is pushed.
      Frame f = stack.back();
      if (f.e->kind != SExprKind::List) {
        values.push_back(atom_term(*f.e, f.expected, context, scope));
        stack.pop_back();
        continue;
      }
      if (f.expanded) {
        // On the second visit all children are done and their indices lie on top of values. They
        // are copied to term_children as one run, which is why its start is taken before the
        // insert, and are then replaced by the index of the finished parent.
        EgraphTerm t{f.kind, f.sort, f.op, f.first, static_cast<uint32_t>(program_.term_children.size()),
                     static_cast<uint32_t>(values.size() - f.values_from), 0};
        program_.term_children.insert(program_.term_children.end(),
                                      values.begin() + static_cast<std::ptrdiff_t>(f.values_from), values.end());
        values.resize(f.values_from);
        values.push_back(push_term(t));
        stack.pop_back();
        continue;
      }
      if (f.e->child_count == 0) fail(*f.e, "expected a term, found ()");
      const SExpr& head = item(*f.e, 0);
      std::string_view head_name = forest_.atom(head);
      uint32_t args = f.e->child_count - 1;
      static const EgraphSort kPrimitiveArgs[] = {kEgraphSortI64, kEgraphSortI64};
      std::span<const EgraphSort> arg_sorts;
      auto ctor = head.kind == SExprKind::Name ? constructors_.find(head_name) : constructors_.end();
      if (ctor != constructors_.end()) {
        f.kind = EgraphTermKind::Apply;
        f.op = ctor->second;
        const EgraphConstructor& c = program_.constructors[f.op];
        f.sort = c.sort;
        // This views the constructor's own list. It stays valid because no constructor is added
        // while a term is being converted.
        arg_sorts = c.args;
      } else if (head.kind == SExprKind::Operator && (head_name == "+" || head_name == "*" || head_name == "^")) {
        if (context == TermContext::Pattern) fail(head, "the primitive " + shown(head) + " cannot stand in a pattern");
        f.kind = EgraphTermKind::Primitive;
        f.op = static_cast<uint32_t>(head_name == "+"   ? EgraphPrimitive::Add
                                     : head_name == "*" ? EgraphPrimitive::Mul
                                                        : EgraphPrimitive::Pow);
        f.sort = kEgraphSortI64;
        arg_sorts = kPrimitiveArgs;
      } else if (head.kind == SExprKind::Name || head.kind == SExprKind::Operator) {
        fail(head, "unknown constructor " + shown(head));
      } else {
        fail(head, "expected a constructor name, found " + shown(head));
      }
      // Must come before the children are pushed, since each child reads its expected sort from
      // arg_sorts at its own position.
      if (args != arg_sorts.size()) {
        fail(*f.e, shown(head) + " takes " + std::to_string(arg_sorts.size()) + " argument" +
                       (arg_sorts.size() == 1 ? "" : "s") + ", given " + std::to_string(args));
      }
      // The sort is known from the head alone, so a misplaced term is reported as a whole before
      // its arguments are looked at.
      check_sort(*f.e, f.expected, f.sort);
      f.expanded = true;
      f.values_from = values.size();
      // Everything added from here until the parent belongs to its subtree, so that subtree fills
      // the range from first to the parent's index. With an empty table, (F 1 2) stores 1 at index
      // 0, 2 at index 1 and F at index 2 with first 0.
      f.first = static_cast<uint32_t>(program_.terms.size());
      stack.back() = f;
      // Pushed last to first, so the first argument is on top and converted first. This puts
      // values in argument order and numbers pattern variables by first appearance from left to
      // right.
      for (uint32_t k = args; k >= 1; --k) {
        stack.push_back(Frame{&item(*f.e, k), arg_sorts[k - 1], false, EgraphTermKind::Apply, 0, 0, 0, 0});
      }
    }
    // Each frame leaves exactly one index in values, so when the stack is empty only the root's is
    // left.
    return values.back();
  }

  // Frames in term() hold pointers to expressions stored here, so the forest must stay unchanged
  // while terms are converted.
  SExprForest forest_;
  EgraphProgram program_;
  NameMap<EgraphSort> sorts_;
  NameMap<uint32_t> constructors_;
  NameMap<uint32_t> rulesets_;
  NameMap<uint32_t> globals_;
  NameMap<uint32_t> strings_;
  std::vector<EgraphSort> global_sorts_;
  std::vector<uint32_t> line_ends_;  // offsets of the text's newlines
};

}  // namespace

// The parser and its name maps end with this call; only the tables that were moved out survive.
EgraphProgram parse_egraph_program(std::string_view text) { return ProgramParser(text).parse(); }

}  // namespace quorvane
