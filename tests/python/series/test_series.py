"""series from Python: the Series object, the remainder exact to the order,
Laurent terms, the errors with their codes, and every coefficient against
SymPy's series of the same expression."""
import random

import mpmath
import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")


def to_sympy(text, names):
    return sympy.sympify(text.replace("^", "**"), locals=names)


def split(series, names):
    """The expansion's body and the argument of its remainder, as SymPy expressions
    (read term by term: SymPy's O() would take its own point 0)."""
    kind, terms = series.expr.node()
    assert kind == "add"
    body, remainder = [], []
    for t in terms:
        view = t.node()
        if view[0] == "big_o":
            remainder.append(to_sympy(str(view[1]), names))
        else:
            body.append(to_sympy(str(t), names))
    assert len(remainder) == 1, str(series)
    return sympy.Add(*body), remainder[0]


def coefficients(series, x, point, names):
    """The expansion's terms as {exponent: SymPy coefficient}, and its remainder's power of x − point."""
    body, remainder = split(series, names)
    h = sympy.Symbol("h")
    return laurent(sympy.expand(body.subs(names["x"], h + point)), h), sympy.simplify(
        remainder.subs(names["x"], h + point))


def laurent(body, h):
    out = {}
    for term in sympy.Add.make_args(body):
        c, e = term.as_coeff_exponent(h)
        out[int(e)] = sympy.simplify(out.get(int(e), 0) + c)
    return {e: c for e, c in out.items() if c != 0}


def test_series_object_and_remainder(pool, x):
    s = qv.series(1 / (x**2 * (1 - x)), x, pool.integer(0), 2)
    assert isinstance(s, qv.Series)
    assert isinstance(s.expr, qv.Expr) and str(s.expr) == str(s)
    assert repr(s) == f"Series({s})"
    names = {"x": sympy.Symbol("x")}
    terms, order = coefficients(s, x, 0, names)
    # The constant and linear terms stay, and the remainder is O(x^2).
    assert terms == {-2: 1, -1: 1, 0: 1, 1: 1}
    assert order == sympy.Symbol("h") ** 2
    assert str(qv.series(x**2, x, pool.integer(0), 2)) == "(O(x^2))"
    assert str(qv.series(expr=qv.sin(x), var=x, point=pool.integer(0), order=4)) == str(
        qv.series(qv.sin(x), x, pool.integer(0), 4))


@pytest.mark.parametrize(
    "build, code, text",
    [
        (lambda p, x: (x, 0), "E-SERIES-002", "series order must be >= 1"),
        (lambda p, x: (qv.log(x), 3), "E-SERIES-003", None),
        (lambda p, x: (qv.exp(1 / x), 3), "E-SERIES-003", None),
        (lambda p, x: (qv.sqrt(x), 2), "E-SERIES-003", None),
        # floor(x + 1) jumps at the point: named as the step it is, with its
        # values on each side.
        (lambda p, x: (qv.floor(x + 1), 2), "E-SERIES-001",
         "series: floor((x + 1)) jumps at x = 0: its value is 0 on the left and 1 on the right; no series holds "
         "across the jump"),
        # The series cap: the area's error with its code, not a plain ValueError.
        (lambda p, x: (qv.exp(x), 10001), "E-SERIES-004",
         "series: 10001 terms from the valuation to the order, above the cap 10000"),
        (lambda p, x: (1 / x**3, 9998), "E-SERIES-004",
         "series: 10001 terms from the valuation to the order, above the cap 10000"),
        # More irrational constants than the coefficient field takes.
        (lambda p, x: (p.add([p.symbol(f"a{i}") * x**i for i in range(65)]) / qv.sin(x) ** 2, 3), "E-SERIES-004",
         "series: more than 64 constants that are not rational"),
        # A coefficient past the polynomial caps of its field: a cap of the
        # series, not a plain ValueError naming the field's operation.
        (lambda p, x: (qv.sin(x * (p.symbol("y") + 1) ** p.integer(10**5)), 3), "E-SERIES-004", None),
    ],
)
def test_errors(pool, x, build, code, text):
    expr, order = build(pool, x)
    with pytest.raises(qv.SeriesError) as info:
        qv.series(expr, x, pool.integer(0), order)
    assert info.value.code == code and info.value.span is None and info.value.remediation
    if text is not None:
        assert str(info.value).split("\nRemediation: ")[0] == text


@pytest.mark.parametrize(
    "build, text",
    [
        # A Taylor expansion about an infinite point, or in something other
        # than a symbol, would hold terms in x − ∞ or treat x as a constant.
        (lambda p, x: (qv.exp(1 / x), x, p.pos_infinity()), "series: the expansion point is infinite"),
        (lambda p, x: (1 / (1 + x), x, -1 * p.pos_infinity()), "series: the expansion point is infinite"),
        (lambda p, x: (qv.exp(x), x + 1, p.integer(0)), "series: the expansion variable is not a symbol"),
        (lambda p, x: (qv.exp(x), p.integer(2), p.integer(0)), "series: the expansion variable is not a symbol"),
    ],
)
def test_points_and_variables_without_an_expansion(pool, x, build, text):
    expr, var, point = build(pool, x)
    with pytest.raises(qv.SeriesError) as info:
        qv.series(expr, var, point, 3)
    assert info.value.code == "E-SERIES-003" and str(info.value).split("\nRemediation: ")[0] == text
    if "infinite" in text:
        # Not a singularity of the expression: series at infinity are not offered.
        assert info.value.remediation == "series are expanded at finite points only; write x = 1/t and expand in t at 0"


