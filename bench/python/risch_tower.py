"""The Risch tower (exponential and logarithmic cases) against SymPy's
risch_integrate and integrate, in the same run.

The table: exponential and logarithmic tower integrands, elementary and
non-elementary (erf, Ei, li relatives), polynomial, rational and nested
exponents, logarithms to several powers. For each integrand the decision
(an elementary answer, or a proof that none exists) is compared with
SymPy's risch_integrate, and every answer is checked before it is timed:
its derivative, taken by SymPy from the printed answer, equals the integrand
at random complex points. The figure is the median over the table of
SymPy's time divided by ours, for risch_integrate and for integrate.
quorvane builds the integrand in a fresh pool in every timed call; each
SymPy call starts from an empty cache and runs in a child process, stopped
at SYMPY_LIMIT_S (its ratio then a lower bound, ">"). Run with the module on
the path:
    PYTHONPATH=build/dev/python python3 bench/python/risch_tower.py

A second table times logarithmic integrands that need dilogarithms (or are
products of two logarithms) beside SymPy's integrate: ours refuses them, or
answers the elementary ones, at once; before the log case kept to the tower
below its logarithm each ran for minutes.
"""
import random
import statistics
import sys
import time

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
if sympy is None:
    sys.exit("SymPy is needed for this benchmark")
from sympy.integrals.risch import NonElementaryIntegral, risch_integrate  # noqa: E402
from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations  # noqa: E402

SX = sympy.Symbol("x")
SYMPY_LIMIT_S = 60.0

# Integrand texts, read by both systems' parsers of the same syntax.
TABLE = [
    "x**2*exp(x)",
    "(x**3 - 2*x + 5)*exp(3*x)",
    "x*exp(x**2)",
    "(2*x**2 + 1)*exp(x**2)",
    "(4*x**4 + 2*x**2 - 1)*exp(x**2)",
    "exp(1/x)/x**2",
    "(x - 1)/x**2*exp(x)",
    "exp(exp(x))*exp(x)",
    "exp(exp(x))*exp(2*x)",
    "exp(x)**3*x",
    "log(x)**2",
    "log(x)**3*x**2",
    "log(x)/x",
    "x*log(x)",
    "log(x**2 + 1)*x",
    "log(2*x + 3)**2",
    "log(x)**4",
    # non-elementary
    "exp(x**2)",
    "exp(x)/x",
    "exp(-x**2)*x**2",
    "exp(x)/(x**2 + 1)",
    "exp(1/x)",
    "x*exp(exp(x))",
]


# (text, elementary?): refused (None) or answered (True) by ours.
COSTLY = [
    ("log(x**2 + x - 1)**2/x**3", None),
    ("log(1 - x**2)/(2 - x**2)", None),
    ("x**2*log(x**2 + x + 1)/(x**2 + 3*x + 2)", None),
    ("log(sqrt(x) - x + 1)/x", None),
    ("log(x + sqrt(x + 1))**2/(x + 1)**2", None),
    ("log(4*x + 4*sqrt(x*(x - 1)) - 1)/x", None),
    ("log(x**2 + 1)/x + 2*x*log(-x)/(x**2 + 1)", True),
    ("(((2*x - 2)**2 + 1)*log((2*x - 2)**2 + 1) + 4*x*(2*x - 2)*log(-2*x))/(x*((2*x - 2)**2 + 1))", True),
]


def to_sympy(text):
    return parse_expr(text, local_dict={"x": SX}, transformations=standard_transformations + (convert_xor,))


def ours(text):
    """(elementary?, answer text) of quorvane in a fresh pool."""
    pool = qv.ExprPool()
    x = pool.symbol("x")
    f = eval(text, {"x": x, "exp": qv.exp, "log": qv.log, "sqrt": qv.sqrt})  # noqa: S307 (the fixed tables above)
    try:
        return True, str(qv.integrate(f, x).value)
    except qv.IntegrationError as e:
        if e.code != "E-INT-004":
            return None, str(e)
        return False, None


