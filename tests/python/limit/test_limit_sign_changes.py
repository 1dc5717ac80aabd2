"""abs and sign where their argument changes sign: each side reads the call
as the argument times its sign there (abs(x)/x is 1 from above, -1 from
below), a two-sided limit whose sides differ is refused, and an argument
whose sign near the point is not known is refused naming it. Values are
checked against mpmath from the side asked for."""
import mpmath
import pytest
import sympy

import quorvane as qv

P = qv.ExprPool()
X = P.symbol("x")
QV = {"x": X, "abs": qv.abs, "sign": qv.sign, "sin": qv.sin, "exp": qv.exp, "cos": qv.cos, "floor": qv.floor,
      "ceil": qv.ceil, "R": P.rational}
MP = {"abs": abs, "sign": mpmath.sign, "sin": mpmath.sin, "exp": mpmath.exp, "cos": mpmath.cos, "floor": mpmath.floor,
      "ceil": mpmath.ceil, "R": lambda a, b: mpmath.mpf(a) / b}


def near(text, point, side, k, names=None):
    with mpmath.workdps(60):
        h = mpmath.mpf(10) ** -k
        return eval(text, {}, dict(names or MP, x=point + h if side == "+" else point - h))


QV_STEPS = dict(QV, round=qv.round, min=qv.min, max=qv.max, log=qv.log, atan=qv.atan, I=P.integer)
MP_STEPS = dict(MP, round=lambda v: mpmath.sign(v) * mpmath.floor(abs(v) + mpmath.mpf(1) / 2), min=min, max=max,
                log=mpmath.log, atan=mpmath.atan, I=mpmath.mpf)


@pytest.mark.parametrize("text, point, direction, expected", [
    ("abs(x)/x", 0, "+", 1), ("abs(x)/x", 0, "-", -1), ("sign(x)", 0, "-", -1), ("sign(x)", 0, "+", 1),
    ("x*abs(x)/x**2", 0, "+", 1), ("abs(x - 1)/(x - 1)", 1, "-", -1), ("abs(sin(x))/x", 0, "-", -1),
    ("(abs(x**3 - x) + x**2)/x", 0, "+", 1), ("sign(x**2)", 0, None, 1), ("abs(x)*sign(x)/x", 0, None, 1),
    # Away from a sign change abs has no derivative rule either; it is
    # written out here as well.
    ("abs(x + 1)*sin(x)/x", 0, None, 1), ("(abs(x - 2) - 2)/x", 0, None, -1),
])
def test_each_side_reads_the_argument_with_its_sign(text, point, direction, expected):
    got = qv.limit(eval(text, {}, dict(QV)), X, P.integer(point), direction)
    assert got == P.integer(expected), (text, got)
    for side in ([direction] if direction else ["+", "-"]):
        assert abs(near(text, point, side, 30) - expected) < 1e-20


@pytest.mark.parametrize("text", ["abs(x)/x", "sign(x)", "sign(x**3 - x)"])
def test_two_sided_limits_whose_sides_differ_are_refused(text):
    with pytest.raises(qv.LimitError) as info:
        qv.limit(eval(text, {}, dict(QV)), X, P.integer(0))
    assert info.value.code == "E-LIMIT-003"
    assert "the limits from the two sides differ" in str(info.value)


def test_an_argument_of_unknown_sign_is_named():
    a = P.symbol("a")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(qv.abs(a * X) / X, X, P.integer(0), "+")
    assert info.value.code == "E-LIMIT-005"
    assert "abs" not in info.value.remediation or "differentiation" not in info.value.remediation
    assert "sign of (x * a)" in str(info.value) or "sign of (a * x)" in str(info.value), str(info.value)
    b = P.symbol("b", "positive")
    assert qv.limit(qv.abs(b * X) / X, X, P.integer(0), "+") == b


