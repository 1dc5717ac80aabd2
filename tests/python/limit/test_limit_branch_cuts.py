"""Limits whose argument meets a branch cut of the principal branch from off
the cut: the principal value is the limit from the side the cut is
continuous with only (log(-1) = i*pi from above, -i*pi from below). Every
value is checked against mpmath at points approaching the limit point from
the side asked for; a two-sided limit whose sides differ is refused, and so
is one whose side cannot be decided."""
import random

import mpmath
import pytest
import sympy

import quorvane as qv

P = qv.ExprPool()
X = P.symbol("x")
I = qv.sqrt(P.integer(-1))
PI = 4 * qv.atan(P.integer(1))

QV = {"x": X, "I": I, "pi": PI, "R": P.rational, "log": qv.log, "sqrt": qv.sqrt, "exp": qv.exp, "asin": qv.asin,
      "acos": qv.acos, "atan": qv.atan, "sin": qv.sin, "abs": qv.abs}
MP = {"I": mpmath.mpc(0, 1), "pi": mpmath.pi, "R": lambda a, b: mpmath.mpf(a) / b, "log": mpmath.log,
      "sqrt": mpmath.sqrt, "exp": mpmath.exp, "asin": mpmath.asin, "acos": mpmath.acos, "atan": mpmath.atan, "sin": mpmath.sin}


def value(e):
    text = str(e).replace("^", "**")
    return complex(sympy.N(sympy.sympify(text, locals={"E": sympy.E}), 40))


def near(text, point, side, k):
    with mpmath.workdps(80):
        h = mpmath.mpf(10) ** -k
        if point == "oo":
            x = 1 / h if side == "+" else -1 / h
        else:
            x = point + h if side == "+" else point - h
        return complex(eval(text, {}, dict(MP, x=x)))


def limit_of(text, point, direction):
    p = P.pos_infinity() if point == "oo" else P.integer(point)
    return qv.limit(eval(text, {}, dict(QV)), X, p, direction)


def assert_matches_side(text, point, side, got, seed=None):
    errors = [abs(near(text, point, side, k) - got) for k in (15, 30)]
    assert errors[1] < 1e-12 and errors[1] <= errors[0] + 1e-30, (text, point, side, got, errors, seed)


# One-sided limits at a point of a cut, from either side: wrong (the
# principal value from both sides) before the sides were told apart.
ONE_SIDED = [
    "log(I*x - 1)", "log(-I*x - 1)", "sqrt(I*x - 1)", "sqrt(-I*x - 1)", "(I*x - 1)**R(1, 3)", "(-I*x - 1)**R(1, 3)",
    "asin(I*x + 2)", "asin(I*x - 2)", "acos(I*x + 2)", "acos(I*x - 2)", "atan(x + 2*I)", "atan(x - 2*I)",
    "sqrt(-I*x**2 + x - 3)", "sqrt(-I*x**2 + I*x - 3)",
    # The imaginary part comes from a root of a negative real: sqrt(x - 2)
    # is i*sqrt(2 - x) near 0.
    "log(x*sqrt(x - 2) - 1)",
    "exp(log(I*x - 1)/3)*sqrt(I*x - 4)", "log((I*x - 1)**3)", "log(-1 + I*(x - sin(x)))",
]


@pytest.mark.parametrize("text", ONE_SIDED)
@pytest.mark.parametrize("side", ["+", "-"])
def test_one_sided_limits_take_the_branch_of_their_side(text, side):
    assert_matches_side(text, 0, side, value(limit_of(text, 0, side)))


def test_a_quotient_vanishes_on_one_side_only():
    # log(i*x - 1) - log(-1) is 0/0 from above (the limit is -i) and -2*i*pi
    # over x from below, an infinity of no real sign.
    text = "(log(I*x - 1) - log(R(-1, 1)))/x"
    got = value(limit_of(text, 0, "+"))
    assert abs(got + 1j) < 1e-30
    assert_matches_side(text, 0, "+", got)
    with pytest.raises(qv.LimitError):
        limit_of(text, 0, "-")
    assert abs(near(text, 0, "-", 20)) > 1e19


