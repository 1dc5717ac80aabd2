"""Compiled evaluation: a 1,000-node expression at 10^6 points through
CompiledFn.call_batch_raw, beside SymPy's lambdify (NumPy backend) and
SymEngine's Lambdify (its default backend, the same with common subexpressions
eliminated, and LLVM where it has one), in the same run.

Workload: a seeded random DAG over x, y, z of about 1,000 distinct nodes
(halved sums, products by rationals, 1/(1 + a^2), 2 + sin(a), exp(1/(1 + a)),
sqrt(a) + log(1 + a)), every step a term of the root, built from one recipe
in each library. The points are uniform in [0.5, 2]. Every peer's answers are
checked against quorvane's on the first 1,000 points (relative 1e-9) before
any time counts. Times are medians of REPEAT runs; quorvane's include reading
the Python list of 3·10^6 inputs and building the list of results (what a
caller of call_batch_raw pays), the peers' take and give NumPy arrays. An
evaluator that would need more than SLOW_S seconds for all the points (SymEngine's
default backend, which evaluates the expression as a tree, without sharing)
is timed on the first 10^4 and reported per point.

Run: PYTHONPATH=build/dev/python:<numpy and symengine> python3 bench/python/compiled_eval.py [points]
"""
import math
import random
import statistics
import sys
import time
import warnings

import quorvane as qv
from timing import optional_import

np = optional_import("numpy")
sympy = optional_import("sympy")
symengine = optional_import("symengine")

POINTS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
STEPS = 315  # about 1,000 distinct nodes in quorvane's pool
REPEAT = 3
SEED = 43
SLOW_S = 30.0


def recipe(seed, count):
    """Steps (op, operand indices or constant) over the three inputs 0, 1, 2;
    every value stays positive and bounded, so no peer meets a NaN."""
    rng = random.Random(seed)
    steps = [("input", 0), ("input", 1), ("input", 2)]
    while len(steps) < count:
        a, b = rng.randrange(len(steps)), rng.randrange(len(steps))
        k = rng.randrange(9)
        if k < 3:
            steps.append(("add", a, b))
        elif k < 5:
            steps.append(("mul_const", a, (rng.randint(1, 9), rng.randint(10, 19))))  # a * p/q, q > p
        elif k == 5:
            steps.append(("square_inv", a))  # 1 / (1 + a^2)
        elif k == 6:
            steps.append(("sin_shift", a))  # 2 + sin(a)
        elif k == 7:
            steps.append(("exp_inv", a))  # exp(1 / (1 + a))
        else:
            steps.append(("sqrt_log", a))  # sqrt(a) + log(1 + a)
        # keep sums bounded: halve every sum
        if steps[-1][0] == "add":
            steps[-1] = ("half_add", a, b)
    return steps


class Library:
    def __init__(self, one, rational, sin, exp, sqrt, log):
        self.one, self.rational, self.sin, self.exp, self.sqrt, self.log = one, rational, sin, exp, sqrt, log

    def build(self, steps, inputs):
        v = []
        half = self.rational(1, 2)
        for step in steps:
            op = step[0]
            if op == "input":
                v.append(inputs[step[1]])
            elif op == "half_add":
                v.append((v[step[1]] + v[step[2]]) * half)
            elif op == "mul_const":
                v.append(v[step[1]] * self.rational(*step[2]))
            elif op == "square_inv":
                v.append((self.one + v[step[1]] ** 2) ** -1)
            elif op == "sin_shift":
                v.append(2 * self.one + self.sin(v[step[1]]))
            elif op == "exp_inv":
                v.append(self.exp((self.one + v[step[1]]) ** -1))
            else:
                v.append(self.sqrt(v[step[1]]) + self.log(self.one + v[step[1]]))
        # Every step reaches the root.
        return sum(v[3:], 0 * self.one)


def median_seconds(fn):
    samples = []
    for _ in range(REPEAT):
        start = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - start)
    return statistics.median(samples)


def per_point(fn_at, n_full, n_probe):
    """Seconds per point: from runs over all the points, or, for an evaluator
    that would take longer than SLOW_S over them, from runs over the first
    n_probe points (marked in the table)."""
    start = time.perf_counter()
    fn_at(n_probe)
    probe = time.perf_counter() - start
    if probe / n_probe * n_full > SLOW_S:
        return median_seconds(lambda: fn_at(n_probe)) / n_probe, True
    return median_seconds(lambda: fn_at(n_full)) / n_full, False


