"""Limits that once came out wrong: a dominant term the comparison of growth
must rank against x itself, a constant the kernel cannot write (refused),
and constants that are zero without looking it (sinh(0), an algebraic
number that is a root, a trigonometric identity). Each value is checked
numerically with mpmath at points approaching the limit point."""
import mpmath
import pytest
import sympy

import quorvane as qv

P = qv.ExprPool()
X = P.symbol("x")
A = P.symbol("a")
INF = P.pos_infinity()
NAMES = {"x": X, "a": A, "sqrt": qv.sqrt, "log": qv.log, "exp": qv.exp, "atan": qv.atan, "sinh": qv.sinh,
         "tanh": qv.tanh, "cos": qv.cos, "sin": qv.sin, "I": P.integer}
MP = {"sqrt": mpmath.sqrt, "log": mpmath.log, "exp": mpmath.exp, "atan": mpmath.atan, "sinh": mpmath.sinh,
      "tanh": mpmath.tanh, "cos": mpmath.cos, "sin": mpmath.sin, "I": mpmath.mpf}


def build(text):
    return eval(text, {}, dict(NAMES))


def numeric(text, x, a=None):
    return eval(text, {}, dict(MP, x=x, a=a))


def sympy_value(e, **subs):
    return sympy.sympify(str(e).replace("^", "**").replace("\u221e", "oo"), locals={"oo": sympy.oo}).subs(subs)


# At infinity: (expression, limit, points where mpmath evaluates it). A finite
# limit is approached (the error shrinks); +oo grows along the points.
GROWTH = [
    ("log(sqrt(x) + x*log(x))/log(x)", 1, ["1e10", "1e100", "1e1000"]),
    ("log(sqrt(x) + x*log(x)) - log(x)", "oo", ["1e10", "1e100", "1e1000"]),
    ("log(sqrt(x) + x*log(log(x)))/log(x)", 1, ["1e10", "1e100", "1e1000"]),
    ("log(sqrt(x) + x*log(log(x))) - log(x)", "oo", ["1e10", "1e100", "1e10000"]),
    ("log(sqrt(x) + x*exp(sqrt(log(x))))/log(x)", 1, ["1e10", "1e100", "1e1000"]),
    ("log(sqrt(x) + x*exp(sqrt(log(x)))) - log(x)", "oo", ["1e10", "1e100", "1e1000"]),
]


@pytest.mark.parametrize("text, want, points", GROWTH)
def test_x_itself_takes_part_in_the_comparison_of_growth(text, want, points):
    got = qv.limit(build(text), X, INF)
    with mpmath.workdps(50):
        values = [numeric(text, mpmath.mpf(p)) for p in points]
    if want == "oo":
        assert got == INF, (text, got)
        assert values[0] < values[1] < values[2]
    else:
        assert got == P.integer(want), (text, got)
        errors = [abs(v - want) for v in values]
        assert errors[0] > errors[1] > errors[2]


def test_a_limit_the_kernel_cannot_write_is_refused():
    # The value is pi/2, which the kernel has no node for: refused, never +oo.
    with pytest.raises(qv.LimitError) as info:
        qv.limit(build("atan(x) + sqrt(x + 1) - sqrt(x)"), X, INF)
    assert info.value.code == "E-LIMIT-005"


R = "(sqrt(I(5)) - 1)/2"
# (expression, point, dir, points toward the point): the value is checked by
# mpmath at a = 7/10 (for the cases in a) at the points.
ZEROS = [
    ("sqrt(x)*(sinh(1/x) - sinh(I(0)))", "oo", None, ["1e10", "1e20"]),
    ("x**2*(tanh(1/sqrt(x)) - tanh(I(0)))", "oo", None, ["1e10", "1e20"]),
    ("x/(1 - sqrt(1 - x)*cos(a)**2 - sqrt(1 + x)*sin(a)**2)", 0, "+", ["1e-15", "1e-25"]),
    ("(x - " + R + ")/(x**2 + x - 1)", R, None, ["1e-15", "1e-25"]),
]


@pytest.mark.parametrize("text, point, direction, points", ZEROS)
def test_constants_that_are_zero_are_read_as_zero(text, point, direction, points):
    at = INF if point == "oo" else (P.integer(point) if isinstance(point, int) else build(point))
    got = qv.limit(build(text), X, at, direction)
    value = sympy_value(got, a=sympy.Rational(7, 10))
    with mpmath.workdps(80):
        a = mpmath.mpf(7) / 10
        if point == "oo":
            near = [numeric(text, mpmath.mpf(p)) for p in points]
        else:
            base = mpmath.mpf(0) if isinstance(point, int) else numeric(point, None)
            near = [numeric(text, base + mpmath.mpf(p), a) for p in points]
    if value == sympy.oo:
        assert near[1] > near[0] > 1e3, (text, near)
    else:
        assert abs(complex(sympy.N(value, 40)) - complex(near[-1])) < 1e-6, (text, got, near)


def test_series_folds_a_function_value_at_zero():
    s = qv.series(qv.sinh(X) - qv.sinh(P.integer(0)), X, P.integer(0), 3)
    assert "sinh" not in str(s)
    assert str(s.expr) == str(qv.series(qv.sinh(X), X, P.integer(0), 3).expr)


def test_a_pole_at_an_algebraic_point_is_not_substituted():
    r = build(R)
    with pytest.raises(qv.LimitError) as info:
        qv.limit(1 / (X**2 + X - 1), X, r)
    assert info.value.code == "E-LIMIT-003"
    assert qv.limit(1 / (X**2 + X - 1), X, r, "+") == INF