# Odd-denominator powers of a value negative at the point: the constant
# factor is the principal power c^(p/q), as for even denominators, never
# dropped. Checked by evaluating the expansion against mpmath's principal
# power at points near the expansion point: the error shrinks like h^3.
NEGATIVE_BASES = [
    ("(x - 5)**R(1, 3)", 0), ("x**R(1, 3)", -1), ("x**R(2, 3)", -8), ("x**R(-1, 3)", -1), ("x**R(5, 3)", -1),
    ("(x**2 - 5)**R(1, 3)", 0), ("(x - 2)**R(1, 5)", 0), ("exp(x)*(x - 1)**R(1, 3)", 0),
    ("(cos(x) - 2)**R(2, 3)", 0), ("(x - 2)**R(1, 2)", 0),
    # Under a division the constant leads: (-3)^(1/3) is no zero (its modulus
    # is 3^(1/3)), though no real ball holds it.
    ("1/(x - 3)**R(1, 3)", 0), ("1/(x - 3)**R(2, 3)", 0), ("x/(x - 3)**R(1, 3)", 0),
    ("exp(x)/(x - 5)**R(1, 3)", 0), ("1/(x**2 - 7)**R(1, 5)", 0), ("(x + 1)/((x - 2)**R(1, 3)*(x - 3)**R(1, 5))", 0),
]


@pytest.mark.parametrize("text, point", NEGATIVE_BASES)
def test_powers_of_negative_values_keep_their_constant_factor(pool, x, text, point):
    names = {"x": x, "R": pool.rational, "exp": qv.exp, "cos": qv.cos}
    s = qv.series(eval(text, {}, names), x, pool.integer(point), 3)
    sx = sympy.Symbol("x")
    body, _ = split(s, {"x": sx})
    mp_names = {"R": lambda a, b: mpmath.mpf(a) / b, "exp": mpmath.exp, "cos": mpmath.cos}
    errors = []
    for d in (10**3, 10**6):
        with mpmath.workdps(60):
            want = eval(text, {}, dict(mp_names, x=mpmath.mpf(point) + mpmath.mpf(1) / d))
            got = complex(sympy.N(body.subs(sx, sympy.Integer(point) + sympy.Rational(1, d)), 50))
        errors.append(abs(got - complex(want)))
    assert errors[1] < 1e-15 and errors[1] < errors[0] * 1e-6, (text, str(s), errors)


def test_coefficients_of_a_huge_degree_over_a_constant_denominator(pool, x):
    # y^(10^9) is one term: over the denominator 1 there is nothing to
    # cancel, and no dense gcd of it is taken (that gcd met its degree cap
    # and refused the series).
    y = pool.symbol("y")
    big = y ** pool.integer(10**9)
    s = qv.series(qv.sin(x * big) / (1 + big * x), x, pool.integer(0), 3)
    body, _ = split(s, {"x": sympy.Symbol("x"), "y": sympy.Symbol("y")})
    sx, sy = sympy.Symbol("x"), sympy.Symbol("y")
    assert sympy.expand(body - (sx * sy**10**9 - sx**2 * sy**(2 * 10**9))) == 0, str(s)


def test_points_of_a_huge_degree(pool, x):
    y = pool.symbol("y")
    # Refused by the point's degree at once: the coefficients' balls and
    # field elements at y^(10^9) would cost time linear in the exponent.
    for e in (10**7, 10**9):
        with pytest.raises(qv.SeriesError) as info:
            qv.series(qv.sin(x) / x, x, y ** pool.integer(e), 3)
        assert info.value.code == "E-SERIES-004"
        assert str(info.value).split("\nRemediation: ")[0] == (
            f"series: the expansion point has degree {e} in its symbols, above the cap 1048576")
    # Below the cap the coefficients are kept even where their balls hold
    # zero (sin(y^1000) at the sample points is all of [-1, 1]): none was
    # dropped as zero.
    s = qv.series(qv.sin(x) / x, x, y ** pool.integer(1000), 2)
    body, _ = split(s, {"x": sympy.Symbol("x"), "y": sympy.Symbol("y")})
    sy, sx = sympy.Symbol("y"), sympy.Symbol("x")
    h = sx - sy**1000
    want = sympy.sin(sy**1000) / sy**1000 + (sympy.cos(sy**1000) / sy**1000 - sympy.sin(sy**1000) / sy**2000) * h
    assert sympy.expand(body - want) == 0, str(s)


@pytest.mark.parametrize("make, degree", [
    # The point expands in Q(y) to thousands of terms of thousands of bits:
    # one sum of two coefficients kept FLINT busy, deaf to Ctrl-C, for minutes.
    (lambda x: qv.sin(x) / x, 3000),
    # Reading the point itself meets the cap: it was reported as a division
    # by zero in a constant.
    (lambda x: qv.sin(x) / x, 100_000),
    (lambda x: qv.exp(x), 65536),
])
def test_points_whose_expansion_passes_the_field_cap_are_refused_at_once(pool, x, make, degree):
    y = pool.symbol("y")
    with pytest.raises(qv.SeriesError) as info:
        qv.series(make(x), x, (y + 1) ** pool.integer(degree), 3)
    assert info.value.code == "E-SERIES-004"
    assert "operation on rational functions" in str(info.value), str(info.value)


