"""eval_expr where the double walk's argument lands on a point by its own
rounding and the value changes kind there: a step function's value at an
argument rounded onto a step or past it (ceil(-cos(x)) at 1e-10 is 0,
cos(1e-10) lying below 1), a quotient by a base that only rounded onto 0
(finite, not inf), and an argument exactly 0 by the identity of its terms,
which stands without the balls. Each against exact rationals or mpmath at
high precision."""
import math
import random
from fractions import Fraction

import mpmath

import quorvane as qv
from conftest import call, double_walk, round_half_away


def sign(q):
    return (q > 0) - (q < 0)


STEPS = {"floor": math.floor, "ceil": math.ceil, "round": round_half_away, "sign": sign}


def same_double(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def assert_table(cases):
    """Each (expression, bindings, value): eval_expr gives that double."""
    wrong = [(str(e), b, qv.eval_expr(e, b), v) for e, b, v in cases if not same_double(qv.eval_expr(e, b), v)]
    assert not wrong, wrong


def test_a_step_function_at_an_argument_rounded_onto_a_step(pool):
    # cos(1e-10) rounds to 1.0, cosh(1e-10) and exp(1e-20) too, sqrt(4 -
    # 2^-50) to 2.0, 3·(1/3 rounded) to 1.0: each double lies on a step while
    # the exact argument lies beside it, and the step function's value there
    # was the double's (ceil(-cos(x)) was -1, floor(cosh(x)) 1). A bound on
    # the argument's rounding that keeps it off every step lets the double's
    # value stand; an argument exactly on a step keeps its value.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    cases = [
        (call(pool, "ceil", -qv.cos(x)), {x: 1e-10}, 0.0),
        (call(pool, "floor", qv.cos(x)), {x: 1e-10}, 0.0),
        (call(pool, "floor", -qv.cosh(x)), {x: 1e-10}, -2.0),
        (call(pool, "ceil", qv.cosh(x)), {x: 1e-10}, 2.0),
        (call(pool, "ceil", qv.exp(x)), {x: 1e-20}, 2.0),
        (call(pool, "floor", qv.exp(x)), {x: -1e-20}, 0.0),
        (call(pool, "floor", qv.sqrt(x)), {x: 4 - 2.0 ** -50}, 1.0),
        (call(pool, "round", qv.cos(x) / I(2)), {x: 1e-10}, 0.0),
        (call(pool, "round", qv.cos(x) * pool.rational(5, 2)), {x: 1e-10}, 2.0),
        (call(pool, "floor", x * y), {x: 3.0, y: 1 / 3}, 0.0),
        (call(pool, "ceil", x * y), {x: 3.0, y: math.nextafter(1 / 3, 1)}, 2.0),
        (call(pool, "sign", qv.cos(x) - I(1)), {x: 1e-10}, -1.0),
        # Exactly on the step, and off the steps by a bound: the double's.
        (call(pool, "ceil", -qv.cos(x)), {x: 0.0}, -1.0),
        (call(pool, "floor", x * y), {x: 3.0, y: 0.5}, 1.0),
        (call(pool, "ceil", -qv.cos(x)), {x: 0.3}, -0.0),
        (call(pool, "floor", qv.sin(x) * I(10)), {x: 0.3}, 2.0),
        (call(pool, "round", x * y), {x: 5.0, y: 0.5}, 3.0),
    ]
    assert_table(cases)


def test_a_step_functions_value_on_a_step_with_no_bound_is_read_again(pool):
    # Arguments that no bound covers (a sum of both signs that rounds, a
    # call at a rounded argument): where their double lies on a step the
    # exact reading or the balls decide; off every step the double walk's
    # value stands, as any function's does.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    lost = (x + pool.rational(1, 3)) - x      # 1/3 lost beside 1e17
    with mpmath.workdps(60):
        near_two = mpmath.cos(mpmath.mpf(1e-10)) + 1
    assert near_two < 2
    cases = [
        (call(pool, "ceil", lost + I(1)), {x: 1e17}, 2.0),
        (call(pool, "floor", I(3) - lost), {x: 1e17}, 2.0),
        (call(pool, "round", lost + pool.rational(1, 2)), {x: 1e17}, 1.0),
        (call(pool, "floor", qv.cos(x) + qv.cos(y)), {x: 1e-10, y: 0.0}, 1.0),
        (call(pool, "ceil", qv.cos(qv.cos(x) - I(1))), {x: 1e-30}, 1.0),
        # Off every step: the double walk's value.
        (call(pool, "floor", qv.tan(x * y) + I(2)), {x: 0.3, y: 0.7}, 2.0),
    ]
    assert_table(cases)


