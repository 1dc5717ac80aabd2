// The program texts the e-graph simplifier hands to the engine, written line
// for line as the simplifier writes them, so that the engine's tests run the
// exact input it will receive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::testing {

// Options that shape the generated text. The three counts are printed as they stand into the run
// commands, and the switches decide which rules and runs appear. With the defaults the text has
// the disjoint rule sets, both optional rule families and no iteration limit.
struct SimplifierSchedule {
  uint64_t shrink_iters = 5;
  uint64_t explore_iters = 3;
  uint64_t const_fold_iters = 3;
  // When absent, no set-option line is written at all, so the program then starts with its
  // datatype.
  std::optional<uint64_t> iter_limit;
  bool include_trig_rules = true;
  bool include_log_exp_rules = true;
  bool disjoint_schedule = true;
};

// The constant-folding rule set, as the simplifier writes it.
inline const char kConstFold[] =
    "(ruleset const-fold)\n"
    "(rule ((= e (Add (Num ?a) (Num ?b))))\n"
    "      ((union e (Num (+ ?a ?b))))\n"
    "      :ruleset const-fold)\n"
    "(rule ((= e (Mul (Num ?a) (Num ?b))))\n"
    "      ((union e (Num (* ?a ?b))))\n"
    "      :ruleset const-fold)\n"
    "(rule ((= e (Pow (Num ?a) (Num ?b))) (>= ?b 0))\n"
    "      ((union e (Num (^ ?a ?b))))\n"
    "      :ruleset const-fold)\n";

// Each round appends the three UTF-8 bytes of one character, so box_rule(21) is 21 columns wide
// but 63 bytes long. A count of zero or less gives an empty string.
inline std::string box_rule(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xE2\x94\x80";  // U+2500
  return s;
}