def test_points_below_the_field_cap_still_expand(pool, x):
    y = pool.symbol("y")
    s = qv.series(qv.sin(x) / x, x, (y + 1) ** pool.integer(50), 2)
    sy, sx = sympy.Symbol("y"), sympy.Symbol("x")
    body, _ = split(s, {"x": sx, "y": sy})
    p = (sy + 1) ** 50
    want = sympy.sin(p) / p + (sympy.cos(p) / p - sympy.sin(p) / p**2) * (sx - p)
    for yv in (sympy.Rational(-1, 3), sympy.Rational(2, 7)):
        at = {sy: yv, sx: (yv + 1) ** 50 + sympy.Rational(1, 10**6)}
        assert abs(sympy.N((body - want).subs(at), 40)) < 1e-30, str(s)


def test_a_leading_coefficient_the_zero_test_cannot_decide_is_refused(pool, x):
    # c is about 10^-514 > 0 but its balls hold zero: taken for zero, the
    # divisor x^2 + c led with x^2 and (x + c)/(x^2 + c) expanded as 1/x.
    big = pool.integer(10**80)
    c = qv.log(big + qv.exp(pool.integer(-1000))) - qv.log(big)
    with pytest.raises(qv.SeriesError) as info:
        qv.series((x + c) / (x**2 + c), x, pool.integer(0), 3)
    assert info.value.code == "E-SERIES-003" and "is not decided" in str(info.value)
    # A relation the zero test knows is a zero: sin(1)^2 + cos(1)^2 - 1.
    one = pool.integer(1)
    s = qv.series(x / (x**2 + qv.sin(one) ** 2 + qv.cos(one) ** 2 - 1), x, pool.integer(0), 2)
    assert str(s.expr.node()[1][0]).replace(" ", "") in ("(1*x^-1)", "(x^-1*1)"), str(s)


def test_argument_errors(pool, x):
    # A negative order is the interpreter's OverflowError, as for any unsigned
    # parameter, with order 0's code and remediation: the cause is the same.
    for order in (-1, -(10**30)):
        with pytest.raises(OverflowError) as info:
            qv.series(x, x, pool.integer(0), order)
        assert info.value.code == "E-SERIES-002"
        assert info.value.remediation == "pass order >= 1 (exclusive truncation degree in x)"
        assert str(info.value).startswith(f"series order must be >= 1, got {order}")
    with pytest.raises(OverflowError):
        qv.series(x, x, pool.integer(0), 2**32)
    with pytest.raises(TypeError, match="point"):
        qv.series(x, x, 0, 2)
    with pytest.raises(qv.PoolError):
        qv.series(x, qv.ExprPool().symbol("x"), pool.integer(0), 2)


# Constants without a value: a pole written with numbers, or a division by a
# zero in disguise. Expanded before as terms ((log(0) + 1) + x + ...).
NO_VALUE = [
    "log(n(0))", "gamma(n(-1))", "1/(cosh(n(1))**2 - sinh(n(1))**2 - 1)", "1/(sqrt(n(2))**2 - 2)",
    "log(sin(n(0)))", "1/(exp(log(n(3))) - 3)", "gamma(n(1) - 2)", "1/(sin(n(1))**2 + cos(n(1))**2 - 1)",
    "log(cos(n(0)) - 1)", "1/((n(2)**R(1, 3))**3 - 2)", "1/(log(n(4)) - 2*log(n(2)))", "tan(2*atan(n(1)))",
]


@pytest.mark.parametrize("text", NO_VALUE)
@pytest.mark.parametrize("shape", ["exp(x) + {c}", "sin(x)*{c}", "x/(x + {c})"])
def test_constants_without_a_value_are_refused(pool, x, text, shape):
    names = {name: getattr(qv, name) for name in ("log", "gamma", "cosh", "sinh", "sqrt", "sin", "cos", "exp",
                                                  "tan", "atan")}
    names.update(x=x, R=pool.rational, n=pool.integer)
    with pytest.raises(qv.SeriesError) as info:
        qv.series(eval(shape.format(c=text), {}, names), x, pool.integer(0), 3)
    assert info.value.code == "E-SERIES-003"
    assert "has no value" in str(info.value), str(info.value)


def test_constants_with_a_value_still_expand(pool, x):
    # log(2), gamma(1/2) and 1/(cosh(1)^2 - sinh(1)^2 + 1) = 1/2 have values.
    c = qv.cosh(pool.integer(1)) ** 2 - qv.sinh(pool.integer(1)) ** 2 + 1
    s = qv.series(qv.exp(x) / c + qv.log(pool.integer(2)) + qv.gamma(pool.rational(1, 2)), x, pool.integer(0), 2)
    assert "O(x^2)" in str(s)


