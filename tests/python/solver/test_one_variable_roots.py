"""solve_numerical in one variable answers from the exact isolation: each
distinct real root once at its nearest double, roots that share a double
once at that double, every enclosure finite and holding the roots it stands
for, a certificate only for a simple root alone at its double. Clusters of
roots closer than a few doubles are the hard cases; the roots are known
exactly (rational) or found by python-flint's certified complex roots."""
import math
import random
from fractions import Fraction

import flint
import pytest

import quorvane as qv


def rational(pool, r):
    r = Fraction(r)
    return pool.integer(r.numerator) / pool.integer(r.denominator)


def product(pool, x, factors):
    """prod (x - r)^m over (r, m), as an expression."""
    out = pool.integer(1)
    for r, m in factors:
        out = out * (x - rational(pool, r)) ** m
    return out


def holds(ball, r):
    return Fraction(ball.lo) <= r <= Fraction(ball.hi)


def check_rational_roots(factors):
    """Each distinct root of prod (x - r)^m in its group: the solutions are
    the distinct nearest doubles, each enclosure holds every root rounding to
    its double and no other, and the certified ones are lone simple roots."""
    pool = qv.ExprPool()
    x = pool.symbol("x")
    got = qv.solve_numerical([product(pool, x, factors)], [x])
    multiplicity = {}
    for r, m in factors:
        multiplicity[Fraction(r)] = multiplicity.get(Fraction(r), 0) + m
    groups = {}
    for r in sorted(multiplicity):
        groups.setdefault(float(r), []).append(r)  # float(Fraction) rounds once, to nearest
    assert [s.coordinates[0] for s in got] == sorted(groups), (factors, [s.coordinates for s in got])
    for s in got:
        members = groups[s.coordinates[0]]
        ball = s.enclosures()[0]
        assert ball.rad < float("inf"), factors
        assert all(holds(ball, r) for r in members), (factors, s.coordinates, ball)
        # Within the point's own rounding: no root of another double inside.
        x0 = s.coordinates[0]
        assert math.nextafter(x0, -math.inf) <= ball.lo and ball.hi <= math.nextafter(x0, math.inf), (factors, ball)
        if s.smale_certified:
            assert len(members) == 1 and multiplicity[members[0]] == 1, (factors, s.coordinates)
    # solve(method="homotopy") gives the same points, multiple roots included.
    points = qv.solve([product(pool, x, factors)], [x], method="homotopy")
    assert [d[x] for d in points] == sorted(groups), factors
    return got


def random_base(rng):
    kind = rng.randrange(3)
    if kind == 0:
        return Fraction(rng.randint(-20, 20))
    if kind == 1:
        return Fraction(rng.randint(-60, 60), rng.randint(1, 30))
    return Fraction(rng.randint(-99, 99)) * Fraction(10) ** rng.randint(-10, 10)


@pytest.mark.parametrize("seed", range(3))
def test_clusters_a_few_doubles_apart(seed):
    # A root a of multiplicity 1 to 3 beside a(1 + u·2^-52), u in [0.3, 40]:
    # the pair shares a double, stands on neighbours or a few doubles apart.
    rng = random.Random(7900 + seed)
    for _ in range(100):
        a = random_base(rng)
        u = Fraction(rng.randint(3, 400), 10)
        b = a * (1 + u * Fraction(1, 2**52))
        factors = [(a, rng.randint(1, 3)), (b, 1)]
        if rng.random() < 0.3:
            factors.append((random_base(rng), rng.randint(1, 2)))
        check_rational_roots(factors)


@pytest.mark.parametrize("m", [1, 2, 3, 4])
def test_cluster_scan_of_relative_gaps(m):
    # (x - a)^m (x - a(1 + 10^-k)): k from 6 (far apart for doubles) to 17
    # (on one double); the simple root beside the multiple one stays itself.
    for a in [Fraction(3), Fraction(1, 3), Fraction(-37, 5), Fraction(7, 10**6)]:
        for k in range(6, 18):
            check_rational_roots([(a, m), (a * (1 + Fraction(1, 10**k)), 1)])


def test_the_filed_cases():
    got = check_rational_roots([(3, 2), (3 + Fraction(3, 10**8), 1)])
    assert [s.coordinates[0] for s in got] == [3.0, 3.00000003]
    got = check_rational_roots([(Fraction(1, 3), 1), (Fraction(1, 3) + Fraction(1, 10**16), 1)])
    assert [s.coordinates[0] for s in got] == [0.3333333333333333, 0.3333333333333334]
    d = Fraction(37, 5) * Fraction(394, 10) / 2**52
    got = check_rational_roots([(Fraction(-37, 5), 3), (Fraction(-37, 5) + d, 1), (-4, 1)])
    assert [s.coordinates[0] for s in got] == [-7.4, -7.3999999999999355, -4.0]
    # Two roots on one double: one point, its enclosure holds both.
    got = check_rational_roots([(1, 1), (1 + Fraction(1, 10**18), 1)])
    assert len(got) == 1 and not got[0].smale_certified


def test_irrational_clusters_against_flint():
    # (x^2 - c)^m (x^2 - c(1 + e)): roots ±sqrt(c) beside ±sqrt(c(1 + e)),
    # located by python-flint's certified complex roots at 400 bits.
    rng = random.Random(791)
    old = flint.ctx.prec
    flint.ctx.prec = 400
    try:
        for _ in range(40):
            c = Fraction(rng.randint(2, 500), rng.randint(1, 9))
            e = Fraction(rng.randint(1, 90), 10 ** rng.randint(8, 18))
            m = rng.randint(1, 3)
            pool = qv.ExprPool()
            x = pool.symbol("x")
            inner = x**2 - rational(pool, c)
            expr = inner**m * (x**2 - rational(pool, c * (1 + e)))
            got = qv.solve_numerical([expr], [x])
            c2 = c * (1 + e)
            whole = flint.fmpz_poly([-c.numerator, 0, c.denominator]) ** m * \
                flint.fmpz_poly([-c2.numerator, 0, c2.denominator])
            doubles = {}
            for r, _ in whole.complex_roots():  # distinct roots, real ones with imaginary part 0
                if r.imag == 0:
                    ball = r.real
                    assert float(ball.lower()) == float(ball.upper()), ball  # its double is decided
                    doubles.setdefault(float(ball.mid()), []).append(ball)
            assert [s.coordinates[0] for s in got] == sorted(doubles), (c, e, m)
            for s in got:
                enclosure = s.enclosures()[0]
                assert enclosure.rad < float("inf")
                for ball in doubles[s.coordinates[0]]:
                    assert flint.arb(enclosure.lo) <= ball.lower() and ball.upper() <= flint.arb(enclosure.hi)
    finally:
        flint.ctx.prec = old


def test_a_root_past_the_doubles_is_refused_with_its_cause():
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    big = pool.integer(10) ** 400
    for eqs, vs in [([(x - big) * (x - 2)], [x]), ([x - big, y - x], [x, y])]:
        with pytest.raises(qv.HomotopyError) as info:
            qv.solve_numerical(eqs, vs)
        assert info.value.code == "E-HOMOTOPY-004"
        assert "past the double range" in str(info.value)
        assert "path tracker" not in str(info.value)
        assert "real_roots(poly, var)" in info.value.remediation
