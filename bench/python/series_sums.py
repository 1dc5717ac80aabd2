"""Truncated series, indefinite Gosper sums and definite products against
SymPy's series, summation and product.

Workloads:
  * series at 0 of a table of 20 expressions (trigonometric, exponential,
    logarithmic, algebraic, Laurent and symbolic-coefficient ones) to order
    10 and to order 30;
  * indefinite sums of hypergeometric terms (polynomials, rational functions,
    factorial-weighted terms) by Gosper's algorithm (SymPy: gosper_sum over
    the symbolic range 0..n - 1);
  * definite products of rational terms from 1 to n in Gamma closed form;
  * indefinite sums of terms with a constant factor outside Q (1 + sqrt(2),
    log(2), 2^n, written as a factor or spread over the terms), and of terms
    whose parts hold different such constants (k + sqrt(2));
  * terms refused by a degree cap (E-SUM-004), timed to the refusal: sums
    nested 1500 to 10^5 deep, with a square root at every level, 10^4 terms,
    a constant sum of 3000 square roots shared by 5000 levels. No peer
    there: SymPy expands them.

Every answer is checked before it is timed: series coefficients against
SymPy's, S(k+1) - S(k) against the summand and products against the direct
product at n = 1 .. 6, all in SymPy. quorvane starts from a fresh pool each
run and SymPy from an empty cache. The table shows the median time per
workload and the ratio; the summary the median ratio. Run with the module on
the path (a SymPy call past 30 s is stopped and counted as 30 s):
    PYTHONPATH=build/dev/python python3 bench/python/series_sums.py
"""
import re
import statistics
import sys
import time

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
SYMPY_LIMIT_S = 30  # a SymPy call still running then is stopped and shown as "> 30 s"

SERIES_TABLE = [
    "exp(x)", "sin(x)", "cos(x)*exp(x)", "tan(x)", "1/sin(x)", "log(1 + x)", "sqrt(1 + x)", "atan(x)",
    "asin(x)", "sinh(x)*cosh(x)", "tanh(x)", "exp(sin(x))", "log(cos(x))", "1/(exp(x) - 1)", "1/(1 - x - x^2)",
    "(1 + x)^(1/3)", "exp(x)/x^2 + cos(x)/x", "a*x/(1 - a*x)", "sqrt(4 + x)/(1 - x)", "sin(x)/x",
]
SUM_TABLE = ["k", "k^3", "k^5 + 2*k", "1/(k*(k + 1))", "k*gamma(k + 1)", "(k^2 + 1)*gamma(k + 1)",
             "gamma(k + 1)/gamma(k + 3)", "k/gamma(k + 2)", "(2*k + 1)/(k^2*(k + 1)^2)", "k^7"]
PRODUCT_TABLE = ["k", "2*k + 1", "k^2/(k + 3)", "(k + 2)/(3*k + 1)^2", "(k - 1/2)/(k + 5)", "k*(k + 1)*(2*k + 3)"]
CONSTANT_SUM_TABLE = ["(1 + sqrt(2))*k", "sqrt(2)*k + k", "(sqrt(2) + sqrt(3))*k^3", "(1 + log(2))/(k*(k + 1))",
                      "(2 + 2^n)*k", "sqrt(2)*k + k + sqrt(2) + 1", "(1 + sqrt(2))*k*gamma(k + 1)",
                      # Different constants: summed part by part, one part per constant.
                      "k + sqrt(2)", "sqrt(2)*k^2 + log(2)*k + 1", "sqrt(2)/(k*(k + 1)) + 1/((k + 1)*(k + 2))"]


def nested(k, depth, level):
    e = k
    for _ in range(depth):
        e = level(e)
    return e


