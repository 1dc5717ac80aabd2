#!/usr/bin/env python3
"""Checks the include graph against the layer order of the library.

core/ modules form a stack: a module may include its own headers and those of
the modules listed before it, never one listed after it, and never python/.
python/ may include core/ and python/. A module missing from the list fails
the check, so a new module has to take its place in the order.

Usage: check_layers.py [repository root]; exits 1 and names each offending
include when the order is broken.
"""
import pathlib
import re
import sys

# Lowest first. docs/architecture.md's layer table lists the same modules in the
# same order (scripts/check_doc_names.py checks it).
CORE_LAYERS = [
    "base",          # contracts, budgets, big numbers, word arithmetic, integer text, UTF-8, atomic files
    "errors",        # area errors and their tables
    "egraph",        # the e-graph engine and its program language
    "kernel",        # nodes, the pool, walks, substitution, derivation logs, pool files
    "flint",         # owners of FLINT objects
    "algebra",       # ring and field concepts, dense polynomials, Q, number fields, Q(x), the expression-to-algebra walk
    "ball",          # midpoint-radius balls and function enclosures
    "lattice",       # exact LLL reduction of integer lattices
    "primitive",     # the table of built-in functions
    "numeric_eval",  # double and ball evaluation of expressions
    "jit",           # compiled numeric functions and their cache
    "render",        # plain, LaTeX, Unicode, DOT and SVG renderings
    "stablehlo",     # StableHLO text emission
    "lean",          # Lean 4 terms and certificates of derivation logs
    "parse",         # the infix parser
    "pattern",       # the matcher
    "poly",          # polynomials over Z and their conversions
    "horner",        # Horner forms of univariate polynomials, their C text and array evaluation
    "puiseux",       # Newton polygons and Puiseux expansions over Q and over number fields
    "risch",         # tower generators, tower fields and their derivations, Risch differential equations
    "numeric",       # integer relations among high-precision constants, double-precision roots and least squares
    "modular",       # reduction mod p, CRT lifting, rational reconstruction
    "ntheory",       # number-theoretic functions on big integers
    "roots",         # real-root isolation and refinement of integer polynomials
    "sparse",        # prime-field toolkit, black-box sparse interpolation, sparse gcd
    "simplify",      # the rule engine and its rules
    "zero_test",     # the one zero test (decide_zero) and its strengths: structural, exact, ball-based
    "egraph_simplify",  # equality saturation of expressions in the e-graph engine
    "diff",          # symbolic, forward-mode and reverse-mode differentiation
    "curves",        # algebraic functions and their curves: elliptic curves, Mumford divisors, Jacobian torsion, integral bases, local series at places
    "integrate",     # the integration driver, the rule integrator, rational functions; Risch and algebraic routes
    "series",        # truncated power and Laurent series of expressions
    "limit",         # limits: the recursive driver, its strategies, the Gruntz algorithm at infinity
    "sum",           # rational functions of k, Gosper summation, WZ pairs, products of rational terms
    "matrix",        # matrices of expressions: arithmetic, determinants, row reduction, inverse, LU, QR, Cholesky
    "groebner",      # Groebner bases over Q: orders, division, Buchberger, the signature-based variant, FGLM
    "ideal",         # radicals and primary decomposition of polynomial ideals
    "solver",        # polynomial systems: expressions to GbPoly systems, regular chains
    "logic",         # Boolean formulas over relations, clause search, satisfiability of bounds
    "real",          # CAD projection and lifting, deciding one-quantifier real sentences
    "ode",           # first-order ODE models, lowering, forward sensitivities and adjoints
    "dae",           # DAE models, total time derivatives, Pantelides index reduction
    "diffalg",       # differential elimination of DAEs and index reduction with its fallback
    "hybrid",        # ODEs with events: guards, reset maps, directions
    "acausal",       # components, ports and connections flattened to a DAE
]
CORE_FILES = {"version.hpp", "version.cpp"}  # may be included from anywhere
# Known exceptions, each to be removed by the change that mends it.
ALLOWED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def module_of(path: str):
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "core":
        return parts[1]
    return None


def source_files(root: pathlib.Path):
    """(path from the root, file) of each C++ source of core/ and python/, in order."""
    for tree in ("core", "python"):
        for src in sorted((root / tree).rglob("*")):
            if src.suffix in (".hpp", ".cpp", ".h"):
                yield src.relative_to(root).as_posix(), src


def check_files(check, files: dict) -> list:
    """What `check` reports on a temporary tree of these files (path from the root: text): a self-test."""
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        root = pathlib.Path(d)
        for rel, text in files.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        return check(root)


def check(root: pathlib.Path) -> list:
    rank = {m: i for i, m in enumerate(CORE_LAYERS)}
    problems = []
    for rel, src in source_files(root):
        tree = rel.split("/")[0]
        own = module_of(rel)
        if tree == "core" and own is None and src.name not in CORE_FILES:
            problems.append(f"{rel}: core files live in a module folder")
            continue
        if own is not None and own not in rank:
            problems.append(f"{rel}: module '{own}' has no place in the layer order (scripts/check_layers.py)")
            continue
        for inc in INCLUDE.findall(src.read_text(encoding="utf-8")):
            if not (inc.startswith("core/") or inc.startswith("python/") or inc.startswith("tests/")):
                problems.append(f"{rel}: include \"{inc}\" does not name its path from the repository root")
                continue
            if tree == "core":
                if inc.startswith("python/") or inc.startswith("tests/"):
                    problems.append(f"{rel}: core includes \"{inc}\"")
                    continue
                target = module_of(inc)
                if target is None:
                    if inc.split("/")[-1] not in CORE_FILES:
                        problems.append(f"{rel}: include \"{inc}\" is not in a module")
                    continue
                if target not in rank:
                    problems.append(f"{rel}: include \"{inc}\" names an unknown module")
                elif rank[target] > rank[own] and (rel, inc) not in ALLOWED:
                    problems.append(f"{rel}: layer '{own}' includes \"{inc}\" from the higher layer '{target}'")
            elif inc.startswith("tests/"):
                problems.append(f"{rel}: the module includes test code \"{inc}\"")
    return problems


def self_test() -> int:
    """The check must refuse an include against the order and accept one along it."""
    problems = check_files(check, {
        "core/kernel/a.hpp": '#include "core/simplify/b.hpp"\n',
        "core/simplify/b.hpp": '#include "core/kernel/c.hpp"\n',
        "core/kernel/c.hpp": "",
        "core/groebner/d.hpp": '#include "core/solver/e.hpp"\n',
        "core/solver/e.hpp": '#include "core/groebner/f.hpp"\n',
        "core/groebner/f.hpp": "",
        "python/x.cpp": '#include "core/simplify/b.hpp"\n',
    })
    expected = [
        'core/groebner/d.hpp: layer \'groebner\' includes "core/solver/e.hpp" from the higher layer \'solver\'',
        'core/kernel/a.hpp: layer \'kernel\' includes "core/simplify/b.hpp" from the higher layer \'simplify\'',
    ]
    if sorted(problems) != expected:
        print("self-test failed:", problems)
        return 1
    return 0


def repository_root() -> pathlib.Path:
    """The root named on the command line, else the one this script lives in."""
    return pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)


def report(problems: list) -> int:
    """Prints each problem; the exit status of a check."""
    for p in problems:
        print(p)
    return 1 if problems else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    return report(check(repository_root()))


if __name__ == "__main__":
    sys.exit(main())
