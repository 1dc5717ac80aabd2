"""eval_expr where the double walk lands on a point its own rounding made:
a product of a number and its opposite that underflowed (taken for an exact
0), an argument rounded onto 0 under sqrt, log, a fractional power or a step
function, or onto the end of E's real domain, a step function's 0 next to a
step, and sums past a ball's exponent range, whose logarithms and quotients
need the sum's size from above as well as from below. Each against mpmath
at high precision or exact rationals; a value that is not real (the
principal branch) is NaN."""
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


def same_double(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def nearest(v):
    """The double nearest a real mpmath value or an exact rational (an
    infinity past the range); NaN for a value that is not real."""
    if isinstance(v, mpmath.mpc):
        return math.nan if v.imag != 0 else float(v.real)
    if isinstance(v, Fraction):
        try:
            return float(v)
        except OverflowError:
            return math.inf if v > 0 else -math.inf
    return float(v)


def close(ours, want, ulps=2):
    if same_double(ours, want):
        return True
    if math.isnan(ours) or math.isnan(want) or math.isinf(ours) or math.isinf(want):
        return False
    return abs(ours - want) <= ulps * max(abs(want) * 2.0 ** -52, 5e-324)


def assert_table(cases):
    """Each (expression, bindings, value): eval_expr gives that double."""
    wrong = [(str(e), b, qv.eval_expr(e, b), v) for e, b, v in cases if not same_double(qv.eval_expr(e, b), v)]
    assert not wrong, wrong


def test_a_product_of_a_number_and_its_opposite_underflows(p):
    # 1e-200 * (-1e-200) is 0 in doubles, which was taken for the exact 0 of
    # a sum cancelling (only a sum of opposites is exactly 0): the step
    # functions read the product as 0. interval_eval always had -1.
    a, b = p.symbol("a"), p.symbol("b")
    t = p.rational(3, 10 ** 180)
    with mpmath.workdps(60):
        log_product = nearest(mpmath.log(mpmath.mpf(1e-200) ** 2))
    cases = [
        (call(p, "sign", a * b), {a: 1e-200, b: -1e-200}, -1.0),
        (call(p, "floor", a * b), {a: 1e-200, b: -1e-200}, -1.0),
        (call(p, "ceil", -(a * b)), {a: 1e-200, b: -1e-200}, 1.0),
        (call(p, "sign", -a * a), {a: 1e-200}, -1.0),
        (call(p, "sign", t * (-t)), {}, -1.0),
        (qv.log(-(a * b)), {a: 1e-200, b: -1e-200}, log_product),
        (qv.sqrt(a * b), {a: 1e-200, b: -1e-200}, math.nan),
        (a * b / (a * a), {a: 1e-200, b: -1e-200}, -1.0),
        # Unequal factors were right already, and so is a sum of opposites.
        (call(p, "sign", a * b), {a: 1e-200, b: -1.5e-200}, -1.0),
        (call(p, "sign", a + b), {a: 1e-200, b: -1e-200}, 0.0),
        (qv.log(a + b), {a: 3.0, b: -3.0}, -math.inf),
    ]
    assert_table(cases)


def test_random_products_of_opposites_against_exact_values(p):
    # Doubles from 1e-300 to 1e300 times their opposite, or a neighbour of
    # it, and exact rationals past the range times their opposite: the sign,
    # floor, quotient and logarithm of the product against its exact value.
    seed = 5521
    rng = random.Random(seed)
    a, b = p.symbol("a"), p.symbol("b")
    wrong = []
    with mpmath.workdps(80):
        for trial in range(120):
            u = rng.choice([-1, 1]) * 10.0 ** rng.uniform(-300, 300)
            v = -u
            if rng.random() < 0.4:
                v = -math.nextafter(u, rng.choice([-math.inf, math.inf]))
            exact = Fraction(u) * Fraction(v)
            cases = [
                (call(p, "sign", a * b), float(exact > 0) - float(exact < 0)),
                (call(p, "floor", a * b), nearest(Fraction(math.floor(exact)))),
                (b * a / (a * a), nearest(Fraction(v) / Fraction(u))),
                (qv.log(-(a * b)), nearest(mpmath.log(-mpmath.mpf(exact.numerator) / exact.denominator))),
            ]
            for e, want in cases:
                ours = qv.eval_expr(e, {a: u, b: v})
                if not close(ours, want):
                    wrong.append((trial, str(e), u, v, ours, want))
            k = rng.randint(160, 400)
            q = Fraction(rng.randint(1, 999), 10 ** k)
            t = p.rational(q.numerator, q.denominator)
            near = p.rational(-(q.numerator * (10 ** 30 + 1)), q.denominator * 10 ** 30)
            exact_cases = [
                (call(p, "sign", t * (-t)), -1.0),
                (call(p, "ceil", t * near), -0.0),
                (call(p, "floor", t * near), -1.0),
                (t * (-t) / (t * t), -1.0),
            ]
            for e, want in exact_cases:
                ours = qv.eval_expr(e, {})
                if not same_double(ours, want):
                    wrong.append((trial, str(e)[:60], ours, want))
    assert not wrong, (seed, len(wrong), wrong[:5])


def test_an_argument_rounded_onto_zero_is_read_on_its_side(p):
    # 1 + 6e-310 rounds to 1.0, so 1 - sqrt(1 + x) is 0.0 in doubles while it
    # is -3e-310: its square root is not real. sqrt, log and fractional
    # powers end their real domains at 0, and an argument there that only
    # rounded onto it is read again in balls, as the zeros at +-1 are; an
    # argument exactly 0 keeps its value.
    x = p.symbol("x")
    I = p.integer
    third = p.rational(1, 3)
    tiny = p.rational(1, 10 ** 111)
    mp = mpmath
    with mp.workdps(800):
        gap = mp.sqrt(1 + mp.mpf(6e-310)) - 1
        cases = [
            (qv.sqrt(I(1) - qv.sqrt(I(1) + x)), {x: 6e-310}, math.nan),
            (qv.sqrt(qv.sqrt(I(1) + x) - I(1)), {x: 6e-310}, nearest(mp.sqrt(gap))),
            (qv.log(qv.sqrt(I(1) + x) - I(1)), {x: 6e-310}, nearest(mp.log(gap))),
            (qv.log(I(1) - qv.sqrt(I(1) + x)), {x: 6e-310}, math.nan),
            ((I(1) - qv.sqrt(I(1) + x)) ** third, {x: 6e-310}, math.nan),
            ((qv.sqrt(I(1) + x) - I(1)) ** p.rational(-1, 2), {x: 6e-310}, nearest(1 / mp.sqrt(gap))),
            (qv.log(qv.exp(-tiny)) ** third, {}, math.nan),
            (qv.log(qv.exp(tiny)) ** third, {}, nearest(mp.cbrt(mp.mpf(10) ** -111))),
            (qv.sqrt(qv.log(qv.exp(-tiny))), {}, math.nan),
            # Exactly 0: the value stands, with no balls.
            (qv.sqrt(x - x), {x: 3.0}, 0.0),
            (qv.log(x - x), {x: 3.0}, -math.inf),
            ((x - x) ** third, {x: 3.0}, 0.0),
            (qv.sqrt(x), {x: 0.0}, 0.0),
            (qv.log(x * x), {x: 0.0}, -math.inf),
        ]
    assert_table(cases)


def test_a_step_function_at_an_argument_rounded_onto_zero_is_read_again(p):
    # 0 is a step of sign, floor and ceil: an argument that only rounded onto
    # it (1 - sqrt(1 + x) at 6e-310 is -3e-310; (x + 4/3) - x at 1e17 lost
    # its 4/3) may lie on either side. An argument exactly 0 keeps the value.
    x, y = p.symbol("x"), p.symbol("y")
    I = p.integer
    below = I(1) - qv.sqrt(I(1) + x)
    lost = (x + p.rational(4, 3)) - x
    cases = [
        (call(p, "sign", below), {x: 6e-310}, -1.0),
        (call(p, "sign", -below), {x: 6e-310}, 1.0),
        (call(p, "floor", below), {x: 6e-310}, -1.0),
        (call(p, "ceil", -below), {x: 6e-310}, 1.0),
        (call(p, "sign", lost), {x: 1e17}, 1.0),
        (call(p, "floor", lost), {x: 1e17}, 1.0),
        (call(p, "ceil", lost), {x: 1e17}, 2.0),
        (call(p, "sign", x - y), {x: 0.3, y: 0.3}, 0.0),
        (call(p, "floor", x * y), {x: 0.0, y: 7.0}, 0.0),
        (call(p, "sign", qv.sin(x)), {x: 0.0}, 0.0),
    ]
    assert_table(cases)


def test_random_step_functions_near_a_step_against_exact_values(p):
    # A step function's 0 stands without an exact reading where a bound on
    # its argument's rounding keeps the argument off every step; near a step
    # (x*y*z rounded twice next to 1, a difference that cancels) the exact
    # value decides. Against exact rationals, wherever the double walk's
    # step is 0 (its other values stand as any function's do).
    seed = 4409
    rng = random.Random(seed)
    x, y, z = p.symbol("x"), p.symbol("y"), p.symbol("z")
    I = p.integer
    xyz = x * y * z
    forms = [
        ("floor", xyz, lambda q: math.floor(q)),
        ("ceil", -xyz, lambda q: math.ceil(-q)),
        ("round", xyz / I(2), lambda q: round_half_away(q / 2)),
        ("floor", xyz - I(1), lambda q: math.floor(q - 1)),
        ("ceil", I(1) - xyz, lambda q: math.ceil(1 - q)),
        ("sign", xyz - I(1), lambda q: (q > 1) - (q < 1)),
        ("floor", x / I(3) * y * z * I(3), lambda q: math.floor(q)),
    ]
    steps = {"floor": math.floor, "ceil": math.ceil, "round": round_half_away,
             "sign": lambda a: (a > 0) - (a < 0)}
    wrong, checked = [], 0
    for trial in range(400):
        u, v = rng.uniform(0.1, 10), rng.uniform(0.1, 10)
        w = 1 / (u * v)
        if rng.random() < 0.5:
            w = math.nextafter(w, rng.choice([-math.inf, math.inf]))
        bindings = {x: u, y: v, z: w}
        q = Fraction(u) * Fraction(v) * Fraction(w)
        name, argument, ref = rng.choice(forms)
        if steps[name](Fraction(qv.eval_expr(argument, bindings))) != 0:
            continue
        checked += 1
        ours = qv.eval_expr(call(p, name, argument), bindings)
        if ours != float(ref(q)):
            wrong.append((trial, name, str(argument), u, v, w, ours, float(ref(q))))
    assert checked > 150 and not wrong, (seed, checked, len(wrong), wrong[:5])


def test_a_step_functions_zero_next_to_a_step_is_decided_exactly(p):
    # x*y*z with z next to 1/(x*y) rounds twice: where its double lies below
    # 1 and its exact value at or above (about one draw in 600, searched for
    # with a seed), floor, ceil and round are 0 by the double and 1, -1 and
    # 1 by the exact value. The bound on the argument's rounding must not
    # let the double's 0 stand there.
    seed = 2203
    rng = random.Random(seed)
    x, y, z = p.symbol("x"), p.symbol("y"), p.symbol("z")
    xyz = x * y * z
    crossings = []
    while len(crossings) < 8:
        u, v = rng.uniform(0.1, 10), rng.uniform(0.1, 10)
        w = 1 / (u * v)
        for _ in range(rng.randint(0, 3)):
            w = math.nextafter(w, math.inf)
        bindings = {x: u, y: v, z: w}
        if qv.eval_expr(xyz, bindings) < 1 <= Fraction(u) * Fraction(v) * Fraction(w):
            crossings.append(bindings)
    cases = [(call(p, name, arg), b, value) for b in crossings
             for name, arg, value in [("floor", xyz, 1.0), ("ceil", -xyz, -1.0), ("round", xyz / p.integer(2), 1.0)]]
    assert_table(cases)


def round_half_away(q):
    """C's round of an exact rational."""
    n = math.floor(abs(q) + Fraction(1, 2))
    return n if q >= 0 else -n


def test_e_past_the_end_of_its_real_domain_is_not_real(p):
    # E's double kernel takes m within 1e-15 above 1 for 1, where E(m) is not
    # real; cosh(1e-200) rounds onto 1.0 though it lies above 1.
    x, y = p.symbol("x"), p.symbol("y")
    with mpmath.workdps(60):
        below_one = nearest(mpmath.ellipe(mpmath.mpf(1 / 3) * 3))
    cases = [
        (qv.elliptic_e(x), {x: 1 + 2.0 ** -52}, math.nan),
        (qv.elliptic_e(x), {x: 1 + 4 * 2.0 ** -52}, math.nan),
        (qv.elliptic_e(qv.cosh(x)), {x: 1e-200}, math.nan),
        (qv.elliptic_e(qv.cosh(x)), {x: 1e-9}, math.nan),
        (qv.elliptic_e(qv.cosh(x)), {x: 1e-300}, math.nan),
        (qv.elliptic_k(qv.cosh(x)), {x: 1e-200}, math.nan),
        # At 1 exactly E is 1; at a product that rounded onto 1 from below,
        # its value there, 1 + 5.3e-16.
        (qv.elliptic_e(x), {x: 1.0}, 1.0),
        (qv.elliptic_e(x * y), {x: 1 / 3, y: 3.0}, below_one),
    ]
    assert_table(cases)


def test_random_arguments_rounded_onto_the_ends_of_real_domains_against_mpmath(p):
    # Arguments that land on 0 or on 1 by rounding (1 +- sqrt(1 + t), cos(t)
    # - 1, 1 - cos(t), log(exp(t)), cosh(t), cos(t), 1 + t^2) under the
    # functions whose real domains end there, against mpmath at 1500 digits
    # on the principal branch (NaN where the value is not real).
    seed = 6637
    rng = random.Random(seed)
    x = p.symbol("x")
    I = p.integer
    mp = mpmath

    def real_or_nan(f):
        def g(u):
            try:
                v = f(u)
            except (ValueError, ZeroDivisionError):
                return math.nan
            return nearest(v)
        return g

    def principal_power(u, r):
        # The principal value of u^r: exp(r log u), not real for u < 0.
        return mp.exp(r * mp.log(mp.mpc(u))) if u < 0 else u ** r

    near_zero = [
        (lambda t: I(1) - qv.sqrt(I(1) + t), lambda t: 1 - mp.sqrt(1 + t), 1e-16),
        (lambda t: qv.sqrt(I(1) + t) - I(1), lambda t: mp.sqrt(1 + t) - 1, 1e-16),
        (lambda t: qv.cos(t) - I(1), lambda t: mp.cos(t) - 1, 1e-8),
        (lambda t: I(1) - qv.cos(t), lambda t: 1 - mp.cos(t), 1e-8),
        (lambda t: qv.log(qv.exp(t)), lambda t: t, 1e-16),
    ]
    outer_zero = [
        (qv.sqrt, lambda u: mp.sqrt(mp.mpc(u))),
        (qv.log, lambda u: mp.log(mp.mpc(u)) if u != 0 else -mp.inf),
        (lambda e: e ** p.rational(1, 3), lambda u: principal_power(u, mp.mpf(1) / 3)),
        (lambda e: e ** p.rational(2, 5), lambda u: principal_power(u, mp.mpf(2) / 5)),
        (lambda e: e ** p.rational(-1, 2), lambda u: principal_power(u, mp.mpf(-1) / 2)),
    ]
    near_one = [
        (qv.cosh, mp.cosh, 1e-8),
        (qv.cos, mp.cos, 1e-8),
        (lambda t: I(1) + t * t, lambda t: 1 + t * t, 1e-8),
        (lambda t: I(1) - t * t, lambda t: 1 - t * t, 1e-8),
    ]
    outer_one = [
        (qv.elliptic_e, lambda m: mp.ellipe(m)),
        (qv.elliptic_k, lambda m: mp.ellipk(m) if m != 1 else mp.inf),
        (qv.asin, lambda m: mp.asin(mp.mpc(m))),
        (qv.acos, lambda m: mp.acos(mp.mpc(m))),
    ]
    wrong = []
    with mp.workdps(1500):
        for trial in range(160):
            if rng.random() < 0.5:
                make, inner, largest = rng.choice(near_zero)
                f, ref = rng.choice(outer_zero)
            else:
                make, inner, largest = rng.choice(near_one)
                f, ref = rng.choice(outer_one)
            t = rng.choice([-1, 1]) * 10.0 ** rng.uniform(-300, math.log10(largest))
            ours = qv.eval_expr(f(make(x)), {x: t})
            want = real_or_nan(lambda u: ref(inner(u)))(mp.mpf(t))
            if not close(ours, want, ulps=4):
                wrong.append((trial, str(f(make(x))), t, ours, want))
    assert not wrong, (seed, len(wrong), wrong[:5])


def test_sums_past_a_balls_range_keep_their_size_from_above(p):
    # exp(10^9) is past MPFR's exponent range; 1 + exp(x) kept only a lower
    # size, so its logarithm (softplus) and the quotient exp(x)/(1 + exp(x))
    # (the logistic function) were NaN. A sum is at most its largest term
    # times the number of terms: carried as a size from above, it gives both.
    x, y = p.symbol("x"), p.symbol("y")
    I = p.integer
    ex = qv.exp(x)
    mp = mpmath
    with mp.workdps(60):
        cases = [
            (qv.log(I(1) + ex), {x: 1e9}, 1e9),
            (ex / (I(1) + ex), {x: 1e9}, 1.0),
            (I(1) / (I(1) + qv.exp(-x)), {x: 1e9}, 1.0),
            (qv.log(ex + ex), {x: 1e20}, 1e20),
            (qv.log(ex + ex), {x: 1e9}, nearest(mp.mpf(1e9) + mp.log(2))),
            (ex / (ex + ex), {x: 1e9}, 0.5),
            (qv.log(ex - I(1)), {x: 1e9}, 1e9),
            (qv.log(ex - qv.exp(y)), {x: 1e9, y: 9e8}, 1e9),
            ((ex + I(3)) / (ex - I(2)), {x: 5e9}, 1.0),
            (qv.log(ex * I(3) + ex), {x: 3e9}, nearest(mp.mpf(3e9) + mp.log(4))),
            (call(p, "floor", qv.log(I(1) + ex)), {x: 1e9}, 1e9),
            (call(p, "sign", I(1) - ex), {x: 1e9}, -1.0),
            (call(p, "ceil", ex / (I(1) + ex)), {x: 1e9}, 1.0),
            (qv.log(I(1) + ex) / x, {x: 1e300}, 1.0),
            (qv.sqrt(I(1) + ex) / qv.exp(x / I(2)), {x: 1e9}, 1.0),
            # Below the range: exp(-3e96) has a size from below too, and a sum
            # of such values rounds its lower end to -0, which is still above 0.
            (qv.log(ex + I(7) * ex), {x: -3e96}, nearest(mp.mpf(-3e96) + mp.log(8))),
            (I(1) / (ex + ex), {x: -1e9}, math.inf),
            ((ex + ex) / (ex + qv.exp(x + I(1))), {x: -1e9}, nearest(2 / (1 + mp.e))),
            # The same at 5e8, inside the range, was right before.
            (qv.log(I(1) + ex), {x: 5e8}, 5e8),
        ]
    assert_table(cases)


def test_random_softplus_and_logistic_sums_against_mpmath(p):
    # Sums of exponentials and ordinary numbers at x from 1e8 to 1e300 (a
    # fourth of them below 0) under log and in quotients, against mpmath at
    # 60 digits (its exponents have no bound).
    seed = 3301
    rng = random.Random(seed)
    x = p.symbol("x")
    I = p.integer
    mp = mpmath
    wrong = []
    with mp.workdps(60):
        for trial in range(120):
            xv = rng.choice([1, 1, 1, -1]) * 10.0 ** rng.uniform(8, 300)
            c = Fraction(rng.randint(1, 99), rng.randint(1, 30))
            k = rng.randint(1, 9)
            C, K = p.rational(c.numerator, c.denominator), I(k)
            mc = mp.mpf(c.numerator) / c.denominator
            ex, mx = qv.exp(x), mp.exp(mp.mpf(xv))
            forms = [
                (qv.log(C + ex), lambda: mp.log(mc + mx)),
                (ex / (C + ex), lambda: mx / (mc + mx)),
                (qv.log(K * ex + ex), lambda: mp.log((k + 1) * mx)),
                (qv.log(ex - C), lambda: mp.log(mx - mc)),
                ((K * ex + C) / (ex + ex), lambda: (k * mx + mc) / (2 * mx)),
                (I(1) / (C + qv.exp(-x)), lambda: 1 / (mc + 1 / mx)),
                (qv.log(C + ex) / x, lambda: mp.log(mc + mx) / xv),
                (call(p, "sign", C - ex), lambda: mp.sign(mc - mx)),
                (qv.sqrt(C + ex) / qv.exp(x / I(2)), lambda: mp.sqrt(mc + mx) / mp.sqrt(mx)),
                (qv.log(ex + qv.exp(x / I(2))), lambda: mp.log(mx + mp.sqrt(mx))),
            ]
            for e, ref in forms:
                ours = qv.eval_expr(e, {x: xv})
                want = nearest(ref())
                if not same_double(ours, want):
                    wrong.append((trial, str(e), xv, ours, want))
    assert not wrong, (seed, len(wrong), wrong[:5])
