"""quorvane.limit: a held table of limits checked against SymPy's limit and
numerically (mpmath, at enough digits for the cancellation, at points
approaching the limit point), the direction
texts, the errors with their codes, and the faults of the sign and cofactor
handling at infinity."""
import mpmath
import pytest
import sympy

import quorvane as qv
from conftest import constants_without_a_value

P = qv.ExprPool()
X = P.symbol("x")
INF = P.pos_infinity()
NEG_INF = P.integer(-1) * INF

QV_NAMES = {"x": X, "exp": qv.exp, "log": qv.log, "sin": qv.sin, "cos": qv.cos, "tan": qv.tan, "sqrt": qv.sqrt,
            "sinh": qv.sinh, "cosh": qv.cosh, "atan": qv.atan, "Rational": P.rational, "I": P.integer}
SX = sympy.Symbol("x", real=True)
SP_NAMES = {"x": SX, "exp": sympy.exp, "log": sympy.log, "sin": sympy.sin, "cos": sympy.cos, "tan": sympy.tan,
            "sqrt": sympy.sqrt, "sinh": sympy.sinh, "cosh": sympy.cosh, "atan": sympy.atan, "Rational": sympy.Rational,
            "I": sympy.Integer}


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
    # the point's value is not the limit: the base or exponent divides by zero there
    ("(1 + x)**(1/x)", 0, None), ("(1 + 2*x)**(1/x)", 0, "-"), ("1/log(x)", 1, "+"), ("1/log(x)", 1, "-"),
    ("(x + 1)/(2*x)", "oo", None), ("(x**2 + x)/(3*x**2)", "-oo", None), ("x**x", 0, "+"),
    # x itself in the comparison of growth, and rational powers of the representative
    ("sqrt(x + 1) - sqrt(x)", "oo", None), ("sqrt(x**2 + x) - x", "oo", None), ("x/(sqrt(x**2 + 1) + x)", "oo", None),
    ("(x - sqrt(x))/(x + sqrt(x))", "oo", None), ("x - 2*sqrt(x)", "oo", None), ("(sqrt(x) - x)/sqrt(x)", "oo", None),
    ("sqrt(x)*log(1 + 1/x)", "oo", None), ("log(x + exp(x)) - x", "oo", None), ("exp(-x)/exp(sqrt(x))", "oo", None),
    ("exp(x)*(exp(exp(-2*x)) - 1)", "oo", None), ("exp(x + exp(-2*x)) - exp(x)", "oo", None),
    # hyperbolic functions are exponentials; multiples of log x
    ("exp(-x)*sinh(x)", "oo", None), ("exp(-2*x)*cosh(x)**2", "oo", None), ("cosh(x) - sinh(x)", "oo", None),
    ("sinh(x)/x", "oo", None), ("3*log(x)", "oo", None), ("-log(x)", "oo", None), ("log(x)**2", "oo", None),
    # a positive rational power of the variable at 0, substituted
    ("x**Rational(2, 3)", 0, "-"), ("x**Rational(2, 3)", 0, None), ("(x**2)**Rational(1, 4)", 0, "-"),
    # a bounded call beside a vanishing factor; roots read off the leading term
    ("x*sin(1/x)", "oo", None), ("x*sqrt((2/x)**2)", "oo", None), ("x*sqrt((3/x)**4 + (3/x)**6)", "oo", None),
    ("sqrt(x**2 + 1)/x", "-oo", None), ("sqrt(4*x**2 + x)/x", "oo", None), ("(x**3 + 1)**Rational(1, 3)/x", "oo", None),
    # a power in its exponent differentiated as the exponential it is
    ("(I(2)**x - 1)/x", 0, None), ("(I(3)**x - I(2)**x)/x", 0, "+"), ("x*(I(2)**(1/x) - 1)", "oo", None),
    # exponentials at -oo that grow: exp(1/t) at t = 0 from below has no expansion (refused before)
    ("exp(-x)", "-oo", None), ("exp(-x)/x**3", "-oo", None), ("(x + exp(-x))/x**2", "-oo", None),
    ("x**4*exp(x)", "-oo", None), ("sinh(x)", "-oo", None), ("exp(-x)/exp(x**2)", "-oo", None),
    # read at +oo after x -> -x, exponentials and roots with the rest: a sum
    # of such terms in one walk, not by the change of variable's poles
    ("x*exp(x) + x**2*exp(2*x) + x**3*exp(3*x)", "-oo", None), ("(x**2 + exp(-x))/(x**3 + 2*exp(-x))", "-oo", None),
    ("x*sqrt(x**2 + 1)/(x**2 + exp(x))", "-oo", None), ("sin(sin(exp(x)))/exp(x)", "-oo", None),
    # roots and calls of 1/x, exp and log of it among them, at either end:
    # the change of variable before the Gruntz algorithm
    ("sqrt(x**2 + x) + x", "-oo", None), ("sqrt(x**2 + 1) + x", "-oo", None), ("sqrt(x**2 - x) - x", "oo", None),
    ("(x**3 + x**2)**Rational(1, 3) - x", "oo", None), ("sqrt(x**2 + x) - sqrt(x**2 - x)", "-oo", None),
    ("x*(exp(1/x) - 1)", "-oo", None), ("x*log(1 + 2/x)", "-oo", None), ("x*sinh(3/x)", "oo", None),
    ("x**2*(1 - cos(1/x))", "-oo", None), ("x*(exp(sin(1/x)) - 1)", "-oo", None), ("x*log(1 + tan(1/x))", "oo", None),
]