# A step function beside its step is its value on that side, and abs or sign
# of it are read from that value: sign(floor(x)) from above is sign(0) (it
# was refused, the sign of floor(x) beside 0 having no side of its own).
@pytest.mark.parametrize("text, direction, expected", [
    ("sign(floor(x))", "+", 0), ("sign(floor(x))", "-", -1), ("sign(ceil(x))", "-", 0), ("sign(ceil(x))", "+", 1),
    ("sign(floor(x)) + x*floor(x)", "+", 0), ("abs(ceil(x))/x", "-", 0), ("sign(floor(x) - ceil(x))", "+", -1),
    ("abs(floor(x))*sin(x)/x", "-", 1),
])
def test_abs_and_sign_of_a_step_function_beside_its_step(text, direction, expected):
    got = qv.limit(eval(text, {}, dict(QV)), X, P.integer(0), direction)
    assert got == P.integer(expected), (text, got)
    assert abs(near(text, 0, direction, 30) - expected) < 1e-20


def test_a_step_function_whose_sides_differ_is_refused_two_sided():
    with pytest.raises(qv.LimitError) as info:
        qv.limit(qv.sign(qv.floor(X)), X, P.integer(0))
    assert info.value.code == "E-LIMIT-003"


# The advice names what the caller can still do: a one-sided limit only where
# both sides were asked for and one side's sign is known, domains only for
# symbols other than the variable. A one-sided call was advised a one-sided
# limit, and so was a two-sided one whose sides were both unknown
# (sign(sin(1/x)), abs(a*x)/x).
@pytest.mark.parametrize("make, direction, one_sided, domains", [
    (lambda a: qv.sign(qv.sin(1 / X)), "+", False, False),
    (lambda a: qv.sign(qv.sin(1 / X)), None, False, False),
    (lambda a: qv.abs(a * X) / X, "+", False, True),
    (lambda a: qv.abs(a * X) / X, "-", False, True),
    (lambda a: qv.abs(a * X) / X, None, False, True),
])
def test_the_advice_for_an_unknown_side_fits_the_call(make, direction, one_sided, domains):
    with pytest.raises(qv.LimitError) as info:
        qv.limit(make(P.symbol("a")), X, P.integer(0), direction)
    advice = info.value.remediation
    assert info.value.code == "E-LIMIT-005" and "near the point, which is not known" in str(info.value)
    assert ("one-sided limit" in advice) == one_sided, advice
    assert ("domain" in advice) == domains, advice
    if not (one_sided or domains):
        side = "each side of the point" if direction is None else "the side of the point taken"
        assert advice.startswith("write sign(sin(") and f"by its value on {side}" in advice, advice


# A step whose argument is itself a step at the point is read by the values
# the inner one takes beside the point, never by its value there:
# ceil(-cos(x)) is -1 at 0 and 0 beside it, so round(ceil(-cos(x))) is 0
# there (its expansion was -1 + O(x^3), and the sign -1 on both sides).
@pytest.mark.parametrize("text, direction, expected", [
    ("sign(round(ceil(-cos(x))))", "+", 0), ("sign(round(ceil(-cos(x))))", "-", 0),
    ("sign(round(ceil(-cos(x))))", None, 0),
    ("sign(round(ceil(2*x - 1)))", "+", 0), ("sign(round(ceil(2*x - 1)))", "-", -1),
    ("sign(ceil(R(1, 2) + sign(-x**3)))", "+", 0), ("sign(ceil(R(1, 2) + sign(-x**3)))", "-", 1),
    ("sign(floor(R(1, 2) + round(x + R(1, 2))))", "-", 0), ("sign(floor(R(-1, 2) + floor(1 - x**2)))", "+", -1),
])
def test_a_step_of_a_step_is_read_by_the_inner_steps_sides(text, direction, expected):
    got = qv.limit(eval(text, {}, dict(QV, round=qv.round)), X, P.integer(0), direction)
    assert got == P.integer(expected), (text, direction, got)
    mp = dict(MP, round=lambda v: mpmath.sign(v) * mpmath.floor(abs(v) + mpmath.mpf(1) / 2))
    for side in ([direction] if direction else ["+", "-"]):
        with mpmath.workdps(60):
            h = mpmath.mpf(10) ** -20
            assert eval(text, {}, dict(mp, x=h if side == "+" else -h)) == expected, (text, side)


