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
         "cosh": qv.cosh, "tanh": qv.tanh, "cos": qv.cos, "sin": qv.sin, "I": P.integer, "R": P.rational}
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


# Constants the zero test decides through the relations of exp (hyperbolic
# functions of numbers are quotients of exponentials, exp of a sum a product):
# each limit needs K = cosh(1)^2 - sinh(1)^2 - 1 (or the like) proven zero.
K = "(cosh(I(1))**2 - sinh(I(1))**2 - 1)"
EXP_CONSTANTS = [
    ("sin(x)/(x + " + K + ")", 0, None, 1),
    ("x*(sqrt((1/x)**2) + " + K + ")", "oo", None, 1),
    ("sin(x)/(x + exp(I(1))*exp(I(-1)) - 1)", 0, None, 1),
    ("(x**2 + exp(I(2)) - exp(I(1))**2)/x**2", 0, None, 1),
    ("(x + tanh(I(2))*cosh(I(2)) - sinh(I(2)))/sin(x)", 0, None, 1),
]


@pytest.mark.parametrize("text, point, direction, want", EXP_CONSTANTS)
def test_constants_zero_by_the_relations_of_exp(text, point, direction, want):
    got = qv.limit(build(text), X, INF if point == "oo" else P.integer(point), direction)
    assert got == P.integer(want), (text, got)


def test_exponentials_of_numbers_of_any_size_multiply_exactly():
    """exp(a)·exp(b) − exp(a + b), exp(a)^m − exp(m·a) and exp(a)·exp(−a) − 1 for
    rationals a, b of heights 3 to 10^20: each constant is 0, so sin(x)/(x + K)
    is 1 at 0 and 1/(x + K) has a pole; with 10^-60 beside K it is no zero."""
    import random
    seed = 7302
    rng = random.Random(seed)
    I, R = P.integer, P.rational

    def number(h):
        p, q = rng.randint(-h, h) or 1, rng.choice([1, rng.randint(1, h)])
        return R(p, q)

    for h in (3, 70, 10**5, 10**20):
        for _ in range(2):
            a, b, m = number(h), number(h), rng.randint(2, 9)
            for k in (qv.exp(a) * qv.exp(b) - qv.exp(a + b), qv.exp(a)**m - qv.exp(I(m) * a),
                      qv.exp(a) * qv.exp(-a) - 1):
                assert qv.limit(qv.sin(X) / (X + k), X, I(0)) == I(1), (seed, h, k)
                assert qv.limit(qv.sin(X) / (X + k + R(1, 10**60)), X, I(0)) == I(0), (seed, h, k)
            assert "x^-1" in str(qv.series(1 / (X + qv.exp(a) * qv.exp(b) - qv.exp(a + b)), X, I(0), 1)), (seed, a, b)


def test_a_constant_beside_the_relations_is_no_zero():
    # 10^-90 beside K: every ball holds zero, yet the constant is not 0 (the
    # relations leave 10^-90), so sin(x)/(x + c) is 0 at 0 (sin(0)/c), never 1.
    c = build(K) + P.rational(1, 10**90)
    assert qv.limit(qv.sin(X) / (X + c), X, P.integer(0)) == P.integer(0)


# Values at algebraic points are the numbers they are: 0 is the Integer 0.
@pytest.mark.parametrize("text, point, want", [
    ("x**2 - 2", "sqrt(I(2))", "0"), ("9*x**2 - 8", "2*sqrt(I(2))/3", "0"), ("x**3", "sqrt(I(2))", "2*sqrt(2)"),
    ("x**2 + x", "1 + sqrt(I(2))", "4 + 3*sqrt(2)"), ("x**2 + 1", "sqrt(I(-1))", "0"),
    # the rational analogue at 2 answers; these did not
    ("sin(x**2 - 2)/(x - sqrt(I(2)))", "sqrt(I(2))", "2*sqrt(2)"),
    ("(exp(x**2 - 2) - 1)/(x - sqrt(I(2)))", "sqrt(I(2))", "2*sqrt(2)"),
    ("(x**2 - 3)/(x - sqrt(I(3)))", "sqrt(I(3))", "2*sqrt(3)"),
    # and at other radicals
    ("x**3 - 2", "I(2)**R(1,3)", "0"), ("x**6 - 4", "I(2)**R(1,3)", "0"), ("x**4", "I(2)**R(1,3)", "2*2**(1/3)"),
    ("x**3 + 2", "I(-2)**R(1,3)", "0"), ("x**5 - 3*x", "I(3)**R(1,5)", "3 - 3*3**(1/5)"),
    ("sin(x**3 - 2)/(x - I(2)**R(1,3))", "I(2)**R(1,3)", "3*2**(2/3)"),
])
def test_values_at_algebraic_points_are_reduced(text, point, want):
    got = qv.limit(build(text), X, build(point))
    assert sympy_value(got) == sympy.sympify(want), (text, got)
    if want == "0":
        assert got == P.integer(0)