def test_random_step_functions_of_products_quotients_and_sums_next_to_a_step(pool):
    # Products, quotients and sums of one sign whose exact value lies within
    # a few units of a step (an integer under floor and ceil, a half-integer
    # under round), and differences x*y - z with z the product's double or
    # its neighbour under sign (0 in doubles, or a unit beside it), at
    # magnitudes of the factors from 1e-300 to 1e300: against exact
    # rationals, wherever the double walk gives a value (its steps' values
    # included, not only 0).
    seed = 7211
    rng = random.Random(seed)
    x, y, z = pool.symbol("x"), pool.symbol("y"), pool.symbol("z")
    X, Y, Z = (Fraction,) * 3
    forms = {
        "product": (x * y, lambda a, b, c: X(a) * Y(b)),
        "triple": (x * y * z, lambda a, b, c: X(a) * Y(b) * Z(c)),
        "quotient": (x / y, lambda a, b, c: X(a) / Y(b)),
        "opposite": (-(x * y), lambda a, b, c: -X(a) * Y(b)),
        "sum": (x * y + z, lambda a, b, c: X(a) * Y(b) + Z(c)),
    }
    wrong, crossed = [], 0
    for trial in range(600):
        name = rng.choice(list(STEPS))
        u = rng.uniform(1, 10) * 10.0 ** rng.uniform(-300, 300)
        if name == "sign":
            v = rng.uniform(1, 10) * 10.0 ** rng.uniform(-300, 300) * rng.choice([1, -1])
            if not 1e-307 < abs(u * v) < 1e307:
                continue
            w = u * v
            for _ in range(rng.randint(0, 1)):
                w = math.nextafter(w, rng.choice([-math.inf, math.inf]))
            argument, q = x * y - z, Fraction(u) * Fraction(v) - Fraction(w)
        else:
            step = Fraction(rng.choice([1, 2, 3, 7, 10, 1000, 2 ** 40 + 1])) * rng.choice([1, -1])
            if name == "round":
                step += Fraction(1, 2) * (1 if step > 0 else -1)
            kind = rng.choice(list(forms))
            argument, exact = forms[kind]
            w = rng.uniform(0.5, 2.0)
            if kind == "quotient":
                v = float(Fraction(u) / step)
            elif kind == "triple":
                v = float(step / (Fraction(u) * Fraction(w)))
            elif kind == "sum":
                w = float(step) * rng.uniform(0.1, 0.4)
                v = float((step - Fraction(w)) / Fraction(u))
            elif kind == "opposite":
                v = float(-step / Fraction(u))
            else:
                v = float(step / Fraction(u))
            for _ in range(rng.randint(0, 3)):
                v = math.nextafter(v, rng.choice([-math.inf, math.inf]))
            q = exact(u, v, w)
        bindings = {x: u, y: v, z: w}
        walked = qv.eval_expr(argument, bindings)
        if not math.isfinite(walked):
            continue
        crossed += STEPS[name](Fraction(walked)) != STEPS[name](q)
        ours = qv.eval_expr(call(pool, name, argument), bindings)
        if ours != float(STEPS[name](q)):
            wrong.append((trial, name, str(argument), u.hex(), v.hex(), w, ours, STEPS[name](q)))
    # Many draws put the walk's double on the other side of a step.
    assert crossed > 60 and not wrong, (seed, crossed, len(wrong), wrong[:5])


