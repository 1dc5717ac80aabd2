"""Groebner bases over Q against Singular and SymPy, in the same run.

Workloads (the field's standard ones): cyclic-5, cyclic-6, katsura-6 and
katsura-7 under grevlex, and the lex basis of katsura-5 (quorvane: grevlex
basis then FGLM; Singular: std in dp then fglm; SymPy: groebner in lex, which
converts by FGLM itself for zero-dimensional ideals). katsura-n has the n + 1
variables u0 ... un.

Every answer is checked before it is timed: the bases have the same number of
elements and every element of Singular's reduced basis lies in quorvane's
ideal. Singular times its own computation (rtimer inside the session, so its
start-up is not counted, best of SINGULAR_REPEATS); quorvane and Singular are
timed in ROUNDS alternating rounds and each keeps its best round, so both sides
see the same machine state. Pin the run to one core (taskset -c N). SymPy runs
in a child process with a time limit, since it takes minutes on the larger
systems. Ratios are the peer's time over ours: above 1 quorvane is faster. The critical pairs and the
reductions to zero of each quorvane run are printed by the C++ benchmark
(build/dev/bench/cpp/bench_groebner). A peer that is not installed is skipped.
Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/groebner.py
"""
import math
import re
import shutil
import subprocess
import sys
import time
from fractions import Fraction

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
SINGULAR = shutil.which("Singular")
SYMPY_LIMIT_S = 60.0
SINGULAR_REPEATS = 3
ROUNDS = 5


# --- systems as {exponent tuple: Fraction} ------------------------------------------------


def poly_mul(a, b):
    out = {}
    for ea, ca in a.items():
        for eb, cb in b.items():
            e = tuple(x + y for x, y in zip(ea, eb))
            out[e] = out.get(e, 0) + ca * cb
    return {e: c for e, c in out.items() if c != 0}


def poly_add(*ps):
    out = {}
    for p in ps:
        for e, c in p.items():
            out[e] = out.get(e, 0) + c
    return {e: c for e, c in out.items() if c != 0}


def var(n, i, c=1):
    return {tuple(1 if k == i else 0 for k in range(n)): Fraction(c)}


def const(n, c):
    return {(0,) * n: Fraction(c)} if c else {}


def cyclic(n):
    eqs = []
    for d in range(1, n):
        s = {}
        for i in range(n):
            t = const(n, 1)
            for k in range(d):
                t = poly_mul(t, var(n, (i + k) % n))
            s = poly_add(s, t)
        eqs.append(s)
    prod = const(n, 1)
    for i in range(n):
        prod = poly_mul(prod, var(n, i))
    eqs.append(poly_add(prod, const(n, -1)))
    return n, eqs


def katsura(n):
    nv = n + 1
    u = lambda l: var(nv, abs(l)) if abs(l) <= n else {}  # noqa: E731
    eqs = []
    for m in range(n):
        s = {}
        for l in range(-n, n + 1):
            s = poly_add(s, poly_mul(u(l), u(m - l)))
        eqs.append(poly_add(s, {e: -c for e, c in u(m).items()}))
    eqs.append(poly_add(*[u(l) for l in range(-n, n + 1)], const(nv, -1)))
    return nv, eqs


def singular_text(p, names):
    terms = []
    for e, c in sorted(p.items(), reverse=True):
        factors = [f"{c.numerator}/{c.denominator}" if c.denominator != 1 else str(c.numerator)]
        factors += [f"{names[i]}^{k}" for i, k in enumerate(e) if k]
        terms.append("*".join(factors))
    return "+".join(terms).replace("+-", "-") or "0"


TERM = re.compile(r"([+-]?)([^+-]+)")


def parse_singular(text, names):
    """A polynomial as Singular prints it (short=0) back into a term dict."""
    index = {name: i for i, name in enumerate(names)}
    out = {}
    for sign, body in TERM.findall(text.replace(" ", "")):
        c = Fraction(-1 if sign == "-" else 1)
        e = [0] * len(names)
        for f in body.split("*"):
            if f[0].isdigit():
                c *= Fraction(f)
            else:
                name, _, k = f.partition("^")
                e[index[name]] += int(k) if k else 1
        out[tuple(e)] = out.get(tuple(e), 0) + c
    return out


def to_expr(p, pool, syms):
    """The polynomial times the lcm of its denominators (the module builds
    rationals from machine integers only; scaling keeps ideal membership)."""
    scale = math.lcm(*(c.denominator for c in p.values())) if p else 1
    out = pool.integer(0)
    for e, c in p.items():
        t = pool.integer(int(c * scale))
        for s, k in zip(syms, e):
            if k:
                t = t * s ** k
        out = out + t
    return out


# --- peers --------------------------------------------------------------------------------


