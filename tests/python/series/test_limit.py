"""quorvane.limit: a held table of limits checked against SymPy's limit and
numerically (mpmath, at enough digits for the cancellation, at points
approaching the limit point), the direction
texts, the errors with their codes, and the faults of the sign and cofactor
handling at infinity."""
import mpmath
import pytest
import sympy

import quorvane as qv

P = qv.ExprPool()
X = P.symbol("x")
INF = P.pos_infinity()
NEG_INF = P.integer(-1) * INF

QV_NAMES = {"x": X, "exp": qv.exp, "log": qv.log, "sin": qv.sin, "cos": qv.cos, "tan": qv.tan, "sqrt": qv.sqrt,
            "sinh": qv.sinh, "cosh": qv.cosh, "atan": qv.atan}
SX = sympy.Symbol("x", real=True)
SP_NAMES = {"x": SX, "exp": sympy.exp, "log": sympy.log, "sin": sympy.sin, "cos": sympy.cos, "tan": sympy.tan,
            "sqrt": sympy.sqrt, "sinh": sympy.sinh, "cosh": sympy.cosh, "atan": sympy.atan}


def qv_expr(text):
    return eval(text, {}, dict(QV_NAMES))


def qv_point(point):
    return {"oo": INF, "-oo": NEG_INF}.get(point) if isinstance(point, str) else P.integer(point)


def to_sympy(e):
    text = str(e).replace("^", "**").replace("\u221e", "oo")
    return sympy.sympify(text, locals={"oo": sympy.oo})


# (expression in Python syntax, point, dir): rational, L'Hôpital, series and
# Gruntz cases, one- and two-sided.
CASES = [
    ("sin(x)/x", 0, None), ("(1 - cos(x))/x**2", 0, None), ("(x**2 - 1)/(x - 1)", 1, None),
    ("x*log(x)", 0, "+"), ("log(x)*x", 0, "+"), ("1/x", 0, "+"), ("1/x", 0, "-"), ("-3/x**2", 0, None),
    ("1/x**3", 0, "-"), ("(exp(x) - 1 - x)/x**2", 0, None), ("tan(x)/x", 0, "+"), ("sinh(x)/sin(x)", 0, None),
    ("(sqrt(1 + x) - 1)/x", 0, None), ("(x**3 + 2*x)/(x - 5)", 2, None), ("atan(x)/x", 0, "-"),
    ("(x**2 + 1)/(2*x**2 + 3)", "oo", None), ("(x**3 + 1)/(x**2 + 7)", "oo", None), ("(x + 1)/(x**2 + 1)", "oo", None),
    ("(x**3 + 1)/(x**2 + 7)", "-oo", None), ("(2*x**2 - x)/(3*x**2 + 1)", "-oo", None), ("exp(x)", "-oo", None),
    ("x*exp(-x)", "oo", None), ("exp(x)/x", "oo", None), ("x**5*exp(-x)", "oo", None), ("exp(x)/exp(2*x)", "oo", None),
    ("(exp(x + 1) + 1)/(exp(x) + 1)", "oo", None), ("-x*exp(x)", "oo", None), ("-exp(x)/x", "oo", None),
    ("(1 + 1/x)**x", "oo", None), ("x**(1/x)", "oo", None), ("exp(x)*(exp(1/x - exp(-x)) - exp(1/x))", "oo", None),
    ("log(x)/x", "oo", None), ("exp(x)/(exp(x) + x)", "oo", None), ("(exp(x) - exp(-x))/(exp(x) + exp(-x))", "oo", None),
    ("exp(x**2)/exp(x)", "oo", None), ("exp(x)*exp(-x**2)", "oo", None), ("x/exp(sqrt(x))", "oo", None),
    ("(1 + 2/x)**x", "oo", None), ("x*(exp(1/x) - 1)", "oo", None), ("exp(x) - x", "oo", None),
]


@pytest.mark.parametrize("text, point, direction", CASES)
def test_limit_agrees_with_sympy(text, point, direction):
    got = qv.limit(qv_expr(text), X, qv_point(point), direction)
    sp_point = {"oo": sympy.oo, "-oo": -sympy.oo}.get(point, point) if isinstance(point, str) else point
    want = sympy.limit(eval(text, {}, dict(SP_NAMES)), SX, sp_point, direction or "+-")
    assert sympy.simplify(to_sympy(got) - want) == 0 if want.is_finite else to_sympy(got) == want, (text, got, want)


# Finite limits approached numerically: the values at the points close in on
# the limit (exp(x)·(…) at x = 30000 cancels 13,000 digits).
NUMERIC = [
    ("(1 + 1/x)**x", "oo", [10**8, 10**12, 10**16]),
    ("x**(1/x)", "oo", [10**20, 10**30, 10**40]),
    ("exp(x)*(exp(1/x - exp(-x)) - exp(1/x))", "oo", [300, 3000, 30000]),
    ("(exp(x + 1) + 1)/(exp(x) + 1)", "oo", [20, 40, 80]),
    ("(1 - cos(x))/x**2", 0, [mpmath.mpf(10) ** -5, mpmath.mpf(10) ** -10, mpmath.mpf(10) ** -15]),
    ("x*(exp(1/x) - 1)", "oo", [10**6, 10**9, 10**12]),
]


