"""Series whose argument of log, a fractional power, asin, acos or atan lies
on a branch cut at the expansion point and leaves the real line: the
principal value there is right from the side the cut is continuous with
only. The expansion takes the side where the variable's domain and the
first term across the cut fix it, and is refused otherwise. Every
expansion is checked against mpmath's principal branch at points near the
expansion point on the side the variable takes: the error shrinks like h^3."""
import random

import mpmath
import pytest
import sympy

import quorvane as qv

P = qv.ExprPool()
T = P.symbol("t", qv.Domain.Positive)
X = P.symbol("x")
Z = P.symbol("z", qv.Domain.Complex)
I = qv.sqrt(P.integer(-1))

QV = {"t": T, "x": X, "z": Z, "I": I, "R": P.rational, "log": qv.log, "sqrt": qv.sqrt, "exp": qv.exp,
      "asin": qv.asin, "acos": qv.acos, "atan": qv.atan, "cos": qv.cos}
MP = {"I": mpmath.mpc(0, 1), "R": lambda a, b: mpmath.mpf(a) / b, "log": mpmath.log, "sqrt": mpmath.sqrt,
      "exp": mpmath.exp, "asin": mpmath.asin, "acos": mpmath.acos, "atan": mpmath.atan, "cos": mpmath.cos}


def body_of(series, var):
    """The expansion without its remainder, as a SymPy expression in `var`."""
    kind, terms = series.expr.node()
    assert kind == "add"
    text = "+".join("(" + str(t) + ")" for t in terms if t.node()[0] != "big_o").replace("^", "**")
    return sympy.sympify(text, locals={var: sympy.Symbol(var)})


def assert_expands_on_side(text, var, sides, seed=None):
    s = qv.series(eval(text, {}, QV), QV[var], P.integer(0), 3)
    body, v = body_of(s, var), sympy.Symbol(var)
    for side in sides:
        errors = []
        for k in (3, 5):
            with mpmath.workdps(50):
                h = side * mpmath.mpf(10) ** -k
                want = complex(eval(text, {}, dict(MP, **{var: h})))
            got = complex(sympy.N(body.subs(v, sympy.Rational(side, 10**k)), 40))
            errors.append(abs(got - want))
        # Below 1e-12 the error is the double rounding of `got`: a wrong
        # branch is off by O(1), a wrong coefficient of h or h^2 by 1e-10.
        assert errors[1] < 1e-9 and (errors[1] <= errors[0] * 1e-4 or errors[1] < 1e-12), (
            text, side, str(s), errors, seed)


# Arguments on a cut at t = 0 that leave it from the side the cut is not
# continuous with (each was the principal value before), and their mirrors
# from the continuous side (the principal value, as before).
SIDES = [
    "log(-I*t - 1)", "log(I*t - 1)", "log(-1 - t - I*t**2)", "log(-1 + t - I*t**3)", "log(-I*t - 1)**2",
    "log(-1 - I*t)/t", "log(sqrt(R(2, 1)) - 3 - I*t)",
    "sqrt(-1 - I*t)", "sqrt(-1 + I*t)", "(-1 - I*t)**R(1, 3)", "(-4 - I*t)**R(3, 2)", "exp(log(-1 - I*t)/2)",
    "sqrt(-3 - I*t)*log(-1 + I*t)",
    # The derivative's root 1/sqrt(1 - u^2) meets log's cut from the other side.
    "asin(2 + I*t)", "asin(2 - I*t)", "asin(-2 - I*t)", "asin(-2 + I*t)", "asin(2 + I*t**2)",
    "acos(2 + I*t)", "acos(-2 - I*t)", "acos(sqrt(R(5, 1)) + I*t)",
    "atan(-t + 2*I)", "atan(t - 2*I)", "atan(t + 2*I)", "atan(-t - 2*I)",
]


@pytest.mark.parametrize("text", SIDES)
def test_arguments_leaving_a_cut_take_their_side(text):
    assert_expands_on_side(text, "t", [1])