def test_a_constant_off_the_reals_is_no_undecided_zero(pool, x):
    # (-3)^(1/3) + 1 is not real, so not 0: the leading coefficient of the
    # divisor was refused as undecided. The principal root, as mpmath takes it.
    e = 1 / ((x - 3) ** pool.rational(1, 3) + 1)
    s = qv.series(e, x, pool.integer(0), 4)
    body, _ = split(s, {"x": sympy.Symbol("x")})
    h = mpmath.mpf(10) ** -6
    with mpmath.workdps(40):
        want = 1 / (mpmath.power(h - 3, mpmath.mpf(1) / 3) + 1)
        have = complex(sympy.N(body.subs(sympy.Symbol("x"), sympy.Rational(1, 10**6)), 40))
        assert abs(have - complex(want)) < 1e-22, str(s)


# Constants that divide and that the zero test cannot place: each is 0
# (sin(pi/6) - 1/2, exp(i*pi) + 1, ...), and the field of constants would
# have inverted it as a nonzero element. Expanded before.
UNDECIDED_DIVISORS = [
    "sin(pi/6) - R(1, 2)", "exp(I*pi) + 1", "log(n(-1)) - I*pi", "n(-8)**R(1, 3) - 2*n(-1)**R(1, 3)",
    "cos(pi/3) - R(1, 2)",
]


@pytest.mark.parametrize("text", UNDECIDED_DIVISORS)
@pytest.mark.parametrize("shape", ["exp(x) + 1/({c})", "sin(x)/({c})", "exp(x/({c}))"])
def test_undecided_constant_divisors_are_refused(pool, x, text, shape):
    names = {name: getattr(qv, name) for name in ("log", "sin", "cos", "exp")}
    names.update(x=x, R=pool.rational, n=pool.integer, I=qv.sqrt(pool.integer(-1)), pi=4 * qv.atan(pool.integer(1)))
    with pytest.raises(qv.SeriesError) as info:
        qv.series(eval(shape.format(c=text), {}, names), x, pool.integer(0), 3)
    assert info.value.code == "E-SERIES-003"
    assert "is zero" in str(info.value), str(info.value)


# Constants off the reals divide where their complex enclosure excludes 0
# (log(-2) = log 2 + i*pi, asin(e), tan(i), acos(pi)): compared with mpmath.
@pytest.mark.parametrize("text, value", [
    ("log(n(-2))", mpmath.log(-2)), ("asin(exp(n(1)))", mpmath.asin(mpmath.e)), ("tan(I)", mpmath.tan(1j)),
    ("acos(pi)", mpmath.acos(mpmath.pi)), ("gamma(acos(pi))", mpmath.gamma(mpmath.acos(mpmath.pi))),
])
def test_constants_off_the_reals_divide(pool, x, text, value):
    names = {name: getattr(qv, name) for name in ("log", "asin", "exp", "tan", "acos", "gamma")}
    names.update(x=x, n=pool.integer, I=qv.sqrt(pool.integer(-1)), pi=4 * qv.atan(pool.integer(1)))
    c = eval(text, {}, names)
    s = qv.series(qv.sin(x) / c, x, pool.integer(0), 3)
    body, _ = split(s, {"x": sympy.Symbol("x")})
    with mpmath.workdps(40):
        want = mpmath.sin(mpmath.mpf(10) ** -6) / value
        have = complex(sympy.N(body.subs(sympy.Symbol("x"), sympy.Rational(1, 10**6)), 40))
        # The remainder is x^3/6 over the constant.
        assert abs(have - complex(want)) < 1e-17, str(s)


def build_table(p, x):
    """Expressions with a Laurent or Taylor expansion at 0 (and the names SymPy reads them with)."""
    a = p.symbol("a")
    one = p.integer(1)
    return [
        qv.exp(x), qv.sin(x) / x, qv.cos(x) * qv.exp(2 * x), qv.tan(x), 1 / qv.sin(x), qv.log(1 + x),
        qv.sqrt(1 + x), (1 + x) ** p.rational(1, 3), qv.atan(x) / x**3, 1 / (qv.exp(x) - one),
        qv.sinh(x) * qv.cosh(x), qv.exp(qv.sin(x)), qv.log(qv.cos(x)), (x + 2) ** -3, a * x / (1 - a * x),
        qv.exp(x) / x**2 + qv.cos(x) / x, qv.asin(x), qv.tanh(x) ** 2, qv.cosh(x) / (1 + x), qv.sqrt(4 + x) / (1 - x),
    ]


@pytest.mark.parametrize("order", [1, 6])
def test_coefficients_agree_with_sympy(pool, x, order):
    names = {"x": sympy.Symbol("x"), "a": sympy.Symbol("a"), "gamma": sympy.gamma, "ln": sympy.log}
    for e in build_table(pool, x):
        s = qv.series(e, x, pool.integer(0), order)
        ours, remainder = coefficients(s, x, 0, names)
        assert remainder == sympy.Symbol("h") ** order, (str(e), str(s))
        theirs = laurent(sympy.expand(sympy.series(to_sympy(str(e), names), names["x"], 0, order).removeO()),
                         names["x"])
        assert ours == theirs, (str(e), str(s))