def test_random_step_functions_of_calls_rounded_onto_a_step(pool):
    # Library calls at exact arguments whose values round onto a step:
    # cos, cosh and exp next to 1, sqrt next to an integer,
    # under floor, ceil and round (of half the value), their signs taken
    # either way; against mpmath at 700 digits (cos(1e-300) is 1 - 5e-601).
    seed = 3187
    rng = random.Random(seed)
    x = pool.symbol("x")
    I = pool.integer
    mp = mpmath
    calls = [
        (qv.cos, mp.cos, lambda: 10.0 ** rng.uniform(-300, -8.5)),
        (qv.cosh, mp.cosh, lambda: 10.0 ** rng.uniform(-300, -8.5)),
        (qv.exp, mp.exp, lambda: rng.choice([1, -1]) * 10.0 ** rng.uniform(-300, -16.5)),
        (qv.sqrt, mp.sqrt, lambda: math.nextafter(float(rng.randint(1, 10 ** 6) ** 2), rng.choice([-math.inf, math.inf]))),
    ]
    wrong, checked = [], 0
    with mp.workdps(700):
        for trial in range(300):
            f, ref, draw = rng.choice(calls)
            t = draw()
            s = rng.choice([1, -1])
            name = rng.choice(["floor", "ceil", "round"])
            value = ref(mp.mpf(t)) * s
            if name == "round":
                argument, exact = f(x) * pool.rational(s, 2), value / 2
            else:
                argument, exact = f(x) * I(s), value
            whole = mp.floor(exact) if name == "floor" else mp.ceil(exact) if name == "ceil" else \
                mp.sign(exact) * mp.floor(abs(exact) + mp.mpf(1) / 2)
            ours = qv.eval_expr(call(pool, name, argument), {x: t})
            checked += 1
            if ours != float(whole):
                wrong.append((trial, name, str(argument), t, ours, float(whole)))
    assert checked == 300 and not wrong, (seed, len(wrong), wrong[:5])


def test_a_quotient_by_a_base_rounded_onto_zero_is_finite(pool):
    # 10^30 + 2.8 rounds to 10^30, and sqrt(10^60 - 4) to 10^30: the base
    # is 0.0 in doubles and 2.8 exactly, and its reciprocal was inf. A
    # negative power of a base that only rounded onto 0 is read in balls,
    # as a fractional one is; a base exactly 0 keeps IEEE's inf, and a
    # positive integer power of a rounded 0 keeps the walk's cancellation.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    third = pool.rational(1, 3)
    mp = mpmath
    with mp.workdps(100):
        base = I(10 ** 30) + I(2) * x - qv.sqrt(I(10 ** 60 - 4))
        exact_base = 10 ** 30 + 2 * mp.mpf(1.4) - mp.sqrt(mp.mpf(10) ** 60 - 4)
        gap = mp.cos(mp.mpf(1e-10)) - 1
        lost = Fraction(0.3333333333333333) - Fraction(1, 3)
        cases = [
            (I(1) / base, {x: 1.4}, float(1 / exact_base)),
            (base ** -2, {x: 1.4}, float(exact_base ** -2)),
            (y / base, {x: 1.4, y: -3.0}, float(-3 / exact_base)),
            (I(1) / (qv.cos(x) - I(1)), {x: 1e-10}, float(1 / gap)),
            ((I(1) - qv.cos(x)) ** -3, {x: 1e-10}, float(-gap ** -3)),
            ((x - third) ** -1, {x: 0.3333333333333333}, float(1 / lost)),
            ((x + pool.rational(1, 10 ** 20) - x) ** -1, {x: 1.0}, 1e20),
            # Exactly 0: IEEE's inf and NaN, as before.
            (I(1) / (x - x), {x: 1.4}, math.inf),
            ((x - y) ** -2, {x: 0.3, y: 0.3}, math.inf),
            (I(1) / (qv.atan(x) - qv.atan(x)), {x: 0.7}, math.inf),
            (I(0) / (x - x), {x: 2.0}, math.nan),
            (I(1) / (x * y), {x: 0.0, y: 5.0}, math.inf),
            # A positive integer power of a rounded 0: the walk's cancellation.
            ((x - third) ** 2, {x: 0.3333333333333333}, 0.0),
        ]
    assert_table(cases)


