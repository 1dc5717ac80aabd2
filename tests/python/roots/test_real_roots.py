"""real_roots, refine_root and RootInterval, cross-checked with mpmath at high
precision and against python-flint's Arb-based root isolation where installed."""
import random
from decimal import Decimal
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import poly_expr

try:
    import mpmath
except ImportError:  # the peer is optional
    mpmath = None

try:
    import flint
except ImportError:
    flint = None


def frac(pair):
    return Fraction(int(pair[0]), int(pair[1]))


def ends(iv):
    return frac(iv.lo_exact()), frac(iv.hi_exact())


def peval(coeffs, t):
    v = 0
    for c in reversed(coeffs):
        v = v * t + c
    return v


def mul(a, b):
    out = [0] * (len(a) + len(b) - 1)
    for i, u in enumerate(a):
        for j, v in enumerate(b):
            out[i + j] += u * v
    return out


@pytest.mark.parametrize("coeffs, expected", [
    ([-2, 0, 1], [(-2, -1), (1, 2)]),
    ([0, -1, 0, 1], [(-1, -1), (0, 0), (1, 1)]),
    # The exact root 0 is no end of its neighbours' intervals.
    ([0, -1, 0, 3], [(-1, Fraction(-1, 2)), (0, 0), (Fraction(1, 2), 1)]),
    ([-1, 2], [(Fraction(1, 2), Fraction(1, 2))]),
    ([9, -45, 50], [(Fraction(3, 10),) * 2, (Fraction(3, 5),) * 2]),
    ([2, -2, -1, 1], [(-2, -1), (1, 1), (Fraction(5, 4), Fraction(3, 2))]),  # (x - 1)(x^2 - 2)
    ([1, 0, 1], []),
    ([5], []),
    # (10x - 3)(5x - 3)(2x - 21): a shift from sign tests alone lost 3/10 and 3/5.
    ([-189, 963, -1140, 100], [(Fraction(3, 10),) * 2, (Fraction(3, 5),) * 2, (Fraction(21, 2),) * 2]),
])
def test_isolation_cases(pool, x, coeffs, expected):
    got = [ends(iv) for iv in qv.real_roots(poly_expr(pool, x, coeffs), x)]
    assert got == [(Fraction(a), Fraction(b)) for a, b in expected]


@pytest.mark.parametrize("factors", [
    [[0, 1], [-1, 0, 1, 2]],            # x*(2x^3 + x^2 - 1)
    [[0, 1], [-2, 0, 1], [1, 3]],       # x*(x^2 - 2)*(3x + 1)
    [[-1, 1], [1, -1], [-2, 0, 1], [-3, 2], [1, 0, -3]],
    [[0, 1], [0, 1], [-1, 1], [1, 1], [-1, 0, 0, 2], [-1, 2]],
    [[-3, 1], [-1, 0, 3], [-9, 1], [-1, 0, 0, 0, 1], [-1, 0, 0, 0, 0, 1, 1]],
])
def test_each_closed_interval_holds_one_root(pool, x, factors):
    sympy = pytest.importorskip("sympy")
    coeffs = [1]
    for f in factors:
        coeffs = mul(coeffs, f)
    t = sympy.Symbol("t")
    peer = sympy.Poly(list(reversed(coeffs)), t)
    ivs = qv.real_roots(poly_expr(pool, x, coeffs), x)
    assert len(ivs) == len(set(sympy.real_roots(peer)))
    for iv in ivs:
        lo, hi = ends(iv)
        assert peer.count_roots(sympy.Rational(lo.numerator, lo.denominator),
                                sympy.Rational(hi.numerator, hi.denominator)) == 1


def test_rational_coefficients_have_the_roots_of_their_integer_multiple(pool, x):
    # Solving refers one variable's roots to real_roots: it takes the
    # coefficients solving takes, x/2 and 1/10^4 as well as pool.rational.
    third = pool.rational(1, 3)
    cases = [
        (x / 2, [0]),
        (x / 3 - 1, [3]),
        ((x - 12) * (x - 1 / pool.integer(10 ** 4)), [Fraction(1, 10 ** 4), 12]),
        ((x - third) * (x ** 2 - 2) * pool.rational(5, 7), None),
    ]
    for e, roots in cases:
        got = qv.real_roots(e, x)
        if roots is not None:
            assert [ends(iv) for iv in got] == [(Fraction(r), Fraction(r)) for r in roots]
    got = qv.real_roots(cases[-1][0], x)
    assert [ends(iv) for iv in got][1] == (Fraction(1, 3), Fraction(1, 3)) and len(got) == 3
    ball = qv.refine_root(cases[-1][0], got[2], x)
    assert ball.lo <= 2 ** 0.5 <= ball.hi


