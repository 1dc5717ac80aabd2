"""eval_expr of values whose numbers or steps leave the double range: the
step functions, atan2, min and max read in balls, values that are not real
read as NaN, and EllipticPi of large negative characteristics, each against
mpmath at high precision or exact rationals."""
import math
import random
from fractions import Fraction

import mpmath
import pytest

import quorvane as qv


@pytest.fixture
def p():
    return qv.ExprPool()


def call(p, name, *args):
    return p.func(name, list(args))


def round_half_away(q):
    """C's round of an exact rational."""
    n = math.floor(abs(q) + Fraction(1, 2))
    return n if q >= 0 else -n


def test_functions_past_the_range_take_the_value_their_balls_settle(p):
    # Each was 0.0, NaN or inf: a number past the range read as 0 or inf
    # under a function the balls did not enclose (sign, min, max, atan2,
    # round) or could not settle at a step (ceil at an integer).
    I = p.integer
    x, q = p.symbol("x"), p.symbol("q")
    tiny = I(1) / I(10 ** 400)
    with mpmath.workdps(60):
        root = float(mpmath.sqrt(mpmath.mpf(10) ** 397) - 1)
    cases = [
        (call(p, "sign", tiny), {}, 1.0),
        (call(p, "sign", -tiny), {}, -1.0),
        (call(p, "sign", q * q), {q: 1e-200}, 1.0),
        (call(p, "atan2", tiny, tiny), {}, math.pi / 4),
        (call(p, "atan2", tiny, -tiny), {}, 3 * math.pi / 4),
        (call(p, "max", I(1), I(10 ** 400)) * tiny, {}, 1.0),
        (call(p, "min", I(-1), -I(10 ** 400)) * tiny, {}, -1.0),
        (call(p, "round", I(10 ** 400)) * tiny, {}, 1.0),
        (call(p, "sign", p.rational(-9, 8)) + qv.sqrt(I(10 ** 397)), {}, root),
        (call(p, "ceil", I(10 ** 400) / I(10 ** 398)), {}, 100.0),
        (call(p, "floor", I(10 ** 400) / I(10 ** 398) + tiny), {}, 100.0),
        (call(p, "ceil", I(10 ** 400) / I(10 ** 398) + tiny), {}, 101.0),
        (call(p, "round", I(5 * 10 ** 399) / I(10 ** 400)), {}, 1.0),  # 1/2, half away from zero
        (call(p, "round", I(-5 * 10 ** 399) / I(10 ** 400)), {}, -1.0),
        (call(p, "max", x * x, I(0)) / (x * x), {x: 1e-200}, 1.0),
        # No real value: NaN, as sqrt(-1) and log(-1) are.
        (I(1) + qv.sqrt(-tiny), {}, math.nan),
        (qv.asin(I(1) + tiny), {}, math.nan),
        (qv.log(-tiny), {}, math.nan),
        ((-(x * x)) ** p.rational(-1, 2), {x: 1e200}, math.nan),
        (qv.sqrt(-tiny) ** 2, {}, math.nan),
    ]
    for e, bindings, value in cases:
        ours = qv.eval_expr(e, bindings)
        assert ours == value or (math.isnan(value) and math.isnan(ours)), (str(e), ours, value)