@pytest.mark.parametrize("text, point, direction", CASES)
def test_limit_agrees_with_sympy(text, point, direction):
    got = qv.limit(qv_expr(text), X, qv_point(point), direction)
    sp_point = {"oo": sympy.oo, "-oo": -sympy.oo}.get(point, point) if isinstance(point, str) else point
    want = sympy.limit(eval(text, {}, dict(SP_NAMES)), SX, sp_point, direction or "+-")
    assert sympy.simplify(to_sympy(got) - want) == 0 if want.is_finite else to_sympy(got) == want, (text, got, want)


# Finite limits approached numerically: the values at the points close in on
# the limit (exp(x)·(…) at x = 30000 cancels 13,000 digits). Points below a
# finite limit point approach it from below: there x^(2/3) is complex on the
# principal branch and its modulus is what tends to the limit.
TINY = [mpmath.mpf(10) ** -5, mpmath.mpf(10) ** -10, mpmath.mpf(10) ** -15]
NUMERIC = [
    ("(1 + 1/x)**x", "oo", None, [10**8, 10**12, 10**16]),
    ("x**(1/x)", "oo", None, [10**20, 10**30, 10**40]),
    ("exp(x)*(exp(1/x - exp(-x)) - exp(1/x))", "oo", None, [300, 3000, 30000]),
    ("(exp(x + 1) + 1)/(exp(x) + 1)", "oo", None, [20, 40, 80]),
    ("(1 - cos(x))/x**2", 0, None, TINY),
    ("x*(exp(1/x) - 1)", "oo", None, [10**6, 10**9, 10**12]),
    ("sqrt(x**2 + x) - x", "oo", None, [10**6, 10**9, 10**12]),
    ("x/(sqrt(x**2 + 1) + x)", "oo", None, [10**3, 10**6, 10**9]),
    ("x**Rational(2, 3)", 0, "-", [-p for p in TINY]),
    ("x**Rational(2, 3)", 0, None, [-p for p in TINY]),
    ("x**Rational(2, 3)", 0, "+", TINY),
    ("(x**2)**Rational(1, 4)", 0, "-", [-p for p in TINY]),
    ("(x**2)**Rational(1, 4)", 0, None, TINY),
]


@pytest.mark.parametrize("text, point, direction, points", NUMERIC)
def test_finite_limits_agree_with_evaluation_near_the_point(text, point, direction, points):
    got = qv.limit(qv_expr(text), X, qv_point(point), direction)
    value = complex(sympy.N(to_sympy(got), 50)).real
    # A zero limit is the number 0 itself, not an unfolded form such as 0^(2/3).
    assert value != 0 or got == P.integer(0), (text, got)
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
    assert str(info.value) == ("two-sided limit undefined at this pole: +∞ from one side, −∞ from the other; "
                               'pass dir="+" or dir="-" for a one-sided limit\n'
                               'Remediation: pass dir="+" for the limit from above or dir="-" for the limit from below')
    assert (info.value.code, info.value.span) == ("E-LIMIT-003", None)
    assert isinstance(info.value, qv.QuorvaneError)


@pytest.mark.parametrize("text, point, value", [
    # A rational limit reads as the number it is, a root as the power: the
    # Gruntz algorithm's exponentials (exp(log(4)/2)) do not show.
    ("x*sqrt((2/x)**2)", "oo", "2"), ("sqrt(4*x**2 + x)/x", "oo", "2"), ("x*sqrt((3/x)**4 + (3/x)**6)", "oo", "0"),
    ("sqrt(2*x**2 + 1)/x", "oo", "2^(1/2)"), ("(8*x**3 + x)**Rational(2, 3)/x**2", "oo", "4"),
    ("sqrt(x**2 + 1)/x", "-oo", "-1"),
])
def test_limit_values_read_as_numbers(text, point, value):
    assert str(qv.limit(qv_expr(text), X, qv_point(point))) == value