def test_random_quotients_by_bases_rounded_onto_zero_against_mpmath(pool):
    # Bases that cancel to 0.0 in doubles and not exactly: (t + c) - t with
    # c lost beside t, 1 - cos(u) and cosh(u) - 1 at small u, at magnitudes
    # from 1e-300 up; their negative integer powers against mpmath at 300
    # digits.
    seed = 9043
    rng = random.Random(seed)
    t, u = pool.symbol("t"), pool.symbol("u")
    I = pool.integer
    mp = mpmath
    wrong, checked = [], 0
    with mp.workdps(300):
        for trial in range(150):
            n = rng.choice([1, 2, 3])
            kind = rng.randrange(3)
            if kind == 0:
                tv = rng.choice([1, -1]) * 10.0 ** rng.uniform(17, 300)
                c = Fraction(rng.randint(1, 99), rng.randint(1, 30))
                base = (t + pool.rational(c.numerator, c.denominator)) - t
                exact = mp.mpf(c.numerator) / c.denominator
                bindings = {t: tv}
            elif kind == 1:
                uv = 10.0 ** rng.uniform(-150, -8.5)
                base, exact, bindings = I(1) - qv.cos(u), 1 - mp.cos(mp.mpf(uv)), {u: uv}
            else:
                uv = 10.0 ** rng.uniform(-150, -8.5)
                base, exact, bindings = qv.cosh(u) - I(1), mp.cosh(mp.mpf(uv)) - 1, {u: uv}
            if qv.eval_expr(base, bindings) != 0.0:
                continue
            checked += 1
            want = float(exact ** -n) if abs(exact ** -n) < mp.mpf(2) ** 1024 else math.inf
            ours = qv.eval_expr(base ** -n, bindings)
            if not same_double(ours, want):
                wrong.append((trial, str(base ** -n), bindings, ours, want))
    assert checked > 100 and not wrong, (seed, checked, len(wrong), wrong[:5])


def test_an_argument_zero_by_the_identity_of_its_terms_is_exact(pool):
    # atan(x) - atan(x) is 0 whatever atan(x) is: no ball can tell it from a
    # rounded 0, and the ladder of balls up to 2048 bits ran for nothing.
    # Terms that are different nodes are read again as before: atan(x) and
    # atan(y) at neighbouring doubles round to one double, their difference
    # is not 0.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    ax = qv.atan(x)
    near = math.nextafter(3.0, 4.0)
    with mpmath.workdps(60):
        gap = mpmath.atan(mpmath.mpf(near)) - mpmath.atan(3)
    assert qv.eval_expr(qv.atan(y) - ax, {x: 3.0, y: near}) == 0.0
    cases = [
        (qv.sqrt(ax - ax), {x: 0.7}, 0.0),
        (qv.log(I(2) * qv.sin(x) - qv.sin(x) - qv.sin(x)), {x: 0.7}, -math.inf),
        (call(pool, "sign", ax - ax), {x: 0.7}, 0.0),
        (call(pool, "floor", qv.exp(x) - qv.exp(x)), {x: 0.7}, 0.0),
        ((ax - ax) ** pool.rational(1, 3), {x: 0.7}, 0.0),
        (qv.sqrt(qv.atan(y) - ax), {x: 3.0, y: near}, float(mpmath.sqrt(gap))),
        (call(pool, "sign", ax - qv.atan(y)), {x: 3.0, y: near}, -1.0),
        # The audit's case: a rounded 0 whose balls find it below 0.
        (qv.sqrt(I(1) - qv.sqrt(I(1) + x)), {x: 6e-310}, math.nan),
    ]
    assert_table(cases)