# abs, sign and the step functions have no derivative rule; near a point
# where the argument keeps its sign, or stays between two steps, they are
# written as they are there (abs(u) = ±u, floor(u) its value), which SymPy
# expands (series(abs(x), x, 2, 3) was refused "cannot differentiate unknown
# function 'abs'"). At a zero or a step the refusal names the step function.
@pytest.mark.parametrize("build, point, near", [
    (lambda x: qv.abs(x), (2, 1), "x"),
    (lambda x: qv.abs(x - 3) * qv.exp(x), (1, 2), "(3 - x)*exp(x)"),
    (lambda x: qv.sign(x**2 - 2) * qv.sin(x), (1, 1), "-sin(x)"),
    (lambda x: qv.floor(2 * x) + x**2, (-11, 24), "-1 + x**2"),
    (lambda x: qv.exp(qv.ceil(x) * x), (5, 2), "exp(3*x)"),
    (lambda x: qv.round(3 * x) / (1 + x), (1, 5), "1/(1 + x)"),
    (lambda x: qv.abs(qv.sin(x)) / x, (-1, 1), "-sin(x)/x"),
])
def test_steps_and_abs_away_from_their_breaks_expand(pool, x, build, point, near):
    expands_as(pool, x, build(x), point, near)


def expands_as(pool, x, expr, point, same):
    """The series of expr at the rational point (num, den) to order 4 is SymPy's
    series of the expression `same` there."""
    names = {"x": sympy.Symbol("x")}
    at = sympy.Rational(*point)
    s = qv.series(expr, x, pool.rational(*point), 4)
    ours, remainder = coefficients(s, x, at, names)
    assert remainder == sympy.Symbol("h") ** 4
    h = sympy.Symbol("h")
    theirs = laurent(sympy.expand(sympy.series(to_sympy(same, names).subs(names["x"], h + at), h, 0, 4).removeO()), h)
    assert ours == theirs, str(s)


# Each was "cannot differentiate floor: the function has no derivative rule",
# at every order: the call jumps (or abs changes its form) at the point.
@pytest.mark.parametrize("build, message", [
    (lambda x: qv.abs(x) * qv.exp(x), "series: abs(x) is (x * -1) on the left of x = 0 and x on the right; no series "
                                      "holds across x = 0"),
    (lambda x: qv.floor(x + 1), "series: floor((x + 1)) jumps at x = 0: its value is 0 on the left and 1 on the "
                                "right; no series holds across the jump"),
    (lambda x: qv.sign(x) + x, "series: sign(x) jumps at x = 0: its value is -1 on the left and 1 on the right; no "
                               "series holds across the jump"),
])
def test_steps_and_abs_at_their_breaks_are_named(pool, x, build, message):
    with pytest.raises(qv.SeriesError) as info:
        qv.series(build(x), x, pool.integer(0), 3)
    assert info.value.code == "E-SERIES-001"
    assert str(info.value).split("\nRemediation: ")[0] == message
    # The advice is the one for a step, not "register a primitive": these are the module's own.
    assert info.value.remediation.startswith("a series holds on one side of the point only"), \
        info.value.remediation


# tan at a pole of its own: acos(0) is pi/2 by the function table, so the
# zero test proves tan(acos(0)) has no value, and tan expands as sin/cos there
# (it was refused "whether (acos(0) + (-2 * atan(1))) is zero ... is not
# decided"; before that, answered with tan(acos(0)) in every coefficient).
@pytest.mark.parametrize("build, point, same", [
    (lambda p, x: qv.tan(qv.acos(x)), 0, "sqrt(1 - x**2)/x"),
    (lambda p, x: qv.tan(qv.acos(x)) ** 2 * x, 0, "(1 - x**2)/x"),
    (lambda p, x: qv.tan(3 * qv.acos(x)), 0, "tan(3*acos(x))"),
    (lambda p, x: qv.tan(2 * qv.atan(x)), 1, "2*x/(1 - x**2)"),
    (lambda p, x: qv.tan(x + 2 * qv.atan(p.integer(1))), 0, "-cot(x)"),
])
def test_tan_at_a_pole_expands_as_a_quotient(pool, x, build, point, same):
    expands_as(pool, x, build(pool, x), (point, 1), same)


# A log whose argument vanishes at the point is named, not "a constant of the
# expansion has no value: log(0) is zero"; the quotient's log expands.
@pytest.mark.parametrize("build, call", [
    (lambda x: qv.log(qv.sin(x)) - qv.log(x), "log(sin(x))"),
    (lambda x: qv.log(2 * x) - qv.log(x), "log((x * 2))"),
    (lambda x: x * qv.log(x), "log(x)"),
    (lambda x: qv.gamma(x) * x, "gamma(x)"),
])
def test_a_call_at_a_singularity_of_its_function_is_named(pool, x, build, call):
    with pytest.raises(qv.SeriesError) as info:
        qv.series(build(x), x, pool.integer(0), 4)
    assert info.value.code == "E-SERIES-003"
    assert str(info.value).split("\n")[0] == (
        f"series: {call} has no expansion at the point: its argument is 0 there, where {call.split('(')[0]} has no "
        "value")
    assert "log(sin(x)/x)" in info.value.remediation
    assert str(qv.series(qv.log(qv.sin(x) / x), x, pool.integer(0), 4)) == "((-1/6 * x^2) + O(x^4))"


