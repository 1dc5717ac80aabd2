"""Square roots and other fractional powers of even- and odd-order zeros: a
series refuses such a branch point unless the variable is known positive,
a one-sided limit expands in a variable of that side's sign, and a two-sided
limit whose sides differ is refused. Every value is checked against mpmath at
points approaching the limit point from the side asked for."""
import mpmath
import pytest
import sympy

import quorvane as qv

P = qv.ExprPool()
X = P.symbol("x")
INF = P.pos_infinity()

QV_NAMES = {"x": X, "sqrt": qv.sqrt, "cos": qv.cos, "sin": qv.sin, "exp": qv.exp, "log": qv.log, "tanh": qv.tanh,
            "sinh": qv.sinh, "R": P.rational}
MP_NAMES = {"sqrt": mpmath.sqrt, "cos": mpmath.cos, "sin": mpmath.sin, "exp": mpmath.exp, "log": mpmath.log,
            "tanh": mpmath.tanh, "sinh": mpmath.sinh, "R": lambda a, b: mpmath.mpf(a) / b}


def qv_value(e):
    """A finite limit value as a complex number, or +inf / -inf."""
    text = str(e).replace("^", "**")
    if "\u221e" in text:
        return float("-inf") if "-1" in text else float("inf")
    return complex(sympy.N(sympy.sympify(text), 40))


def near(text, point, direction, k):
    f = lambda x: eval(text, {}, dict(MP_NAMES, x=x))  # noqa: E731
    with mpmath.workdps(150):
        h = mpmath.mpf(10) ** -k
        return complex(f(point + h if direction == "+" else point - h))


# (expression, point, dir, expected): "refuse" means the two sides differ.
CASES = [
    ("sqrt(x**2)/x", 0, "-", -1), ("sqrt(x**2)/x", 0, "+", 1), ("sqrt(x**2)/x", 0, None, "refuse"),
    ("sqrt((x - 1)**2)/(x - 1)", 1, "-", -1), ("sqrt((x - 1)**2)/(x - 1)", 1, "+", 1),
    ("sqrt(1 - cos(x))/x", 0, "-", -mpmath.sqrt(2) / 2), ("sqrt(1 - cos(x))/x", 0, "+", mpmath.sqrt(2) / 2),
    ("x/sqrt(1 - cos(x))", 0, None, "refuse"), ("x/sqrt(1 - cos(x))", 0, "-", -mpmath.sqrt(2)),
    ("1/sqrt(x**2)", 0, "-", float("inf")), ("1/sqrt(x**2)", 0, None, float("inf")),
    ("sin(x)/sqrt(1 - cos(x))", 0, "-", -mpmath.sqrt(2)), ("sin(x)/sqrt(1 - cos(x))", 0, "+", mpmath.sqrt(2)),
    ("sqrt(x**2 + x**3)/x", 0, "-", -1), ("(x**2)**R(3, 2)/x**3", 0, "-", -1),
    ("(x**2)**R(3, 2)/x**3", 0, None, "refuse"), ("sqrt(x**4)/x**2", 0, None, 1),
    ("(x**3)**R(1, 3)/x", 0, "+", 1),
    # A root of an even-order zero beside other vanishing factors, or under a
    # numerator that vanishes faster: every step (L'Hôpital's included) reads
    # it with its side's sign, so the sides agree where the limit exists.
    ("x**2/sqrt(x**2 + x**4)", 0, "+", 0), ("x**2/sqrt(x**2 + x**4)", 0, None, 0),
    ("x**3/sqrt(x**2 + x**4)", 0, "+", 0), ("x**3/sqrt(x**2 + x**4)", 0, None, 0),
    ("x**2/sqrt(x**2*(1 + x))", 0, "+", 0), ("x**2/sqrt(1 - cos(x))", 0, "+", 0),
    ("x**2/sqrt(2 - 2*cos(x))", 0, "+", 0), ("(sin(x) - x)/sqrt(1 - cos(x))", 0, "+", 0),
    ("(sin(x) - x)/sqrt(1 - cos(x))", 0, None, 0), ("x**3/sqrt(1 - cos(x))", 0, None, 0),
    ("x**2*sqrt(x**4 + x**6)/sqrt(x**4 + x**6)", 0, "+", 0),
    ("sin(x)**2*sqrt(x**4 + x**6)/sqrt(x**4 + x**6)", 0, "+", 0),
    ("sin(x)**2*sqrt(x**4 + x**6)/sqrt(x**4 + x**6)", 0, "-", 0),
    ("sqrt(x**2 + x**4)*tanh(sinh(x))/(sin(x) - x)", 0, "+", float("-inf")),
    ("(exp(x) - 1 - x)/sqrt(1 - cos(x))", 0, None, 0),
    ("(3 - x)*sqrt(x**2)/sqrt(x**4 + x**6)", 0, "+", float("inf")),
    ("((exp(x) - 1 - x) + sqrt(1 - cos(x)))/sqrt(1 - cos(x))", 0, "+", 1),
    ("cos(x)*log(cos(x))/sqrt(x**2 + x**4)", 0, "+", 0),
    ("(x**3 + sqrt(x**2 + x**4))/log(cos(x))", 0, "+", float("-inf")),
]


