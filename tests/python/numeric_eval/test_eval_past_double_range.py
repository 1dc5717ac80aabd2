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
from conftest import call, round_half_away


@pytest.fixture
def p():
    return qv.ExprPool()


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


def nearest(v):
    """The double nearest a real mpmath value (an infinity past the range)."""
    return float(v)


def same_double(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def test_values_past_a_balls_exponent_range_are_their_nearest_double(p):
    # Past 2^(2^30) a ball is the whole line, which gave NaN where the sign
    # and the side of the double range decide the value: exp(10^9) is +inf
    # whatever its size, its reciprocal 0, atan of it pi/2. Against mpmath,
    # whose exponents have no bound.
    x = p.symbol("x")
    I = p.integer
    c = lambda name, *a: call(p, name, *a)
    mp = mpmath
    cases = [
        (qv.exp(x), 1e9, lambda v: mp.exp(v)),
        (I(1) / qv.exp(x), 1e20, lambda v: 1 / mp.exp(v)),
        (qv.atan(qv.exp(x)), 1e20, lambda v: mp.atan(mp.exp(v))),
        (qv.cosh(x), 1e10, mp.cosh),
        (qv.sinh(-x), 1e10, lambda v: mp.sinh(-v)),
        (qv.gamma(x), 1e8, mp.gamma),
        (qv.gamma(x), 3e8, mp.gamma),
        (x ** x, 1e8, lambda v: v ** v),
        (I(2) ** x, 1.07e9, lambda v: mp.mpf(2) ** v),
        (c("ceil", qv.tanh(c("ceil", x * x))), 1e300, lambda v: mp.mpf(1)),
        (c("sign", qv.cosh(x)) * qv.abs(x) / x, -1e15, lambda v: mp.mpf(-1)),
        ((c("max", x, qv.tan(x)) / qv.cosh(x)) ** -2, 1.5e17, lambda v: (v / mp.cosh(v)) ** -2),
        (c("min", qv.gamma(x), qv.tanh(p.rational(23, 28))), 1.5e10, lambda v: mp.tanh(mp.mpf(23) / 28)),
        (qv.elliptic_k(I(-5) - x * qv.cos(I(-9)) / qv.exp(x)), 3e9, lambda v: mp.ellipk(-5)),
        (qv.erfc(qv.sinh(x)), 1e300, lambda v: mp.mpf(0)),
        (c("atan2", qv.exp(x), I(-9)), 1e20, lambda v: mp.pi / 2),
        (qv.sqrt(qv.sinh(x)) ** 2, 1e18, mp.sinh),
        # erfc past the range keeps its size, e^(-u^2)/(3u) < erfc(u) <= e^(-u^2),
        # and so does exp below it: their logarithms have values.
        (qv.log(qv.erfc(x)), 1e20, lambda v: mp.log(mp.erfc(v))),
        (qv.log(qv.erfc(x)), 1e154, lambda v: mp.log(mp.erfc(v))),
        (qv.log(qv.erfc(x * x)) / x ** 2, 1e200, lambda v: -v ** 2),
        (qv.log(qv.exp(-x * x)), 1e200, lambda v: -v ** 2),
        # sinh and cosh past the range keep their size to the last bit:
        # log sinh(m) is in [m - log 2 - 1/m, m - log 2].
        (qv.log(qv.sinh(x)), 1e20, lambda v: v - mp.log(2)),
        (qv.log(qv.sinh(c("round", x)) / qv.erfc(I(-8))), 46034202457.98233,
         lambda v: mp.log(mp.sinh(mp.nint(v)) / mp.erfc(-8))),
        (qv.log(qv.cosh(c("round", x))), 9.397678906110556e298, lambda v: v - mp.log(2)),
        (qv.log(-qv.sinh(x)), -2.0e9, lambda v: mp.log(-mp.sinh(v))),
        # Gamma by Stirling's bounds on both sides.
        (qv.log(qv.gamma(x)), 1e9, mp.loggamma),
        (qv.log(qv.gamma(x)), 1e15, mp.loggamma),
    ]
    with mp.workdps(40):
        for e, at, ref in cases:
            ours = qv.eval_expr(e, {x: at})
            assert same_double(ours, nearest(ref(mp.mpf(at)))), (str(e), at, ours)
    assert qv.eval_expr(qv.exp(I(10 ** 371)), {}) == math.inf
    assert qv.eval_expr(qv.log(qv.erfc(I(10 ** 309 + 66))), {}) == -math.inf
    # Doubled past the range (exp of exp(10^9)) and still settled by the side.
    assert qv.eval_expr(qv.sinh(qv.exp(x)), {x: 4.5e206}) == math.inf
    assert qv.eval_expr(qv.exp(-qv.cosh(x)), {x: 1e20}) == 0.0
    # A sum past the range keeps its size from above too (at most twice its
    # larger term): log(2·e^(10^20)) is the double 10^20. What is not real
    # is NaN.
    assert qv.eval_expr(qv.log(qv.exp(x) + qv.exp(x)), {x: 1e20}) == 1e20
    assert math.isnan(qv.eval_expr(qv.sqrt(-qv.exp(x)), {x: 1e20}))


def test_random_values_past_a_balls_range_against_mpmath(p):
    # Arguments drawn from 10^8 to 10^300 and from exact integers past the
    # double range, under the functions that leave the range (exp, cosh,
    # sinh, gamma, powers) and those that bring a value back (reciprocals,
    # atan, tanh, erf, erfc, sign, min and max, products with ordinary
    # numbers). mpmath at 60 digits is the reference.
    seed = 9337
    rng = random.Random(seed)
    x, y = p.symbol("x"), p.symbol("y")
    mp = mpmath
    def limit_past(f, at_infinity):
        # mpmath's own tanh and erf cannot take an argument past 2^(10^6)
        # (its integers overflow); there they are their limits to the last bit.
        return lambda v: f(v) if abs(v) < mp.mpf(2) ** 10000 else at_infinity(mp.sign(v))

    outer = [
        (lambda e: p.integer(1) / e, lambda v: 1 / v),
        (qv.atan, limit_past(mp.atan, lambda s: s * mp.pi / 2)), (qv.tanh, limit_past(mp.tanh, lambda s: s)),
        (qv.erf, limit_past(mp.erf, lambda s: s)), (qv.erfc, limit_past(mp.erfc, lambda s: 1 - s)),
        (lambda e: call(p, "sign", e), mp.sign),
        (lambda e: call(p, "min", e, y), lambda v: min(v, YV[0])),
        (lambda e: call(p, "max", e, y), lambda v: max(v, YV[0])),
        (lambda e: e * y, lambda v: v * YV[0]),
        (lambda e: e + y, lambda v: v + YV[0]),
        (lambda e: e ** 2, lambda v: v ** 2),
        (lambda e: p.integer(3) / (p.integer(1) + e), lambda v: 3 / (1 + v)),
    ]
    inner = [
        (qv.exp, mp.exp), (qv.cosh, mp.cosh), (qv.sinh, mp.sinh), (lambda e: qv.exp(-e), lambda v: mp.exp(-v)),
        (qv.gamma, mp.gamma), (lambda e: p.integer(3) ** e, lambda v: mp.mpf(3) ** v),
    ]
    YV = [None]
    wrong = []
    with mp.workdps(60):
        for trial in range(300):
            f, fr = rng.choice(inner)
            g, gr = rng.choice(outer)
            xv = rng.choice([-1, 1]) * 10.0 ** rng.uniform(8, 300)
            if f is qv.gamma:
                xv = abs(xv)
            YV[0] = mp.mpf(rng.choice([-1, 1]) * 10.0 ** rng.uniform(-300, 300))
            e = g(f(x))
            ours = qv.eval_expr(e, {x: xv, y: float(YV[0])})
            ref = nearest(gr(fr(mp.mpf(xv))))
            if not same_double(ours, ref):
                wrong.append((trial, str(e), xv, float(YV[0]), ours, ref))
    assert not wrong, (seed, len(wrong), wrong[:5])


def test_a_zero_reached_through_a_rounding_is_read_again(p):
    # log and acos give 0 at 1.0; where the argument only rounded onto 1.0
    # the value is read again in balls (log(1 + 1e-20) is 1e-20), where it is
    # exactly 1 (cos of an exact 0) the 0 is exact and stays.
    x, a, b = p.symbol("x"), p.symbol("a"), p.symbol("b")
    av, bv = 2.896291447549257e-137, -2.3878411039078146e-56
    mp = mpmath
    with mp.workdps(80):
        cases = [
            (qv.log(p.integer(1) + x), {x: 1e-20}, nearest(mp.log1p(mp.mpf(1e-20)))),
            (qv.log(qv.cos(x)) / x ** 2, {x: 1e-10}, nearest(mp.log(mp.cos(mp.mpf(1e-10))) / mp.mpf(1e-10) ** 2)),
            (qv.acos(qv.cos(x)), {x: 1e-10}, 1e-10),
            (qv.acos(qv.cos(x)), {x: 9.575432598273405e-71}, 9.575432598273405e-71),
            (qv.log(qv.erfc(x) - qv.abs(x)), {x: 3e-20}, nearest(mp.log(mp.erfc(mp.mpf(3e-20)) - mp.mpf(3e-20)))),
            (qv.log(-(a * qv.log(qv.exp(b)) * a) ** 3), {a: av, b: bv},
             nearest(mp.log(-(mp.mpf(av) * mp.mpf(bv) * mp.mpf(av)) ** 3))),
            # Exact zeros stay exact.
            (qv.acos(qv.cos(x)), {x: 0.0}, 0.0),
            (qv.log(qv.exp(x)), {x: 0.0}, 0.0),
            (qv.acos(x * x), {x: 1.0}, 0.0),
            (qv.log(x * x), {x: -1.0}, 0.0),
        ]
    for e, bindings, value in cases:
        assert qv.eval_expr(e, bindings) == value, (str(e), bindings)


def test_random_zeros_of_log_and_acos_near_one_against_mpmath(p):
    # 1 + t and cos(t) round onto 1.0 for |t| below about 1e-16 and 1e-8:
    # log and acos at such arguments, against mpmath. (Above that the
    # double walk's cancellation is its own, as in compiled functions.)
    seed = 7213
    rng = random.Random(seed)
    x = p.symbol("x")
    mp = mpmath
    forms = [
        # (the form, its value, the largest |t| at which its argument
        # rounds onto 1.0 in doubles)
        (lambda t: qv.log(p.integer(1) + t), lambda t: mp.log(1 + t), 1e-17),
        (lambda t: qv.log(qv.cos(t)), lambda t: mp.log(mp.cos(t)), 1e-9),
        (lambda t: qv.acos(qv.cos(t)), lambda t: mp.acos(mp.cos(t)), 1e-9),
        (lambda t: qv.log(qv.exp(t)) / t, lambda t: mp.mpf(1), 1e-17),
        (lambda t: qv.acos(p.integer(1) - t * t), lambda t: mp.acos(1 - t * t), 1e-9),
    ]
    wrong = []
    with mp.workdps(700):  # t^2 down to 1e-600 must not round away
        for trial in range(200):
            make, ref, largest = rng.choice(forms)
            t = rng.choice([-1, 1]) * 10.0 ** rng.uniform(-300, math.log10(largest))
            if make is forms[4][0]:
                t = abs(t)
            ours = qv.eval_expr(make(x), {x: t})
            want = nearest(ref(mp.mpf(t)))
            if not (ours == want or abs(ours - want) <= 2 * abs(want) * 2 ** -52):
                wrong.append((trial, t, ours, want))
    assert not wrong, (seed, wrong[:5])


def test_a_tiny_binding_whose_cosine_rounded_onto_one_keeps_its_value(p):
    # cos(x) at x below about 1e-300 is 1 - x^2/2, nearer 1 than 2048 bits
    # tell: acos of it was the double walk's 0.0 down to the least
    # subnormal, where the build before gave x.
    x = p.symbol("x")
    mp = mpmath
    with mp.workdps(1500):
        for t in (1e-300, 1e-305, 2.2250738585072014e-308, 1e-310, 1e-315, 5e-324):
            u = mp.mpf(t)
            cases = [
                (qv.acos(qv.cos(x)), t),
                (qv.acos(qv.cos(x)) / x, 1.0),
                (qv.acos(p.integer(2) * qv.cos(x) - p.integer(1)), nearest(mp.acos(2 * mp.cos(u) - 1))),
            ]
            for e, want in cases:
                ours = qv.eval_expr(e, {x: t})
                assert ours == want and math.copysign(1, ours) == math.copysign(1, want), (str(e), t, ours, want)


def test_an_exact_zero_from_numbers_past_the_range_is_exact(p):
    # t − t, 0·t and E(0 | t) are exactly 0 however t = 10^-400 rounds: the
    # exact reading (tanh(0) = 0, sign(0) = 0, a sum that cancels), the
    # exact zero ball and E's ball settle them where the double walk's 0 was
    # taken for an underflow.
    I = p.integer
    t = I(1) / I(10 ** 400)
    N = I(10 ** 1500 + 7)
    cases = [
        (call(p, "sign", qv.tanh(t - t)), 0.0),
        (qv.elliptic_e(I(0), t), 0.0),
        (qv.elliptic_e(t, p.rational(-7, 16)), 0.0),
        (qv.erf(N * N), 1.0),
        (qv.log(I(0) * t), -math.inf),
        (qv.exp(qv.log(I(0) * t)), 0.0),
        (call(p, "floor", qv.cos(t - t)), 1.0),
        # y exactly 0 on the closed side of atan2's cut, not a ball across it.
        (call(p, "atan2", t - t, I(-2)), math.pi),
        (call(p, "atan2", t - t, -t), math.pi),
        (call(p, "atan2", t - t, t), 0.0),
    ]
    for e, value in cases:
        assert qv.eval_expr(e, {}) == value, str(e)


def test_a_rational_beside_the_end_of_a_cut_is_placed_by_its_exact_value(p):
    # Just past ±1 (or E's 1) the value is not real, however near the
    # rational lies to the end its double rounds onto; just inside it is
    # the function of the exact rational.
    q = p.rational
    mp = mpmath
    with mp.workdps(120):
        inside = nearest(mp.acos(1 - mp.mpf(10) ** -94))
    cases = [
        (qv.asin(q(10 ** 94 + 1, 10 ** 94)), math.nan),
        (qv.acos(-q(10 ** 878 + 1, 10 ** 878)), math.nan),
        (qv.elliptic_e(q(10 ** 94 + 1, 10 ** 94)), math.nan),
        (qv.acos(qv.sqrt(q((10 ** 18 + 1) ** 2, 10 ** 36))) ** 2, math.nan),
        (qv.asin(q(10 ** 94 - 1, 10 ** 94)), math.pi / 2),
        (qv.acos(q(10 ** 94 - 1, 10 ** 94)), inside),
        (qv.elliptic_e(q(10 ** 94 - 1, 10 ** 94)), 1.0),
        (qv.asin(p.integer(1)), math.pi / 2),
    ]
    for e, value in cases:
        assert same_double(qv.eval_expr(e, {}), value), str(e)


def test_an_int_binding_past_the_double_range_names_subs(p):
    # Bindings are floats; an int no float holds is refused with the way to
    # give it exactly, which then evaluates.
    x, y = p.symbol("x"), p.symbol("y")
    with pytest.raises(OverflowError, match=r"bound to x is past the double range.*subs\(expr, \{x: value\}\)"):
        qv.eval_expr(x * 3, {x: 10 ** 400})
    with pytest.raises(OverflowError, match=r"bound to y "):
        qv.eval_expr(x * y, {x: 1.0, y: -(10 ** 309)})
    assert qv.eval_expr(qv.subs(x * 3, {x: 10 ** 400}), {}) == math.inf
    assert qv.eval_expr(qv.subs(x / p.integer(10 ** 399), {x: 10 ** 400}), {}) == 10.0
    # An int a float holds is its nearest float, as before.
    assert qv.eval_expr(x, {x: 10 ** 300}) == 1e300


def test_exact_values_are_not_lost_to_rounding_terms(p):
    # Read again in balls (a number past the double range makes it so), a
    # product adds its rounding term even where it is exact, so x - x at 3
    # was a ball reaching below 0 and its square root had none; sums and
    # products are now taken as intervals, and a call refused by its
    # argument's rounding terms is taken at the argument's exact value.
    x, y = p.symbol("x"), p.symbol("y")
    I = p.integer
    past = qv.sin(I(10 ** 400)) * I(0)  # 0, through a number past the range
    mp = mpmath
    with mp.workdps(60):
        tangent = float(mp.floor(1 / mp.tan(mp.mpf(1.5e18) + mp.mpf(11) / 17)))
    cases = [
        (qv.sqrt(x - x) + qv.erf(I(1)) + past, {x: 3.0}, float(mp.erf(1))),
        (qv.asin(x / x) + past, {x: 3.0}, math.pi / 2),
        (qv.acos(call(p, "floor", call(p, "atan2", qv.asin(x - x), qv.cosh(x ** 2)))), {x: 1.5e14}, math.pi / 2),
        (x - (qv.sqrt(x - x) - call(p, "min", I(10 ** 400 + 40) ** 2, qv.erf(I(-1)))), {x: 3e17}, 3e17),
        (qv.gamma(qv.erfc(y ** 5)), {y: 1.5e14}, math.inf),
        # A step function's 0 at an argument the double walk rounded: the
        # sum lost 11/17 entirely.
        (call(p, "floor", (x / x) / qv.tan(x + p.rational(11, 17))), {x: 1.5e18}, tangent),
        # 0/0 has no value, whatever the signs of the zeros.
        (qv.asin(x / x) + past, {x: 0.0}, math.nan),
    ]
    for e, bindings, value in cases:
        assert same_double(qv.eval_expr(e, bindings), value), (str(e), bindings)


def test_values_past_the_range_keep_their_size_sign_and_exact_reading(p):
    # What the intervals past the range keep besides their side: the size
    # of e^(10^1000) (its logarithm is past the double range), that Gamma of
    # a huge negative non-integer is nonzero (cosh of its atan is above 1),
    # tan next to pi/2 with no pole in reach, and log(exp(u)) = u where the
    # interval of exp(u) has no lower size left.
    x = p.symbol("x")
    I = p.integer
    c = lambda name, *a: call(p, name, *a)
    cases = [
        (qv.log(qv.cosh(I(10 ** 1000 + 89)) - qv.exp(x ** 5) ** 2), {x: -0.8}, math.inf),
        (qv.log((p.float(3.9461725187545623e21) / x - qv.cosh(I(-10 ** 309 + 63))) / c("ceil", x + x)),
         {x: -0.5629597667136796}, math.inf),
        (qv.log(qv.gamma(I(10 ** 400))), {}, math.inf),
        (c("ceil", qv.cosh(qv.atan(qv.gamma(x)))), {x: -657781123.5438601}, 2.0),
        (qv.tanh(qv.tan(qv.atan(I(10 ** 1000 + 31)))), {}, 1.0),
        (qv.asin(x) / qv.log(qv.exp(c("ceil", I(-10 ** 400 + 5)))), {x: 1 / 7}, -0.0),
        (qv.abs(qv.log(qv.exp(x))) + qv.exp(p.float(7.0)), {x: -1e9}, 1e9 + math.exp(7.0)),
        # atan2 of a tiny positive value over a positive one stays above 0,
        # and below 0 for a negative one, so its floor is -1.
        (c("atan2", p.rational(11, 10) / qv.sinh(I(-10 ** 400 + 14)) * (x - I(6)), c("floor", qv.abs(x))) ** -2,
         {x: -3.978614536599988e108}, math.inf),
        (c("floor", c("atan2", I(-3), qv.sinh(I(10 ** 400 + 69)))), {}, -1.0),
    ]
    for e, bindings, value in cases:
        assert same_double(qv.eval_expr(e, bindings), value), (str(e), bindings)