# Their sides differ: the two-sided limit is refused (each answered -1 or 1).
@pytest.mark.parametrize("text", ["sign(round(ceil(2*x - 1)))", "sign(ceil(R(1, 2) + sign(-x**3)))"])
def test_a_step_of_a_step_whose_sides_differ_is_refused_two_sided(text):
    with pytest.raises(qv.LimitError) as info:
        qv.limit(eval(text, {}, dict(QV, round=qv.round)), X, P.integer(0))
    assert info.value.code == "E-LIMIT-003", str(info.value)


# min and max of a step beside its step: each side written for itself is a
# min or max of numbers, the value they pick (min(-4, 0) and min(-4, -1) are
# both -4), and the sides are compared by their values: each was refused
# "the limits from the two sides differ" on every build, the one-sided
# limits answering min(-4, 0) and min(-4, -1).
@pytest.mark.parametrize("make, point, expected", [
    (lambda: qv.min(P.integer(-4), qv.floor(2 * X)), 0, -4),
    (lambda: qv.max(P.integer(5), qv.ceil(X)), 0, 5),
    (lambda: qv.max(qv.floor(-X), P.integer(1)), -1, 1),
    (lambda: qv.min(P.rational(-7, 2), qv.ceil(3 * X)), 1, mpmath.mpf(-7) / 2),
    (lambda: qv.min(qv.floor(X), qv.floor(-X)), 0, -1),
    (lambda: qv.max(qv.sqrt(P.integer(2)), qv.floor(2 * X)), 0, mpmath.sqrt(2)),
    (lambda: qv.floor(qv.min(P.integer(-4), qv.ceil(X / 2))), 7, -4),
])
def test_min_and_max_of_a_step_whose_sides_agree(make, point, expected):
    e = make()
    for direction in ("+", "-", None):
        got = qv.limit(e, X, P.integer(point), direction)
        # A number, not min(-4, 0): the sides are its value.
        assert "min" not in str(got) and "max" not in str(got), str(got)
        assert abs(qv.eval_expr(got, {}) - expected) < 1e-15, (str(e), direction, str(got))


# floor(2x) is 0 from above and -1 from below, so max(-1/2, floor(2x)) is 0
# and -1/2: the sides are proven to differ.
def test_min_and_max_of_a_step_whose_sides_differ_are_refused():
    e = qv.max(P.rational(-1, 2), qv.floor(2 * X))
    assert qv.limit(e, X, P.integer(0), "+") == P.integer(0)
    assert qv.limit(e, X, P.integer(0), "-") == P.rational(-1, 2)
    with pytest.raises(qv.LimitError) as info:
        qv.limit(e, X, P.integer(0))
    assert info.value.code == "E-LIMIT-003" and "the limits from the two sides differ" in str(info.value)


# gamma(1/2)^2 - pi is 0, which the zero test does not prove: the one-sided
# limits 0 and -(gamma(1/2)^2 - pi) are not known to differ, and the refusal
# does not say they do (it said "the limits from the two sides differ").
def test_sides_not_proven_equal_nor_different_are_refused_as_undecided():
    c = qv.gamma(P.rational(1, 2)) ** 2 - 4 * qv.atan(P.integer(1))
    with pytest.raises(qv.LimitError) as info:
        qv.limit(qv.floor(X) * c, X, P.integer(0))
    text = str(info.value).split("\n")[0]
    assert info.value.code == "E-LIMIT-005", text
    assert "differ" not in text and text.endswith("and whether they are equal is not decided"), text
    assert text.startswith("limit could not be computed with current rules: the limit from above is 0 and the limit "
                           "from below "), text


# One-sided values with symbols are "different" only where they are at
# every value of the symbols: min(r, 0) and min(r, -1) are one for r <= -1,
# 0 and floor(1/2 - r) for r in (-1/2, 1/2], 0 and -r for r = 0. Each was
# refused "the limits from the two sides differ"; the refusal now names both
# values. Values whose difference is a nonzero number, or whose sign the
# domains fix, still differ.
R_ = P.symbol("r")