def test_values_at_algebraic_points_against_sympy():
    """Random polynomials with 40-digit coefficients at r*sqrt(d): the limit is
    their value, which must come back as a + b*sqrt(d) equal to SymPy's (a
    value that is 0 as the Integer 0)."""
    import random
    seed = 7301
    rng = random.Random(seed)
    for _ in range(12):
        d = rng.choice([2, 3, 5, 6, 7, 10])
        r = sympy.Rational(rng.randint(1, 9), rng.randint(1, 5))
        coefficients = [rng.randint(-10**40, 10**40) for _ in range(rng.randint(1, 4))]
        p_qv = sum((P.integer(c) * X**i for i, c in enumerate(coefficients)), P.integer(0))
        point = P.rational(r.p, r.q) * qv.sqrt(P.integer(d))
        sp_point = r * sympy.sqrt(d)
        if rng.random() < 0.5:  # a factor vanishing at the point
            p_qv = p_qv * (P.rational(r.q**2, 1) * X**2 - P.integer(r.p**2 * d))
            sp_poly = sympy.Poly(list(reversed(coefficients)), sympy.Symbol("x")).as_expr() * (
                r.q**2 * sympy.Symbol("x")**2 - r.p**2 * d)
        else:
            sp_poly = sympy.Poly(list(reversed(coefficients)), sympy.Symbol("x")).as_expr()
        got = qv.limit(p_qv, X, point)
        want = sympy.expand(sp_poly.subs(sympy.Symbol("x"), sp_point))
        assert sympy.expand(sympy_value(got) - want) == 0, (seed, coefficients, d, r, got)
        assert (want == 0) == (got == P.integer(0)), (seed, got)
        assert len(str(got)) < 300, (seed, got)


def test_values_at_radical_points_against_sympy():
    """Random polynomials at r*d^(1/n), n = 3..6, some with a factor x^n - r^n*d
    vanishing there: the value comes back reduced, as a sum of c_i*d^(i/n) with
    i < n, equal to SymPy's (0 as the Integer 0)."""
    import random
    seed = 7303
    rng = random.Random(seed)
    x = sympy.Symbol("x")
    for _ in range(16):
        n, d = rng.choice([3, 4, 5, 6]), rng.choice([2, 3, 5, 7, -2])
        if d < 0 and n % 2 == 0:
            d = -d
        r = sympy.Rational(rng.randint(1, 9), rng.randint(1, 4))
        coefficients = [rng.randint(-10**20, 10**20) for _ in range(rng.randint(1, 2 * n))]
        p_qv = sum((P.integer(c) * X**i for i, c in enumerate(coefficients)), P.integer(0))
        sp_poly = sum(c * x**i for i, c in enumerate(coefficients))
        if rng.random() < 0.5:
            p_qv = p_qv * (P.rational(r.q**n, 1) * X**n - P.integer(r.p**n * d))
            sp_poly = sp_poly * (r.q**n * x**n - r.p**n * d)
        point = P.rational(r.p, r.q) * P.integer(d) ** P.rational(1, n)
        got = qv.limit(p_qv, X, point)
        want = sp_poly.subs(x, r * sympy.Integer(d) ** sympy.Rational(1, n))
        value = sympy_value(got)
        assert abs(sympy.N(value - want, 60)) <= abs(sympy.N(want, 60)) * sympy.Float(10) ** -50, (seed, got)
        assert (sympy.N(want, 60) == 0) == (got == P.integer(0)), (seed, got)
        # reduced: no power of the radical at or past its degree
        assert all(term.is_Rational or (term / term.as_coeff_Mul()[0]).as_base_exp()[1] < 1
                   for term in sympy.Add.make_args(value)), (seed, got)