// Builds the text front to back, so that each name is declared before it is used: datatype, rule
// sets with their rules, the let, the runs, the extract. The term is pasted in unchecked and must
// be a single well-formed Expr term.
inline std::string simplifier_program(const std::string& term, const SimplifierSchedule& c = {}) {
  const bool dj = c.disjoint_schedule;
  struct Shrink {
    const char* lhs;
    const char* rhs;
    const char* group;
  };
  // Both layouts draw on this one table, so they hold the same twelve rules. The group matters
  // only to the disjoint layout, where it splits them into 4 for add, 6 for mul and 2 for pow.
  static const Shrink shrink[12] = {
      {"(Add ?x (Num 0))", "?x", "shrink-add"},
      {"(Add (Num 0) ?x)", "?x", "shrink-add"},
      {"(Mul ?x (Num 1))", "?x", "shrink-mul"},
      {"(Mul (Num 1) ?x)", "?x", "shrink-mul"},
      {"(Mul ?x (Num 0))", "(Num 0)", "shrink-mul"},
      {"(Mul (Num 0) ?x)", "(Num 0)", "shrink-mul"},
      {"(Pow ?x (Num 1))", "?x", "shrink-pow"},
      {"(Pow ?x (Num 0))", "(Num 1)", "shrink-pow"},
      {"(Add ?x (Mul (Num -1) ?x))", "(Num 0)", "shrink-add"},
      {"(Add (Mul (Num -1) ?x) ?x)", "(Num 0)", "shrink-add"},
      {"(Mul ?x (Pow ?x (Num -1)))", "(Num 1)", "shrink-mul"},
      {"(Mul (Pow ?x (Num -1)) ?x)", "(Num 1)", "shrink-mul"},
  };
  auto rewrite = [](const Shrink& s, const std::string& set) {
    return std::string("(rewrite ") + s.lhs + " " + s.rhs + " :ruleset " + set + ")\n";
  };
  const std::string R = dj ? "explore-trig" : "explore";
  const std::string L = dj ? "explore-log" : "explore";
  std::string trig;
  // The last rule ends without a newline because the code that inserts this string adds it. With
  // the rules switched off the string stays empty and only blank space is left in its place.
  if (c.include_trig_rules) {
    trig = "(rewrite (Add (Mul (Sin ?x) (Sin ?x)) (Mul (Cos ?x) (Cos ?x))) (Num 1) :ruleset " + R + ")\n" +
           "(rewrite (Add (Mul (Cos ?x) (Cos ?x)) (Mul (Sin ?x) (Sin ?x))) (Num 1) :ruleset " + R + ")\n" +
           "(rewrite (Add (Pow (Sin ?x) (Num 2)) (Pow (Cos ?x) (Num 2))) (Num 1) :ruleset " + R + ")\n" +
           "(rewrite (Add (Pow (Cos ?x) (Num 2)) (Pow (Sin ?x) (Num 2))) (Num 1) :ruleset " + R + ")";
  }
  std::string logexp;
  if (c.include_log_exp_rules) {
    logexp = "(rewrite (Exp (Log ?x)) ?x :ruleset " + L + ")\n" + "(rewrite (Log (Exp ?x)) ?x :ruleset " + L + ")";
  }
  std::string p = "\n";
  if (c.iter_limit) p += "(set-option iteration_limit " + std::to_string(*c.iter_limit) + ")\n";
  p += "(datatype Expr\n  (Num i64)\n  (Var String)\n  (Add Expr Expr)\n  (Mul Expr Expr)\n  (Pow Expr Expr)\n"
       "  (Sin Expr)\n  (Cos Expr)\n  (Exp Expr)\n  (Log Expr)\n  (Sqrt Expr))\n";
  if (!dj) {
    p += "\n; \xE2\x94\x80\xE2\x94\x80 shrink ruleset: identity / absorption / cancellation " + box_rule(21) + "\n";
    p += "(ruleset shrink)\n";
    for (const Shrink& s : shrink) p += rewrite(s, "shrink");
    p += "\n; \xE2\x94\x80\xE2\x94\x80 explore ruleset: trig and log/exp identities (default: both enabled) " +
         box_rule(6) + "\n";
    p += "(ruleset explore)\n" + trig + "\n" + logexp + "\n";
    p += "(rewrite (Mul (Num -1) (Mul (Num -1) ?x)) ?x :ruleset explore)\n";
  } else {
    p += "\n; \xE2\x94\x80\xE2\x94\x80 match-disjoint shrink groups (distinct LHS root symbols) " + box_rule(16) + "\n";
    for (const char* group : {"shrink-add", "shrink-mul", "shrink-pow"}) {
      // A blank line separates the groups, but none goes before the first, which follows its
      // heading directly.
      if (std::string(group) != "shrink-add") p += "\n";
      p += std::string("(ruleset ") + group + ")\n";
      for (const Shrink& s : shrink) {
        if (std::string(s.group) == group) p += rewrite(s, group);
      }
    }
    // Both rule sets are declared even when their rules are switched off, so the disjoint layout
    // has seven rule sets in every configuration. Only the matching run command is dropped.
    p += "\n(ruleset explore-trig)\n" + trig + "\n\n(ruleset explore-log)\n" + logexp + "\n\n";
    p += "(ruleset explore-mul)\n(rewrite (Mul (Num -1) (Mul (Num -1) ?x)) ?x :ruleset explore-mul)\n";
  }
  p += "\n; \xE2\x94\x80\xE2\x94\x80 constant folding " + box_rule(58) + "\n";
  p += kConstFold;
  p += "\n; \xE2\x94\x80\xE2\x94\x80 phased schedule " + box_rule(59) + "\n";
  const std::string S = std::to_string(c.shrink_iters);
  const std::string X = std::to_string(c.explore_iters);
  const std::string F = std::to_string(c.const_fold_iters);
  p += "(let __expr " + term + ")\n";
  if (!dj) {
    // With the default counts this runs shrink 5, const-fold 3, explore 3, shrink 5, const-fold 3.
    // The second shrink and fold work on what exploring has added.
    p += "(run shrink " + S + ")\n(run const-fold " + F + ")\n(run explore " + X + ")\n(run shrink " + S +
         ")\n(run const-fold " + F + ")\n";
  } else {
    p += "(run shrink-add " + S + ")\n(run shrink-mul " + S + ")\n(run shrink-pow " + S + ")\n(run const-fold " + F +
         ")\n";
    if (c.include_trig_rules) p += "(run explore-trig " + X + ")\n";
    if (c.include_log_exp_rules) p += "(run explore-log " + X + ")\n";
    p += "(run explore-mul " + X + ")\n";
    p += "(run shrink-add " + S + ")\n(run shrink-mul " + S + ")\n(run shrink-pow " + S + ")\n(run const-fold " + F +
         ")\n";
  }
  p += "(extract __expr)\n";
  p += "\n";
  return p;
}

}  // namespace quorvane::testing