def test_repeated_roots_once_and_text_forms(pool, x):
    ivs = qv.real_roots((x - 1) ** 2, x)
    assert len(ivs) == 1
    ivs = qv.real_roots((x + 2) * (x - 1) ** 2, x)
    assert [str(iv) for iv in ivs] == ["RootInterval(-2)", "RootInterval(1)"]
    assert ivs[0].lo_exact() == ("-2", "1") and ivs[0].lo == -2.0
    iv = qv.real_roots(poly_expr(pool, x, [1, -5, 6 * 1]), x)  # (2x - 1)(3x - 1)
    assert [repr(i) for i in iv] == ["RootInterval(0.3333333333333333)", "RootInterval(0.5)"]
    two = qv.real_roots(x ** 2 - 2, x)[1]
    assert repr(two) == "RootInterval(1, 2)" and two.hi_exact() == ("2", "1")


def test_errors(pool, x, y):
    with pytest.raises(qv.RealRootError) as e:
        qv.real_roots(pool.integer(0), x)
    assert e.value.code == "E-ROOT-002"
    with pytest.raises(qv.RealRootError) as e:
        qv.real_roots(x * pool.float(0.5) - 1, x)
    assert e.value.code == "E-ROOT-001"
    with pytest.raises(qv.RealRootError) as e:
        qv.real_roots(x / pool.integer(0), x)
    assert e.value.code == "E-ROOT-001"
    with pytest.raises(qv.RealRootError) as e:
        qv.refine_root(x * y, qv.real_roots(x ** 2 - 2, x)[0], x)
    assert e.value.code == "E-ROOT-001"
    iv = qv.real_roots(x ** 2 - 2, x)[0]
    with pytest.raises(TypeError):
        qv.refine_root(x ** 2 - 2, iv, x, 100)
    with pytest.raises(TypeError, match="interval"):
        qv.refine_root(x ** 2 - 2, (1, 2), x)
    with pytest.raises(TypeError):
        qv.RootInterval()
    # An interval that isolates no root of this polynomial is refused.
    with pytest.raises(qv.RealRootError) as e:
        qv.refine_root(x ** 2 - 3, qv.real_roots(x - 5, x)[0] if False else qv.real_roots(x ** 2 - 50, x)[1], x)
    assert e.value.code == "E-ROOT-004"


@pytest.mark.parametrize("degree, tail", [(100_000, "- 2*x + 1"), (10**6, "- 2")], ids=["1e5", "1e6"])
def test_degrees_whose_taylor_shifts_pass_the_size_cap_are_refused_at_once(pool, x, degree, tail):
    # One shift of x^100000 - 2x + 1 by 1 has coefficients of 10^5 bits: more
    # than a gigabyte from a single FLINT call that Ctrl-C cannot stop.
    e = x ** pool.integer(degree) - 2 * x + 1 if tail == "- 2*x + 1" else x ** pool.integer(degree) - 2
    with pytest.raises(qv.RealRootError, match=r"^real-root isolation: a Taylor shift of degree "
                       + str(degree) + r" would need about \d+ bits, above the cap of 1073741824 bits") as info:
        qv.real_roots(e, x)
    assert info.value.code == "E-ROOT-003"
    # Below the cap the same family is answered.
    roots = qv.real_roots(x ** pool.integer(500) - 2 * x + 1, x)
    assert len(roots) == 2 and sorted(ends(r) for r in roots)[-1] == (1, 1)


def test_a_high_power_of_x_is_the_root_zero_not_a_shift_past_the_cap(pool, x):
    # x^100000 needs no Taylor shift at all: its only root is 0.
    high = x ** pool.integer(100_000)
    assert [ends(r) for r in qv.real_roots(high, x)] == [(0, 0)]
    assert sorted(ends(r) for r in qv.real_roots(high * (x - 1), x)) == [(0, 0), (1, 1)]