def test_a_power_of_a_value_negative_at_the_point_over_a_zero_is_not_finite():
    # (x - 5)^(1/3) tends to the principal (-5)^(1/3), which is not zero:
    # over x it has no finite limit (nor a real sign to make it ±∞).
    e = (X - 5) ** P.rational(1, 3) / X
    for direction in ("+", "-", None):
        with pytest.raises(qv.LimitError):
            qv.limit(e, X, P.integer(0), direction)


@pytest.mark.parametrize("build, text", [
    # A point of a huge degree is refused at once (before: minutes of ball
    # arithmetic on sin(y^(10^9)) out of Ctrl-C's reach).
    (lambda y: (qv.sin(X) / X, y ** P.integer(10**9)),
     "limit: the point has degree 1000000000 in its symbols, above the cap 1048576"),
    # The series the limit needs passes a cap of series: the cap is named.
    (lambda y: ((P.add([P.symbol(f"a{i}") * X**i for i in range(65)]) + 1) / qv.sin(X) ** 2, P.integer(0)),
     "series: more than 64 constants that are not rational"),
])
def test_caps_are_the_limit_areas_error(build, text):
    expr, point = build(P.symbol("y"))
    with pytest.raises(qv.LimitError) as info:
        qv.limit(expr, X, point)
    assert info.value.code == "E-LIMIT-006" and str(info.value).split("\nRemediation: ")[0] == text


# c = log(10^80 + exp(-1000)) - log(10^80) is about 10^-514 > 0, but its
# balls at the zero test's precision hold zero: a numeric "zero" is no proof,
# and taken for one it gave -1 for c·exp(x) - 1 at ∞ and 1 for (x + c)/x at
# 0+. Every case is refused (or would have to be right).
TINY_C = qv.log(P.integer(10**80) + qv.exp(P.integer(-1000))) - qv.log(P.integer(10**80))


@pytest.mark.parametrize("build, point, direction", [
    (lambda: TINY_C * qv.exp(X) - 1, INF, None), (lambda: TINY_C * X - 1, INF, None),
    (lambda: (TINY_C * X + 1) / (X + 1), INF, None), (lambda: (X + TINY_C) / X, P.integer(0), "+"),
    (lambda: TINY_C / X, P.integer(0), "+"), (lambda: (qv.sin(X) + TINY_C) / X, P.integer(0), None),
])
def test_a_value_the_zero_test_cannot_decide_is_no_zero(build, point, direction):
    with pytest.raises(qv.LimitError):
        qv.limit(build(), X, point, direction)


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


@pytest.mark.parametrize("name", list(constants_without_a_value(qv.ExprPool())))
def test_a_constant_without_a_value_has_no_limit(name):
    """log 0, Γ(-1), K(1), tan(π/2), 0^(-1/2) and a NaN were returned as the
    limit of a constant, and c·y as the limit of c·y; where the constant has
    no value there is none, at a finite point and at infinity."""
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    c = constants_without_a_value(pool)[name]
    for expr, point in ((c, pool.integer(1)), (c * y, pool.integer(0)), (c + y, pool.pos_infinity())):
        with pytest.raises(qv.LimitError):
            qv.limit(expr, y if expr is not c else x, point)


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


@pytest.mark.parametrize("var", [X + 1, qv.sin(X), 2 * X, P.integer(2)])
def test_the_variable_must_be_a_symbol(var):
    # As diff and integrate: a limit "in" x + 1 has no meaning; it returned
    # sin(x)/x for x + 1 and 0 for sin(x).
    with pytest.raises(ValueError) as info:
        qv.limit(qv.sin(X) / X, var, P.integer(0))
    assert str(info.value) == f"argument 'var' must be a Symbol, got {var}"
    with pytest.raises(ValueError) as info:
        qv.diff(qv.sin(X) / X, var)
    assert str(info.value) == f"argument 'var' must be a Symbol, got {var}"


# At a pole or a jump the value at the point is no limit: these must be
# answered by a strategy or refused, never returned as log(0), sign(0)...
# (A one-sided limit at a step is the step's value on that side:
# test_limit_sign_changes.py.)
@pytest.mark.parametrize("text, point, direction", [
    ("log(x)/2", 0, "+"), ("log(x*x)", 0, None), ("log(abs(x))", 0, None),
    ("floor(x)", 0, None), ("ceil(x)", 2, None), ("gamma(x)", -1, "+"), ("1/sqrt(x)", 0, "+"),
])
def test_no_value_is_read_off_a_singularity(text, point, direction):
    _answer_is_infinite_or_refused(text, point, direction)