def test_random_values_past_the_range_are_right_or_nan(p):
    # Families of the audit: exact numbers past 10^±308 under every function
    # that lacked a ball, and doubles from 1e-300 to 1e300 whose products
    # leave the range. The reference is the exact rational where the value
    # is one, else mpmath at 1500 digits; a value that is not real is NaN.
    seed = 8209
    rng = random.Random(seed)
    I = p.integer
    x, y = p.symbol("x"), p.symbol("y")
    wrong = []
    with mpmath.workdps(1500):
        for trial in range(150):
            k = rng.randint(309, 1200)
            a, b = rng.choice([-1, 1]) * rng.randint(1, 999), rng.choice([-1, 1]) * rng.randint(1, 999)
            A, B = I(a) * I(10) ** k, I(b) * I(10) ** k
            small_a, small_b = I(a) / I(10) ** k, I(b) / I(10) ** k
            ten_k = Fraction(10) ** k
            sa, sb = Fraction(a) / ten_k, Fraction(b) / ten_k
            r = Fraction(rng.randint(1, 10 ** 6), rng.randint(1, 10 ** 6))
            shift = I(r.numerator) / I(r.denominator)
            cases = [
                (call(p, "sign", small_a), float(math.copysign(1, a))),
                (call(p, "sign", A + B), float((a + b > 0) - (a + b < 0))),
                (call(p, "min", A, B) / I(10) ** k, float(min(a, b))),
                (call(p, "max", small_a, small_b) * I(10) ** k, float(max(a, b))),
                (call(p, "atan2", small_a, small_b), math.atan2(a, b)),
                (call(p, "atan2", A, small_b), math.atan2(a, 0.0)),
                (call(p, "floor", A / I(10) ** (k - 3) + shift), float(math.floor(Fraction(a * 1000) + r))),
                (call(p, "ceil", A / I(10) ** (k - 3) + shift), float(math.ceil(Fraction(a * 1000) + r))),
                (call(p, "round", A / (I(b) * I(10) ** k)), float(round_half_away(Fraction(a, b)))),
                (call(p, "round", small_a * I(10) ** k / I(2)), float(round_half_away(Fraction(a, 2)))),
                (call(p, "ceil", call(p, "atan2", A, B)) * small_a, float(math.ceil(mpmath.atan2(a, b)) * sa)),
                (qv.exp(call(p, "max", small_a, small_b)), float(mpmath.exp(mpmath.mpf(max(sa, sb).numerator) / max(sa, sb).denominator))),
            ]
            # Not real: the square root or logarithm of a negative number
            # past the range, asin just past 1.
            neg = -I(abs(a)) / I(10) ** k
            cases += [
                (I(1) + qv.sqrt(neg), math.nan),
                (qv.log(neg) + I(2), math.nan),
                (qv.asin(I(1) + I(abs(b)) / I(10) ** (k + rng.randint(0, 300))), math.nan),
            ]
            for e, value in cases:
                ours = qv.eval_expr(e, {})
                if not (ours == value or (math.isnan(value) and math.isnan(ours))):
                    wrong.append((trial, str(e)[:80], ours, value))
            # Doubles: products of 1e-300..1e300 leave the range.
            u = rng.choice([-1, 1]) * 10.0 ** rng.uniform(-300, -160)
            v = rng.choice([-1, 1]) * 10.0 ** rng.uniform(160, 300)
            eu, ev = Fraction(u), Fraction(v)
            cases = [
                (call(p, "sign", x * x * y), float((ev > 0) - (ev < 0))),
                (call(p, "atan2", x * x, y * y), math.atan2(1.0, 1.0) if eu * eu == ev * ev else float(mpmath.atan2(eu * eu, ev * ev))),
                (call(p, "max", x * x, x * x * x * x) / (x * x), 1.0),
                (call(p, "min", y * y, -(y * y)) / (y * y), -1.0),
                (call(p, "round", x * y * x * y / (x * x * y * y) * I(3) / I(2)), 2.0),
            ]
            for e, value in cases:
                ours = qv.eval_expr(e, {x: u, y: v})
                if not (ours == value or (math.isnan(value) and math.isnan(ours))):
                    wrong.append((trial, str(e)[:80], ours, value))
    assert not wrong, (seed, wrong[:5])


def test_step_functions_at_an_integer_past_the_range(p):
    # log(exp(1000)) is 1000, and its balls hold 1000 at every precision:
    # only its exact reading through log(exp(u)) = u (u real) tells ceil of
    # it from 1001. The double walk went through exp(1000) = inf and gave inf.
    x = p.symbol("x")
    assert qv.eval_expr(call(p, "ceil", qv.log(qv.exp(x))), {x: 1000.0}) == 1000.0
    assert qv.eval_expr(call(p, "floor", qv.log(qv.exp(x)) / 4), {x: 1000.0}) == 250.0
    # Away from the step the balls settle it.
    assert qv.eval_expr(call(p, "ceil", qv.log(qv.exp(x)) + p.rational(1, 2)), {x: 1000.0}) == 1001.0
    # Where no exact reading exists and the ball holds the step, the value
    # is not decided: NaN, never a guess.
    assert math.isnan(qv.eval_expr(call(p, "ceil", qv.log(qv.exp(x) + qv.exp(x)) - qv.log(p.integer(2))), {x: 1000.0}))


def test_elliptic_pi_of_large_negative_characteristics_against_mpmath(p):
    # The two Carlson terms cancel to a value about sqrt(-n) times smaller
    # than either: n = -10^40 came out with the wrong sign.
    n, phi, m = p.symbol("n"), p.symbol("phi"), p.symbol("m")
    e = qv.elliptic_pi(n, phi, m)
    wrong = []
    with mpmath.workdps(40):
        for k in (0.5, 2, 12, 20, 40, 100):
            for amplitude in (0.3, 1.5707, -4.0):
                for parameter in (-3.0, 0.5, 0.99):
                    nv = -(10.0 ** k)
                    ours = qv.eval_expr(e, {n: nv, phi: amplitude, m: parameter})
                    ref = float(mpmath.ellippi(nv, amplitude, parameter))
                    if abs(ours - ref) > 4e-16 * abs(ref):
                        wrong.append((k, amplitude, parameter, ours, ref))
    assert not wrong, wrong[:5]


def test_a_zero_of_the_function_is_no_underflow(p):
    # acos(1.0) and log(1.0) are 0 exactly; taking them for an underflow
    # sent the value to balls, which cannot settle acos at the end of its
    # domain, and NaN came back. A true underflow still goes to the balls.
    x = p.symbol("x")
    cases = [
        (qv.acos(qv.cos(x)), {x: 0.0}, 0.0),
        (qv.acos(qv.abs(x)), {x: -1.0}, 0.0),
        (qv.acos(x * x) + 1, {x: 1.0}, 1.0),
        (qv.log(x * x), {x: 1.0}, 0.0),
        (qv.acos(qv.exp(x)), {x: 0.0}, 0.0),
        (qv.exp(-x) * qv.exp(x), {x: 800.0}, 1.0),
        (qv.log(qv.exp(-x)), {x: 1000.0}, -1000.0),
        (call(p, "sign", qv.exp(-x)), {x: 1000.0}, 1.0),
    ]
    assert [qv.eval_expr(e, b) for e, b, _ in cases] == [v for _, _, v in cases]