@pytest.mark.parametrize("make, above, below", [
    (lambda: qv.min(R_, qv.floor(X)), "min(r, 0)", "min(r, -1)"),
    (lambda: qv.floor(qv.floor(X) * R_ + P.rational(1, 2)), "0", "floor((1/2 + (r * -1)))"),
    (lambda: R_ * qv.floor(X), "0", "(r * -1)"),
])
def test_sides_with_symbols_not_proven_different_are_refused_as_undecided(make, above, below):
    e = make()
    assert str(qv.limit(e, X, P.integer(0), "+")) == above
    assert str(qv.limit(e, X, P.integer(0), "-")) == below
    with pytest.raises(qv.LimitError) as info:
        qv.limit(e, X, P.integer(0))
    text = str(info.value).split("\n")[0]
    assert info.value.code == "E-LIMIT-005", text
    assert text == (f"limit could not be computed with current rules: the limit from above is {above} and the limit "
                    f"from below {below}, and whether they are equal is not decided"), text


@pytest.mark.parametrize("make", [
    lambda: qv.floor(X) + R_,
    lambda: qv.sign(X) * (1 + R_**2),
    lambda: qv.sign(X) * qv.exp(R_),
    # floor(r) and floor(r + 1), ceil(r^2 + 1) and ceil(r^2 - 1): steps of
    # arguments at least 1 apart.
    lambda: qv.floor(R_ + qv.ceil(-X)),
    lambda: qv.ceil(R_**2 + qv.sign(X)),
])
def test_sides_with_symbols_proven_different_are_refused_as_different(make):
    with pytest.raises(qv.LimitError) as info:
        qv.limit(make(), X, P.integer(0))
    assert info.value.code == "E-LIMIT-003" and "the limits from the two sides differ" in str(info.value)


# Steps whose values on the two sides are numbers between their breaks:
# ceil(cos(1)) and ceil(cos(-1)) are both 1, floor(sin(1)) is 0, ceil(log(4))
# and ceil(log(3)) are 2. Each was refused, "the limits from the two sides
# differ" before the last round and "not decided" after it. Sides whose
# values so read differ stay refused.
@pytest.mark.parametrize("text, expected", [
    ("ceil(cos(sign(x)))", 1), ("floor(sin(ceil(x)))", 0), ("ceil(log(3 + ceil(x)))", 2),
    ("round(cos(sign(x))) + x", 1), ("sign(exp(floor(x)))", 1), ("ceil(exp(floor(x)))", 1),
])
def test_steps_of_numbers_whose_sides_agree(text, expected):
    e = eval(text, {}, dict(QV_STEPS))
    for direction in ("+", "-", None):
        assert qv.limit(e, X, P.integer(0), direction) == P.integer(expected), (text, direction)
    for side in ("+", "-"):
        assert abs(near(text, 0, side, 30, MP_STEPS) - expected) < 1e-20, (text, side)


@pytest.mark.parametrize("text", ["floor(exp(floor(x)) + R(1, 2))", "ceil(atan(round(x + R(3, 2))))"])
def test_steps_of_numbers_whose_sides_differ_are_refused(text):
    with pytest.raises(qv.LimitError) as info:
        qv.limit(eval(text, {}, dict(QV_STEPS)), X, P.integer(0))
    assert info.value.code == "E-LIMIT-003", str(info.value)


# min and max near the point: of values strictly ordered there, the argument
# they pick (floor(max(x, 5)) is 5 on both sides); of arguments that meet
# there, the one each side picks (max(x - x^3, 1 - cos(x)) is positive on
# both sides of 0, so floor(1 + max(...)) is 1). Each was refused on every
# build ("is read by the sign of (max(x, 5) + -5) near the point, which is
# not known").
@pytest.mark.parametrize("text, point, expected", [
    ("floor(max(x, I(5)))", 0, 5), ("round(max(x - x**3, I(5)) + R(1, 2))", 0, 6),
    ("floor(min(x, I(-3)) + R(1, 2))", 1, -3), ("floor(max(x - x**3, 1 - cos(x)) + 1)", 0, 1),
    ("floor(min(x**2, 1 - cos(x)))", 0, 0), ("sign(max(x**2, x**4)) + x", 0, 1),
    # The argument picked is its value however it is written: x - x is 0.
    ("ceil(3 - min(x - x, R(3, 2)))", 0, 3), ("floor(2 + max(x - x, I(-1)))", 0, 2),
    ("ceil(round(max(I(3), x)) - min(x - x, R(3, 2)))", 0, 3),
])
def test_steps_of_min_and_max_near_the_point(text, point, expected):
    e = eval(text, {}, dict(QV_STEPS))
    for direction in ("+", "-", None):
        assert qv.limit(e, X, P.integer(point), direction) == P.integer(expected), (text, direction)
    for side in ("+", "-"):
        assert abs(near(text, point, side, 30, MP_STEPS) - expected) < 1e-20, (text, side)