@pytest.mark.parametrize("text, point, direction, expected", CASES)
def test_branch_point_limits_take_the_sign_of_their_side(text, point, direction, expected):
    e = eval(text, {}, dict(QV_NAMES))
    if isinstance(expected, str):
        with pytest.raises(qv.LimitError) as info:
            qv.limit(e, X, P.integer(point), direction)
        assert info.value.code == "E-LIMIT-003"
        # Finite sides that differ are no pole, and the message says so.
        assert "the limits from the two sides differ" in str(info.value)
        # The two sides do differ.
        assert abs(near(text, point, "+", 20) - near(text, point, "-", 20)) > 1e-3
        return
    got = qv_value(qv.limit(e, X, P.integer(point), direction))
    sides = [direction] if direction else ["+", "-"]
    if isinstance(expected, float) and mpmath.isinf(expected):
        assert got == expected, (text, got)
        for side in sides:
            values = [near(text, point, side, k) for k in (10, 20)]
            assert all(abs(v.imag) < 1e-20 and v.real * expected > 0 for v in values)
            assert abs(values[1]) > abs(values[0]) * 1e5
        return
    assert abs(got - complex(expected)) < 1e-30, (text, got, expected)
    for side in sides:
        errors = [abs(near(text, point, side, k) - got) for k in (8, 16, 30)]
        assert errors[2] < 1e-20 and errors[2] <= errors[0], (text, side, errors)


BRANCHES = ["sqrt(x**2 + x**3)", "sqrt(x**2)", "(x**3)**R(1, 3)", "(x**2)**R(3, 2)", "sqrt(1 - cos(x))"]


@pytest.mark.parametrize("text", BRANCHES)
def test_series_refuses_a_branch_point_of_a_real_variable(text):
    with pytest.raises(qv.SeriesError) as info:
        qv.series(eval(text, {}, dict(QV_NAMES)), X, P.integer(0), 4)
    assert info.value.code == "E-SERIES-003"


@pytest.mark.parametrize("text", BRANCHES)
def test_series_of_a_positive_variable_expands_the_branch_as_that_side(text):
    p = P.symbol("p", "positive")
    e = eval(text, {}, dict(QV_NAMES, x=p))
    s = qv.series(e, p, P.integer(0), 6).expr
    f = lambda v: eval(text, {}, dict(MP_NAMES, x=v))  # noqa: E731
    lead = sympy.sympify(str(s).replace("^", "**").replace("O(", "0*("))
    with mpmath.workdps(50):
        for v in (mpmath.mpf(10) ** -3, mpmath.mpf(10) ** -4):
            want = f(v)
            have = complex(sympy.N(lead.subs(sympy.Symbol("p"), sympy.Rational(str(v))), 50))
            # The truncation error is O(p^6) relative to the value's own size.
            assert abs(have - complex(want)) < 1e-12, (text, s)


@pytest.mark.parametrize("name, point", [("__lt_inf", "oo"), ("__lt_ninf", "-oo"), ("__limit_side0", 0)])
def test_a_symbol_named_like_a_generated_variable_stays_a_parameter(name, point):
    a = P.symbol(name, "positive")
    b = P.symbol(name)
    at = {"oo": INF, "-oo": P.integer(-1) * INF}.get(point, P.integer(0))
    for s in (a, b):
        e = s * X / (X + 1) if point != 0 else s * qv.sqrt(X**2) / X
        assert qv.limit(e, X, at, "+") == s


def test_a_root_of_an_even_order_zero_at_an_irrational_point():
    # t = x + sqrt(3): t^2·sqrt(1 + t^2)·exp(t)/(t^3/2 + …) from the left of
    # -sqrt(3) tends to -∞.
    t = X + qv.sqrt(P.integer(3))
    e = qv.exp(t) * qv.sqrt(t**4 + t**6) / (qv.tan(t) - qv.sin(t))
    assert qv.limit(e, X, -qv.sqrt(P.integer(3)), "-") == P.integer(-1) * INF
    with mpmath.workdps(80):
        f = lambda u: mpmath.exp(u) * mpmath.sqrt(u**4 + u**6) / (mpmath.tan(u) - mpmath.sin(u))  # noqa: E731
        values = [f(-mpmath.mpf(10) ** -k) for k in (8, 16, 30)]
    assert all(v < 0 for v in values) and abs(values[2]) > abs(values[0]) * 1e20