def test_coefficients_at_a_point_are_derivatives_over_factorials(pool, x):
    rng = random.Random(5)
    names = {"x": sympy.Symbol("x")}
    sx = names["x"]
    for e in [qv.exp(x) * qv.sin(x), qv.log(x), qv.sqrt(x), 1 / (x * x + 1), qv.atan(x)]:
        point = pool.rational(rng.randint(1, 5), rng.randint(1, 3))
        s = qv.series(e, x, point, 5)
        pv = to_sympy(str(point), names)
        ours, remainder = coefficients(s, x, pv, names)
        assert remainder == sympy.Symbol("h") ** 5
        f = to_sympy(str(e), names)
        for j in range(5):
            want = sympy.diff(f, sx, j).subs(sx, pv) / sympy.factorial(j)
            assert sympy.N(ours.get(j, 0) - want, 30) == pytest.approx(0, abs=1e-25), (str(e), j)


def test_rational_coefficients_equal_those_over_a_symbolic_field(pool, x):
    # Over Q the products and powers take a common-denominator integer path;
    # a symbolic factor a sends the same expansion through the field Q(a).
    # Both must give the same coefficients (a·c against c), and SymPy's.
    a = pool.symbol("a")
    sx, sa = sympy.Symbol("x"), sympy.Symbol("a")
    names = {"x": sx, "a": sa}
    one = pool.integer(1)
    exprs = [
        (qv.sin(x) / qv.cos(x), sympy.tan(sx)),
        (qv.exp(qv.sin(x)) / qv.cos(x), sympy.exp(sympy.sin(sx)) / sympy.cos(sx)),
        ((one + x + 3 * x**2) ** pool.rational(-5, 3), (1 + sx + 3 * sx**2) ** sympy.Rational(-5, 3)),
        (qv.sqrt(one + 2 * x) * qv.log(one + x) ** 2, sympy.sqrt(1 + 2 * sx) * sympy.log(1 + sx) ** 2),
        ((qv.exp(x) - 1) ** 3 / (x**2 * qv.cos(x) ** 2), (sympy.exp(sx) - 1) ** 3 / (sx**2 * sympy.cos(sx) ** 2)),
        # Poles that cancel, and divisors of high valuation, cost precision
        # on the way: the expansion must still be whole to the order.
        (1 / x - 1 / qv.sin(x), 1 / sx - 1 / sympy.sin(sx)),
        (x**3 / (x - qv.sin(x)) ** 2, sx**3 / (sx - sympy.sin(sx)) ** 2),
        (x**5 * (one - qv.cos(x)) ** -2, sx**5 * (1 - sympy.cos(sx)) ** -2),
        (qv.atan(x) * qv.asin(x) / qv.tanh(x) ** 3, sympy.atan(sx) * sympy.asin(sx) / sympy.tanh(sx) ** 3),
        (qv.log(one + x * qv.sinh(x)) / qv.cosh(x) + qv.tan(x**2), sympy.log(1 + sx * sympy.sinh(sx)) / sympy.cosh(sx)
         + sympy.tan(sx**2)),
    ]
    order = 24
    for e, reference in exprs:
        plain, _ = coefficients(qv.series(e, x, pool.integer(0), order), x, 0, names)
        scaled, _ = coefficients(qv.series(a * e, x, pool.integer(0), order), x, 0, names)
        assert set(plain) == set(scaled), str(e)
        for k, c in plain.items():
            assert sympy.simplify(scaled[k] - sa * c) == 0, (str(e), k)
        low = 10
        expected = sympy.series(reference, sx, 0, low).removeO()
        assert sympy.expand(sum(c * sx**k for k, c in plain.items() if k < low) - expected) == 0, str(e)
    # At a rational point other than 0 the variable is the point plus h.
    point = pool.integer(1)
    at_one = [(qv.log(x) / (x - one), sympy.log(sx) / (sx - 1)), (x**-3 * qv.exp(x - one), sympy.exp(sx - 1) / sx**3)]
    for e, reference in at_one:
        plain, _ = coefficients(qv.series(e, x, point, 12), x, 1, names)
        scaled, _ = coefficients(qv.series(a * e, x, point, 12), x, 1, names)
        assert set(plain) == set(scaled), str(e)
        for k, c in plain.items():
            assert sympy.simplify(scaled[k] - sa * c) == 0, (str(e), k)
        h = sympy.Symbol("h")
        expected = sympy.series(reference.subs(sx, 1 + h), h, 0, 12).removeO()
        assert sympy.expand(sum(c * h**k for k, c in plain.items()) - expected) == 0, str(e)


def test_random_rational_expansions_equal_those_over_a_symbolic_field(pool, x):
    # Rational expansions take FLINT's truncated series arithmetic, a·e the
    # lazy graph over Q(a): on random compositions both must answer alike
    # (or both refuse), coefficient by coefficient.
    rng = random.Random(11)
    a = pool.symbol("a")
    sx, sa = sympy.Symbol("x"), sympy.Symbol("a")
    names = {"x": sx, "a": sa}
    funcs = [qv.sin, qv.cos, qv.exp, qv.tan, qv.sinh, qv.cosh, qv.tanh, qv.atan, qv.asin, qv.log, qv.sqrt]

    def build(depth):
        r = rng.random()
        if depth == 0 or r < 0.25:
            return x if rng.random() < 0.6 else pool.rational(rng.randint(-3, 3), rng.randint(1, 3))
        if r < 0.45:
            return build(depth - 1) + build(depth - 1)
        if r < 0.65:
            return build(depth - 1) * build(depth - 1)
        if r < 0.75:
            return build(depth - 1) ** pool.integer(rng.choice([-3, -2, -1, 2, 3]))
        f = rng.choice(funcs)
        arg = build(depth - 1)
        return f(1 + arg if f is qv.log and rng.random() < 0.7 else arg)

    def expand(e, order):
        try:
            s = qv.series(e, x, pool.integer(0), order)
        except qv.SeriesError as err:
            return err.code
        return coefficients(s, x, 0, names)[0]

    answered = 0
    for _ in range(150):
        e, order = build(3), rng.choice([1, 3, 6])
        plain, scaled = expand(e, order), expand(a * e, order)
        if isinstance(plain, str) or isinstance(scaled, str):
            assert plain == scaled, str(e)
            continue
        answered += 1
        assert set(plain) == set(scaled), str(e)
        for k, c in plain.items():
            assert sympy.expand(scaled[k] - sa * c) == 0, (str(e), k)
    assert answered > 100


