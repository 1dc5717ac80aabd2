"""Compiled evaluation through CompiledFn.call_batch_raw, beside SymPy's
lambdify (NumPy backend) and SymEngine's Lambdify (its default backend, the
same with common subexpressions eliminated, and LLVM where it has one), in the
same run, the evaluators interleaved.

Workloads (rows), each built from one recipe in every library:
  terms   a sum of 20 terms over x, y, z at 20,000 points: each a rational
          coefficient times a monomial of degree at most 3 in each variable,
          times 1, sin, cos or exp of a linear form (seeded)
  dag272  a seeded random DAG over x, y, z of 272 distinct nodes at 10^6
          points (halved sums, products by rationals, 1/(1 + a^2),
          2 + sin(a), exp(1/(1 + a)), sqrt(a) + log(1 + a)), every step a
          term of the root
  dag1000 the same recipe at about 1,000 distinct nodes, 10^6 points

The points are uniform in [0.5, 2]. Every peer's answers are checked against
quorvane's on the first 1,000 points (relative 1e-9), and quorvane's batch
against its single calls, before any time counts. Each evaluator is timed
once per round, in turn, for REPEAT rounds (a sample repeats the call until it
lasts SAMPLE_S); the figure is the median. quorvane's times include reading
the Python list of the inputs and building the list of results (what a caller
of call_batch_raw pays); the peers take and give NumPy arrays. An evaluator
that would need more than SLOW_S seconds for all the points (SymEngine's
default backend on the DAGs, which it evaluates as a tree, without sharing)
is timed on the first 10^4 and reported per point. "ratio" is the peer's time
over quorvane's (above 1: quorvane is faster).

Run: PYTHONPATH=build/dev/python taskset -c N python3 bench/python/compiled_eval.py [row ...]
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

REPEAT = 5
SAMPLE_S = 0.05
SLOW_S = 30.0
PROBE = 10_000
CHECK = 1_000


def dag_recipe(seed, count):
    """Steps (op, operand indices or constant) over the three inputs 0, 1, 2;
    every value stays positive and bounded, so no peer meets a NaN."""
    rng = random.Random(seed)
    steps = [("input", 0), ("input", 1), ("input", 2)]
    while len(steps) < count:
        a, b = rng.randrange(len(steps)), rng.randrange(len(steps))
        k = rng.randrange(9)
        if k < 3:
            steps.append(("half_add", a, b))  # sums halved, so they stay bounded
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
    return steps


def terms_recipe(seed, count):
    """Terms (p, q, exponents, factor, linear form): positive coefficients and
    factors, so the sum cancels nothing."""
    rng = random.Random(seed)
    terms = []
    for _ in range(count):
        exponents = tuple(rng.randint(0, 3) for _ in range(3))
        form = tuple(rng.randint(1, 3) for _ in range(3))
        terms.append((rng.randint(1, 9), rng.randint(1, 9), exponents, rng.choice(("one", "sin", "cos", "exp")), form))
    return terms


class Library:
    def __init__(self, one, rational, sin, cos, exp, sqrt, log):
        self.one, self.rational = one, rational
        self.sin, self.cos, self.exp, self.sqrt, self.log = sin, cos, exp, sqrt, log

    def dag(self, steps, inputs):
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

    def terms(self, terms, inputs):
        """Written as by hand: no power 0 or 1, no factor 1, no sum from 0."""
        total = None
        for p, q, exponents, factor, form in terms:
            term = self.rational(p, q)
            for x, e in zip(inputs, exponents):
                if e:
                    term = term * (x if e == 1 else x**e)
            if factor != "one":
                linear = None
                for c, x in zip(form, inputs):
                    cx = x if c == 1 else c * x
                    linear = cx if linear is None else linear + cx
                term = term * {"sin": self.sin, "cos": self.cos, "exp": self.exp}[factor](linear * self.rational(1, 4))
            total = term if total is None else total + term
        return total


ROWS = {
    "terms": ("20 terms, 3 variables", lambda lib, xs: lib.terms(terms_recipe(7, 20), xs), 20_000),
    "dag272": ("272-node DAG", lambda lib, xs: lib.dag(dag_recipe(44, 80), xs), 1_000_000),
    "dag1000": ("1,000-node DAG", lambda lib, xs: lib.dag(dag_recipe(43, 315), xs), 1_000_000),
}


def sample_seconds(fn):
    """Seconds per call of fn, over repeated calls lasting SAMPLE_S."""
    calls, start = 0, time.perf_counter()
    while True:
        fn()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= SAMPLE_S:
            return elapsed / calls


def run_row(key):
    title, build, points = ROWS[key]
    pool = qv.ExprPool()
    xs = [pool.symbol(n) for n in "xyz"]
    expr = build(Library(pool.integer(1), pool.rational, qv.sin, qv.cos, qv.exp, qv.sqrt, qv.log), xs)
    distinct = len(_walk(expr))
    fn = qv.CompileCache().compile(expr, xs)

    rng = random.Random(43)
    columns = [[rng.uniform(0.5, 2.0) for _ in range(points)] for _ in range(3)]
    probe = min(points, PROBE)
    flats = {n: columns[0][:n] + columns[1][:n] + columns[2][:n] for n in {points, probe}}
    ours = fn.call_batch_raw(flats[points], 3, points)
    check = min(points, CHECK)
    for j in range(0, check, 7):  # the batch agrees with single calls
        assert ours[j] == fn([c[j] for c in columns]), j

    # (name, evaluate the first n points)
    evaluators = [("quorvane call_batch_raw", lambda n: fn.call_batch_raw(flats[n], 3, n))]
    if np is not None:
        array = np.array(columns)  # (3, points)
        if sympy is not None:
            sx = sympy.symbols("x y z")
            slib = Library(sympy.Integer(1), sympy.Rational, sympy.sin, sympy.cos, sympy.exp, sympy.sqrt, sympy.log)
            f = sympy.lambdify(sx, build(slib, sx), "numpy")
            _agree("SymPy", f(*array[:, :check]), ours[:check])
            evaluators.append(("SymPy lambdify (NumPy)", lambda n: f(*array[:, :n])))
        if symengine is not None:
            ex = symengine.symbols("x y z")
            elib = Library(symengine.Integer(1), symengine.Rational, symengine.sin, symengine.cos, symengine.exp,
                           symengine.sqrt, symengine.log)
            e_expr = build(elib, ex)
            stacked = np.ascontiguousarray(array.T)  # (points, 3)
            for backend, cse in (("lambda", False), ("lambda", True), ("llvm", False)):
                label = f"SymEngine Lambdify ({backend}{', cse' if cse else ''})"
                try:
                    g = symengine.Lambdify(list(ex), [e_expr], backend=backend, cse=cse)
                except Exception as err:  # a build of SymEngine without this backend
                    print(f"# {label}: {err}")
                    continue
                _agree(label, g(stacked[:check]).reshape(-1), ours[:check])
                evaluators.append((label, lambda n, g=g: g(stacked[:n])))
    else:
        print("# numpy is not importable: the peers are skipped")

    # Evaluators too slow for all the points are timed on the first `probe`.
    sizes = []
    for _, at in evaluators:
        start = time.perf_counter()
        at(probe)
        sizes.append(probe if (time.perf_counter() - start) / probe * points > SLOW_S else points)
    samples = [[] for _ in evaluators]
    for _ in range(REPEAT):
        for i, (_, at) in enumerate(evaluators):
            n = sizes[i]
            samples[i].append(sample_seconds(lambda: at(n)) / n)
    per_point = [statistics.median(s) for s in samples]

    print(f"# {title}: {distinct} distinct nodes, {points} points, median of {REPEAT} interleaved rounds")
    print(f"{'evaluator':34} {'ms per call':>12} {'ns/point':>9} {'ratio':>7}")
    for (name, _), t, n in zip(evaluators, per_point, sizes):
        mark = " *" if n < points else ""
        print(f"{name:34} {t * points * 1e3:12.3f} {t * 1e9:9.1f} {t / per_point[0]:7.2f}{mark}")
    if any(n < points for n in sizes):
        print(f"# * timed on the first {probe} points: over all of them it would take more than {SLOW_S:.0f} s")
    print()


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


def main():
    keys = sys.argv[1:] or list(ROWS)
    for key in keys:
        if key not in ROWS:
            sys.exit(f"unknown row {key!r}: one of {', '.join(ROWS)}")
    for key in keys:
        run_row(key)


if __name__ == "__main__":
    warnings.simplefilter("ignore", RuntimeWarning)
    main()
