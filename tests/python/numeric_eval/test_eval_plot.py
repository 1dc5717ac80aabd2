"""eval_expr and plot_svg: values against Python's math, plots against eval_expr."""
import math
import random
import re
import warnings

import pytest

import quorvane as qv


@pytest.fixture
def p():
    return qv.ExprPool()


def test_eval_expr_basics(p):
    x, y = p.symbol("x"), p.symbol("y")
    assert qv.eval_expr(x + 1, {x: 2}) == 3.0
    assert math.isnan(qv.eval_expr(qv.sqrt(x), {x: -1.0}))
    assert qv.eval_expr(qv.log(x), {x: 0}) == -math.inf
    assert qv.eval_expr(bindings={x: 2.0}, expr=x * x) == 4.0
    assert qv.eval_expr(qv.gamma(x), {x: 5}) == 24.0
    # a later key with the same id replaces an earlier one
    assert qv.eval_expr(x, {x: 1.0, p.symbol("x"): 5.0}) == 5.0
    assert qv.eval_expr(p.integer(2**53 + 3), {}) == float(2**53 + 4)  # rounded once, ties to even


@pytest.mark.parametrize(
    "call, exc, message",
    [
        # the node without a value is named
        (lambda p, x: qv.eval_expr(x, {}), ValueError,
         "^expression could not be evaluated: unbound variable x (give it a value in bindings)"),
        (lambda p, x: qv.eval_expr(x**2 + p.symbol("y"), {x: 2.0}), ValueError,
         "could not be evaluated: unbound variable y "),
        (lambda p, x: qv.eval_expr(qv.sin(x) + p.func("f", [x, x]), {x: 1.0}), ValueError,
         "no numeric value for the function f of 2 arguments in f(x, x)"),
        (lambda p, x: qv.eval_expr(x + p.big_o(x**2), {x: 1.0}), ValueError, "unsupported node O("),
        (lambda p, x: qv.eval_expr(qv.piecewise([(p.pred_true(), x)], x)
                                    + qv.piecewise([(qv.Exists(x, p.lt(x, p.integer(0))), x)], x), {x: 1.0}),
         ValueError, "undecided condition in "),
        (lambda p, x: qv.eval_expr(x, []), TypeError, "argument 'bindings': 'list' object cannot be converted"),
        (lambda p, x: qv.eval_expr(3, []), TypeError, "argument 'bindings'"),  # bindings checked first
        # expr is converted without the argument form
        (lambda p, x: qv.eval_expr(3, {}), TypeError, "^'int' object cannot be converted to 'Expr'"),
        (lambda p, x: qv.eval_expr(x, {"x": 1.0}), TypeError, "'str' object cannot be converted to 'Expr'"),
        (lambda p, x: qv.eval_expr(x, {x: "1"}), TypeError, "must be real number"),
        (lambda p, x: qv.eval_expr(x, {qv.ExprPool().symbol("x"): 1.0}), qv.PoolError, "different ExprPool"),
        (lambda p, x: qv.eval_expr(x), TypeError, "missing 1 required positional argument: 'bindings'"),
    ],
)
def test_eval_expr_errors(p, call, exc, message):
    with pytest.raises(exc) as info:
        call(p, p.symbol("x"))
    if message.startswith("^"):
        assert str(info.value).startswith(message[1:])
    else:
        assert message in str(info.value)


def test_eval_expr_takes_derived_result(p):
    x = p.symbol("x")
    d = qv.simplify(x + x)
    assert isinstance(d, qv.DerivedResult)
    assert qv.eval_expr(d, {x: 1.5}) == 3.0
    with pytest.raises(qv.PoolError):
        qv.eval_expr(d, {qv.ExprPool().symbol("x"): 1.0})