# Exponents at the ends of a machine word: -2^63 has no negation in a word,
# and taking its magnitude there gave a wrong sign to the x^2 coefficient
# (the rational path) or skipped the power cap and ran unbounded.
@pytest.mark.parametrize("k", [-2**63, 2**63 - 1, -2**62, -(2**16) - 1, 2**16 + 1])
def test_binomial_series_at_word_sized_exponents(k):
    p = qv.ExprPool()
    x = p.symbol("x")
    s = qv.series((x + 1) ** p.integer(k), x, p.integer(0), 3)
    want = k * (k - 1) // 2
    text = str(s)
    assert f"x^2 * {want}" in text or f"{want} * x^2" in text, text


def test_a_word_exponent_of_a_wide_base_is_refused_at_once():
    p = qv.ExprPool()
    x = p.symbol("x")
    with pytest.raises(ValueError, match="above the cap"):
        qv.series((x + 2) ** p.integer(-2**63), x, p.integer(0), 3)


# A pole deeper than the leading-term search was taken for no pole at all:
# exp(x^-100) expanded as 1 + O(x), and so did tanh(x^18)·exp(x^-1000).
@pytest.mark.parametrize("build", [
    lambda x: qv.exp(x**-66),
    lambda x: qv.exp(x**-500),
    lambda x: qv.sin(x**-70),
    lambda x: qv.tanh(x**18) * qv.exp(x**-1000),
    lambda x: 1 + x**5 * qv.exp(x**-200),
])
def test_an_essential_singularity_past_the_search_is_refused(build):
    p = qv.ExprPool()
    x = p.symbol("x")
    with pytest.raises(qv.SeriesError) as info:
        qv.series(build(x), x, p.integer(0), 1)
    assert info.value.code == "E-SERIES-003"


# A chain linear in x with symbolic levels: each level's value is released
# once read, so the expansion holds about one level at a time. The lazy
# graph kept every level's coefficients (growing with the depth): about 1 GB
# for the bare chain at 20,000 levels, 3.2 GB at 40,000; under a division or
# a call the chain went to the lazy graph whole, about 500 MB at 10,000
# levels, where now it is one finite node read beforehand. The child runs
# under an address-space limit of 1 GB past what it holds when it starts, so
# a return of that growth fails here instead of exhausting the machine.
CHAIN_MEMORY = """
import resource, sys
import quorvane as qv
with open("/proc/self/statm") as f:
    size = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + 2**30, resource.RLIM_INFINITY))
P = qv.ExprPool()
x = P.symbol("x")
s = [P.symbol(f"s{{i}}") if {symbolic} else P.integer(i + 1) for i in range(50)]
e = {start}
for i in range({levels}):
    e = e + s[i % 50] if i % 2 == 0 else e * P.integer(i % 7 + 2)
f = {form}
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
r = qv.series(f, x, P.integer(0), 3)
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(len(r.expr.node()[1]), grown < 150 * 1024)
"""


@pytest.mark.parametrize("form, levels, terms, symbolic, start", [
    ("e", 20000, 3, True, "x"),
    ("1 / (1 + e)", 10000, 4, True, "x"),
    ("qv.sin(e)", 10000, 4, True, "x"),
    ("e / x", 10000, 3, True, "x"),
    ("qv.exp(e * e) + e", 10000, 4, True, "x"),
    # The chain over a call: its levels are read as truncated series over
    # the call's expansion. The lazy graph kept every level's coefficients
    # (4·10^4 levels took 3.2 GB, past this limit GMP stopped the process).
    ("e", 20000, 3, True, "qv.sin(x)"),
    ("1 / (1 + e)", 20000, 4, True, "qv.exp(x)"),
    ("qv.sin(e)", 20000, 4, True, "qv.exp(x)"),
    # With rational levels FLINT's series arithmetic takes the chain: it kept
    # every level's value (1.5 GB at 10^5 levels, each some thousand bits
    # wider than the one below), and now drops each once its parent has it.
    ("e", 100000, 3, False, "x"),
    ("1 / (1 + e)", 100000, 4, False, "x"),
])
def test_a_deep_chain_with_symbolic_levels_expands_in_linear_memory(form, levels, terms, symbolic, start):
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", CHAIN_MEMORY.format(levels=levels, form=form, symbolic=symbolic, start=start)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    # The terms up to x^2 and the remainder; memory stayed small.
    assert done.stdout.split() == [str(terms), "True"], done.stdout