def test_refined_balls_contain_the_root(pool, x):
    ivs = qv.real_roots(x ** 2 - 2, x)
    b = qv.refine_root(x ** 2 - 2, ivs[1], x)
    assert 0 < b.rad < 1e-15
    assert abs(b.mid - 1.4142135623730951) < 1e-15
    exact = qv.refine_root(x ** 2 - 9, qv.real_roots(x - 3, x)[0], x)
    assert exact.rad == 0
    # The endpoint 1 of [1, 2] is a root of the squarefree part.
    p = (x - 1) * (x ** 2 - 2)
    b = qv.refine_root(p, qv.real_roots(p, x)[2], x)
    assert b.lo <= 2 ** 0.5 <= b.hi and not (b.lo <= 1 <= b.hi)


@pytest.mark.skipif(mpmath is None, reason="mpmath not installed")
def test_balls_contain_the_roots_mpmath_finds():
    rng = random.Random(7)
    mpmath.mp.dps = 80
    for trial in range(15):
        pool = qv.ExprPool()
        x = pool.symbol("x")
        coeffs, reference = [1], []
        for _ in range(rng.randint(2, 6)):
            c, b, a = rng.randint(-20, 20), rng.randint(-5, 5), rng.choice([1, 2, 3])
            coeffs = mul(coeffs, [c, b, a])
            disc = mpmath.mpf(b * b - 4 * a * c)
            if disc >= 0:
                reference += [(-b - mpmath.sqrt(disc)) / (2 * a), (-b + mpmath.sqrt(disc)) / (2 * a)]
        expr = poly_expr(pool, x, coeffs)
        ivs = qv.real_roots(expr, x)
        distinct = sorted(set(mpmath.nstr(r, 50) for r in reference), key=lambda t: mpmath.mpf(t))
        assert len(ivs) == len(distinct), (coeffs, [str(i) for i in ivs])
        for iv in ivs:
            lo, hi = ends(iv)
            mlo, mhi = mpmath.mpf(lo.numerator) / lo.denominator, mpmath.mpf(hi.numerator) / hi.denominator
            inside = [mpmath.mpf(r) for r in distinct
                      if (lo == hi and abs(mpmath.mpf(r) - mlo) < mpmath.mpf(10) ** -40) or mlo < mpmath.mpf(r) < mhi]
            assert len(inside) == 1, (coeffs, str(iv))
            ball = qv.refine_root(expr, iv, x)
            assert mpmath.mpf(ball.lo) <= inside[0] <= mpmath.mpf(ball.hi), (coeffs, str(iv), inside[0])


@pytest.mark.skipif(flint is None, reason="python-flint not installed")
def test_root_counts_agree_with_arb():
    rng = random.Random(3)
    for trial in range(20):
        pool = qv.ExprPool()
        x = pool.symbol("x")
        degree = rng.randint(1, 40)
        coeffs = [rng.randint(-100, 100) for _ in range(degree)] + [rng.choice([-3, -1, 1, 2])]
        reference = flint.fmpz_poly(coeffs)
        squarefree = reference // reference.gcd(reference.derivative()) if reference.degree() > 0 else reference
        count = sum(1 for r in squarefree.complex_roots() if r[0].imag == 0)
        assert len(qv.real_roots(poly_expr(pool, x, coeffs), x)) == count


@pytest.mark.parametrize("factors, roots", [
    # A shift toward the far roots moved the image of 1 onto a root, which the
    # split there handed to both halves: the root came twice.
    ([[9, 1], [8, 1], [-9, 1]], [-9, -8, 9]),
    ([[-12, 1], [9, 2], [4, 1]], [Fraction(-9, 2), -4, 12]),
    ([[1, 6], [-14, 1], [3, 2]], [Fraction(-3, 2), Fraction(-1, 6), 14]),
    # A rational root that no subdivision point meets is exact all the same.
    ([[-1, 3]], [Fraction(1, 3)]),
    ([[9, -45, 50]], [Fraction(3, 10), Fraction(3, 5)]),
])
def test_rational_roots_come_once_as_exact_intervals(pool, x, factors, roots):
    coeffs = [1]
    for f in factors:
        coeffs = mul(coeffs, f)
    e = poly_expr(pool, x, coeffs)
    assert [ends(iv) for iv in qv.real_roots(e, x)] == [(Fraction(r), Fraction(r)) for r in roots]
    # The cylindrical decomposition's samples come from the same isolation.
    assert [ends(iv) for iv in qv.cad_lift([e], x)] == [(Fraction(r), Fraction(r)) for r in roots]