def test_eval_expr_matches_math_on_random_points(p):
    seed = 1214
    rng = random.Random(seed)
    x, y = p.symbol("x"), p.symbol("y")
    forms = [
        (x * y + x ** 3 - 7 * y, lambda a, b: a * b + a**3 - 7 * b),
        (qv.sin(x) * qv.cos(y) / (1 + x * x), lambda a, b: math.sin(a) * math.cos(b) / (1 + a * a)),
        (qv.exp(-x) + qv.log(x + y) - qv.sqrt(y), lambda a, b: math.exp(-a) + math.log(a + b) - math.sqrt(b)),
        (qv.tan(x / 4) ** p.integer(2) + qv.abs(x - y), lambda a, b: math.tan(a / 4) ** 2 + abs(a - b)),
        ((x + p.rational(1, 3)) ** (y - 1), lambda a, b: (a + 1 / 3) ** (b - 1)),
        (qv.gamma(x + 1) / qv.gamma(x), lambda a, b: a),
    ]
    for _ in range(100):
        a, b = rng.uniform(0.1, 3.0), rng.uniform(0.1, 3.0)
        for e, f in forms:
            got = qv.eval_expr(e, {x: a, y: b})
            assert got == pytest.approx(f(a, b), rel=1e-12, abs=1e-12), (seed, str(e), a, b)


def test_eval_expr_deep_and_shared(p):
    x = p.symbol("x")
    e = x
    for i in range(100000):
        e = e + 1
    assert qv.eval_expr(e, {x: 0.5}) == 100000.5
    s = x
    for _ in range(60):
        s = s * s
    assert qv.eval_expr(s, {x: 1.0}) == 1.0
    with pytest.raises(ValueError):
        qv.eval_expr(s, {})


def polyline(svg):
    m = re.search(r'points="([^"]*)"', svg)
    return [tuple(map(float, pt.split(","))) for pt in m.group(1).split(" ")] if m else None


def test_plot_svg_points_rederived_from_eval_expr(p):
    x = p.symbol("x")
    e = qv.sin(3 * x) + x * x / 4
    lo, hi, n, w, h, pad = -2.0, 3.0, 41, 500, 300, 12
    svg = qv.plot_svg(e, x, lo, hi, width=w, height=h, n_pts=n, padding=pad)
    xs = [lo + (i * (hi - lo)) / (n - 1) for i in range(n)]
    ys = [qv.eval_expr(e, {x: v}) for v in xs]
    y_max, y_min = max(ys), min(ys)
    expected = [
        (round(((a - lo) / (hi - lo)) * (w - 2 * pad) + pad, 2), round(((y_max - b) / (y_max - y_min)) * (h - 2 * pad) + pad, 2))
        for a, b in zip(xs, ys)
    ]
    got = polyline(svg)
    assert len(got) == n
    for (gx, gy), (ex, ey) in zip(got, expected):
        assert gx == pytest.approx(ex, abs=0.011) and gy == pytest.approx(ey, abs=0.011)
    assert svg.startswith('<svg xmlns="http://www.w3.org/2000/svg" width="500" height="300" viewBox="0 0 500 300">\n')
    assert svg.endswith("</svg>")