AT_INFINITY = ["log(-1 - I/x)", "log(-1 + I/x)", "sqrt(-1 - I/x)", "(-1 - I/x)**R(1, 3)", "asin(2 + I/x)",
               "asin(2 - I/x)", "atan(2*I + 1/x)", "atan(2*I - 1/x)", "sqrt(-x**2 + I*x)/x", "sqrt(-x**2 - I*x)/x",
               "x*(log(-1 - I/x) + I*pi)"]


@pytest.mark.parametrize("text", AT_INFINITY)
def test_limits_at_infinity_take_the_branch_of_their_side(text):
    assert_matches_side(text, "oo", "+", value(limit_of(text, "oo", None)))


@pytest.mark.parametrize("text, expected", [
    # The same side from both: an even-order imaginary part.
    ("sqrt(-I*x**2 + x - 3)", -1j * 3 ** 0.5),
    # Both sides of the cut, one value.
    ("exp(log(I*x - 1))", -1), ("log(I*x - 1)**2", -mpmath.pi ** 2),
    # Along the cut itself (a real argument) the principal values are
    # continuous, and they stay the answer.
    ("log(x - 1)", 1j * mpmath.pi), ("sqrt(x - 1)", 1j), ("asin(x + 2)", complex(mpmath.asin(2))),
    ("(x - 1)**R(1, 3)", complex(mpmath.cbrt(-1))), ("log(x + I)", 1j * mpmath.pi / 2),
])
def test_two_sided_limits_that_exist(text, expected):
    got = value(limit_of(text, 0, None))
    assert abs(got - complex(expected)) < 1e-30, (text, got)
    for side in "+-":
        assert_matches_side(text, 0, side, got)


@pytest.mark.parametrize("text", ["log(I*x - 1)", "sqrt(-I*x - 1)", "(I*x - 1)**R(2, 3)", "asin(I*x + 2)",
                                  "acos(I*x - 2)", "atan(x + 2*I)", "log(x*sqrt(x - 2) - 1)"])
def test_two_sided_limits_across_a_cut_are_refused(text):
    with pytest.raises(qv.LimitError) as info:
        limit_of(text, 0, None)
    assert info.value.code == "E-LIMIT-003"
    assert "the limits from the two sides differ" in str(info.value)
    assert abs(near(text, 0, "+", 30) - near(text, 0, "-", 30)) > 1e-3


def test_an_undecided_side_is_refused_not_guessed():
    # c may be any complex number: c*x - 1 may meet log's cut from either
    # side, or run along it.
    c = P.symbol("c", "complex")
    for direction in ("+", "-", None):
        with pytest.raises(qv.LimitError) as info:
            qv.limit(qv.log(c * X - 1), X, P.integer(0), direction)
        assert info.value.code == "E-LIMIT-005"
        assert "branch cut" in info.value.remediation


def test_values_that_move_with_a_complex_symbol_are_answered():
    # On a cut only for values of c in a set without interior: the answer
    # holds for every other c, as every answer in c does.
    c = P.symbol("c", "complex")
    h = P.symbol("h", "complex")
    cases = [
        (qv.log(qv.exp(c) + 1 + X), X, qv.log(qv.exp(c) + 1)),
        (qv.asin(c * X) / X, X, c),
        (qv.sqrt(c + X), X, qv.sqrt(c)),
    ]
    for e, var, expected in cases:
        got = qv.limit(e, var, P.integer(0), "+")
        assert qv.simplify(got - expected).value == P.integer(0), (e, got)
    quotient = (qv.sqrt(qv.exp(h + c) + 1) - qv.sqrt(qv.exp(c) + 1)) / h
    hr = P.symbol("hr")
    got = qv.limit(qv.subs(quotient, {h: hr}), hr, P.integer(0), "+")
    with mpmath.workdps(30):
        want = mpmath.exp(0.3 + 0.4j) / (2 * mpmath.sqrt(mpmath.exp(0.3 + 0.4j) + 1))
        have = complex(sympy.N(sympy.sympify(str(got).replace("^", "**")).subs(sympy.Symbol("c"), 0.3 + 0.4j), 30))
    assert abs(have - complex(want)) < 1e-12, got


