"""Limits against SymPy's limit: a table of 52 limits (rational functions,
L'Hôpital and series cases at finite points, one- and two-sided, and Gruntz
cases at plus and minus infinity).

Every answer is checked before it is timed: it must equal SymPy's limit
(finite answers by simplifying the difference, infinite ones exactly).
quorvane starts from a fresh pool each run and SymPy from an empty cache.
The table shows the median time per limit and the ratio; the summary the
median ratio (target: at least 20x), the smallest ratio (target: at least
5x on every limit) and the slowest quorvane case (target: none over 1 s). Run with the module on the path (a SymPy call past 30 s is
stopped and counted as 30 s):
    PYTHONPATH=build/dev/python python3 bench/python/limits.py
"""
import statistics
import sys
import time

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
SYMPY_LIMIT_S = 30

# (expression, point, direction): the point is a number, "oo" or "-oo";
# the direction None (two-sided), "+" or "-".
TABLE = [
    # rational functions and substitution
    ("(x^2 - 1)/(x - 1)", 1, None), ("(x^3 - 8)/(x - 2)", 2, None), ("(x^2 + 1)/(2*x^2 + 3)", "oo", None),
    ("(x^3 + 1)/(x^2 + 7)", "oo", None), ("(x + 1)/(x^2 + 1)", "oo", None), ("(x^3 + 1)/(x^2 + 7)", "-oo", None),
    ("(2*x^2 - x)/(3*x^2 + 1)", "-oo", None), ("(5*x^4 + x)/(x^4 - 3*x^3)", "oo", None), ("1/x", 0, "+"),
    ("1/x", 0, "-"), ("-3/x^2", 0, None), ("1/x^3", 0, "-"), ("(x^2 + 3*x)/(x^2 - 9)", -3, None),
    # derivative (L'Hôpital) and x·log x
    ("sin(x)/x", 0, None), ("(1 - cos(x))/x^2", 0, None), ("tan(x)/x", 0, "+"), ("sinh(x)/sin(x)", 0, None),
    ("(exp(x) - 1)/x", 0, None), ("log(1 + x)/x", 0, None), ("x*log(x)", 0, "+"), ("atan(x)/x", 0, "-"),
    ("(sqrt(1 + x) - 1)/x", 0, None),
    # series
    ("(exp(x) - 1 - x)/x^2", 0, None), ("(x - sin(x))/x^3", 0, None), ("(tan(x) - x)/x^3", 0, None),
    ("(cos(x) - 1 + x^2/2)/x^4", 0, None), ("exp(x)/x^2", 0, None), ("(1 - cos(x))/x^3", 0, "+"),
    # Gruntz at infinity
    ("x*exp(-x)", "oo", None), ("exp(x)/x", "oo", None), ("x^5*exp(-x)", "oo", None),
    ("(exp(x + 1) + 1)/(exp(x) + 1)", "oo", None), ("-x*exp(x)", "oo", None), ("-exp(x)/x", "oo", None),
    ("(1 + 1/x)^x", "oo", None), ("x^(1/x)", "oo", None), ("exp(x)*(exp(1/x - exp(-x)) - exp(1/x))", "oo", None),
    ("log(x)/x", "oo", None), ("exp(x)/(exp(x) + x)", "oo", None), ("(exp(x) - exp(-x))/(exp(x) + exp(-x))", "oo", None),
    ("exp(x^2)/exp(x)", "oo", None), ("x/exp(sqrt(x))", "oo", None), ("(1 + 2/x)^x", "oo", None),
    ("exp(x)", "-oo", None),
    # x itself in the comparison of growth, hyperbolic functions as exponentials, 1^∞ at a point
    ("sqrt(x + 1) - sqrt(x)", "oo", None), ("sqrt(x^2 + x) - x", "oo", None), ("exp(-x)*sinh(x)", "oo", None),
    ("(1 + x)^(1/x)", 0, None), ("(sin(x)/x)^(1/x^2)", 0, None),
    # a bounded call beside a vanishing factor, and roots read off the
    # leading term (x*sqrt((2/x)^2) is 2, not exp(log(4)/2))
    ("x*sin(1/x)", "oo", None), ("x*sqrt((2/x)^2)", "oo", None), ("x*sqrt((3/x)^4 + (3/x)^6)", "oo", None),
]

NAMES = ("exp", "log", "sin", "cos", "tan", "sinh", "atan", "sqrt")


def build(pool, text):
    names = {"x": pool.symbol("x")}
    names.update({n: getattr(qv, n) for n in NAMES})
    return eval(text.replace("^", "**"), {"__builtins__": {}}, names)


def point_of(pool, point):
    if point == "oo":
        return pool.pos_infinity()
    if point == "-oo":
        return pool.integer(-1) * pool.pos_infinity()
    return pool.integer(point)


def sp(text):
    return sympy.sympify(text.replace("^", "**"))


def sympy_limit(text, point, direction):
    x = sympy.Symbol("x")
    p = {"oo": sympy.oo, "-oo": -sympy.oo}.get(point, point)
    return sympy.limit(sp(text), x, p, direction or "+-")


def ours(text, point, direction):
    def run():
        pool = qv.ExprPool()
        return qv.limit(build(pool, text), pool.symbol("x"), point_of(pool, point), direction)
    return run


def check(text, point, direction):
    got = sympy.sympify(str(ours(text, point, direction)()).replace("^", "**").replace("\u221e", "oo"),
                        locals={"oo": sympy.oo})
    want = sympy_limit(text, point, direction)
    # An infinite or rational answer must read as itself (2, not exp(log(4)/2)).
    same = got == want if not want.is_finite or want.is_Rational else sympy.simplify(got - want) == 0
    assert same, (text, point, direction, got, want)


def theirs(text, point, direction):
    def run():
        sympy.core.cache.clear_cache()
        sympy_limit(text, point, direction)
    return run


def _seconds(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def main():
    if sympy is None:
        print("SymPy is not installed: nothing to compare against")
        return 0
    print(f"{'limit':58} {'quorvane':>12} {'SymPy':>12} {'ratio':>8}")
    ratios, slowest = [], (0.0, "")
    for text, point, direction in TABLE:
        check(text, point, direction)
        a = median_time(ours(text, point, direction), repeats=3, min_total=0.05)
        once = run_in_child(_seconds, (theirs(text, point, direction),), SYMPY_LIMIT_S)
        b = SYMPY_LIMIT_S if once is None else median_time(theirs(text, point, direction), repeats=3, min_total=0.05)
        name = f"{text} at {point}{'' if direction is None else ' ' + direction}"
        shown = f"{'>' if once is None else ' '}{b * 1e3:9.3f}ms"
        print(f"{name[:58]:58} {a * 1e3:10.3f}ms {shown} {b / a:7.0f}x")
        ratios.append(b / a)
        slowest = max(slowest, (a, name))
    print(f"median ratio: {statistics.median(ratios):.0f}x over {len(ratios)} limits (target: at least 20x)")
    print(f"smallest ratio: {min(ratios):.1f}x, {sum(r < 5 for r in ratios)} limits below 5x "
          "(target: at least 5x on every limit)")
    print(f"slowest quorvane limit: {slowest[0] * 1e3:.1f} ms, {slowest[1]} (target: under 1 s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