def test_plot_svg_defaults_and_degenerate_intervals(p):
    x = p.symbol("x")
    svg = qv.plot_svg(x * x, x, 0, 1)
    pts = polyline(svg)
    assert len(pts) == 300 and pts[0] == (10.0, 390.0) and pts[-1] == (630.0, 10.0)
    empty = qv.plot_svg(p.symbol("y"), x, 0, 1)
    assert '<text x="320" y="200" font-size="12" fill="#888888" text-anchor="middle">no finite values</text>' in empty
    # lo == hi: a valid document, never NaN coordinates
    same = qv.plot_svg(x, x, 2, 2)
    assert same == empty and "NaN" not in same and "nan" not in same
    # 1/x sampled at 0: that sample is skipped
    assert len(polyline(qv.plot_svg(1 / x, x, -1, 1, n_pts=3))) == 2
    # a float-valued plot of a huge range stays finite
    assert "nan" not in qv.plot_svg(x * 1e308, x, -1.5, 1.5, n_pts=3).lower()


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"lo": "0"}, TypeError, "argument 'lo'"),
        ({"hi": None}, TypeError, "argument 'hi'"),
        ({"lo": math.nan}, ValueError, "finite bounds"),
        ({"hi": math.inf}, ValueError, "finite bounds"),
        ({"lo": -math.inf}, ValueError, "finite bounds"),
        ({"lo": -1e308, "hi": 1e308}, ValueError, "too wide"),
        ({"lo": 2.0, "hi": 1.0}, ValueError, "plot_svg() needs lo <= hi, got lo=2, hi=1"),
        ({"lo": 1e-300, "hi": 0.0}, ValueError, "needs lo <= hi"),
        # out-of-range ints: OverflowError, a negative one naming its argument
        ({"width": -1}, OverflowError, "argument 'width' must be >= 0, got -1"),
        ({"height": 2**32}, OverflowError, "out of range integral type conversion attempted"),
        ({"padding": 1.5}, TypeError, "argument 'padding'"),
        ({"width": None}, TypeError, "argument 'width'"),
        ({"n_pts": -3}, OverflowError, "argument 'n_pts' must be >= 0, got -3"),
        ({"n_pts": 2**64}, OverflowError, "int too big to convert"),
        ({"n_pts": 2**40}, ValueError, "plot sample count"),
        ({"var": 1}, TypeError, "argument 'var': 'int' object cannot be converted to 'Expr'"),
        ({"expr": "x"}, TypeError, "argument 'expr'"),
        ({"colour": "red"}, TypeError, "plot_svg() got an unexpected keyword argument 'colour'"),
    ],
)
def test_plot_svg_bad_arguments(p, kwargs, exc, message):
    x = p.symbol("x")
    args = {"expr": x * x, "var": x, "lo": 0.0, "hi": 1.0}
    args.update(kwargs)
    with pytest.raises(exc) as info:
        qv.plot_svg(**args)
    assert message in str(info.value)


def test_plot_svg_variable_of_another_pool(p):
    x = p.symbol("x")
    with pytest.raises(qv.PoolError):
        qv.plot_svg(x, qv.ExprPool().symbol("x"), 0, 1)


def test_plot_svg_small_sample_counts(p):
    x = p.symbol("x")
    for n in (0, 1, 2):
        assert polyline(qv.plot_svg(x, x, 0, 1, n_pts=n)) == [(10.0, 390.0), (630.0, 10.0)]
    assert polyline(qv.plot_svg(p.integer(3), x, 0, 1, n_pts=3)) == [(10.0, 10.0), (320.0, 10.0), (630.0, 10.0)]


# F(φ | 1) and Π(n; φ | m) with n or m = 1 integrate 1/cos θ (or 1/cos² θ)
# from 0 to φ: past the quarter period, |φ| ≥ π/2, there is no finite value,
# at an irrational amplitude (sqrt(3)) as at a rational one. Within it, and
# for m < 1, the values are mpmath's.
ELLIPTIC_AMPLITUDES = [
    ("F", None, 1.0, "1"), ("F", None, 1.5, "1"), ("F", None, 1.6, "1"), ("F", None, -1.6, "1"),
    ("F", None, math.sqrt(3), "1"), ("F", None, 3.5, "1"), ("F", None, math.sqrt(3), "1/2"),
    ("Pi", "1", math.sqrt(3), "1/2"), ("Pi", "1/2", math.sqrt(3), "1"), ("Pi", "1/2", 1.2, "1"),
    ("Pi", "1/3", math.sqrt(3), "1/2"),
]


@pytest.mark.parametrize("kind, n, phi, m", ELLIPTIC_AMPLITUDES)
def test_elliptic_integrals_past_the_quarter_period_have_no_finite_value(p, kind, n, phi, m):
    import mpmath
    x = p.symbol("x")
    rational = lambda t: p.rational(*map(int, t.split("/"))) if "/" in t else p.integer(int(t))
    if kind == "F":
        e, theirs = qv.elliptic_f(x, rational(m)), mpmath.ellipf(phi, mpmath.mpf(eval(m)))
    else:
        e, theirs = qv.elliptic_pi(rational(n), x, rational(m)), mpmath.ellippi(mpmath.mpf(eval(n)), phi, mpmath.mpf(eval(m)))
    evaluated = qv.eval_expr(e, {x: phi})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # no native code generator
        compiled = qv.compile_expr(e, [x])([phi])
    for ours in (evaluated, compiled):
        if mpmath.isfinite(theirs):
            assert ours == pytest.approx(float(theirs), rel=1e-9), (kind, n, phi, m)
        else:
            assert not math.isfinite(ours), (kind, n, phi, m, ours)


