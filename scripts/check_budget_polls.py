#!/usr/bin/env python3
"""Checks that no code skips the thread's current budget.

A computation passed no budget charges and polls the budget the Python call
installed (core/base/budget.hpp), so Ctrl-C stops it however it was reached.
Code that tests a budget pointer against null before charging, polling or
asking it whether it is exhausted skips that budget when none was passed:
the loop then ignores Ctrl-C, and a catch site takes a stop of the current
budget for a size cap of its own. The forms that cannot skip it are
charge(budget, n), poll(budget) and exhausted(budget).

This check finds every null test of a budget pointer (a name holding
"budget": `budget != nullptr`, `walk.budget == nullptr`, `if (budget_)`,
`!budget`) in core/ and python/ outside core/base/budget.hpp, and fails
unless the pointer was resolved in the same file from budget_or_current(...)
or current_budget(), where null means that no budget is installed at all.

A stop of the budget is a LimitExceeded too, so it also finds every catch
of LimitExceeded after a try block that passes a budget on (names one) whose
handler neither asks exhausted(...) nor rethrows at once: such a handler
takes the stop for a size cap of its own and carries on.

Usage: check_budget_polls.py [repository root] | --self-test; exits 1 and
names each null test that skips the current budget.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_layers import check_files, report, repository_root, source_files  # noqa: E402
from check_symbol_names import strip_comments  # noqa: E402

# The one place that resolves a missing budget to the current one.
HOME = "core/base/budget.hpp"

BUDGET = r"[A-Za-z_][\w]*(?:(?:\.|->)[A-Za-z_]\w*)*"
NULL_TESTS = [
    re.compile(r"(?<![\w.>])(" + BUDGET + r")\s*[!=]=\s*nullptr"),
    re.compile(r"nullptr\s*[!=]=\s*(" + BUDGET + r")(?![\w.(])"),
    # A pointer used as a condition: if (budget), if (!budget), budget && ...
    re.compile(r"(?:\bif\s*\(|&&|\|\||\?)\s*!?\s*(" + BUDGET + r")\s*(?=[)&|?])"),
]
RESOLVED = re.compile(r"Budget\s*\*\s*(?:const\s+)?(\w+)\s*=\s*(?:budget_or_current|current_budget)\s*\(")

def is_budget(name: str) -> bool:
    return "budget" in name.split(".")[-1].split("->")[-1].lower()


TRY = re.compile(r"\btry\s*\{")
CATCH = re.compile(r"\s*catch\s*\(([^)]*)\)\s*\{")
LIMIT = re.compile(r"\bLimitExceeded\b")
ASKS = re.compile(r"\bexhausted\s*\(|^\s*throw\s*;")


def block_end(text: str, start: int) -> int:
    """The index past the brace that closes the block opened just before start."""
    depth, i = 1, start
    while depth and i < len(text):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return i


def unasked_catches(text: str) -> list:
    """Lines of the LimitExceeded handlers that swallow a stop of a budget their try block passes on."""
    lines = []
    for m in TRY.finditer(text):
        end = block_end(text, m.end())
        passes_budget = re.search(r"budget", text[m.end():end], re.IGNORECASE) is not None
        while (c := CATCH.match(text, end)) is not None:
            end = block_end(text, c.end())
            if passes_budget and LIMIT.search(c.group(1)) and not ASKS.search(text[c.end():end - 1]):
                lines.append(text.count("\n", 0, c.end()) + 1)
    return lines


def check(root: pathlib.Path) -> list:
    problems = []
    for rel, src in source_files(root):
        if rel == HOME:
            continue
        text = strip_comments(src.read_text(encoding="utf-8"))
        for line in unasked_catches(text):
            problems.append(f"{rel}:{line}: 'LimitExceeded' is caught after a call that takes a budget without "
                            "asking exhausted(budget): a stop of the budget is taken for a size cap; rethrow it "
                            "when exhausted(budget)")
        resolved = set(RESOLVED.findall(text))
        seen = set()
        for pattern in NULL_TESTS:
            for m in pattern.finditer(text):
                name = m.group(1)
                if not is_budget(name) or name in resolved:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                if (line, name) in seen:
                    continue
                seen.add((line, name))
                problems.append(f"{rel}:{line}: '{name}' is tested against null, which skips the thread's "
                                "current budget when none is passed: use charge(budget, n), poll(budget) or "
                                "exhausted(budget), or resolve it with budget_or_current first")
    return sorted(problems, key=lambda p: (p.split(":")[0], int(p.split(":")[1])))


def self_test() -> int:
    """The check must flag each form of a null test and pass the resolved
    pointer, the helper forms and budget.hpp itself."""
    problems = [p.split(": '")[0] for p in check_files(check, {
        "core/puiseux/a.hpp": "  if (walk.budget != nullptr) {\n    walk.budget->charge(1);\n  }\n",
        "core/sum/b.cpp": "  } catch (const LimitExceeded&) {\n"
                          "    if (budget != nullptr && budget->exhausted()) throw;\n"
                          "    // if (budget != nullptr) in a comment\n"
                          "    if (exhausted(budget)) throw;\n  }\n",
        "core/algebra/c.cpp": "  auto step = [&] {\n    if (budget == nullptr) return;\n  };\n"
                              "  if (!budget_) return;\n  charge(budget, 3);\n  poll(budget);\n",
        "core/groebner/d.cpp": "  Budget* const budget = budget_or_current(budget_);\n"
                               "  if (budget != nullptr) budget->charge(limbs);\n",
        "core/poly/e.cpp": "  if (Budget* budget = current_budget(); budget != nullptr) budget->charge(2);\n",
        "core/base/budget.hpp": "  return budget != nullptr ? budget : current_budget();\n",
        "python/binding/f.cpp": "  if (nullptr == call_budget) return;\n  if (ready && other != nullptr) go();\n",
        # Handlers of LimitExceeded: swallowing after a call with a budget is
        # flagged; asking exhausted, rethrowing, or a try without a budget is not.
        "core/poly/g.cpp": "  try {\n    read(e, budget);\n  } catch (const ConversionError&) {\n"
                           "  } catch (const LimitExceeded&) {\n    return std::nullopt;\n  }\n"
                           "  try {\n    read(e, budget);\n  } catch (const LimitExceeded&) {\n"
                           "    if (exhausted(budget)) throw;\n  }\n"
                           "  try { read(e, walk.budget); } catch (const LimitExceeded&) { throw; }\n"
                           "  try {\n    power(q, r);\n  } catch (const LimitExceeded&) {\n    return 0;\n  }\n",
    })]
    expected = ["core/algebra/c.cpp:2", "core/algebra/c.cpp:4", "core/poly/g.cpp:4", "core/puiseux/a.hpp:1",
                "core/sum/b.cpp:2", "python/binding/f.cpp:1"]
    if problems != expected:
        print("self-test failed:", problems)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(self_test() if sys.argv[1:] == ["--self-test"] else report(check(repository_root())))