# Unbounded calls of x that the comparison of growth cannot rank: the limit
# does not exist or needs more than exp-log reasoning; never 0.
@pytest.mark.parametrize("text, allowed", [
    ("exp(-x)*gamma(x)", {str(INF)}), ("exp(-x)*tan(x)", set()), ("exp(-x)/cos(x)", set()),
    ("exp(-x)*exp(x*sin(x))", set()),
])
def test_unbounded_calls_at_infinity_are_not_read_as_coefficients(text, allowed):
    names = dict(QV_NAMES, gamma=qv.gamma)
    try:
        got = qv.limit(eval(text, {}, names), X, INF)
    except qv.LimitError as err:
        assert err.code == "E-LIMIT-005"
        return
    assert str(got) in allowed, (text, got)


def _answer_is_infinite_or_refused(text, point, direction):
    names = dict(QV_NAMES, abs=qv.abs, sign=qv.sign, floor=qv.floor, ceil=qv.ceil, gamma=qv.gamma, tanh=qv.tanh)
    try:
        got = qv.limit(eval(text, {}, names), X, qv_point(point), direction)
    except qv.LimitError as err:
        assert err.code in ("E-LIMIT-002", "E-LIMIT-003", "E-LIMIT-005")
        return
    assert str(got) in (str(INF), str(NEG_INF)), (text, got)


def test_values_are_folded_numbers():
    assert str(qv.limit((X + 1) / (2 * X), X, INF)) == "1/2"
    assert qv.limit(qv.sqrt(X), X, P.integer(0), "+") == P.integer(0)


def _generated_cases(seed=34):
    """Random rational functions at points (each side, and poles put at the
    point) and at both infinities, and random quotients, products and
    differences of exp-log atoms at plus infinity."""
    import random
    rng = random.Random(seed)

    def poly(degree):
        coefficients = [rng.randint(-4, 4) for _ in range(degree + 1)]
        coefficients[-1] = coefficients[-1] or 1
        return "(" + " + ".join(f"({c})*x**{i}" for i, c in enumerate(coefficients)) + ")"

    cases = []
    for _ in range(12):
        point = rng.choice([0, 1, -1, 2, "oo", "-oo"])
        direction = rng.choice([None, "+", "-"]) if isinstance(point, int) else None
        num, den = poly(rng.randint(0, 3)), poly(rng.randint(1, 3))
        if isinstance(point, int) and rng.random() < 0.6:
            den = f"(x - ({point}))**{rng.randint(1, 2)}*{den}"
            num = f"(x - ({point}))**{rng.randint(0, 2)}*{num}"
        cases.append((f"{num}/{den}", point, direction, True))
    atoms = ["x", "log(x)", "exp(x)", "exp(-x)", "exp(x**2)", "x**2", "sqrt(x)", "exp(sqrt(x))", "exp(2*x)"]
    for _ in range(12):
        a, b, c = rng.sample(atoms, 3)
        shape = rng.choice([f"{a}/{b}", f"{a}*{c}/{b}", f"({a} + {c})/({b} + 1)", f"{a} - {b}", f"({a} - {b})/{c}"])
        cases.append((shape, "oo", None, False))
    return cases


# Every generated limit is either refused with LimitError or equal to
# SymPy's; a quotient of polynomials is always answered.
@pytest.mark.parametrize("text, point, direction, must_answer", _generated_cases())
def test_generated_limits_agree_with_sympy_or_are_refused(text, point, direction, must_answer):
    try:
        got = qv.limit(qv_expr(text), X, qv_point(point), direction)
    except qv.LimitError as err:
        assert not must_answer or err.code == "E-LIMIT-003", (text, err.code)
        if err.code == "E-LIMIT-003":  # only a true pole may refuse a two-sided limit
            assert direction is None and sympy.limit(eval(text, {}, dict(SP_NAMES)), SX, point, "+").is_infinite
        return
    sp_point = {"oo": sympy.oo, "-oo": -sympy.oo}.get(point, point) if isinstance(point, str) else point
    want = sympy.limit(eval(text, {}, dict(SP_NAMES)), SX, sp_point, direction or "+-")
    assert sympy.simplify(to_sympy(got) - want) == 0 if want.is_finite else to_sympy(got) == want, (text, got, want)


def _deep_lhopital(n=200):
    # x^n/(exp(x) - its Taylor polynomial below n): one L'Hôpital step per
    # power, past the depth cap; at n = 200 the expansion the refusal tries
    # last is past its own cap too.
    import math
    t = qv.exp(X)
    for k in range(n):
        t = t - X**k / P.integer(math.factorial(k))
    return X**n / t