# Over a call, where coefficients past the order are needed (e/x^5, e^2/x),
# the lazy graph keeps every level's coefficients, which grow with the
# depth: past the room the process has, the expansion is refused with
# MemoryError. FLINT stopped the process (SIGABRT) at 4·10^4 levels under a
# 3 GB limit; here the child has 1 GB past what it holds.
@pytest.mark.parametrize("form, start", [("e / x**5", "qv.sin(x)"), ("e**2 / x", "qv.exp(x)")])
def test_a_deep_chain_past_the_memory_left_is_refused_not_aborted(form, start):
    import subprocess
    import sys

    child = CHAIN_MEMORY.format(levels=40000, form=form, symbolic=True, start=start).replace(
        "r = qv.series(f, x, P.integer(0), 3)",
        "try:\n    qv.series(f, x, P.integer(0), 3)\nexcept MemoryError as err:\n"
        "    print('refused', 'coefficients a series keeps' in str(err))\n    raise SystemExit(0)")
    done = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    assert done.stdout.split() == ["refused", "True"], done.stdout


# The same chain with 50 symbolic levels: its coefficients in Q(s0, ..., s49)
# grow by a few bits a level, so reading it level by level costs the
# multiplications of those coefficients, which FLINT's own polynomials pay
# too. The content and polynomial gcds of every level's sums and products
# (over the denominator 1, where nothing cancels) made it ten times FLINT's
# cost, and 10^5 levels took 18 s. The child builds the chain in both,
# checks the coefficients against FLINT's at a random integer point and
# prints the ratio of the times in one process.
CHAIN_AGAINST_FLINT = """
import random, sys, time
import flint
import quorvane as qv
P = qv.ExprPool()
x = P.symbol("x")
s = [P.symbol(f"s{i}") for i in range(50)]
e = x
for i in range(30000):
    e = e + s[i % 50] if i % 2 == 0 else e * P.integer(i % 7 + 2)
start = time.perf_counter()
r = qv.series(e, x, P.integer(0), 3)
ours = time.perf_counter() - start
g = flint.fmpz_mpoly_ctx.get(tuple(f"s{i}" for i in range(50)), "lex").gens()
start = time.perf_counter()
constant, slope = g[0] - g[0], 1
for i in range(30000):
    if i % 2 == 0:
        constant = constant + g[i % 50]
    else:
        constant, slope = constant * (i % 7 + 2), slope * (i % 7 + 2)
peer = time.perf_counter() - start
sys.set_int_max_str_digits(0)
rng = random.Random(73)
point = [rng.randint(-10**6, 10**6) for _ in range(50)]
terms = [t for t in r.expr.node()[1] if t.node()[0] != "big_o"]
body = P.add(terms)
at = {s[i]: P.integer(point[i]) for i in range(50)}
c0 = qv.simplify(qv.subs(qv.subs(body, {x: P.integer(0)}), at)).value
c1 = qv.simplify(qv.subs(qv.subs(body, {x: P.integer(1)}), at) - c0).value
print(len(terms), str(c0) == str(constant(*point)), str(c1) == str(slope), round(ours / peer, 2))
"""


def test_a_deep_chain_with_symbolic_levels_costs_what_flints_own_polynomials_cost():
    import subprocess
    import sys

    pytest.importorskip("flint")
    done = subprocess.run([sys.executable, "-c", CHAIN_AGAINST_FLINT], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    count, constant_agrees, slope_agrees, ratio = done.stdout.split()
    assert (count, constant_agrees, slope_agrees) == ("2", "True", "True"), done.stdout
    # Generous: about 2 on a quiet machine, where the gcds made it 10.
    assert float(ratio) < 5, done.stdout


# A chain of sums and products over a call, long enough to be read as
# truncated series over the call's expansion, beside poles and a vanishing
# leading term that need coefficients past those read (the expansion then
# starts again in the lazy graph): every coefficient against SymPy's series
# of the same expression, which is a·f(x) + b for integers a and b.
@pytest.mark.parametrize("call", ["sin", "exp"])
@pytest.mark.parametrize("shape", ["e", "e/x**5", "1/(e - b)", "sin(e)/x**3", "e**2/x"])
def test_chains_over_a_call_read_as_truncated_series(pool, x, call, shape):
    f = getattr(qv, call)(x)
    sx = sympy.Symbol("x")
    a, b = 1, 0
    e = f
    for i in range(120):
        if i % 2 == 0:
            e = e + pool.integer(i % 5 + 1)
            b += i % 5 + 1
        else:
            e = e * pool.integer(i % 3 + 2)
            a, b = a * (i % 3 + 2), b * (i % 3 + 2)
    names = {"e": e, "x": x, "b": pool.integer(b), "sin": qv.sin}
    s = qv.series(eval(shape, {}, names), x, pool.integer(0), 4)
    se = a * getattr(sympy, call)(sx) + b
    want = eval(shape, {}, {"e": se, "x": sx, "b": b, "sin": sympy.sin})
    got, remainder = split(s, {"x": sx})
    assert remainder == sx**4
    assert sympy.expand(got - sympy.series(want, sx, 0, 4).removeO()) == 0, (shape, call)