# Limits SymPy's own suite poses: a Float that is an integer, a leading
# coefficient that is a polynomial in parameters, an exponential negligible
# beside every power, roots of a positive parameter's square.
def test_limits_of_sympys_suite_answered_again():
    k = P.symbol("k")
    assert qv.limit(P.float(1.0) ** k, k, INF) == P.integer(1)
    assert qv.limit(P.float(0.3) * P.float(1.0) ** k, k, INF) == P.float(0.3)
    assert qv.limit(X**1000 / ((X + 1) ** 1000 + qv.exp(-X)), X, INF) == P.integer(1)
    assert qv.limit((X**3 + qv.exp(-X**2)) / (X**3 + X * qv.exp(-X)), X, INF) == P.integer(1)
    with mpmath.workdps(30):
        e = qv.limit((P.float(1.0) * X + P.float(1.0)) ** (P.float(1.0) / X), X, P.integer(0), "+")
        assert abs(complex(sympy.N(sympy_value(e), 30)) - mpmath.e) < 1e-14
    a, b, c, x = (P.symbol(n, "positive") for n in "abcx")
    got = qv.limit((a + 1) * x - qv.sqrt((a + 1) ** 2 * x**2 + b * x + c), x, INF)
    want = sympy.sympify("-b/(2*a + 2)")
    for values in ({"a": 2, "b": 3}, {"a": sympy.Rational(1, 7), "b": 5}):
        assert abs(sympy.N((sympy_value(got) - want).subs(values), 40)) < 1e-30, got
    n = P.symbol("n", "integer")
    got = qv.limit(-X / (X - 1) + X ** (n + 1) * (n + 1) / (X ** (n + 1) - 1), X, P.integer(1), "+")
    assert sympy.simplify(sympy_value(got) - sympy.Symbol("n") / 2) == 0, got
    B, ti, d = P.symbol("B"), P.symbol("ti"), P.symbol("d")
    vi, m = P.symbol("vi", "positive"), P.symbol("m", "positive")
    e = (B * ti * vi - qv.sqrt(m) * qv.sqrt(-2 * B * d * vi + m * vi**2) + m * vi) / (B * vi)
    got = sympy_value(qv.limit(e, B, P.integer(0), "+"))
    assert abs(sympy.N((got - sympy.sympify("(d + ti*vi)/vi")).subs({"d": 3, "ti": 2, "vi": 5, "m": 7}))) < 1e-30


def test_a_root_of_a_square_of_unknown_sign_is_not_taken_for_its_base():
    # With a real, (a + 1)*x - sqrt((a + 1)^2*x^2 + ...) tends to -oo for
    # a < -1: no value may be read off as if a + 1 were positive.
    a, b, c = P.symbol("a"), P.symbol("b"), P.symbol("c")
    with pytest.raises(qv.LimitError):
        qv.limit((a + 1) * X - qv.sqrt((a + 1) ** 2 * X**2 + b * X + c), X, INF)


# Textbook limits with a parameter: L'Hôpital's rule differentiates x^a, a
# free of x, as exp(a*log x). Checked with mpmath at a = 7/10 (n = 3) close
# to the point.
PARAMETRIC = [
    ("(x**a - 1)/(x - 1)", 1, "1 + mpf(10)**-30"), ("((1 + x)**a - 1)/x", 0, "mpf(10)**-30"),
    ("(x**a - 1)/log(x)", 1, "1 + mpf(10)**-30"), ("((1 + x)**a - 1 - a*x)/x**2", 0, "mpf(10)**-20"),
    ("(x**a - I(2)**a)/(x - 2)", 2, "2 + mpf(10)**-30"), ("(x**a - 1)/(x**b - 1)", 1, "1 + mpf(10)**-30"),
    ("((x + b)**a - b**a)/x", 0, "mpf(10)**-30"),
]


@pytest.mark.parametrize("text, point, near", PARAMETRIC)
def test_limits_with_a_parameter_in_the_exponent(text, point, near):
    b = P.symbol("b")
    got = qv.limit(eval(text, {}, dict(NAMES, b=b)), X, P.integer(point))
    value = complex(sympy.N(sympy_value(got, a=sympy.Rational(7, 10), b=sympy.Rational(3, 2)), 40))
    with mpmath.workdps(80):
        mp = dict(MP, a=mpmath.mpf(7) / 10, b=mpmath.mpf(3) / 2, x=eval(near, {"mpf": mpmath.mpf}))
        want = complex(eval(text.replace("I(2)", "mpf(2)"), {"mpf": mpmath.mpf}, mp))
    assert abs(value - want) < 1e-12, (text, got, want)


def test_an_integer_parameter_in_the_exponent():
    n = P.symbol("n", "integer")
    assert qv.limit((X**n - 1) / (X - 1), X, P.integer(1)) == n
    y = P.symbol("y")
    got = qv.limit(((X + y) ** n - X**n) / y, y, P.integer(0))
    assert sympy.simplify(sympy_value(got) - sympy.sympify("n*x**(n - 1)")) == 0, got