def test_an_argument_fixed_by_exponentials_or_squares_of_its_terms_is_exact(pool):
    # exp(x)·exp(-x) is 1 and sin(x)² + cos(x)² too, whatever the doubles
    # give: at x = 0.183 the product's double is 1 - 2^-53, and floor of it
    # was 0, sign(P - 1) -1; where the difference's double is 0, sqrt of it
    # climbed the ladder of balls (which no ball settles) in milliseconds.
    # Arguments that are not fixed (exp(x)·exp(-y), sin(x)² + cos(y)²) are
    # read as before.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    f = lambda name, a: call(pool, name, a)
    P = qv.exp(x) * qv.exp(-x)
    pythagoras = qv.sin(x) ** 2 + qv.cos(x) ** 2
    assert qv.eval_expr(P, {x: 0.183}) == 1 - 2.0 ** -53
    with mpmath.workdps(60):
        gap = mpmath.exp(mpmath.mpf(3.0)) * mpmath.exp(-mpmath.mpf(3.0) * (1 + mpmath.mpf(2) ** -40)) - 1
    cases = [
        (f("floor", P), {x: 0.183}, 1.0),
        (f("ceil", P), {x: 4.335}, 1.0),
        (f("round", P * pool.rational(1, 2)), {x: 0.183}, 1.0),
        (f("sign", P - I(1)), {x: 0.183}, 0.0),
        (f("floor", qv.exp(x) ** 2 * qv.exp(I(-2) * x)), {x: 0.183}, 1.0),
        (f("floor", I(2) - qv.exp(x + y) * qv.exp(-x - y)), {x: 0.183, y: 0.5}, 1.0),
        (qv.sqrt(P - I(1)), {x: 0.7}, 0.0),
        (qv.log(P), {x: 0.7}, 0.0),
        (I(1) / (P - I(1)), {x: 0.7}, math.inf),
        (qv.sqrt(pythagoras - I(1)), {x: 0.7}, 0.0),
        (qv.sqrt(qv.cosh(x) ** 2 - qv.sinh(x) ** 2 - I(1)), {x: 0.3}, 0.0),
        (f("floor", pythagoras), {x: 0.7}, 1.0),
        # Not fixed by their terms: the balls read them.
        (call(pool, "sign", qv.exp(x) * qv.exp(-y) - I(1)), {x: 3.0, y: 3.0 * (1 + 2.0 ** -40)}, -1.0),
        (qv.sqrt(qv.exp(x) * qv.exp(-y) - I(1)), {x: 3.0, y: 3.0 * (1 + 2.0 ** -40)}, math.nan),
    ]
    assert gap < 0
    assert_table(cases)


def test_products_of_values_in_range_that_leave_it_keep_their_size(pool):
    # exp(-6e8) lies inside a ball's exponent range, its square below it:
    # the product took no size from factors that had none, and its
    # logarithm was NaN. Read off the factors' ends, it is -1.2e9.
    x = pool.symbol("x")
    ex = qv.exp(x)
    cases = [
        (qv.log(ex * ex), {x: -6e8}, -1.2e9),
        (qv.log(ex * ex), {x: 6e8}, 1.2e9),
        (qv.log(ex * ex * ex), {x: -3e8}, -9e8),
        (qv.log(ex * ex) / x, {x: -5e8}, 2.0),
        (call(pool, "sign", ex * ex), {x: -6e8}, 1.0),
    ]
    assert_table(cases)


