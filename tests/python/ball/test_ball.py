import math
import random
from fractions import Fraction

import mpmath
import pytest

import quorvane as qv
from quorvane import ArbBall


def holds(ball, value):
    """Exact membership of a rational in a ball, from its float ends."""
    return Fraction(ball.lo) <= Fraction(value) <= Fraction(ball.hi)


def test_constructor_and_properties():
    b = ArbBall(2.0, 0.5)
    assert (b.mid, b.rad, b.lo, b.hi) == (2.0, 0.5, 1.5, 2.5)
    assert ArbBall(1.0).is_exact()
    assert not ArbBall(1.0, 1e-30).is_exact()
    assert ArbBall(2, 0, prec=53).mid == 2.0
    assert repr(ArbBall(1.0)) == "ArbBall(1.000000 \u00b1 0.00e0)"
    assert str(ArbBall(-0.25, 0.001)) == "ArbBall(-0.250000 \u00b1 1.00e-3)"
    # At 2 bits 1.2 rounds to 1.0; the radius carries the error, so 1.2 stays inside.
    assert ArbBall(1.2, 0.0, 2).contains(1.2)
    assert ArbBall.__text_signature__ == "(mid, rad=0.0, prec=128)"


@pytest.mark.parametrize("rad", [-0.5, -1, -2**60, -1e-300, -math.inf])
def test_a_negative_radius_is_refused(rad):
    # It used to be taken as its magnitude, hiding swapped arguments.
    with pytest.raises(ValueError, match="^ArbBall\\(\\): the radius rad must not be negative$"):
        ArbBall(2.0, rad)
    assert ArbBall(2.0, -0.0).is_exact() and math.isnan(ArbBall(2.0, math.nan).rad)


@pytest.mark.parametrize("prec", [2, 53, 128, 2000])
def test_int_arguments_past_a_float_stay_inside(prec):
    big = 2**60 + 1  # no float holds it
    assert holds(ArbBall(big, prec=prec), big)
    assert holds(ArbBall(-big, 3, prec=prec), -big - 3)
    assert holds(ArbBall(0, big, prec=prec), big) and holds(ArbBall(0, big, prec=prec), -big)
    assert ArbBall(2**52 + 1, prec=prec).is_exact() == (prec >= 53)
    # Membership of an int is decided for the int itself, not the float it rounds to.
    assert ArbBall(2.0**60, prec=prec).contains(2**60)
    assert not ArbBall(2.0**60, prec=prec).contains(2**60 + 1)
    assert ArbBall(2.0**60, 1, prec=prec).contains(2**60 + 1)