@pytest.mark.parametrize("distance", [1e-7, 1e-8, 1e-10, 1e-12, 1e-14])
def test_elliptic_integrals_next_to_the_quarter_period_are_finite(p, distance):
    # Where sin²φ rounds to 1 (π/2 − |φ| below about 1e-8) F(φ | 1) and
    # Π(n; φ | 1) were NaN; they are finite, F = atanh(sin φ). mpmath at 30
    # digits at the same double; the value moves by about |F'| = 1/cos φ per
    # unit of φ, which bounds the digits a double amplitude leaves.
    import mpmath
    mpmath.mp.dps = 30
    x = p.symbol("x")
    for sign in (1, -1):
        phi = sign * float(mpmath.pi / 2 - distance)
        for e, theirs in ((qv.elliptic_f(x, p.integer(1)), mpmath.ellipf(phi, 1)),
                          (qv.elliptic_pi(p.rational(1, 2), x, p.integer(1)), mpmath.ellippi(0.5, phi, 1)),
                          (qv.elliptic_pi(p.rational(-3, 1), x, p.rational(9, 10)), mpmath.ellippi(-3, phi, 0.9))):
            ours = qv.eval_expr(e, {x: phi})
            tolerance = 1e-13 + 1e-15 / (distance * abs(float(theirs)))
            assert ours == pytest.approx(float(theirs), rel=tolerance), (distance, phi, str(e))
    # The exact amplitude; π/2 itself is a pole, but no double is π/2.
    exact = qv.elliptic_f(p.rational(15707963167948966, 10 ** 16), p.integer(1))
    assert qv.eval_expr(exact, {}) == pytest.approx(19.1138279225891786, rel=1e-9)
    assert math.isnan(qv.eval_expr(qv.elliptic_f(qv.acos(p.integer(-1)) / 2, p.integer(1)), {}))
    assert math.isfinite(qv.eval_expr(qv.elliptic_f(x, p.integer(1)), {x: math.pi / 2}))


def test_exact_numbers_past_the_double_range_are_read_exactly(p):
    # 10^400 read as inf made log(10^400) inf and 10^400·10^-400 NaN; a number
    # below the range read as 0 made 10^-330·10^300 zero. Each value is the
    # double nearest to it (mpmath at 60 digits, rounded once).
    import mpmath
    mpmath.mp.dps = 60
    x = p.symbol("x")
    ten = p.integer(10)
    cases = [
        (qv.log(ten ** 400), mpmath.log(mpmath.mpf(10) ** 400)),
        (ten ** 400 * ten ** -400, 1),
        (p.integer(10 ** 400) * p.rational(1, 10 ** 400), 1),
        (ten ** -330 * ten ** 300, mpmath.mpf(10) ** -30),
        ((ten ** 400 + 1) - ten ** 400, 1),
        (qv.exp(qv.log(ten ** 400) - 900), mpmath.exp(mpmath.log(mpmath.mpf(10) ** 400) - 900)),
        (qv.log(ten ** 400 * x), mpmath.log(2 * mpmath.mpf(10) ** 400)),
        (ten ** 400 * x - ten ** 400 * x, 0),
        (qv.sqrt(ten ** 700), mpmath.inf),  # the nearest double of 10^350
    ]
    for e, value in cases:
        assert qv.eval_expr(e, {x: 2.0}) == float(value), str(e)
    # No value where there is none: the principal power of a negative number.
    assert math.isnan(qv.eval_expr(qv.log((-ten) ** 401), {}))
    rng = random.Random(7)
    for trial in range(40):
        k = rng.randint(309, 2000)
        a, b = rng.randint(1, 999), rng.randint(1, 999)
        big_a, big_b = p.integer(a) * ten ** k, p.integer(b) * ten ** k
        exact_a, exact_b = a * mpmath.mpf(10) ** k, b * mpmath.mpf(10) ** k
        for e, value in ((qv.log(big_a), mpmath.log(exact_a)), (big_a / big_b, mpmath.mpf(a) / b),
                         (qv.sqrt(big_a * ten ** -k), mpmath.sqrt(a)), (qv.atan(big_a) - qv.atan(big_b), 0)):
            assert qv.eval_expr(e, {}) == float(value), (trial, str(e))