def test_a_step_function_at_an_argument_exactly_on_its_step_keeps_the_double_walk(pool):
    # log(1000)/log(10) is 3 exactly, and so is each argument below an
    # integer, a half-integer or 0 exactly (mpmath at 300 digits says so):
    # no ball at any precision tells it from the step, and the ladder
    # climbed to 2048 bits (140 us a call) to give the double walk's value,
    # which stands (log(1000)/log(10) is 3 - 2^-51 in doubles, floor of it
    # 2). Each argument moves with every leaf (a leaf at 0 aside: cos(y) at
    # y = 0), so it is read alone at 128 bits and stops there.
    x, y = pool.symbol("x"), pool.symbol("y")
    I, R = pool.integer, pool.rational
    mp = mpmath
    log10 = qv.log(x) / qv.log(I(10))
    log2 = qv.log(x) / qv.log(I(2))
    cases = [
        ("floor", log10, {x: 1000.0}, lambda X, Y: mp.log(X) / mp.log(10), 3),
        ("floor", log10, {x: 1e6}, lambda X, Y: mp.log(X) / mp.log(10), 6),
        ("ceil", log10, {x: 1e15}, lambda X, Y: mp.log(X) / mp.log(10), 15),
        ("floor", log2, {x: 1024.0}, lambda X, Y: mp.log(X) / mp.log(2), 10),
        ("ceil", log2, {x: 2.0 ** -30}, lambda X, Y: mp.log(X) / mp.log(2), -30),
        ("round", qv.log(x) / qv.log(I(4)), {x: 8.0}, lambda X, Y: mp.log(X) / mp.log(4), 1.5),
        ("floor", qv.log(x) / qv.log(y), {x: 243.0, y: 3.0}, lambda X, Y: mp.log(X) / mp.log(Y), 5),
        ("floor", qv.sqrt(x) * qv.sqrt(y), {x: 2.0, y: 8.0}, lambda X, Y: mp.sqrt(X) * mp.sqrt(Y), 4),
        ("ceil", x ** R(1, 2) * x ** R(1, 2), {x: 2.0}, lambda X, Y: mp.sqrt(X) ** 2, 2),
        ("floor", log2 - I(1), {x: 1024.0}, lambda X, Y: mp.log(X) / mp.log(2) - 1, 9),
        ("sign", log2 - I(10), {x: 1024.0}, lambda X, Y: mp.log(X) / mp.log(2) - 10, 0),
        ("sign", qv.sqrt(x) * qv.sqrt(y) - I(6), {x: 3.0, y: 12.0}, lambda X, Y: mp.sqrt(X) * mp.sqrt(Y) - 6, 0),
        ("floor", qv.cos(y) * log10, {x: 1000.0, y: 0.0}, lambda X, Y: mp.cos(Y) * mp.log(X) / mp.log(10), 3),
    ]
    with mp.workdps(300):
        for name, arg, bindings, exact, step in cases:
            X, Y = (mp.mpf(bindings.get(s, 1.0)) for s in (x, y))
            assert abs(exact(X, Y) - step) < mp.mpf(10) ** -290, (name, str(arg))
    wrong = []
    for name, arg, bindings, _, _ in cases:
        e = call(pool, name, arg)
        ours, walked = qv.eval_expr(e, bindings), double_walk(e, bindings)
        if not same_double(ours, walked):
            wrong.append((name, str(arg), bindings, ours, walked))
    assert not wrong, wrong