# Seeded random points on each piece of each cut, in several ranges of size,
# approached along a line of random slope from a random side.
CUT_FAMILIES = [
    # (function, point on the cut from a magnitude m > 0 of the range, argument written with it)
    ("log", lambda m: -m, "log({c} + {s}*I*x)"),
    ("sqrt", lambda m: -m, "sqrt({c} + {s}*I*x)"),
    ("root", lambda m: -m, "({c} + {s}*I*x)**R(2, 5)"),
    ("asin", lambda m: 1 + m, "asin({c} + {s}*I*x)"),
    ("asin", lambda m: -1 - m, "asin({c} + {s}*I*x)"),
    ("acos", lambda m: 1 + m, "acos({c} + {s}*I*x)"),
    ("acos", lambda m: -1 - m, "acos({c} + {s}*I*x)"),
    ("atan", lambda m: 1 + m, "atan({s}*x + {c}*I)"),
    ("atan", lambda m: -1 - m, "atan({s}*x + {c}*I)"),
]


def test_random_points_of_every_cut_from_both_sides():
    seed = 73
    rng = random.Random(seed)
    for name, on_cut, template in CUT_FAMILIES:
        for scale in (1, 10 ** 3, sympy.Rational(1, 10 ** 3)):
            m = sympy.Rational(rng.randint(1, 999), 997) * scale
            s = sympy.Rational(rng.choice([-3, -1, 1, 2, sympy.Rational(1, 7)]))
            c = on_cut(m)
            text = template.format(c=f"R({c.p}, {c.q})", s=f"R({s.p}, {s.q})")
            for side in "+-":
                got = value(limit_of(text, 0, side))
                assert_matches_side(text, 0, side, got, seed=(seed, name, scale, side))


# At an end of a cut (a branch point) the value is the same from every side
# where the function is continuous there: no side is asked for. Refused
# before (the side of the cut "could not be decided").
#
# The call's value at the end needs no side, but the terms after it do: a
# quotient by |x| reads the first of them, whose side is the base's own
# (sqrt(-x^2 - i*x^4) is -i*|x| + ..., not i*|x|). Those answered sqrt(-1)
# and sqrt(-2) before; two-sided, sqrt(-x^2 - i*x^3)/x was refused as "sides
# differ" though both sides are -i.
@pytest.mark.parametrize("text, direction, expected", [
    ("asin(1 + I*x)", None, mpmath.pi / 2), ("acos(-1 + I*x)", "-", mpmath.pi), ("sqrt(I*x)", "+", 0),
    ("(I*x)**R(1, 3)", "+", 0), ("acos(1 - x**2 + I*x**3)", None, 0), ("asin(-1 - I*x**2)", None, -mpmath.pi / 2),
    ("sqrt(I*x)*exp(x)", None, 0), ("(I*x - x**2)**R(2, 5) + 1", "-", 1),
    ("sqrt(-x**2 - I*x**4)/abs(x)", None, -1j), ("sqrt(-x**2 - I*x**4)/abs(x)", "+", -1j),
    ("sqrt(-x**2 - I*x**4)/abs(x)", "-", -1j), ("sqrt(-x**2 - I*x**3)/x", "+", -1j),
    ("sqrt(-x**2 - I*x**3)/x", None, -1j), ("acos(1 + x**2 + I*x**4)/abs(x)", None, -1j * mpmath.sqrt(2)),
    ("asin(1 + x**2 + I*x**4) - pi/2", "+", 0), ("sqrt(-x**2 + I*x**4)/abs(x)", None, 1j),
])
def test_limits_at_the_end_of_a_cut(text, direction, expected):
    got = value(limit_of(text, 0, direction))
    assert abs(got - complex(expected)) < 1e-30, (text, got)
    for side in ([direction] if direction else ["+", "-"]):
        # The errors shrink like a power of x (x^(1/3) at the slowest); a
        # wrong branch is off by O(1).
        errors = [abs(near(text, 0, side, k) - got) for k in (15, 30)]
        assert errors[1] < 1e-9 and errors[1] <= errors[0], (text, side, errors)