def test_a_refusal_after_a_step_is_written_names_the_expression_as_written():
    # floor(x) is 0 from above: the refusal named sign((0 + (-1 * (x * y)))),
    # a sum the caller never wrote.
    y = P.symbol("y")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(qv.sign(qv.floor(X) - X * y), X, P.integer(0), "+")
    text = str(info.value).split("\n")[0]
    assert info.value.code == "E-LIMIT-005" and "(0 + " not in text, text
    assert f"is read by the sign of {-(X * y)} near the point" in text, text


# The exponentials' leading coefficients too (a*exp(x) had the generic text).
@pytest.mark.parametrize("make, names", [
    (lambda a: a * X, "sign of a"), (lambda a: qv.exp(a * X), "sign of a"), (lambda a: a * X**2 + X, "sign of a"),
    (lambda a: a * qv.exp(X), "sign of a"), (lambda a: a * X * qv.exp(X), "sign of a"),
    (lambda a: a * qv.exp(X) / X, "sign of a"), (lambda a: a * qv.exp(2 * X) + qv.exp(X), "sign of a"),
    # A constant factor of a term that grows without bound (the generic text before).
    (lambda a: a * qv.log(X), "sign of a"), (lambda a: a * qv.sqrt(X), "sign of a"),
])
def test_an_unknown_sign_at_infinity_is_named(make, names):
    a = P.symbol("a")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(make(a), X, P.pos_infinity())
    assert names in str(info.value), str(info.value)
    assert info.value.remediation == (
        'declare a with a domain that fixes its sign (pool.symbol(name, domain="positive"); for a negative a, write '
        "-p with p so declared), or take the limit once for each sign of a")
    positive = P.symbol("c", "positive")
    assert qv.limit(make(positive), X, P.pos_infinity()) == P.pos_infinity()


def test_an_unknown_constant_factor_at_minus_infinity_is_named():
    a = P.symbol("a")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(a * qv.exp(-X), X, P.integer(-1) * P.pos_infinity())
    assert "by the sign of a, which is not known" in str(info.value), str(info.value)
    assert qv.limit(P.symbol("c", "positive") * qv.exp(-X), X, P.integer(-1) * P.pos_infinity()) == P.pos_infinity()


def test_the_advice_for_a_sign_names_domains_that_exist():
    # It offered domain="Positive" or "Negative", and there is no Negative.
    a, b = P.symbol("a"), P.symbol("b")
    with pytest.raises(qv.LimitError) as info:
        qv.limit(a / X, X, P.integer(0), "+")
    assert str(info.value).split("\n")[0].endswith("the expression tends to +\u221e or \u2212\u221e by the sign of a, "
                                                   "which is not known")
    assert "Negative" not in info.value.remediation and 'domain="positive"' in info.value.remediation
    with pytest.raises(qv.LimitError) as info:
        qv.limit((a - b) * qv.exp(X), X, P.pos_infinity())
    assert info.value.remediation == (
        f'declare the symbols of {a - b} with domains that fix its sign (pool.symbol(name, domain="positive")), '
        f"or take the limit once for each sign of {a - b}")