def test_a_step_function_next_to_a_step_is_decided_by_its_argument_alone(pool):
    # The same arguments (halved under round, whose steps are halves) at the
    # doubles next to the exact points lie off the step by about 2^-53 of
    # it, and the ball at 128 bits of the argument alone decides, on either
    # side, whatever the double walk gives: against mpmath. Arguments that do not move with some leaf lie nearer than any
    # 128-bit ball tells (3·cos(10^-200) is 3 - 1.5·10^-400, tanh(400) is
    # 1 - 2^-1154, 3 + exp(-100) is 3 + 3.7·10^-44 past 128 bits in a sum)
    # and are still read up the ladder.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    mp = mpmath
    forms = [
        (qv.log(x) / qv.log(I(10)), lambda X, Y: mp.log(X) / mp.log(10), 1000.0, 1.0),
        (qv.log(x) / qv.log(I(2)), lambda X, Y: mp.log(X) / mp.log(2), 2.0 ** 40, 1.0),
        (qv.log(x) / qv.log(y), lambda X, Y: mp.log(X) / mp.log(Y), 3.0 ** 20, 3.0),
        (qv.sqrt(x) * qv.sqrt(y), lambda X, Y: mp.sqrt(X) * mp.sqrt(Y), 7.0 * 121, 7.0),
    ]
    rounds = {"floor": mp.floor, "ceil": mp.ceil, "round": lambda t: mp.sign(t) * mp.floor(abs(t) + mp.mpf(1) / 2)}
    wrong, crossed = [], 0
    with mp.workdps(100):
        for arg, exact, at, yv in forms:
            for name, step in rounds.items():
                for k in (-3, -2, -1, 1, 2, 3):
                    xv = at
                    for _ in range(abs(k)):
                        xv = math.nextafter(xv, math.inf if k > 0 else -math.inf)
                    # round steps at halves: the argument a half off the integer
                    a = arg if name != "round" else arg * pool.rational(1, 2)
                    e = call(pool, name, a)
                    bindings = {x: xv, y: yv}
                    t = exact(mp.mpf(xv), mp.mpf(yv)) / (2 if name == "round" else 1)
                    want = float(step(t))
                    ours = qv.eval_expr(e, bindings)
                    crossed += double_walk(e, bindings) != want
                    if ours != want:
                        wrong.append((name, str(a), xv, yv, ours, want))
        far = [
            (call(pool, "floor", x * qv.cos(I(10) ** -200)), {x: 3.0}, 2.0),
            (call(pool, "floor", qv.tanh(x)), {x: 400.0}, 0.0),
            (call(pool, "ceil", I(3) + qv.exp(-x)), {x: 100.0}, 4.0),
            (call(pool, "floor", qv.cos(y) * qv.log(x) / qv.log(I(10))), {x: 1000.0, y: 1e-200}, 2.0),
            (call(pool, "ceil", qv.log(x) / qv.log(I(10)) + pool.rational(1, 10 ** 60)), {x: 1000.0}, 4.0),
            (call(pool, "ceil", qv.log(x) / qv.log(I(10)) + I(10) ** -60), {x: 1000.0}, 4.0),
            # sin(x)/x is 1 - 2^-602/6 at x = 2^-300, and log(x)/log(2) is -300.
            (call(pool, "ceil", qv.sin(x) / x * qv.log(x) / qv.log(I(2))), {x: 2.0 ** -300}, -299.0),
        ]
        for e, bindings, want in far:
            if qv.eval_expr(e, bindings) != want:
                wrong.append((str(e), bindings, qv.eval_expr(e, bindings), want))
    assert crossed > 10 and not wrong, (crossed, wrong[:8])


def test_a_step_value_no_double_holds_is_read_with_the_whole_value(pool):
    # ceil(x*y) at x = 1 + 2^-52, y = 2^60 + 256 is 2^60 + 513, which rounds
    # to the double walk's 2^60 + 512: the step stood, and cos of it and its
    # difference from y were those of the wrong integer. ceil(Γ(x)) at
    # -7.5e-20 is -13333333333333333663, which no double holds either, and
    # Γ(x) at -4e-131 lies near -2.4·10^130, where a ball at 128 bits holds
    # a great many steps. Against mpmath.
    x, y = pool.symbol("x"), pool.symbol("y")
    mp = mpmath
    product = {x: 1 + 2.0 ** -52, y: 2.0 ** 60 + 256}
    with mp.workdps(300):
        top = mp.ceil(mp.mpf(product[x]) * mp.mpf(product[y]))
        gamma_step = mp.ceil(mp.gamma(mp.mpf(-7.5e-20)))
        far = -4.0834396671474316e-131
        far_step = mp.floor(mp.gamma(mp.mpf(far)))
        cases = [
            (qv.cos(call(pool, "ceil", x * y)), product, float(mp.cos(top))),
            (call(pool, "ceil", x * y) - y, product, float(top - product[y])),
            (qv.sin(call(pool, "floor", x * y)), product, float(mp.sin(top - 1))),
            # Alone, the step rounded once is the value, with no balls.
            (call(pool, "ceil", x * y), product, float(top)),
            (qv.cos(qv.sin(x ** 5) + call(pool, "ceil", qv.gamma(x))), {x: -7.5e-20},
             float(mp.cos(mp.sin(mp.mpf(-7.5e-20) ** 5) + gamma_step))),
            (qv.cos(call(pool, "floor", qv.gamma(x))), {x: far}, float(mp.cos(far_step))),
            (qv.gamma(x) - call(pool, "floor", qv.gamma(x)), {x: far}, float(mp.gamma(mp.mpf(far)) - far_step)),
        ]
    assert top - product[y] == 257
    assert_table(cases)