def test_exact_values_halfway_between_two_doubles_round_to_even(p):
    # A ball around a value that lies exactly halfway between two doubles
    # never settles which one it rounds to (10^23 is such a value): the exact
    # rational decides, ties to even, as Python's own int and Fraction
    # conversions do. Each value is written past the double range so that it
    # is read again exactly.
    from fractions import Fraction
    ten = p.integer(10)
    wide = ten ** 400 * ten ** -400
    cases = [
        (ten ** 400 * ten ** -377, Fraction(10 ** 23)),
        (p.integer(2 ** 53 + 1) * wide, Fraction(2 ** 53 + 1)),
        (p.integer(-(2 ** 53 + 1)) * wide, Fraction(-(2 ** 53 + 1))),
        (qv.sqrt(ten ** 446) * ten ** -200, Fraction(10 ** 23)),
        (p.integer(10 ** 444) ** p.rational(1, 3) * ten ** -125, Fraction(10 ** 23)),
        # 1.5 times the least subnormal: a tie at the bottom of the range.
        (p.integer(3) * p.integer(2) ** -1075 * wide, Fraction(3, 2 ** 1075)),
    ]
    seed = 2353
    rng = random.Random(seed)
    for trial in range(40):
        # An odd 54-bit integer times a power of two: halfway between the two
        # doubles of its 53-bit neighbours, anywhere in the range.
        odd, shift = 2 * rng.randrange(2 ** 52, 2 ** 53) + 1, rng.randint(-1100, 960)
        value = Fraction(odd) * Fraction(2) ** shift
        cases.append((p.integer(odd) * p.integer(2) ** shift * wide, value))
    for e, value in cases:
        ours = qv.eval_expr(e, {})
        assert ours == float(value) and math.copysign(1, ours) == math.copysign(1, value), (seed, str(e))


def test_cancellations_past_the_rounding_ladder_take_the_precision_their_numbers_need(p):
    # 10^2500 is longer than the balls' fixed precisions: its cancellation is
    # read exactly, and a function of it at the precision its length needs.
    import mpmath
    ten = p.integer(10)
    assert qv.eval_expr(ten ** 2500 + 7 - ten ** 2500, {}) == 7.0
    assert qv.eval_expr((ten ** 2500 + 1) / (ten ** 2500 - 1) * 3 - 3, {}) == float(mpmath.mpf(6) / (mpmath.mpf(10) ** 2500 - 1))
    mpmath.mp.dps = 3200
    try:
        for k in (2500, 3000):
            assert qv.eval_expr(qv.sin(ten ** k), {}) == float(mpmath.sin(mpmath.mpf(10) ** k)), k
        assert qv.eval_expr(qv.cos(ten ** 3000 * p.rational(1, 7)), {}) == float(mpmath.cos(mpmath.mpf(10) ** 3000 / 7))
    finally:
        mpmath.mp.dps = 15