# Arguments that tend to an end of a cut (a root's 0, asin and acos at
# +-1) from off the real line: the value there is the same from every side,
# and the terms after it are read from the first coefficient of the
# normalised base across the cut (-t^2 - i*t^4 is t^2*(-1 - i*t^2), below the
# cut). The principal value was kept before: sqrt(-1)*t, asin(1) + 2t/sqrt(-2).
@pytest.mark.parametrize("text", [
    "sqrt(-t**2 - I*t**4)", "sqrt(-t**2 + I*t**4)", "sqrt(-3*t**2 - I*t**3)", "asin(1 + t**2 + I*t**4)",
    "acos(1 + t**2 + I*t**4)", "asin(1 + R(8, 3)*t**2 + I*R(26, 3)*t**3)", "asin(-1 - t**2 - I*t**4)",
    "acos(-1 - R(1, 3)*t**2 - I*R(23, 3)*t**3)", "acos(1 + R(15, 1)*t**4 - I*t**5)",
])
def test_ends_of_a_cut_read_the_side_of_the_terms_after(text):
    assert_expands_on_side(text, "t", [1])


@pytest.mark.parametrize("text", [
    # An even first power across the cut: the same side from both sides of 0.
    "log(-1 + I*x**2)", "log(-1 - I*x**2 + x)", "sqrt(-2 - I*x**2)", "asin(3 + I*x**2)",
    # Real along the cut, as before: the principal value on it is the
    # series' constant, on both sides.
    "log(x - 1)", "sqrt(x - 2)", "asin(x + 2)", "(cos(x) - 2)**R(2, 3)", "log(log(R(1, 3)) + x)",
])
def test_real_variables_whose_side_is_fixed(text):
    assert_expands_on_side(text, "x", [1, -1])


@pytest.mark.parametrize("text, var", [
    # An odd first power across the cut with a variable of either sign.
    ("log(I*x - 1)", "x"), ("asin(2 + I*x)", "x"), ("(-1 - I*x)**R(1, 3)", "x"), ("atan(x + 2*I)", "x"),
    # A complex variable: no side at all.
    ("log(z - 1)", "z"), ("sqrt(z - 4)", "z"),
    # Nothing across the cut within the terms searched.
    ("log(-1 + I*t**80)", "t"),
])
def test_sides_not_fixed_are_refused(text, var):
    with pytest.raises(qv.SeriesError) as info:
        qv.series(eval(text, {}, QV), QV[var], P.integer(0), 3)
    assert info.value.code == "E-SERIES-003"
    assert str(info.value).startswith("series: the argument of "), str(info.value)
    assert "may lie on a branch cut at the expansion point" in str(info.value)


def test_random_arguments_on_and_near_cuts():
    # a(t) = c0 + c1 t + i (c2 t + c3 t^2) with c0 on, off and at the ends of
    # the cuts, in several sizes.
    seed = random.randrange(10**6)
    rng = random.Random(seed)
    names = ["log(u)", "sqrt(u)", "u**R(1, 3)", "asin(u)", "acos(u)", "atan(I*u)"]
    for _ in range(15):
        scale = rng.choice([1, 10, 1000])
        c0 = sympy.Rational(rng.randint(-9 * scale, 9 * scale), rng.randint(1, 4))
        c = [sympy.Rational(rng.randint(-6, 6), rng.randint(1, 3)) for _ in range(3)]
        u = f"(R({c0.p}, {c0.q}) + R({c[0].p}, {c[0].q})*t + I*(R({c[1].p}, {c[1].q})*t + R({c[2].p}, {c[2].q})*t**2))"
        text = rng.choice(names).replace("u", u)
        try:
            assert_expands_on_side(text, "t", [1], seed)
        except qv.SeriesError as e:
            # Only a branch point (the argument's value 0, ±1 or ±i) is refused.
            assert "singular" in str(e) or "branches" in str(e) or "not decided" in str(e), (text, str(e), seed)