def check(answer, integrand, seed):
    rng = random.Random(seed)
    g = sympy.diff(to_sympy(answer.replace("^", "**")), SX) - integrand
    for _ in range(4):
        z = sympy.Float(rng.uniform(0.3, 1.5), 30) + sympy.I * sympy.Float(rng.uniform(-1, 1), 30)
        v = complex(g.evalf(30, subs={SX: z}))
        if abs(v) > 1e-15 * (1 + abs(complex(integrand.evalf(30, subs={SX: z})))):
            raise AssertionError(f"wrong answer {answer} for {integrand}")


def sympy_risch(text):
    sympy.core.cache.clear_cache()
    f = to_sympy(text)
    start = time.perf_counter()
    r = risch_integrate(f, SX)
    seconds = time.perf_counter() - start
    return seconds, not (isinstance(r, NonElementaryIntegral) or r.has(NonElementaryIntegral))


def sympy_integrate(text):
    sympy.core.cache.clear_cache()
    f = to_sympy(text)
    start = time.perf_counter()
    sympy.integrate(f, SX)
    return time.perf_counter() - start


def main():
    risch_ratios, integrate_ratios, disagreements = [], [], []
    print(f"{'integrand':34} {'ours':>10} {'risch_integrate':>16} {'integrate':>12}  decision")
    for seed, text in enumerate(TABLE):
        elementary, answer = ours(text)
        if elementary is None:
            raise AssertionError(f"{text}: no decision: {answer}")
        if elementary:
            check(answer, to_sympy(text), seed)
        t_qv = median_time(lambda: ours(text), repeats=5, min_total=0.2, long_call=1.0)
        risch = run_in_child(sympy_risch, (text,), SYMPY_LIMIT_S)
        t_risch, their = (SYMPY_LIMIT_S, None) if risch is None else risch
        t_int = run_in_child(sympy_integrate, (text,), SYMPY_LIMIT_S)
        t_int = SYMPY_LIMIT_S if t_int is None else t_int
        if their is not None and their != elementary:
            disagreements.append(text)
        risch_ratios.append(t_risch / t_qv)
        integrate_ratios.append(t_int / t_qv)
        decision = "elementary" if elementary else "non-elementary"
        same = "" if their is None or their == elementary else "  (SymPy differs)"
        print(f"{text:34} {t_qv * 1e3:8.2f}ms {t_risch / t_qv:15.1f}x {t_int / t_qv:11.1f}x  {decision}{same}",
              flush=True)
    print(f"median speed-up over risch_integrate: {statistics.median(risch_ratios):.1f}x, "
          f"over integrate: {statistics.median(integrate_ratios):.1f}x; "
          f"decisions that differ from risch_integrate: {disagreements or 'none'}")
    costly_ratios = []
    print(f"\n{'integrand (dilogarithms)':60} {'ours':>10} {'integrate':>12}  ours")
    for seed, (text, expected) in enumerate(COSTLY):
        elementary, answer = ours(text)
        if elementary != expected:
            raise AssertionError(f"{text}: expected {expected}, got {elementary}: {answer}")
        if elementary:
            check(answer, to_sympy(text), seed)
        t_qv = median_time(lambda: ours(text), repeats=5, min_total=0.2, long_call=1.0)
        t_int = run_in_child(sympy_integrate, (text,), SYMPY_LIMIT_S)
        t_int = SYMPY_LIMIT_S if t_int is None else t_int
        costly_ratios.append(t_int / t_qv)
        print(f"{text[:60]:60} {t_qv * 1e3:8.2f}ms {t_int / t_qv:11.1f}x  {'answered' if elementary else 'refused'}",
              flush=True)
    print(f"median speed-up over integrate on the dilogarithm table: {statistics.median(costly_ratios):.1f}x")


if __name__ == "__main__":
    main()
