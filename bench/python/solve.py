"""solve (method "groebner") against SymPy's solve, in the same run.

Workloads: katsura-4 and cyclic-4 (the field's standard systems), the small
systems the solver is specified on, and random dense systems of 2 and 3
equations of degree 2 and 3 (integer coefficients in [-9, 9], fixed seeds).
A generic dense system has a univariate eliminant of degree 4 to 27, past the
solver's degree-2 steps, and is refused with E-SOLVE-002; so the degree-2
rows also come in a form the steps reach: dense combinations of a
triangular set of quadratics (4 and 8 points, nested square roots).

Every answer is checked before it is timed: where both sides give points,
quorvane's values (read by SymPy from their text) and SymPy's agree as sets
at 30 digits; where quorvane gives the Groebner basis, SymPy's answer must be
parametric; where quorvane refuses the degree, SymPy's points are counted.
quorvane's time is the whole call, the simplification of the values
included. SymPy runs in a child process with a time limit; past it the row
says so. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/solve.py
"""
import random
import sys
import time

import quorvane as qv
from groebner import cyclic, katsura, sympy_exprs
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
SYMPY_LIMIT_S = 60.0
DIGITS = 30


# --- systems as SymPy expressions with integer coefficients -------------------------------


def standard(name, system):
    nv, eqs = system
    gens = sympy.symbols(f"u0:{nv}")
    return name, sympy_exprs(eqs, gens), list(gens)


def monomials(gens, degree):
    out = [sympy.Integer(1)]
    for _ in range(degree):
        out = sorted(set(out) | {m * g for m in out for g in gens}, key=sympy.default_sort_key)
    return out


def random_dense(rng, n, degree):
    gens = sympy.symbols("x y z")[:n]
    mons = monomials(gens, degree)
    eqs = [sympy.Add(*[rng.choice([i for i in range(-9, 10) if i]) * m for m in mons]) for _ in range(n)]
    return f"dense {n} eqs degree {degree}", eqs, list(gens)


def random_triangular_dense(rng, n):
    """Invertible integer combinations of x_i^2 + (linear in the later
    variables)·x_i + (linear in the later variables): dense quadratics whose
    lex basis is the triangular set."""
    gens = sympy.symbols("x y z")[:n]
    c = lambda: rng.choice([i for i in range(-5, 6) if i])  # noqa: E731
    tri = []
    for i, g in enumerate(gens):
        later = gens[i + 1:]
        lin = lambda: c() + sum(c() * h for h in later)  # noqa: E731
        tri.append(g**2 + lin() * g + lin())
    while True:
        m = sympy.Matrix(n, n, lambda i, j: c())
        if m.det() != 0:
            break
    eqs = [sympy.expand(sum(m[i, j] * tri[j] for j in range(n))) for i in range(n)]
    return f"dense {n} eqs degree 2, triangular", eqs, list(gens)


def specified_cases():
    x, y = sympy.symbols("x y")
    return [("x^2 - 2", [x**2 - 2], [x]),
            ("x - 1, x - 2", [x - 1, x - 2], [x]),
            ("x*y", [x * y], [x, y]),
            ("x^3 - 1", [x**3 - 1], [x]),
            ("x - 1 twice", [x - 1, x - 1], [x]),
            ("y^2 - 1, x - y", [y**2 - 1, x - y], [x, y]),
            ("x^2-x, x*y-y, y^2-y", [x**2 - x, x * y - y, y**2 - y], [x, y]),
            ("x/2 - 1", [x / 2 - 1], [x])]


# --- both sides ----------------------------------------------------------------------------


def to_quorvane(eqs, gens):
    pool = qv.ExprPool()
    names = {str(g): pool.symbol(str(g)) for g in gens}
    # Integer and rational coefficients only: SymPy's text n/d is an exact
    # quotient of Exprs once n is an Expr.
    exprs = [eval(str(e).replace("/", "*qv_one/"), {"qv_one": pool.integer(1)}, names) for e in eqs]
    return exprs, [names[str(g)] for g in gens]


