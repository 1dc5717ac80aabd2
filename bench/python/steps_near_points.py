"""Series and limits of step functions, sign, abs, min and max at a point
where a step, or the arguments of a min or max, meet: the routes that read
each side of a step, the argument a min or max picks on each side, and a
step of a number between two of its breaks.

Every answer is checked before it is timed: a series against mpmath at 10^-9
and 10^-14 on both sides of the point (the remainder bounded by 10^6 h^n), a
limit against mpmath at 10^-30 on the sides asked, a refusal by its code.
CPU time (time.process_time), median of several runs, fresh pool each run.
Run with the module on the path:
    PYTHONPATH=build/test/python python3 bench/python/steps_near_points.py

Figures (CPU time, ms, median of 9, two runs interleaved on a shared
machine; the build before the last round, the last round, its merge with
the first mends of this one, and this build; "ref" a refusal):
    case                                       8a2cf5f6  0d6bbc92  ee89bca1  now
    series max(1-cos(h), 1-cos(h)) at pi, 3    ref 0.3   ref 0.3   ref 0.2   0.13
    series sin(max(max(..), ..) - 1/5) at 1    ref 0.7   ref 0.7   ref 0.7   0.65
    series min(sqrt(2+round(x+3/2)), 2) + x    ref 0.2   ref 0.9   ref 0.6   ref 0.55
    limit floor(sign(round(1-cos(h)+5/2))+1)   0.38      0.43      0.42      0.46-0.72
    limit abs(max(min(..), round(sin(h)+3/2))) 0.36      0.66      0.65      0.72-1.15
    series abs(min(x, -x)), 1                  0.22      0.26-0.44 ref 0.07  0.09-0.12
    series sign(exp(floor(x))), 2              0.04      ref 0.4   ref 0.4   0.25-0.36
    limit min(r, floor(x)) (E-LIMIT-005)       0.1 (003) 0.2 (003) 0.2 (003) 0.22-0.32
Before a min or max of one argument twice (or of two constants exactly)
was read without expanding their difference to every order searched, and a
positive constant to a fractional power as a constant exactly, the first
three took 6, 20 and 10 ms on this build; before a step of a value whose
double lies on a break was left unfolded in a limit's values, the fourth
took 4 ms (the zero test of that value at every continuity check).
"""
import time

import mpmath

import quorvane as qv
from timing import median_time

P = qv.ExprPool()
X = P.symbol("x")
R_ = P.symbol("r")
I, R = P.integer, P.rational
PI = qv.acos(I(-1))


def mround(v):
    return mpmath.sign(v) * mpmath.floor(abs(v) + mpmath.mpf(1) / 2)


QV = {"x": X, "r": R_, "I": I, "R": R, "pi": PI, "floor": qv.floor, "ceil": qv.ceil, "round": qv.round,
      "sign": qv.sign, "abs": qv.abs, "min": qv.min, "max": qv.max, "sin": qv.sin, "cos": qv.cos, "exp": qv.exp,
      "sqrt": qv.sqrt}
MP = {"I": mpmath.mpf, "R": lambda a, b: mpmath.mpf(a) / b, "pi": mpmath.pi, "floor": mpmath.floor,
      "ceil": mpmath.ceil, "round": mround, "sign": mpmath.sign, "abs": abs, "min": min, "max": max,
      "sin": mpmath.sin, "cos": mpmath.cos, "exp": mpmath.exp, "sqrt": mpmath.sqrt}

# (operation, text, point, order or direction, expected: None for an answer,
# else the refusal's code, which this build must give; every answer of any
# build is checked against mpmath)
CASES = [
    ("series", "max(1 - cos(x - pi), 1 - cos(x - pi))", "pi", 3, None),
    ("series", "sin(max(max(1 - cos(x - I(1)), 1 - cos(x - I(1))) - R(1, 5), R(-5, 2)))", "I(1)", 3, None),
    ("series", "min(sqrt(I(2) + round(x + R(3, 2))), I(2)) + x", "I(0)", 2, "E-SERIES-001"),
    ("limit", "floor(sign(round(1 - cos(x - R(7, 3)) + R(5, 2))) + I(1))", "R(7, 3)", None, None),
    ("limit", "abs(max(min(exp(x - R(7, 3)) - 1, R(7, 3)), round(sin(x - R(7, 3)) + R(3, 2))))", "R(7, 3)", "-",
     None),
    ("series", "abs(min(x, -x))", "I(0)", 1, None),
    ("series", "sign(exp(floor(x)))", "I(0)", 2, None),
    ("limit", "min(r, floor(x))", "I(0)", None, "E-LIMIT-005"),
]


def run(op, text, point, arg):
    e = eval(text, {}, dict(QV))
    a = eval(point, {}, dict(QV))
    return qv.series(e, X, a, arg) if op == "series" else qv.limit(e, X, a, arg)


def check(op, text, point, arg, expected):
    try:
        got = run(op, text, point, arg)
    except qv.QuorvaneError as error:
        # The refusal expected here, or one of a build before (E-LIMIT-003
        # where the sides were not proven different, E-SERIES-001 where the
        # sides of a min were not read), which the table names.
        return getattr(error, "code", None) or "ref"
    with mpmath.workdps(60):
        a = eval(point, {}, dict(MP))
        f = lambda v: eval(text, {}, dict(MP, x=v))  # noqa: E731
        if op == "limit":
            value = mpmath.mpf(qv.eval_expr(got, {}))
            for side in {"+": (1,), "-": (-1,), None: (1, -1)}[arg]:
                assert abs(f(a + side * mpmath.mpf(10) ** -30) - value) < 1e-12, (text, side, str(got))
        else:
            for side in (1, -1):
                for k in (9, 14):
                    h = mpmath.mpf(10) ** -k
                    body = [t for t in got.expr.node()[1] if t.node()[0] != "big_o"] \
                        if got.expr.node()[0] == "add" else []
                    at = a + side * h
                    total = sum((mpmath.mpf(qv.eval_expr(t, {X: float(at)})) for t in body), mpmath.mpf(0))
                    # Terms evaluate in doubles: compare to the double precision
                    # of the value, or the remainder where it is larger.
                    assert abs(f(at) - total) < max(10**6 * h**arg, 1e-12), (text, side, str(got))
    return "ok"


def main():
    print(f"{'case':78} {'':14} {'CPU ms':>8}")
    for op, text, point, arg, expected in CASES:
        kind = check(op, text, point, arg, expected)
        if kind != (expected or "ok"):
            kind += " (this build: " + (expected or "an answer") + ")"

        def call():
            try:
                run(op, text, point, arg)
            except qv.QuorvaneError:
                pass

        t = median_time(call, repeats=9, clock=time.process_time)
        print(f"{op + ' ' + text + ' at ' + point + ' ' + str(arg):78} {kind:14} {t * 1e3:8.2f}")


if __name__ == "__main__":
    main()