@pytest.mark.skipif(flint is None, reason="python-flint not installed")
@pytest.mark.parametrize("numerators, denominators", [(12, 1), (1000, 1), (10 ** 9, 1), (12, 12), (1000, 50)],
                         ids=["12", "1e3", "1e9", "p/q small", "p/q"])
def test_products_of_linear_factors_against_flint(numerators, denominators):
    seed = 72
    rng = random.Random(seed)
    for trial in range(60):
        pool = qv.ExprPool()
        x = pool.symbol("x")
        coeffs = [1]
        for _ in range(rng.randint(2, 4)):
            factor = [-rng.randint(-numerators, numerators), rng.randint(1, denominators)]
            coeffs = mul(coeffs, factor)
            if rng.random() < 0.15:
                coeffs = mul(coeffs, factor)
        reference = sorted(Fraction(int(r.p), int(r.q)) for r, _ in flint.fmpq_poly(coeffs).roots())
        got = [ends(iv) for iv in qv.real_roots(poly_expr(pool, x, coeffs), x)]
        assert got == [(r, r) for r in reference], (seed, trial, coeffs)


@pytest.mark.skipif(mpmath is None, reason="mpmath not installed")
@pytest.mark.parametrize("numerator, denominator", [(2, 10 ** 40), (2 * 10 ** 40, 1), (2, 3)],
                         ids=["root 1e-20", "root 1e20", "root 0.8"])
def test_refined_balls_are_53_bits_relative(pool, x, numerator, denominator):
    # The roots of x^2 = n/d: near 1e-20 the ball used to be 5.5e-17 wide,
    # thousands of times the root.
    f = pool.integer(denominator) * x ** 2 - pool.integer(numerator)
    mpmath.mp.dps = 60
    root = mpmath.sqrt(mpmath.mpf(numerator) / denominator)
    for iv, sign in zip(qv.real_roots(f, x), (-1, 1)):
        ball = qv.refine_root(f, iv, x)
        assert ball.lo <= sign * root <= ball.hi
        # 2^-53 of the root, and the outward roundings of the ball and its ends.
        assert ball.hi - ball.lo <= 2.0 ** -50 * float(root), (ball, root)


def ball_ends(ball):
    """The ball's ends as exact fractions, read from its text."""
    body = repr(ball)[len("ArbBall("):-1]
    mid, rad = body.split(" \u00b1 ")
    mid, rad = Fraction(Decimal(mid)), Fraction(Decimal(rad))
    return mid - rad, mid + rad


@pytest.mark.parametrize("square", [2 ** 4000, 3 * 2 ** 4000, 2 ** 2101 + 1], ids=["exact", "irrational", "odd"])
def test_roots_beyond_the_float_range_refine_to_finite_balls(pool, x, square):
    f = x ** 2 - pool.integer(square)
    ivs = qv.real_roots(f, x)
    assert len(ivs) == 2
    for iv, sign in zip(ivs, (-1, 1)):
        ball = qv.refine_root(f, iv, x)
        assert "inf" not in repr(ball)
        lo, hi = ball_ends(ball)
        assert lo <= hi and sign * lo > 0
        # lo <= ±sqrt(square) <= hi, checked exactly.
        assert (lo ** 2 >= square >= hi ** 2) if sign < 0 else (lo ** 2 <= square <= hi ** 2)
        with pytest.raises(OverflowError):
            ball.mid


def roots_in_open_interval(coeffs, lo, hi):
    """The distinct real roots of the integer polynomial strictly between lo
    and hi, counted exactly by SymPy (its count is of the closed interval)."""
    sympy = pytest.importorskip("sympy")
    t = sympy.Symbol("t")
    peer = sympy.Poly(list(reversed(coeffs)), t)
    squarefree = sympy.Poly(sympy.quo(peer, sympy.gcd(peer, peer.diff(t))), t)
    closed = squarefree.count_roots(sympy.Rational(lo.numerator, lo.denominator),
                                    sympy.Rational(hi.numerator, hi.denominator))
    return closed - sum(1 for end in {lo, hi} if peer.eval(sympy.Rational(end.numerator, end.denominator)) == 0)