def test_values_whose_double_walk_leaves_the_range_are_read_in_balls(p):
    # exp(1000) is inf as a double and exp(-1000) is 0, so a quotient or a
    # logarithm of them was NaN or inf although its value is an ordinary
    # double; a double binding is the exact number it holds. Values that
    # have no finite or no real value keep the double walk's.
    import mpmath
    x = p.symbol("x")
    I = p.integer
    with mpmath.workdps(80):
        cases = [
            (qv.exp(I(1000)) / qv.exp(I(999)), mpmath.e),
            (qv.exp(I(-1000)) * qv.exp(I(999)), mpmath.exp(-1)),
            (qv.cosh(I(1000)) / qv.sinh(I(1000)), 1 / mpmath.tanh(1000)),
            (qv.log(qv.exp(I(1000))), 1000),
            (qv.sqrt(qv.exp(I(1000))) * qv.exp(I(-500)), 1),
            (qv.gamma(I(500)) / qv.gamma(I(499)), 499),
            (x * qv.exp(I(1000)) * qv.exp(I(-1000)), 2),
            (x * x * p.float(1e300) * x ** -2, 1e300),
            (qv.exp(x * 1000) / qv.exp(x * 999), mpmath.exp(2)),
            (qv.exp(I(800)), mpmath.inf),
            (qv.exp(I(-800)), 0),
            (-qv.exp(I(-800)), 0),  # -0.0
        ]
        seed = 4099
        rng = random.Random(seed)
        for _ in range(30):
            a = rng.choice([rng.randint(710, 800), rng.randint(800, 5000)])
            d = rng.randint(1, 700)
            cases.append((qv.exp(I(a)) / qv.exp(I(a - d)), mpmath.exp(d)))
            cases.append((qv.log(qv.exp(I(a)) + qv.exp(I(d))), mpmath.log(mpmath.exp(a) + mpmath.exp(d))))
        for e, value in cases:
            ours = qv.eval_expr(e, {x: 2.0})
            assert ours == float(value), (seed, str(e))
        assert math.copysign(1, qv.eval_expr(-qv.exp(I(-800)), {})) == -1
    for e, bindings in [(qv.log(-qv.exp(I(1000))), {}), (qv.sqrt(x - 3), {x: 2.0})]:
        assert math.isnan(qv.eval_expr(e, bindings)), str(e)
    assert qv.eval_expr(1 / x, {x: 0.0}) == math.inf


@pytest.mark.filterwarnings("ignore:JIT compilation:RuntimeWarning")
def test_rationals_and_integers_are_rounded_once(p):
    # p/q was the quotient of p and q each rounded to a double (two roundings
    # and a division), 1 ulp off for about a third of the rationals whose
    # parts are longer than 53 bits; an Integer was truncated. Python's
    # Fraction and int conversions round once, to nearest even.
    from fractions import Fraction
    x = p.symbol("x")
    cases = [Fraction(1237780743643731016053383225864677588248268737277383440464981,
                      1299542166179942018375309830558262585922985248969185312362881),
             Fraction(2 ** 53 + 1), Fraction(2 ** 53 + 3), Fraction(-(2 ** 64 + 2 ** 11 + 1)), Fraction(1, 3)]
    seed = 811
    rng = random.Random(seed)
    for _ in range(300):
        na, nb = rng.choice([20, 53, 54, 60, 200, 900, 1030, 2000]), rng.choice([20, 53, 54, 60, 200, 900, 1030])
        cases.append(Fraction(rng.getrandbits(na) | 1 << (na - 1), rng.getrandbits(nb) | 1 | 1 << (nb - 1)) *
                     rng.choice([1, -1]))
    for q in cases:
        try:
            expected = float(q)
        except OverflowError:
            expected = math.inf if q > 0 else -math.inf
        e = p.rational(q.numerator, q.denominator)
        assert qv.eval_expr(e, {}) == expected, (seed, q)
        if math.isfinite(expected):
            assert qv.eval_expr(e * x, {x: 1.0}) == expected, (seed, q)
    compiled = qv.compile_expr(x + p.rational(cases[0].numerator, cases[0].denominator), [x])
    assert compiled([0.0]) == float(cases[0])
    assert qv.compile_expr(x + p.integer(2 ** 53 + 3), [x])([0.0]) == float(2 ** 53 + 3)


def nearest(value):
    """An mpmath value rounded once to a double."""
    import mpmath
    return float(mpmath.mpf(value))


@pytest.mark.parametrize("phi", [math.pi / 2, math.nextafter(math.pi / 2, 0), -math.pi / 2,
                                  math.nextafter(math.pi / 2, 0) - 2e-16],
                         ids=["fl(pi/2)", "one ulp below", "-fl(pi/2)", "three ulp below"])