def main():
    steps = recipe(SEED, STEPS)
    pool = qv.ExprPool()
    xs = [pool.symbol(n) for n in "xyz"]
    lib = Library(pool.integer(1), pool.rational, qv.sin, qv.exp, qv.sqrt, qv.log)
    expr = lib.build(steps, xs)
    distinct = len(_walk(expr))
    fn = qv.CompileCache().compile(expr, xs)

    rng = random.Random(SEED)
    columns = [[rng.uniform(0.5, 2.0) for _ in range(POINTS)] for _ in range(3)]
    probe = min(POINTS, 10_000)
    flats = {n: columns[0][:n] + columns[1][:n] + columns[2][:n] for n in {POINTS, probe}}
    ours = fn.call_batch_raw(flats[POINTS], 3, POINTS)
    check = min(POINTS, 1_000)
    for j in range(0, check, 97):  # the batch agrees with single calls
        assert ours[j] == fn([c[j] for c in columns])

    rows = [("quorvane call_batch_raw",) + per_point(lambda n: fn.call_batch_raw(flats[n], 3, n), POINTS, probe)]
    if np is not None:
        array = np.array(columns)  # (3, POINTS)
        if sympy is not None:
            sx = sympy.symbols("x y z")
            slib = Library(sympy.Integer(1), sympy.Rational, sympy.sin, sympy.exp, sympy.sqrt, sympy.log)
            f = sympy.lambdify(sx, slib.build(steps, sx), "numpy")
            _agree("SymPy", f(*array[:, :check]), ours[:check])
            rows.append(("SymPy lambdify (NumPy)",) + per_point(lambda n: f(*array[:, :n]), POINTS, probe))
        if symengine is not None:
            ex = symengine.symbols("x y z")
            elib = Library(symengine.Integer(1), symengine.Rational, symengine.sin, symengine.exp, symengine.sqrt,
                           symengine.log)
            e_expr = elib.build(steps, ex)
            points = np.ascontiguousarray(array.T)  # (POINTS, 3)
            for backend, cse in (("lambda", False), ("lambda", True), ("llvm", False)):
                label = f"SymEngine Lambdify ({backend}{', cse' if cse else ''})"
                try:
                    g = symengine.Lambdify(list(ex), [e_expr], backend=backend, cse=cse)
                except Exception as err:  # a build of SymEngine without this backend
                    print(f"# {label}: {err}")
                    continue
                _agree(label, g(points[:check]).reshape(-1), ours[:check])
                rows.append((label,) + per_point(lambda n, g=g: g(points[:n]), POINTS, probe))
    else:
        print("# numpy is not importable: the peers are skipped")

    t_ours = rows[0][1]
    print(f"# {distinct} distinct nodes, {POINTS} points, median of {REPEAT} runs")
    print(f"{'evaluator':34} {'s per 10^6 points':>18} {'ns/point':>9} {'vs quorvane':>12}")
    for name, t, probed in rows:
        mark = " *" if probed else ""
        print(f"{name:34} {t * 1e6:18.3f} {t * 1e9:9.1f} {t / t_ours:12.2f}{mark}")
    if any(probed for _, _, probed in rows):
        print(f"# * timed on the first {probe} points: over all of them it would take more than {SLOW_S:.0f} s")


def _agree(name, got, want):
    for g, w in zip(got, want):
        assert math.isclose(float(g), w, rel_tol=1e-9), (name, float(g), w)


def _walk(expr):
    """Every distinct node below expr, through Expr.node()."""
    seen, stack = set(), [expr]
    while stack:
        e = stack.pop()
        if e in seen:
            continue
        seen.add(e)
        view = e.node()
        kind = view[0]
        if kind in ("add", "mul"):
            stack.extend(view[1])
        elif kind == "pow":
            stack.extend(view[1:])
        elif kind == "func":
            stack.extend(view[2])
    return seen


if __name__ == "__main__":
    warnings.simplefilter("ignore", RuntimeWarning)
    main()