def quorvane_answer(exprs, qvars):
    try:
        return qv.solve(exprs, qvars)
    except qv.SolverError as e:
        return e


def numeric_point(values):
    return tuple(complex(sympy.N(v, DIGITS)) for v in values)


def same_sets(a, b, tol=1e-20):
    if len(a) != len(b):
        return False
    rest = list(b)
    for p in a:
        match = next((q for q in rest if all(abs(u - v) <= tol * max(1.0, abs(v)) for u, v in zip(p, q))), None)
        if match is None:
            return False
        rest.remove(match)
    return True


def _sympy_solve(eqs, gens):
    start = time.perf_counter()
    sols = sympy.solve(eqs, gens, dict=True)
    seconds = time.perf_counter() - start
    parametric = any(len(s) < len(gens) or any(v.free_symbols for v in s.values()) for s in sols)
    points = [] if parametric else [numeric_point([s[g] for g in gens]) for s in sols]
    return seconds, parametric, len(sols), points


def run_sympy(eqs, gens):
    """(seconds, parametric, count, points), or None past the time limit."""
    return run_in_child(_sympy_solve, (eqs, gens), SYMPY_LIMIT_S)


def describe(answer):
    if isinstance(answer, qv.SolverError):
        return f"{answer.code} ({str(answer).split(' univariate')[0].split('degree-')[-1]})"
    if isinstance(answer, qv.GroebnerBasis):
        return f"basis ({len(answer)})"
    return f"{len(answer)} point{'' if len(answer) == 1 else 's'}"


def check(answer, gens, qvars, theirs):
    """Whether the two answers agree, as far as they can be compared."""
    if theirs is None:
        return "-"
    _, parametric, count, points = theirs
    if isinstance(answer, qv.GroebnerBasis):
        return "yes" if parametric else "NO"
    if isinstance(answer, qv.SolverError):
        return f"(SymPy: {count})"
    names = {str(g): g for g in gens}
    ours = [numeric_point([sympy.sympify(str(s[v]).replace("^", "**"), locals=names) for v in qvars])
            for s in answer]
    return "yes" if not parametric and same_sets(ours, points) else "NO"


def main():
    if sympy is None:
        print("SymPy is not installed: nothing to compare with")
        return 1
    rng = random.Random(29)
    workloads = [standard("katsura-4", katsura(4)), standard("cyclic-4", cyclic(4))]
    workloads += specified_cases()
    workloads += [random_triangular_dense(rng, 2), random_triangular_dense(rng, 3)]
    workloads += [random_dense(rng, n, d) for n in (2, 3) for d in (2, 3)]
    print(f"{'workload':30} {'quorvane':>18} {'time':>10} {'SymPy':>12} {'time':>10} {'ratio':>9}  same")
    for name, eqs, gens in workloads:
        exprs, qvars = to_quorvane(eqs, gens)
        answer = quorvane_answer(exprs, qvars)
        ours_s = median_time(lambda: quorvane_answer(exprs, qvars), repeats=5, min_total=0.2, long_call=1.0)
        theirs = run_sympy(eqs, gens)
        line = f"{name:30} {describe(answer):>18} {ours_s * 1e3:8.3f}ms"
        if theirs is None:
            line += f" {'':>12} {'>' + str(int(SYMPY_LIMIT_S)) + ' s':>10} {'-':>9}"
        else:
            what = "parametric" if theirs[1] else f"{theirs[2]} point{'' if theirs[2] == 1 else 's'}"
            line += f" {what:>12} {theirs[0] * 1e3:8.1f}ms {theirs[0] / ours_s:8.0f}x"
        print(f"{line}  {check(answer, gens, qvars, theirs)}", flush=True)
    print("ratio: SymPy time / quorvane time (higher is better)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