def test_elliptic_integrals_at_the_doubles_next_to_pi_over_2_are_finite(p, phi):
    # The double nearest π/2 lies 6.1e-17 below it: F(φ | 1) = atanh(sin φ)
    # is 38.03 there, and Π(n; φ | 1) and Π(1; φ | m) are finite too; they
    # were NaN two ulp around π/2. mpmath at 60 digits at the same doubles.
    import mpmath
    mpmath.mp.dps = 60
    x = p.symbol("x")
    exact = mpmath.mpf(phi)
    for e, theirs in ((qv.elliptic_f(x, p.integer(1)), mpmath.ellipf(exact, 1)),
                      (qv.elliptic_pi(p.rational(1, 2), x, p.integer(1)), mpmath.ellippi(0.5, exact, 1)),
                      (qv.elliptic_pi(p.integer(1), x, p.rational(1, 2)), mpmath.ellippi(1, exact, 0.5))):
        ours = qv.eval_expr(e, {x: phi})
        assert ours == pytest.approx(nearest(theirs), rel=1e-15), (phi, str(e))
    # The first double past π/2 is past the pole.
    past = math.nextafter(math.pi / 2, 2)
    assert math.isnan(qv.eval_expr(qv.elliptic_f(x, p.integer(1)), {x: past}))
    assert math.isnan(qv.eval_expr(qv.elliptic_pi(p.rational(1, 2), x, p.integer(1)), {x: -past}))


def test_elliptic_integrals_of_exact_amplitudes_next_to_a_pole_are_read_exactly(p):
    # An exact amplitude near π/2 was rounded to a double first:
    # F(15707963267948956/10^16 | 1) = 35.21287 came out 35.28384. Near a
    # pole the value is read from the exact arguments, each correctly rounded
    # (mpmath at 150 digits: at 60 its F(φ | 1) keeps eight digits where
    # π/2 − φ is 10^-29); π/2 written exactly is the pole, and just past it
    # there is no value.
    import mpmath
    from fractions import Fraction
    mpmath.mp.dps = 150
    one, half = p.integer(1), p.rational(1, 2)
    seed = 1571
    rng = random.Random(seed)
    amplitudes = [Fraction(15707963267948956, 10 ** 16)]
    for _ in range(12):
        # π/2 − 10^-k to 40 digits, below π/2: a rational no double holds.
        gap = mpmath.mpf(10) ** -rng.randint(8, 30) * rng.uniform(1, 9)
        amplitudes.append(Fraction(mpmath.nstr(mpmath.pi / 2 - gap, 40)) * rng.choice([1, -1]))
    for phi in amplitudes:
        exact_phi = p.rational(phi.numerator, phi.denominator)
        at = mpmath.mpf(phi.numerator) / phi.denominator
        for e, theirs in ((qv.elliptic_f(exact_phi, one), mpmath.ellipf(at, 1)),
                          (qv.elliptic_pi(half, exact_phi, one), mpmath.ellippi(0.5, at, 1)),
                          (qv.elliptic_pi(one, exact_phi, half), mpmath.ellippi(1, at, 0.5)),
                          (qv.elliptic_f(exact_phi, p.rational(99, 100)), mpmath.ellipf(at, mpmath.mpf(99) / 100))):
            assert qv.eval_expr(e, {}) == nearest(theirs), (seed, phi, str(e))
    pi = qv.acos(p.integer(-1))
    tiny = p.rational(1, 10 ** 30)
    for e in (qv.elliptic_f(pi / 2, one), qv.elliptic_pi(half, pi / 2, one), qv.elliptic_f(pi / 2 + tiny, one),
              qv.elliptic_f(-pi / 2 - tiny, one), qv.elliptic_pi(one, pi / 2, half)):
        assert math.isnan(qv.eval_expr(e, {})), str(e)
    assert qv.eval_expr(qv.elliptic_f(pi / 2 - tiny, one), {}) == nearest(mpmath.ellipf(mpmath.pi / 2 - mpmath.mpf(10) ** -30, 1))