@pytest.mark.parametrize("build, value", [
    (lambda: qv.sin(X) ** 49 / X**49, 1),
    (lambda: X**49 / qv.sin(X) ** 49, 1),
    (lambda: (qv.exp(X) - 1) ** 60 / X**60, 1),
    (lambda: qv.tan(X) ** 100 / X**100, 1),
    (lambda: qv.log(1 + X) ** 200 / X**200, 1),
    (lambda: _deep_lhopital(60), __import__("math").factorial(60)),
])
def test_zeros_of_an_order_past_the_lhopital_depth_are_read_from_the_series(build, value):
    """A zero of order n takes n L'Hôpital steps; past the depth cap (48)
    these were refused E-LIMIT-004 although one expansion reads them."""
    assert qv.limit(build(), X, P.integer(0)) == P.integer(value)


# Calls of c/x to a power that cancels their zero at infinity, and nests of
# them: after x -> 1/t, a quotient by t^k of a zero of order k or more. At
# plus infinity L'Hôpital's rule took k steps, past the depth cap (refused)
# or differentiating the whole nest at each (seconds to minutes), while the
# mirror at minus infinity answered.
HIGH_ORDER_AT_INFINITY = [
    ("sin(1/x)**49*x**49", "1"),
    ("(1 - cos(1/x))**30*x**60", "1/1073741824"),
    ("tan(sin(1/x))**50*x**50", "1"),
    ("(1 - cos(1 - cos(1 - cos(1 - cos(1 - cos(1/x))))))*x**32", "1/2147483648"),
    ("tan(1 - cos(1 - cos(sqrt(1 + 2/x) - 1)))*x**4", "1/8"),
    ("(1 - cos(1 - cos(1 - cos(tan(exp(sqrt(1 + 1/x) - 1) - 1)))))*x**8", "1/32768"),
    ("(1 - cos(1 - cos(1 - cos(log(1 + sinh(log(1 + (exp(1 - cos(Rational(1, 7)/x)) - 1))))))))*x**5", "0"),
    ("(sqrt(1 + (1 - cos(1 - cos(1 - cos(sqrt(1 + (1 - cos(I(3)/x))) - 1))))) - 1)*x**5", "0"),
]


@pytest.mark.parametrize("point", ["oo", "-oo"])
@pytest.mark.parametrize("text, value", HIGH_ORDER_AT_INFINITY)
def test_zeros_of_high_order_at_infinity_are_read_from_the_series(text, value, point):
    got = qv.limit(qv_expr(text), X, qv_point(point))
    assert str(got) == value, (text, point, got)
    # The value near the point agrees: at |x| = 10^8 each case is within
    # 10^-7 of its limit (the next term is c/x).
    f = sympy.lambdify(SX, eval(text, {}, dict(SP_NAMES)), "mpmath")
    sign = -1 if point == "-oo" else 1
    with mpmath.workdps(400):
        near = f(sign * mpmath.mpf(10) ** 8)
    assert abs(near - mpmath.mpf(sympy.Rational(value).p) / sympy.Rational(value).q) < mpmath.mpf(10) ** -7, near


# Each reachable error: its message is the variant's text, then its
# remediation; the code is the variant's.
@pytest.mark.parametrize("build, message, code, remediation", [
    # A function of the user's own, which no rule differentiates (abs, the
    # module's own, is read by its argument's sign instead).
    (lambda: ((P.func("f", [X]) - P.func("f", [P.integer(0)])) / X, "+"), "cannot differentiate unknown function 'f'",
     "E-LIMIT-002",
     "ensure primitives have differentiation rules, or simplify before taking the limit"),
    (lambda: (_deep_lhopital(), None), "limit refinement depth exceeded", "E-LIMIT-004",
     "try manual algebra (quotient form, cancellations) or split into simpler sub-expressions"),
    (lambda: (qv.sin(X), "+"), "limit could not be computed with current rules", "E-LIMIT-005",
     "limit could not be computed \u2014 try manual algebra, or the expression may involve oscillation or "
     "non-comparable growth not yet handled"),
])
def test_error_variants(build, message, code, remediation):
    expr, direction = build()
    point = INF if code == "E-LIMIT-005" else P.integer(0)
    with pytest.raises(qv.LimitError) as info:
        qv.limit(expr, X, point, direction)
    assert str(info.value) == f"{message}\nRemediation: {remediation}"
    assert (info.value.code, info.value.remediation, info.value.span) == (code, remediation, None)
