"""Integrals of B·sqrt(P) with P of degree 3 or 4 answered in elliptic
integrals, beside SymPy's integrate and mpmath's quadrature.

Workloads: the first-kind differentials dx/sqrt(P) of the classical curves
(x^3 − x, x^3 + 1, x^4 + 5x^2 + 4, 1 − x^4) and higher-kind integrands fitted
to EllipticF/E/Pi (x/sqrt(x^3 − x), sqrt(x^3 + 1), x^2/sqrt(1 − x^4),
1/((x − 3)·sqrt(x^3 − x))).

Every answer is checked before it is timed: F(b) − F(a), evaluated by mpmath's
ellipf/ellipe/ellippi at 30 digits, equals mpmath.quad of the integrand over
[a, b]. The table gives our median time, SymPy's time and what SymPy returns
(it leaves most of these unevaluated: "Integral"), and the time of one
mpmath quadrature at 15 digits, the numeric alternative. SymPy runs in a
child process stopped after SYMPY_LIMIT_S. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/elliptic_integrals.py
"""
import sys
import time

import quorvane as qv
from timing import median_time, mpmath_value, optional_import, run_in_child

mpmath = optional_import("mpmath")
sympy = optional_import("sympy")
if mpmath is None:
    sys.exit("mpmath is needed to check the answers")

SYMPY_LIMIT_S = 60.0

FUNCS = {"sqrt": lambda a: mpmath.sqrt(a), "asin": mpmath.asin, "acos": mpmath.acos, "atan": mpmath.atan,
         "log": mpmath.log, "EllipticF": mpmath.ellipf, "EllipticE": mpmath.ellipe, "EllipticPi": mpmath.ellippi}

# (name, builder over a symbol, SymPy text, interval of a real amplitude)
CASES = [
    ("1/sqrt(x^3 - x)", lambda x: 1 / qv.sqrt(x**3 - x), "1/sqrt(x**3 - x)", (1.5, 3.0)),
    ("1/sqrt(x^3 + 1)", lambda x: 1 / qv.sqrt(x**3 + 1), "1/sqrt(x**3 + 1)", (0.0, 2.0)),
    ("1/sqrt(x^4 + 5x^2 + 4)", lambda x: 1 / qv.sqrt(x**4 + 5 * x**2 + 4), "1/sqrt(x**4 + 5*x**2 + 4)",
     (0.5, 2.0)),
    ("1/sqrt(1 - x^4)", lambda x: 1 / qv.sqrt(1 - x**4), "1/sqrt(1 - x**4)", (-0.5, 0.6)),
    ("x/sqrt(x^3 - x)", lambda x: x / qv.sqrt(x**3 - x), "x/sqrt(x**3 - x)", (1.5, 3.0)),
    ("sqrt(x^3 + 1)", lambda x: qv.sqrt(x**3 + 1), "sqrt(x**3 + 1)", (0.0, 2.0)),
    ("x^2/sqrt(1 - x^4)", lambda x: x**2 / qv.sqrt(1 - x**4), "x**2/sqrt(1 - x**4)", (-0.5, 0.6)),
    ("1/((x - 3)sqrt(x^3 - x))", lambda x: 1 / ((x - 3) * qv.sqrt(x**3 - x)), "1/((x - 3)*sqrt(x**3 - x))",
     (1.5, 2.5)),
]


def value(e, z):
    return mpmath_value(mpmath, e, z, FUNCS)


def ours(build):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    f = build(x)
    return f, qv.integrate(f, x).value


def sympy_integrate(text):
    x = sympy.Symbol("x")
    start = time.perf_counter()
    r = sympy.integrate(sympy.sympify(text), x)
    return time.perf_counter() - start, str(r)[:60]


def main():
    print(f"{'integrand':28} {'ours':>10} {'sympy':>10}  {'mpmath.quad':>11}  sympy returns")
    for name, build, text, (a, b) in CASES:
        try:
            f, F = ours(build)
        except qv.IntegrationError as e:
            # Refused integrands keep their row: what SymPy and a quadrature
            # cost there is still the comparison a user makes.
            print(f"{name:28} {'refused':>10}  {str(e).splitlines()[0][:70]}")
            continue
        with mpmath.workdps(30):
            want = mpmath.quad(lambda t: value(f, t), [a, b])
            got = value(F, mpmath.mpf(b)) - value(F, mpmath.mpf(a))
            if abs(got - want) > 1e-7 * (1 + abs(want)):
                sys.exit(f"{name}: wrong answer {F}: {got} against {want}")
        t_ours = median_time(lambda: ours(build))
        t_quad = median_time(lambda: mpmath.quad(lambda t: value(f, t), [a, b]))
        peer = run_in_child(sympy_integrate, (text,), SYMPY_LIMIT_S) if sympy else None
        t_sympy, said = peer if peer else (None, "stopped" if sympy else "not installed")
        sympy_col = f"{t_sympy * 1e3:8.1f}ms" if t_sympy is not None else f">{SYMPY_LIMIT_S:.0f}s"
        print(f"{name:28} {t_ours * 1e3:8.2f}ms {sympy_col:>10}  {t_quad * 1e3:9.2f}ms  {said}")


if __name__ == "__main__":
    main()