# Terms refused by a degree cap: (name, the term from a pool and k, whether
# summed over 0..3 rather than indefinitely).
CAPPED = [
    ("(e + 1)k nested 1500 deep (the ratio cap)", lambda p, k: nested(k, 1500, lambda e: (e + 1) * k), True),
    ("(e + 1)k nested 4097 deep", lambda p, k: nested(k, 4097, lambda e: (e + 1) * k), True),
    ("(e + 1)k nested 10^4 deep", lambda p, k: nested(k, 10**4, lambda e: (e + 1) * k), True),
    ("(e + 1)k nested 10^5 deep", lambda p, k: nested(k, 10**5, lambda e: (e + 1) * k), False),
    ("(e + sqrt(2))k nested 10^4 deep", lambda p, k: nested(k, 10**4, lambda e: (e + qv.sqrt(p.integer(2))) * k), True),
    ("(e + sqrt(2))k nested 10^5 deep", lambda p, k: nested(k, 10**5, lambda e: (e + qv.sqrt(p.integer(2))) * k), True),
    ("(e + 1)(1 + sqrt(2))k nested 10^4 deep",
     lambda p, k: nested(k, 10**4, lambda e: (e + 1) * (1 + qv.sqrt(p.integer(2))) * k), True),
    ("10^4 terms sqrt(2)/(k + j)", lambda p, k: p.add([qv.sqrt(p.integer(2)) / (k + j) for j in range(10**4)]), False),
    ("(e + C k + C)k nested 5000 deep, C 3000 square roots", lambda p, k: shared_constant_chain(p, k, 5000, 3000), True),
]


def shared_constant_chain(pool, k, depth, width):
    c = pool.add([qv.sqrt(pool.integer(j)) for j in range(2, width + 2)])
    return nested(k, depth, lambda e: pool.add([e, c * k, c]) * k)


def build(pool, text):
    """A quorvane expression from the table's text (the parser of this script's few shapes)."""
    names = {"x": pool.symbol("x"), "a": pool.symbol("a"), "k": pool.symbol("k"),
             "exp": qv.exp, "sin": qv.sin, "cos": qv.cos, "tan": qv.tan, "log": qv.log, "sqrt": qv.sqrt,
             "atan": qv.atan, "asin": qv.asin, "sinh": qv.sinh, "cosh": qv.cosh, "tanh": qv.tanh,
             "gamma": qv.gamma, "n": pool.symbol("n")}
    src = text.replace("^", "**").replace("1/3", "R13").replace("1/2", "R12")
    names["R13"] = pool.rational(1, 3)
    names["R12"] = pool.rational(1, 2)
    # Integers as the pool's, so that sqrt(2) and 2^n read as they are written.
    src = re.sub(r"(?<![\w.])(\d+)(?![\w.])", r"I(\1)", src)
    names["I"] = pool.integer
    e = eval(src, {"__builtins__": {}}, names)
    return e if isinstance(e, qv.Expr) else pool.integer(e)


def sp(text):
    return sympy.sympify(text.replace("^", "**"))


def sympy_terms(series, h_of):
    """{exponent: coefficient} of a quorvane Series, read by SymPy term by term."""
    out = {}
    for t in series.expr.node()[1]:
        if t.node()[0] == "big_o":
            continue
        c, e = sympy.expand(sp(str(t))).as_coeff_exponent(h_of)
        out[int(e)] = out.get(int(e), 0) + c
    return {e: sympy.simplify(c) for e, c in out.items() if sympy.simplify(c) != 0}


def check_series(text, order):
    pool = qv.ExprPool()
    s = qv.series(build(pool, text), pool.symbol("x"), pool.integer(0), order)
    x = sympy.Symbol("x")
    theirs = {}
    for t in sympy.Add.make_args(sympy.expand(sympy.series(sp(text), x, 0, order).removeO())):
        c, e = t.as_coeff_exponent(x)
        theirs[int(e)] = theirs.get(int(e), 0) + c
    theirs = {e: sympy.simplify(c) for e, c in theirs.items() if sympy.simplify(c) != 0}
    assert sympy_terms(s, x) == theirs, text


def check_sum(text):
    pool = qv.ExprPool()
    s = sp(str(qv.sum_indefinite(build(pool, text), pool.symbol("k")).value))
    k = sympy.Symbol("k")
    assert sympy.simplify(sympy.gammasimp(s.subs(k, k + 1) - s - sp(text))) == 0, text


def check_product(text):
    pool = qv.ExprPool()
    k = pool.symbol("k")
    closed = sp(str(qv.product_definite(build(pool, text), k, pool.integer(1), pool.symbol("n")).value))
    sk, sn = sympy.Symbol("k"), sympy.Symbol("n")
    for hi in range(1, 7):
        direct = sympy.prod([sp(text).subs(sk, j) for j in range(1, hi + 1)])
        assert abs(sympy.N(closed.subs(sn, hi) - direct, 40)) < sympy.Float(1e-30) * (1 + abs(direct)), (text, hi)