# A power of log x (or of x beside exp(x)) to an exponent of unknown sign is
# negligible for every real value of it: the comparison of growth keeps the
# power whole instead of asking the exponent's sign. Where the value does
# depend on that sign, the limit is still refused.
@pytest.mark.parametrize("text", [
    "log(x)**a/x", "log(x)**a/x**2", "log(x)**a/(x + 1)", "log(x)**a/(x**2 + 1)", "log(x)**a/(x*log(x))",
    "(log(x)**a + 1)/x", "log(x)**(a*b)/x", "log(x)**n/x", "log(log(x))**a/log(x)", "((1 + x)**a - 1)/exp(x)",
    "(x**a - 1)/exp(x)", "x**(-a**2 - 1)",
])
def test_a_power_of_unknown_sign_beside_a_faster_growth(text):
    names = dict(NAMES, b=P.symbol("b"), n=P.symbol("n", "integer"))
    assert qv.limit(eval(text, {}, names), X, INF) == P.integer(0), text


@pytest.mark.parametrize("text", ["x**a/x", "log(x)**a", "log(x)**a*x", "x**a/log(x)"])
def test_a_power_whose_limit_depends_on_the_sign_of_its_exponent(text):
    with pytest.raises(qv.LimitError):
        qv.limit(eval(text, {}, dict(NAMES)), X, INF)


# Roots of x + c against roots of x: the leading term lies q - 1 orders deep
# in the representative once its powers are made integers.
@pytest.mark.parametrize("q", [2, 8, 9, 17, 39])
def test_differences_of_roots_of_any_order(q):
    c = P.symbol("c")
    root = P.rational(1, q)
    assert qv.limit((X + c) ** root - X**root, X, INF) == P.integer(0)
    if q in (9, 39):
        got = qv.limit(X ** P.rational(q - 1, q) * ((X + c) ** root - X**root), X, INF)
        assert sympy.simplify(sympy_value(got) - sympy.Symbol("c") / q) == 0, got


# Poles and zeros at multiples of π, written 4*atan(1) (the kernel has no π):
# sin(4*atan(1)) is proven 0 through cos(atan(1)) = sin(atan(1)) = 2^(-1/2),
# so the sign of the pole is read off the expansion again. SymPy's own cases.
PI = "(4*atan(I(1)))"
PI_POINTS = [
    ("1/sin(x)", PI, "+", "-oo"), ("1/sin(x)", PI, "-", "oo"), ("1/cos(x)", PI + "/2", "+", "-oo"),
    ("1/cos(x)", PI + "/2", "-", "oo"), ("1/tan(x**3)", "(2*" + PI + ")**Rational(1, 3)", "+", "oo"),
    ("cos(x)/sin(x)", PI, "+", "oo"), ("cos(x)/sin(x)", PI, "-", "-oo"),
    ("sin(" + PI + "*x)/(3*x - 12)", "I(4)", "+", "pi/3"),
    ("3/cos(-4*" + PI + "*x + x/3)", "3*" + PI + "/(24*" + PI + " - 2)", "+", "-oo"),
]


@pytest.mark.parametrize("text, point, direction, want", PI_POINTS)
def test_poles_and_zeros_at_multiples_of_pi(text, point, direction, want):
    names = dict(NAMES, tan=qv.tan, Rational=P.rational)
    got = qv.limit(eval(text, {}, names), X, eval(point, {}, names), direction)
    if want in ("oo", "-oo"):
        assert str(got) == str(INF if want == "oo" else P.integer(-1) * INF), (text, got)
    else:
        value = complex(sympy.N(sympy_value(got), 40))
        assert abs(value - complex(sympy.N(sympy.sympify(want), 40))) < 1e-30, (text, got)


# Parameters are taken at generic values (the documented contract): a leading
# coefficient that is a nonzero polynomial in them counts as nonzero, an even
# power of one as positive; a sign that decides the answer and is unknown is
# still a refusal.
def test_parameters_at_generic_values_as_documented():
    a = P.symbol("a")
    assert qv.limit(X / (a * X + 1), X, INF) == a ** P.integer(-1)
    assert qv.limit(a**2 * X, X, INF) == INF
    assert qv.limit(X ** (a**2 + 1) / X, X, INF) == INF
    with pytest.raises(qv.LimitError):
        qv.limit(a * X, X, INF)