# A step under sign or abs: the argument's value at the point (1/2) is not its
# sign on the side where the step jumps (floor(x) + 1/2 is -1/2 just below
# 0). Each answered the sign at the point for both sides before.
@pytest.mark.parametrize("text, direction, expected", [
    ("sign(floor(x) + R(1, 2))", "-", -1), ("sign(floor(x) + R(1, 2))", "+", 1),
    ("sign(ceil(x) - R(1, 2))", "+", 1), ("sign(ceil(x) - R(1, 2))", "-", -1),
    ("abs(x)*sign(floor(x) + R(1, 2))/x", "-", 1), ("abs(x)*sign(floor(x) + R(1, 2))/x", None, 1),
    ("abs(floor(x) + R(1, 2))", "-", sympy.Rational(1, 2)), ("floor(x)", "-", -1), ("floor(x)", "+", 0),
    ("ceil(x)*sign(x)", "-", 0), ("sign(floor(x + 1) - R(1, 2))", "-", -1),
])
def test_a_step_at_the_point_is_read_on_its_side(text, direction, expected):
    got = qv.limit(eval(text, {}, dict(QV)), X, P.integer(0), direction)
    assert sympy.sympify(str(got)) == expected, (text, got)
    for side in ([direction] if direction else ["+", "-"]):
        assert abs(near(text, 0, side, 30) - expected) < 1e-20, (text, side)


# A step function whose argument tends to a value off its steps is that
# value on both sides; L'Hopital's rule met it and was refused with "cannot
# differentiate unknown function 'floor'".
@pytest.mark.parametrize("text, point, expected", [
    ("(floor(x) - floor(R(-11, 24)))/(x + R(11, 24))", sympy.Rational(-11, 24), 0),
    ("ceil(2*x)*sin(x - R(1, 3))/(x - R(1, 3))", sympy.Rational(1, 3), 1),
    ("(exp(floor(x)*(x - R(5, 2))) - 1)/(x - R(5, 2))", sympy.Rational(5, 2), 2),
    ("ceil(x)*(x - R(3, 2))**2/(1 - cos(x - R(3, 2)))", sympy.Rational(3, 2), 4),
    ("(round(3*x) - 2)*sin(x - R(3, 4))/(x - R(3, 4))", sympy.Rational(3, 4), 0),
])
def test_a_step_off_its_steps_is_its_value_on_both_sides(text, point, expected):
    at = P.rational(point.p, point.q)
    got = qv.limit(eval(text, {}, dict(QV, round=qv.round)), X, at)
    assert sympy.sympify(str(got)) == expected, (text, got)
    mp = dict(MP, round=lambda v: mpmath.sign(v) * mpmath.floor(abs(v) + mpmath.mpf(1) / 2))
    for side in ("+", "-"):
        with mpmath.workdps(80):
            h = mpmath.mpf(10) ** -20
            value = eval(text, {}, dict(mp, x=mpmath.mpf(point.p) / point.q + (h if side == "+" else -h)))
        assert abs(value - expected) < 1e-15, (text, side)


# A constant whose sign is read through values off the reals: sqrt(-1)^2 is
# -1, and ((-8)^(1/3))^2 is not real. Every even power was taken positive
# before (oo, oo, oo, oo).
@pytest.mark.parametrize("make, point, direction, expected", [
    (lambda i: i**2 * X, "oo", None, "-oo"), (lambda i: qv.exp(i**2 * X), "oo", None, "0"),
    (lambda i: i**2 / X, 0, "+", "-oo"), (lambda i: (3 * i)**2 * X**3, "oo", None, "-oo"),
    (lambda i: P.integer(-3)**2 * X, "oo", None, "oo"),
])
def test_even_powers_of_constants_off_the_reals(make, point, direction, expected):
    i = qv.sqrt(P.integer(-1))
    p = P.pos_infinity() if point == "oo" else P.integer(point)
    got = str(qv.limit(make(i), X, p, direction)).replace("\u221e", "oo").replace("(-1 * oo)", "-oo")
    assert got == expected


@pytest.mark.parametrize("make", [
    lambda: (P.integer(-8)**P.rational(1, 3))**2 * X, lambda: qv.sqrt(P.integer(-1)) * X,
    lambda: qv.exp(qv.sqrt(P.integer(-1)) * X),
])
def test_a_coefficient_off_the_reals_is_named_as_such(make):
    with pytest.raises(qv.LimitError) as info:
        qv.limit(make(), X, P.pos_infinity())
    assert info.value.code == "E-LIMIT-005"
    assert "is not real" in str(info.value), str(info.value)
    assert "domain" not in info.value.remediation, info.value.remediation