@pytest.mark.parametrize("text, point, points", NUMERIC)
def test_finite_limits_agree_with_evaluation_near_the_point(text, point, points):
    got = qv.limit(qv_expr(text), X, qv_point(point))
    value = complex(sympy.N(to_sympy(got), 50)).real
    f = sympy.lambdify(SX, eval(text, {}, dict(SP_NAMES)), "mpmath")
    with mpmath.workdps(15000):
        errors = [abs(f(mpmath.mpf(p)) - value) for p in points]
    # Every case converges at least like 1/x: its error at the last point
    # is far below the first one's and below 1e-3.
    assert errors[-1] < 1e-3 and errors[-1] < errors[0] / 50, (text, got, errors)


def test_the_sign_of_a_pole_needs_a_known_coefficient_sign():
    a = P.symbol("a")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(a / X**2, X, P.integer(0))
    assert info.value.code == "E-LIMIT-005"
    b = P.symbol("b", "positive")
    assert qv.limit(b / X**2, X, P.integer(0)) == INF
    assert str(qv.limit(-b / X**2, X, P.integer(0))) == str(NEG_INF)
    assert qv.limit(qv.exp(P.integer(1)) / X**2, X, P.integer(0)) == INF
    # A closed constant's sign comes from its value: log 2 > 0, 1 - e < 0.
    log2 = qv.log(P.integer(2))
    assert str(qv.limit(-log2 / X**2, X, P.integer(0))) == str(NEG_INF)
    assert qv.limit((1 - qv.exp(P.integer(1))) / X, X, P.integer(0), "-") == INF
    assert qv.limit(X**3 * qv.exp(-X * log2), X, INF) == P.integer(0)
    # A positive parameter also fixes the sign of a leading term at infinity.
    assert qv.limit(b * qv.exp(X) / X, X, INF) == INF
    assert str(qv.limit(-b * X * qv.exp(X), X, INF)) == str(NEG_INF)


def test_an_infinite_leading_term_of_unknown_sign_is_no_result():
    a = P.symbol("a")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(a * qv.exp(X), X, INF)
    assert info.value.code == "E-LIMIT-005"


@pytest.mark.parametrize("direction, expected", [
    (None, "two"), ("+-", "two"), ("", "two"), ("++", "two"), ("x", "two"), ("+ -", "two"), ("\ud800", "two"),
    ("+", "+"), (" + ", "+"), ("\u2003+\n", "+"), ("-", "-"), ("\t-", "-"),
])
def test_direction_texts(direction, expected):
    if expected == "two":
        with pytest.raises(qv.LimitError) as info:
            qv.limit(1 / X, X, P.integer(0), direction)
        assert info.value.code == "E-LIMIT-003"
    else:
        got = qv.limit(1 / X, X, P.integer(0), direction)
        assert str(got) == str(INF if expected == "+" else NEG_INF)


def test_a_str_subclass_is_read_as_its_text():
    class Sly(str):
        def strip(self, *args):
            return 42

    assert str(qv.limit(1 / X, X, P.integer(0), Sly(" + "))) == str(INF)


def test_two_sided_pole_error_text_code_and_span():
    with pytest.raises(qv.LimitError) as info:
        qv.limit(1 / X, X, P.integer(0))
    assert str(info.value) == ("two-sided limit undefined at this pole; pass direction Plus or Minus\n"
                               "Remediation: use LimitDirection::Plus or Minus matching the desired one-sided approach")
    assert (info.value.code, info.value.span) == ("E-LIMIT-003", None)
    assert isinstance(info.value, qv.QuorvaneError)


def test_log_of_the_variable_at_zero():
    assert str(qv.limit(qv.log(X), X, P.integer(0), "+")) == str(NEG_INF)
    for direction in ("-", None):
        with pytest.raises(qv.LimitError):
            qv.limit(qv.log(X), X, P.integer(0), direction)
    assert qv.limit(qv.log(X), X, INF) == INF
    assert qv.limit(qv.exp(X), X, P.integer(0)) == P.integer(1)


def test_constants_and_division_by_zero():
    assert qv.limit(qv.sin(P.integer(0)) + P.symbol("c"), X, INF) == P.symbol("c")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(P.integer(0).pow_expr(P.integer(-1)), X, P.integer(3))
    assert info.value.code == "E-LIMIT-005"


def test_infinity_points_by_domain():
    real_inf = P.symbol("\u221e", "real")
    assert qv.limit(1 / X, X, real_inf) == P.integer(0)
    # An integer-domain "∞" is an ordinary symbol: the limit substitutes it.
    int_inf = P.symbol("\u221e", "integer")
    assert qv.limit(X + 1, X, int_inf) == int_inf + 1
    # -2·∞ is no way of writing minus infinity: a finite point.
    assert qv.limit(X, X, P.integer(-2) * INF) == qv.simplify(P.integer(-2) * INF).value


def test_arguments():
    e = qv.limit(expr=qv.sin(X) / X, var=X, point=P.integer(0), dir="+")
    assert isinstance(e, qv.Expr) and not hasattr(e, "steps")
    with pytest.raises(TypeError):
        qv.limit(X, X, 0)
    with pytest.raises(TypeError):
        qv.limit(X, X, P.integer(0), 1)