def run_singular(nv, eqs, lex):
    names = [f"u{i}" for i in range(nv)]
    ideal = ",\n".join(singular_text(p, names) for p in eqs)
    ring = f"ring r = 0, ({','.join(names)}), dp;"
    if lex:
        body = (f"ideal Gd; ring s = 0, ({','.join(names)}), lp; ideal G; int t0; int best = -1; int k;\n"
                f"for (k = 1; k <= {SINGULAR_REPEATS}; k++) {{ setring r; t0 = rtimer; Gd = std(I); "
                f"setring s; G = fglm(r, Gd); t0 = rtimer - t0;"
                f" if (best < 0 || t0 < best) {{ best = t0; }} }}\n")
    else:
        body = (f"ideal G; int t0; int best = -1; int k;\n"
                f"for (k = 1; k <= {SINGULAR_REPEATS}; k++) {{ t0 = rtimer; G = std(I); t0 = rtimer - t0;"
                f" if (best < 0 || t0 < best) {{ best = t0; }} }}\n")
    script = (f'system("--ticks-per-sec", 1000000); option(redSB); short = 0;\n{ring}\nideal I = {ideal};\n'
              f"{body}"
              'print("TIME " + string(best)); print("SIZE " + string(size(G)));\n'
              'for (k = 1; k <= size(G); k++) { print("POLY " + string(G[k])); }\nquit;\n')
    out = subprocess.run([SINGULAR, "-q", "--no-rc"], input=script, capture_output=True, text=True, check=True).stdout
    seconds = int(re.search(r"TIME (\d+)", out).group(1)) / 1e6
    basis = [parse_singular(line[5:], names) for line in out.splitlines() if line.startswith("POLY ")]
    assert int(re.search(r"SIZE (\d+)", out).group(1)) == len(basis)
    return seconds, basis


def sympy_exprs(eqs, gens):
    """The term dicts as SymPy expressions in `gens`."""
    return [sympy.Add(*[sympy.Rational(c.numerator, c.denominator) * sympy.Mul(*[g**k for g, k in zip(gens, e)])
                        for e, c in p.items()]) for p in eqs]


def _sympy_groebner(nv, eqs, order):
    gens = sympy.symbols(f"u0:{nv}")
    exprs = sympy_exprs(eqs, gens)
    start = time.perf_counter()
    g = sympy.groebner(exprs, *gens, order=order)
    return time.perf_counter() - start, len(g.exprs)


def run_sympy(nv, eqs, order):
    """(seconds, basis size), or None past the time limit."""
    return run_in_child(_sympy_groebner, (nv, eqs, order), SYMPY_LIMIT_S)


# --- the run ------------------------------------------------------------------------------


def main():
    workloads = [("cyclic-5", cyclic(5), "grevlex"), ("cyclic-6", cyclic(6), "grevlex"),
                 ("katsura-6", katsura(6), "grevlex"), ("katsura-7", katsura(7), "grevlex"),
                 ("katsura-5 lex (FGLM)", katsura(5), "lex")]
    print(f"{'workload':22} {'quorvane':>10} {'Singular':>10} {'ratio':>7} {'SymPy':>10} {'ratio':>8}")
    for name, (nv, eqs), order in workloads:
        pool = qv.ExprPool()
        syms = [pool.symbol(f"u{i}") for i in range(nv)]
        exprs = [to_expr(p, pool, syms) for p in eqs]
        compute = lambda: qv.GroebnerBasis.compute(exprs, syms, order)  # noqa: E731
        ours = compute()
        for e in exprs:
            assert ours.contains(e)
        if SINGULAR:
            _, basis = run_singular(nv, eqs, order == "lex")
            assert len(basis) == len(ours), (len(basis), len(ours))
            for p in basis:
                assert ours.contains(to_expr(p, pool, syms)), "Singular's basis element not in our ideal"
        ours_s = sing_s = math.inf
        for _ in range(ROUNDS):
            ours_s = min(ours_s, median_time(compute, repeats=3, min_total=0.3, long_call=1.0))
            if SINGULAR:
                sing_s = min(sing_s, run_singular(nv, eqs, order == "lex")[0])
        line = f"{name:22} {ours_s * 1e3:9.1f}ms"
        if SINGULAR:
            line += f" {sing_s * 1e3:9.1f}ms {sing_s / ours_s:6.2f}x"
        else:
            line += f" {'-':>10} {'-':>7}"
        if sympy is not None:
            got = run_sympy(nv, eqs, order)
            if got is None:
                line += f" {'>' + str(int(SYMPY_LIMIT_S)) + ' s':>10} {'-':>8}"
            else:
                assert got[1] == len(ours), (got[1], len(ours))
                line += f" {got[0] * 1e3:9.1f}ms {got[0] / ours_s:7.1f}x"
        else:
            line += f" {'-':>10} {'-':>8}"
        print(line, flush=True)
    print("ratio: the peer's time / quorvane's time (above 1 quorvane is faster)")


if __name__ == "__main__":
    sys.exit(main())