@pytest.mark.parametrize("text", ["log(I*x)", "atan(I + x)", "(I*x)**R(-1, 2)"])
def test_a_singular_end_of_a_cut_is_refused_with_its_cause(text):
    # log at 0, atan at i and a negative power at 0 have no finite value
    # there, from any side.
    for direction in ("+", None):
        with pytest.raises(qv.LimitError) as info:
            limit_of(text, 0, direction)
        assert info.value.code == "E-LIMIT-005"
        assert "end of a branch cut" in info.value.remediation, info.value.remediation


def test_seeded_branch_point_table_against_mpmath():
    # asin(±1 + i c x), asin(1 + i c x^2), acos(-1 + i c x), acos(1 - c x^2 +
    # i x^3) and (i c x)^(1/3) for c from 1/7 to 10^5, every direction: each
    # continuous at its branch point, so each limit exists; judged against
    # mpmath from each side. The build before refused all 120.
    families = [
        ("asin(1 + R({p}, {q})*I*x)", lambda c, x: mpmath.asin(1 + 1j * c * x)),
        ("asin(-1 + R({p}, {q})*I*x)", lambda c, x: mpmath.asin(-1 + 1j * c * x)),
        ("asin(1 + R({p}, {q})*I*x**2)", lambda c, x: mpmath.asin(1 + 1j * c * x**2)),
        ("acos(-1 + R({p}, {q})*I*x)", lambda c, x: mpmath.acos(-1 + 1j * c * x)),
        ("acos(1 - R({p}, {q})*x**2 + I*x**3)", lambda c, x: mpmath.acos(1 - c * x**2 + 1j * x**3)),
        ("(R({p}, {q})*I*x)**R(1, 3)", lambda c, x: (1j * c * x) ** (mpmath.mpf(1) / 3)),
    ]
    seed = 80
    rng = random.Random(seed)
    fixed = [sympy.Rational(1, 7), sympy.Rational(1, 3), sympy.Integer(1), sympy.Integer(3), sympy.Integer(10**5)]
    answered = 0
    for template, reference in families:
        for k in range(20):
            c = fixed[k] if k < len(fixed) else sympy.Rational(rng.randint(1, 10**5), rng.choice([1, 7, 13, 100]))
            direction = [None, "+", "-"][k % 3]
            text = template.format(p=c.p, q=c.q)
            got = value(limit_of(text, 0, direction))
            for side in ([direction] if direction else ["+", "-"]):
                with mpmath.workdps(200):
                    h = mpmath.mpf(10) ** -90 * (1 if side == "+" else -1)
                    want = complex(reference(mpmath.mpf(c.p) / c.q, h))
                assert abs(got - want) < 1e-20, (seed, text, direction, side, got, want)
            answered += 1
    assert answered == 120


@pytest.mark.parametrize("text", [
    "asin(1 + R(3, 7)*I*x)**2 - pi**2/4", "acos(-1 + I*x) - pi", "2*asin(-1 - I*x**2) + pi",
    "acos(R(1, 2) + I*x)*3 - pi",
])
def test_values_at_the_end_of_a_cut_fold_to_multiples_of_pi(text):
    # asin(1) is pi/2 where the limit returns: these came back as
    # asin(1)^2 - (atan(1)*4)^2/4 and the like.
    direction = "-" if text.startswith("acos(-1") else None
    assert str(limit_of(text, 0, direction)) == "0"