@pytest.mark.parametrize("coeffs, interval_of", [
    # A point interval that is no root: the point of 3x - 1 for x^2 - 3, and
    # any point for a nonzero constant.
    ([-3, 0, 1], [-1, 3]),
    ([5], [-1, 1]),
    ([-2, 0, 0, 1], [-7, 5]),
    # No root of x^2 - 10 in (1, 2), the interval of sqrt(2).
    ([-10, 0, 1], [-2, 0, 1]),
    # Two roots, 5/4 and 3/2, in (1, 2): the ends' signs agree.
    ([15, -22, 8], [-2, 0, 1]),
    # Three roots, 5/4, 3/2 and 7/4, in (1, 2): the ends' signs differ, and a
    # bisection on signs alone went on to one of them.
    ([-105, 206, -132, 32], [-2, 0, 1]),
], ids=["point-not-root", "constant", "cube-at-7/5", "none", "two", "three"])
def test_intervals_that_isolate_no_single_root_are_refused(pool, x, coeffs, interval_of):
    interval = [iv for iv in qv.real_roots(poly_expr(pool, x, interval_of), x) if ends(iv)[1] > 0][0]
    with pytest.raises(qv.RealRootError) as info:
        qv.refine_root(poly_expr(pool, x, coeffs), interval, x)
    assert info.value.code == "E-ROOT-004"


def test_refine_root_takes_exactly_the_intervals_that_isolate_one_root():
    # Intervals isolated for one polynomial, refined for another: refine_root
    # answers exactly when the interval holds one root of the second (a point
    # interval: is one), and then its ball holds that root.
    seed = 7201
    rng = random.Random(seed)
    answered = refused = 0
    for trial in range(60):
        pool = qv.ExprPool()
        x = pool.symbol("x")
        source = [1]
        for _ in range(rng.randint(1, 4)):
            source = mul(source, [-rng.randint(-12, 12), rng.randint(1, 4)])
        if rng.random() < 0.5:
            source = mul(source, [-rng.randint(1, 30), 0, rng.randint(1, 5)])
        target = [1]
        for _ in range(rng.randint(1, 4)):
            target = mul(target, rng.choice([[-rng.randint(-12, 12), rng.randint(1, 4)],
                                             [-rng.randint(1, 30), 0, rng.randint(1, 5)]]))
        expr = poly_expr(pool, x, target)
        for iv in qv.real_roots(poly_expr(pool, x, source), x):
            lo, hi = ends(iv)
            if lo == hi:
                isolates = peval(target, lo) == 0
            else:
                isolates = roots_in_open_interval(target, lo, hi) == 1
            try:
                ball = qv.refine_root(expr, iv, x)
            except qv.RealRootError as e:
                assert e.code == "E-ROOT-004" and not isolates, (seed, trial, source, target, str(iv))
                refused += 1
                continue
            assert isolates, (seed, trial, source, target, str(iv))
            answered += 1
            mid, rad = Fraction(ball.mid), Fraction(ball.rad)
            assert peval(target, mid - rad) * peval(target, mid + rad) <= 0, (seed, trial, str(iv))
    assert answered > 10 and refused > 10


@pytest.mark.skipif(mpmath is None, reason="mpmath not installed")
def test_refined_balls_are_one_unit_in_the_last_place_wide():
    # Each end used to be rounded outward on its own and the midpoint once
    # more: balls of two to four units. Roots of d·x^2 - n from 1e-30 to 1e30.
    seed = 5353
    rng = random.Random(seed)
    mpmath.mp.dps = 80
    for trial in range(40):
        pool = qv.ExprPool()
        x = pool.symbol("x")
        scale = 10 ** rng.randint(0, 30)
        n, d = rng.randint(2, 10 ** 6), rng.randint(1, 10 ** 6)
        n, d = (n * scale, d) if rng.random() < 0.5 else (n, d * scale)
        f = pool.integer(d) * x ** 2 - pool.integer(n)
        root = mpmath.sqrt(mpmath.mpf(n) / d)
        for iv, sign in zip(qv.real_roots(f, x), (-1, 1)):
            ball = qv.refine_root(f, iv, x)
            # A 53-bit midpoint and radius: both are exact doubles.
            mid, rad = Fraction(ball.mid), Fraction(ball.rad)
            assert (mid - rad) ** 2 * d >= n >= (mid + rad) ** 2 * d if sign < 0 else (mid - rad) ** 2 * d <= n <= (mid + rad) ** 2 * d
            assert 2 * rad <= Fraction(101, 100) * 2 ** -52 * Fraction(mpmath.nstr(root, 40)), (seed, trial, n, d, ball)