def test_contains_is_exact_and_inclusive():
    b = ArbBall(2.0, 0.5)
    assert b.contains(2.5) and b.contains(1.5)
    assert not b.contains(math.nextafter(2.5, 3.0))
    assert not b.contains(float("nan"))
    assert not ArbBall(float("nan"), 1.0).contains(0.0)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: ArbBall(0.0, 1.0).log(), ValueError, "log undefined for a ball containing non-positive values"),
        (lambda: ArbBall(1.0, 1.0).log(), ValueError, "log undefined for a ball containing non-positive values"),
        (lambda: ArbBall(0.5, 1.0).sqrt(), ValueError, "sqrt undefined for a ball containing negative values"),
        (lambda: ArbBall(1.0) / ArbBall(0.0, 1.0), ZeroDivisionError, "division by a ball containing zero"),
        (lambda: ArbBall(1.0) / ArbBall(1.0, 1.0), ZeroDivisionError, "division by a ball containing zero"),
        (lambda: ArbBall(1.0) / ArbBall(-1.0, 1.0), ZeroDivisionError, "division by a ball containing zero"),
        (lambda: ArbBall(1.0) / ArbBall(float("nan")), ValueError, "quotient has no enclosure"),
        (lambda: ArbBall(1.0, prec=0), ValueError, "ball precision must be between 1 and 16777216 bits, got 0"),
        (lambda: ArbBall(1.0, prec=2**24 + 1), ValueError, "ball precision must be between 1 and"),
        (lambda: ArbBall(1.0, prec=2**31), ValueError, "ball precision must be between 1 and"),
        (lambda: ArbBall(1.0, prec=2**32), OverflowError, ""),
        (lambda: ArbBall(1.0, prec=-1), OverflowError, ""),
        (lambda: ArbBall("x"), TypeError, "argument 'mid'"),
        (lambda: ArbBall(10**400), OverflowError, ""),
        (lambda: ArbBall(1.0) + 1.0, TypeError, "unsupported operand"),
        (lambda: 2 * ArbBall(1.0), TypeError, "unsupported operand"),
    ],
)
def test_bad_input(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert message in str(info.value)


def test_functions_and_operators_enclose():
    assert ArbBall(1.0, 1.0).sqrt().contains(0.0)
    x = ArbBall(0.5, 0.0)
    for name, f in [("sin", math.sin), ("cos", math.cos), ("exp", math.exp), ("log", math.log), ("sqrt", math.sqrt)]:
        b = getattr(x, name)()
        assert b.contains(f(0.5)) or abs(b.mid - f(0.5)) <= 2 * b.rad + 1e-16, name
    a, c = ArbBall(1.5, 0.25), ArbBall(-2.0, 0.5)
    assert holds(a + c, Fraction(-1, 2))
    assert holds(a - c, Fraction(7, 2))
    assert holds(a * c, Fraction(-3))
    assert holds(a / c, Fraction(-3, 4))
    assert (-a).mid == -1.5 and (-a).rad == 0.25
    assert (ArbBall(1.0, prec=53) + ArbBall(2.0, prec=200)).rad < 1e-50


def test_random_identities_hold_exact_values():
    rng = random.Random(42)
    for _ in range(300):
        vals = [Fraction(rng.randint(-1000, 1000), rng.randint(1, 64)) for _ in range(3)]
        xs = [ArbBall(float(v), rng.choice([0.0, 1e-9, 0.25])) for v in vals]
        pts = [Fraction(float(v)) for v in vals]  # the exact midpoints
        x, y, z = xs
        px, py, pz = pts
        exact = px * (py + pz)
        assert holds(x * (y + z), exact)
        assert holds(x * y + x * z, exact)
        if not y.contains(0.0):
            assert holds((x / y) * y, px)


def test_interval_eval():
    p = qv.ExprPool()
    x = p.symbol("x")
    y = p.symbol("y")
    r = qv.interval_eval(x * x, {x: ArbBall(2.0, 0.5)})
    assert r.contains(2.25) and r.contains(6.25)
    assert qv.interval_eval(1 + x, {x: ArbBall(1.0)}, prec=None).contains(2.0)
    b = qv.interval_eval(qv.sin(x) + qv.exp(y) * p.rational(1, 3), {x: ArbBall(0.3, 1e-6), y: ArbBall(1.0)})
    assert b.contains(math.sin(0.3) + math.exp(1.0) / 3)
    deep = x
    for _ in range(20000):
        deep = deep + 1
    assert qv.interval_eval(deep, {x: ArbBall(0.0)}).contains(20000.0)


@pytest.mark.parametrize(
    "make, bindings, exc, message",
    [
        (lambda x: x * x, lambda x: {}, ValueError, "expression could not be evaluated with ball arithmetic"),
        (lambda x: qv.log(x), lambda x: {x: ArbBall(0.0, 1.0)}, ValueError, "could not be evaluated"),
        (lambda x: qv.sqrt(x), lambda x: {x: ArbBall(0.5, 1.0)}, ValueError, "could not be evaluated"),
        (lambda x: qv.tan(x), lambda x: {x: ArbBall(0.0, 3.5)}, ValueError, "could not be evaluated"),
        (lambda x: x, lambda x: {x: 1.0}, TypeError, "cannot be converted to 'ArbBall'"),
        (lambda x: x, lambda x: [(x, ArbBall(1.0))], TypeError, "argument 'bindings'"),
        (lambda x: 1 + x, lambda x: {x: ArbBall(1.0)}, ValueError, "ball precision must be between"),
    ],
)
def test_interval_eval_errors(make, bindings, exc, message):
    p = qv.ExprPool()
    x = p.symbol("x")
    prec = 0 if message and "precision" in message else None
    with pytest.raises(exc) as info:
        qv.interval_eval(make(x), bindings(x), prec=prec)
    assert message in str(info.value)


def test_interval_eval_nan_corner_and_pools():
    p = qv.ExprPool()
    x = p.symbol("x")
    half = p.rational(1, 2)
    # A base reaching below zero to the power 1/2: a NaN corner, so no enclosure.
    with pytest.raises(ValueError, match="could not be evaluated"):
        qv.interval_eval(x.pow_expr(half), {x: ArbBall(0.0, 1.0)})
    assert qv.interval_eval(x.pow_expr(half), {x: ArbBall(4.0)}).contains(2.0)
    with pytest.raises(ValueError, match="between 1 and"):
        qv.interval_eval(x, {x: ArbBall(1.0)}, prec=2**25)
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        qv.interval_eval(x, {other: ArbBall(1.0)})


def test_interval_eval_gives_no_ball_for_a_value_that_is_not_real():
    # An odd-denominator power of a negative number is complex (the module
    # reads the principal root, eval_expr NaN): the ball was the whole line,
    # and a bounded function of it a finite ball. A pole times an exact 0
    # was the exact ball 0.
    p = qv.ExprPool()
    x, y = p.symbol("x"), p.symbol("y")
    third = Fraction(1, 3)
    refused = [
        (x ** third, {x: ArbBall(-8.0)}),
        (2 + qv.tanh(p.integer(-8) ** third), {}),
        (qv.atan(x ** -third), {x: ArbBall(-8.0)}),
        (x ** -third * x ** Fraction(3, 2), {x: ArbBall(0.0)}),
        (x ** Fraction(2, 5), {x: ArbBall(-1.0, 0.5)}),
        (qv.tanh(x ** y), {x: ArbBall(-2.0, 0.5), y: ArbBall(2.0, 0.1)}),
    ]
    for e, bindings in refused:
        with pytest.raises(ValueError, match="could not be evaluated"):
            qv.interval_eval(e, bindings)
    answered = [
        (x ** third, {x: ArbBall(8.0)}, 2.0),
        (x ** Fraction(3, 2) * x ** 2, {x: ArbBall(0.0)}, 0.0),
        (x ** p.integer(-3), {x: ArbBall(-2.0)}, -0.125),
        (x ** p.integer(2), {x: ArbBall(-2.0, 0.5)}, 4.0),
    ]
    for e, bindings, value in answered:
        assert qv.interval_eval(e, bindings).contains(value)


@pytest.mark.parametrize("make, bindings", [
    (lambda p, x: (x - 2) ** Fraction(2, 3), {"x": 2.0}),
    (lambda p, x: qv.atan((x / x - x / x) ** Fraction(4, 3)), {"x": -1.0}),
    (lambda p, x: (x * x - 9) ** Fraction(1, 5), {"x": -3.0}),
    (lambda p, x: (p.integer(-8) ** 3 * x + 5120) ** Fraction(3, 5), {"x": 10.0}),
    (lambda p, x: ((x - 0.75) * (x + 1)) ** Fraction(2, 7), {"x": 0.75}),
    (lambda p, x: (x ** 2 - 2 * x + 1) ** Fraction(1, 2), {"x": 1.0}),
    (lambda p, x: (p.rational(1, 3) * x - 1) ** Fraction(2, 3), {"x": 3.0}),
], ids=["difference", "quotients", "product", "power-of-negative", "float-sum", "square", "third"])
def test_interval_eval_reads_an_exact_zero_base_of_a_fractional_power_as_zero(make, bindings):
    # The rounding terms of sums and products make a ball of an exact 0
    # reached by arithmetic reach below 0, where a fractional power has no
    # real value: refused, while x^(2/3) at an exact 0 gave 0.
    p = qv.ExprPool()
    x = p.symbol("x")
    ball = qv.interval_eval(make(p, x), {x: ArbBall(v) for v in bindings.values()})
    assert (ball.mid, ball.rad) == (0.0, 0.0)


def test_interval_eval_still_refuses_powers_near_an_exact_zero():
    # A base just below 0, further below, and a pole at 0: no real value.
    p = qv.ExprPool()
    x = p.symbol("x")
    for e, at in (((p.rational(1, 3) * x - 1) ** Fraction(2, 3), 3.0 - 2.0 ** -40),
                  ((x - 2) ** Fraction(2, 3), 1.0),
                  ((x - 2) ** Fraction(-2, 3), 2.0),
                  (qv.atan((x - x / x) ** Fraction(1, 3)), 0.5)):
        with pytest.raises(ValueError, match="could not be evaluated"):
            qv.interval_eval(e, {x: ArbBall(at)})


def test_interval_eval_answers_only_where_eval_expr_has_a_value():
    # Random powers of numbers of either sign under bounded functions: a ball
    # comes back only for a real value, and holds the double eval_expr gives.
    seed = 5
    rng = random.Random(seed)
    p = qv.ExprPool()
    wrappers = [lambda e: e, qv.tanh, qv.atan, lambda e: 2 + qv.tanh(e), lambda e: e * p.integer(0)]
    for trial in range(400):
        base = p.integer(rng.randint(-9, 9)) if rng.random() < 0.7 else p.rational(rng.randint(-9, 9), rng.randint(1, 5))
        exponent = Fraction(rng.randint(-5, 5), rng.choice([1, 2, 3, 5]))
        e = rng.choice(wrappers)(base ** exponent if exponent.denominator > 1 else base ** int(exponent))
        try:
            value = qv.eval_expr(e, {})
        except ValueError:
            value = float("nan")
        try:
            ball = qv.interval_eval(e, {})
        except ValueError:
            continue
        assert math.isfinite(value), (seed, trial, str(e), ball)
        assert ball.lo - 1e-12 * abs(value) <= value <= ball.hi + 1e-12 * abs(value), (seed, trial, str(e), ball)


def test_interval_eval_rises_to_the_precision_asked_only_while_it_pays():
    # The working precision rises from 128 bits by doubling: with exact
    # inputs the ball narrows all the way to the precision asked; where the
    # bindings' radii bound it, it stops (the 300,000 bits of Gamma cost half
    # a minute for nothing) and is no wider for it.
    p = qv.ExprPool()
    x = p.symbol("x")
    third = p.rational(1, 3)
    def fraction(v):
        man, exp = mpmath.mpf(v).man_exp
        return Fraction(man) * Fraction(2) ** exp

    with mpmath.workprec(2200):
        exact = qv.interval_eval(qv.sin(third) + qv.gamma(third), {}, prec=2000)
        value = mpmath.sin(mpmath.mpf(1) / 3) + mpmath.gamma(mpmath.mpf(1) / 3)
        for side in (-1, 1):
            assert not exact.contains(fraction(value * (1 + side * mpmath.mpf(2) ** -1950)))
    e = qv.exp(qv.sin(x) * qv.gamma(x + third))
    for ball in (ArbBall(0.5, 1e-10), ArbBall(0.5, 0.0), ArbBall(1.25, 1e-30, 300)):
        low = qv.interval_eval(e, {x: ball}, prec=128)
        high = qv.interval_eval(e, {x: ball}, prec=100_000)
        assert high.rad <= low.rad
        with mpmath.workprec(400):
            for t in (-1, 0, 1):
                point = mpmath.mpf(ball.mid) + t * mpmath.mpf(ball.rad)
                v = mpmath.exp(mpmath.sin(point) * mpmath.gamma(point + mpmath.mpf(1) / 3))
                assert mpmath.mpf(high.lo) <= v <= mpmath.mpf(high.hi)


def test_interval_eval_goes_past_the_precision_asked_where_cancellation_ate_it():
    # sin(10^30) at 128 bits loses about 100 bits to the argument's
    # reduction: the ball came back 2^-20 wide. With exact inputs the working
    # precision rises past the precision asked until the ball is within 32
    # bits of it; a ball holding 0 is taken at its absolute width.
    p = qv.ExprPool()
    cases = [
        (qv.sin(p.integer(10) ** 30), lambda: mpmath.sin(mpmath.mpf(10) ** 30), 128),
        (qv.cos(p.integer(10) ** 60) * 3 + 1, lambda: 3 * mpmath.cos(mpmath.mpf(10) ** 60) + 1, 256),
        # 5·10^-21 beside 10^20: a ball holding 0 at 128 bits.
        (qv.sqrt(p.integer(10) ** 40 + 1) - p.integer(10) ** 20,
         lambda: mpmath.sqrt(mpmath.mpf(10) ** 40 + 1) - mpmath.mpf(10) ** 20, 128),
    ]
    for e, reference, prec in cases:
        ball = qv.interval_eval(e, {}, prec=prec)
        with mpmath.workprec(4 * prec + 400):
            value = reference()
        assert abs(float(value) - ball.mid) <= ball.rad + math.ulp(ball.mid), (str(e), ball)
        assert ball.rad <= abs(ball.mid) * 2.0 ** (32 - prec), (str(e), prec, ball)
    ball = qv.interval_eval(qv.sin(p.integer(10) ** 30) - qv.sin(p.integer(10) ** 30), {})
    assert ball.contains(0.0) and ball.rad <= 2.0 ** -96


def test_primitive_registry():
    r = qv.PrimitiveRegistry()
    assert repr(r) == "PrimitiveRegistry(27 primitives)"
    assert repr(qv.PrimitiveRegistry.default_registry()) == "PrimitiveRegistry(27 primitives)"
    caps = r.capabilities("sin")
    assert set(caps) == {"simplify", "diff_forward", "diff_reverse", "numeric_f64", "numeric_ball", "lower_llvm",
                         "lean_theorem"}
    assert caps["numeric_f64"] and caps["numeric_ball"] and caps["lean_theorem"] and not caps["lower_llvm"]
    assert not any(r.capabilities("Sin").values())
    assert r.is_registered("sin") and not r.is_registered("Sin")
    rows = r.coverage_report()
    assert [row["name"] for row in rows][:5] == ["EllipticE", "EllipticF", "EllipticK", "EllipticPi", "abs"]
    assert all(len(row) == 8 for row in rows)
    md = r.coverage_report_markdown()
    lines = md.split("\n")
    assert lines[0] == "| Primitive | simplify | diff_fwd | diff_rev | numeric_f64 | numeric_ball | lower_llvm | lean |"
    assert lines[1] == "|---|---|---|---|---|---|---|---|"
    assert len(lines) == 29 and not md.endswith("\n")
    with pytest.raises(TypeError, match="argument 'name'"):
        r.capabilities(3)
    with pytest.raises(TypeError):
        qv.PrimitiveRegistry(1)


def test_registration_order():
    names = qv.__all__
    assert names.index("ArbBall") < names.index("interval_eval") < names.index("PrimitiveRegistry")


# Each function the registry says has a ball enclosure, with its mpmath
# reference and the range balls are drawn from (inside the domain).
BALL_ROWS = {
    "sin": (mpmath.sin, -10, 10), "cos": (mpmath.cos, -10, 10), "tan": (mpmath.tan, -1.4, 1.4),
    "exp": (mpmath.exp, -20, 20), "log": (mpmath.log, 0.01, 100), "sqrt": (mpmath.sqrt, 0.01, 100),
    "sinh": (mpmath.sinh, -10, 10), "cosh": (mpmath.cosh, -10, 10), "tanh": (mpmath.tanh, -5, 5),
    "asin": (mpmath.asin, -0.9, 0.9), "acos": (mpmath.acos, -0.9, 0.9), "atan": (mpmath.atan, -40, 40),
    "erf": (mpmath.erf, -5, 5), "erfc": (mpmath.erfc, -5, 5), "abs": (abs, -9, 9),
    "floor": (mpmath.floor, -9, 9), "ceil": (mpmath.ceil, -9, 9),
    "round": (lambda v: mpmath.sign(v) * mpmath.floor(abs(v) + 0.5), -9, 9), "sign": (mpmath.sign, -9, 9),
    "gamma": (mpmath.gamma, 0.05, 30), "EllipticK": (mpmath.ellipk, -40, 0.95),
    "EllipticE": (mpmath.ellipe, -40, 0.95),
}


def test_interval_eval_encloses_every_function_with_a_ball_kernel():
    registry = qv.PrimitiveRegistry()
    with_ball = {row["name"] for row in registry.coverage_report() if row["numeric_ball"]}
    assert with_ball == set(BALL_ROWS)
    p = qv.ExprPool()
    x = p.symbol("x")
    rng = random.Random(54)
    with mpmath.workprec(300):
        for name, (ref, lo, hi) in sorted(BALL_ROWS.items()):
            e = p.func(name, [x])
            for _ in range(30):
                mid = rng.uniform(lo, hi)
                rad = rng.choice([0.0, 1e-12, 1e-6, 1e-3]) * (1 + abs(mid))
                ball = qv.interval_eval(e, {x: ArbBall(mid, rad)}, prec=rng.choice([53, 128, 300]))
                blo, bhi = mpmath.mpf(ball.lo), mpmath.mpf(ball.hi)
                for t in (-1, -0.5, 0, 0.25, 1):
                    point = mpmath.mpf(mid) + mpmath.mpf(t) * mpmath.mpf(rad)
                    v = ref(point)
                    assert blo <= v <= bhi, (name, mid, rad, t, ball)


def test_interval_eval_of_gamma_and_elliptic_integrals_away_from_their_poles():
    p = qv.ExprPool()
    x = p.symbol("x")
    # Gamma between its poles on the negative axis, against mpmath.
    for mid in (-0.5, -1.25, -2.75, -7.1):
        ball = qv.interval_eval(qv.gamma(x), {x: ArbBall(mid, 1e-9)}, prec=128)
        assert ball.contains(float(mpmath.gamma(mid)))
    # No ball over a pole of Gamma, nor at a parameter reaching 1 (K's pole;
    # E is complex past it).
    for e, ball in ((qv.gamma(x), ArbBall(-2.0, 0.1)), (qv.gamma(x), ArbBall(0.0)),
                    (qv.elliptic_k(x), ArbBall(0.99, 0.02)), (qv.elliptic_k(x), ArbBall(1.0)),
                    (qv.elliptic_e(x), ArbBall(1.5, 0.1))):
        with pytest.raises(ValueError, match="could not be evaluated"):
            qv.interval_eval(e, {x: ball})
    assert qv.interval_eval(qv.elliptic_e(x), {x: ArbBall(1.0)}).contains(1.0)


def test_interval_eval_encloses_the_incomplete_elliptic_integrals_where_they_are_real():
    # F(phi | m), E(phi | m) and Pi(n; phi | m) over balls (the point
    # evaluator reads exact amplitudes next to pi/2, and arguments past the
    # double range, through them), against mpmath at points of the balls,
    # past the quarter period too; no ball where some point of the balls has
    # no real integral.
    p = qv.ExprPool()
    x, m, n = p.symbol("x"), p.symbol("m"), p.symbol("n")
    seed = 61
    rng = random.Random(seed)
    with mpmath.workprec(300):
        for trial in range(40):
            phi, mm, nn = rng.uniform(-9, 9), rng.uniform(-3, 0.95), rng.uniform(-3, 0.95)
            rad = rng.choice([0.0, 1e-12, 1e-6])
            for e, ref in ((qv.elliptic_f(x, m), lambda a, b, c: mpmath.ellipf(a, b)),
                           (qv.elliptic_e(x, m), lambda a, b, c: mpmath.ellipe(a, b)),
                           (qv.elliptic_pi(n, x, m), lambda a, b, c: mpmath.ellippi(c, a, b))):
                ball = qv.interval_eval(e, {x: ArbBall(phi, rad), m: ArbBall(mm), n: ArbBall(nn)})
                for t in (-1, 0, 1):
                    v = ref(mpmath.mpf(phi) + t * mpmath.mpf(rad), mpmath.mpf(mm), mpmath.mpf(nn))
                    assert mpmath.mpf(ball.lo) <= v <= mpmath.mpf(ball.hi), (seed, trial, str(e), phi, mm, nn)
        # m = 1 and n = 1 inside the quarter period, up to the double nearest pi/2.
        for phi in (1.0, 1.5707963267948966):
            for e, v in ((qv.elliptic_f(x, p.integer(1)), mpmath.ellipf(phi, 1)),
                         (qv.elliptic_pi(p.integer(1), x, p.rational(1, 2)), mpmath.ellippi(1, phi, 0.5))):
                ball = qv.interval_eval(e, {x: ArbBall(phi)})
                assert mpmath.mpf(ball.lo) <= v <= mpmath.mpf(ball.hi), (str(e), phi)
    half_pi = float(mpmath.pi / 2)
    for e, bindings in ((qv.elliptic_f(x, p.integer(1)), {x: ArbBall(half_pi, 1e-15)}),
                        (qv.elliptic_f(x, m), {x: ArbBall(2.0), m: ArbBall(0.999, 0.01)}),
                        (qv.elliptic_f(x, p.integer(2)), {x: ArbBall(1.0)}),
                        (qv.elliptic_e(x, p.integer(2)), {x: ArbBall(1.0)}),
                        (qv.elliptic_pi(n, x, p.rational(1, 2)), {x: ArbBall(1.0), n: ArbBall(2.0)}),
                        (qv.elliptic_pi(p.rational(1, 2), x, p.integer(1)), {x: ArbBall(-2.0)})):
        with pytest.raises(ValueError, match="could not be evaluated"):
            qv.interval_eval(e, bindings)


def test_interval_eval_refuses_tan_over_a_pole():
    p = qv.ExprPool()
    x = p.symbol("x")
    for ball in (ArbBall(1.5, 0.2), ArbBall(0.1, 3.3), ArbBall(-1.6, 0.05)):
        with pytest.raises(ValueError, match="could not be evaluated"):
            qv.interval_eval(qv.tan(x), {x: ball})