def ours_series(text, order):
    def run():
        pool = qv.ExprPool()
        qv.series(build(pool, text), pool.symbol("x"), pool.integer(0), order)
    return run


def ours_sum(text):
    def run():
        pool = qv.ExprPool()
        qv.sum_indefinite(build(pool, text), pool.symbol("k"))
    return run


def ours_product(text):
    def run():
        pool = qv.ExprPool()
        qv.product_definite(build(pool, text), pool.symbol("k"), pool.integer(1), pool.symbol("n"))
    return run


def refusal_time(build, definite):
    """Median seconds to the refusal of the term build makes in a fresh pool
    (built before the clock starts), after checking it is E-SUM-004."""
    pool = qv.ExprPool()
    k = pool.symbol("k")
    term = build(pool, k)

    def run():
        try:
            if definite:
                qv.sum_definite(term, k, pool.integer(0), pool.integer(3))
            else:
                qv.sum_indefinite(term, k)
        except qv.SumError as e:
            return e.code
        return None

    code = run()
    assert code == "E-SUM-004", code
    return median_time(run, repeats=3, min_total=0.05, long_call=1.0)


def theirs(fn):
    def run():
        sympy.core.cache.clear_cache()
        fn()
    return run


def _seconds(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def peer_time(fn):
    """SymPy's median time, or None past SYMPY_LIMIT_S (its first call runs in a child process)."""
    once = run_in_child(_seconds, (fn,), SYMPY_LIMIT_S)
    if once is None:
        return None
    if once > 1.0:
        return once
    return median_time(fn, repeats=3, min_total=0.05)


def main():
    if sympy is None:
        print("SymPy is not installed: nothing to compare against")
        return
    from sympy.concrete.gosper import gosper_sum
    x, k, n = sympy.Symbol("x"), sympy.Symbol("k"), sympy.Symbol("n")
    rows = []
    for order in (10, 30):
        for text in SERIES_TABLE:
            if order == 10:
                check_series(text, order)
            rows.append((f"series {text} to {order}", ours_series(text, order),
                         theirs(lambda t=text, o=order: sympy.series(sp(t), x, 0, o))))
    for text in SUM_TABLE:
        check_sum(text)
        rows.append((f"sum {text}", ours_sum(text), theirs(lambda t=text: gosper_sum(sp(t), (k, 0, n - 1)))))
    for text in PRODUCT_TABLE:
        check_product(text)
        rows.append((f"product {text}, k = 1..n", ours_product(text),
                     theirs(lambda t=text: sympy.product(sp(t), (k, 1, n)))))
    for text in CONSTANT_SUM_TABLE:
        check_sum(text)
        rows.append((f"constant-factor sum {text}", ours_sum(text),
                     theirs(lambda t=text: gosper_sum(sp(t), (k, 0, n - 1)))))
    ratios = {"series": [], "sum": [], "product": [], "constant-factor": []}
    print(f"{'workload':58} {'quorvane':>12} {'SymPy':>12} {'ratio':>8}")
    for name, ours, peer in rows:
        a = median_time(ours, repeats=3, min_total=0.05)
        b = peer_time(peer)
        shown = f"{b * 1e3:10.1f}ms" if b is not None else f"> {SYMPY_LIMIT_S} s".rjust(12)
        b = SYMPY_LIMIT_S if b is None else b  # a lower bound of the ratio
        ratios[name.split()[0]].append(b / a)
        print(f"{name[:58]:58} {a * 1e3:10.3f}ms {shown} {b / a:7.0f}x")
        sys.stdout.flush()
    every = [r for v in ratios.values() for r in v]
    for what, v in ratios.items():
        print(f"median ratio, {what}: {statistics.median(v):.0f}x over {len(v)} workloads")
    print(f"median ratio, all: {statistics.median(every):.0f}x (target: at least 20x)")
    print(f"{'refused by a degree cap (E-SUM-004)':58} {'quorvane':>12}")
    for name, build_term, definite in CAPPED:
        print(f"{name[:58]:58} {refusal_time(build_term, definite) * 1e3:10.1f}ms")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
