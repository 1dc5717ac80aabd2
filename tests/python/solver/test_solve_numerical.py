"""solve_numerical, CertifiedSolution and solve(method="homotopy"): the worked
cases, argument and error handling, and cross-checks: every solution makes
each equation small against its terms and Newton at 60 digits (mpmath) from
it converges to a root that its certified enclosure holds; the number of real
solutions equals SymPy's count from the resultant, or the Bezout number or
mixed volume where every solution is real."""
import itertools
import json
import math
import random
import re
import subprocess
import sys
import textwrap
from fractions import Fraction

import mpmath
import pytest
import sympy

import quorvane as qv


def close(a, b, tol=1e-9):
    return all(abs(p - q) <= tol * max(1.0, abs(q)) for p, q in zip(a, b))


def rust_float(x):
    """The residual's text in repr: shortest round trip, plain between 1e-4
    and 1e16 (or zero) with a digit after the point, else an exponent without
    plus sign or leading zeros."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    if x == 0 or 1e-4 <= abs(x) < 1e16:
        text = repr(x)
        if "e" in text:  # Python writes 1e-04 .. 1e-05 and >= 1e16 with exponents
            text = format(x, "f")
        return text if "." in text else text + ".0"
    mantissa, exponent = repr(x).split("e")
    return f"{mantissa}e{int(exponent)}"


def check_solution(sol, equations, variables, certified=True):
    """Small residual against the terms; Newton at 60 digits converges to a
    root held by the enclosures (when certified)."""
    point = sol.to_dict()
    assert list(point) == list(variables)
    assert [point[v] for v in variables] == sol.coordinates
    names = {str(v): sympy.Symbol(str(v)) for v in variables}
    polys = [sympy.sympify(str(e).replace("^", "**"), locals=names) for e in equations]
    syms = [names[str(v)] for v in variables]
    values = dict(zip(syms, sol.coordinates))
    for p in polys:
        terms = sympy.Add.make_args(sympy.expand(p))
        size = sum(abs(float(t.subs(values))) for t in terms)
        assert abs(float(p.subs(values))) <= 1e-9 * max(1.0, size)
    with mpmath.workdps(60):
        fs = [sympy.lambdify(syms, p, "mpmath") for p in polys]
        root = mpmath.findroot(fs, [mpmath.mpf(c) for c in sol.coordinates]) if len(syms) > 1 \
            else [mpmath.findroot(fs[0], mpmath.mpf(sol.coordinates[0]))]
        root = [root[i] for i in range(len(syms))]
        assert max(abs(f(*root)) for f in fs) < mpmath.mpf(10) ** -40
        assert all(abs(r - c) < 1e-7 * max(1, abs(c)) for r, c in zip(root, sol.coordinates))
        if certified:
            assert sol.smale_certified
            for ball, r in zip(sol.enclosures(), root):
                assert mpmath.mpf(ball.lo) <= r <= mpmath.mpf(ball.hi), (ball, r)


def test_solutions_on_an_axis_are_found(pool, x, y):
    # The mixed volume (1) counts only (1, 1); (0, 2) has a zero coordinate.
    eqs = [x * y - x, x + y - 2]
    sols = qv.solve_numerical(eqs, [x, y])
    assert len(sols) == 2
    assert close(sols[0].coordinates, [0.0, 2.0]) and close(sols[1].coordinates, [1.0, 1.0])
    for s in sols:
        check_solution(s, eqs, [x, y])


def test_worked_cases(pool, x, y):
    two = qv.solve_numerical([x**2 - 4], [x])
    assert [s.coordinates for s in two] == [[-2.0], [2.0]]
    assert all(s.smale_certified and s.smale_alpha < 0.125 for s in two)
    assert qv.solve_numerical([x**2 + 1], [x]) == []
    circle = qv.solve_numerical([x**2 + y**2 - 1, x - y], [x, y])
    r = math.sqrt(0.5)
    assert close(circle[0].coordinates, [-r, -r]) and close(circle[1].coordinates, [r, r])
    # solve's homotopy method: the same floats, numeric without effect.
    expected = [{x: -2.0}, {x: 2.0}]
    assert qv.solve([x**2 - 4], [x], method="homotopy") == expected
    assert qv.solve([x**2 - 4], [x], method="homotopy", numeric=True) == expected
    assert qv.solve([x**2 + 1], [x], method="homotopy") == []


def test_a_quotient_of_huge_integers_is_a_usual_coefficient(pool, x):
    c = pool.integer(10**400 + 1) / pool.integer(3 * 10**399)
    [s] = qv.solve_numerical([x - c], [x])
    assert s.coordinates == [10 / 3]


def random_quadratic_system(pool, x, y, rng):
    def quadratic():
        terms = [(2, 0), (1, 1), (0, 2), (1, 0), (0, 1), (0, 0)]
        return sum((pool.integer(rng.randint(-9, 9)) * x**i * y**j for i, j in terms), pool.integer(0))
    return [quadratic(), quadratic()]


def real_solution_count(equations, x, y):
    """The real solutions of a generic 2x2 system from the resultant in y:
    one per real root of a squarefree resultant."""
    X, Y = sympy.symbols("x y")
    f, g = (sympy.sympify(str(e).replace("^", "**"), locals={"x": X, "y": Y}) for e in equations)
    res = sympy.Poly(sympy.resultant(f, g, Y), X)
    assert sympy.degree(sympy.gcd(res, res.diff(X)), X) == 0
    return len(sympy.real_roots(res))


def test_random_quadratic_systems_against_the_resultant(pool, x, y):
    rng = random.Random(2024)
    checked = 0
    while checked < 8:
        eqs = random_quadratic_system(pool, x, y, rng)
        try:
            expected = real_solution_count(eqs, x, y)
        except AssertionError:
            continue  # not squarefree: not generic
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == expected, [str(e) for e in eqs]
        for s in sols:
            check_solution(s, eqs, [x, y])
        coordinates = [s.coordinates for s in sols]
        assert coordinates == sorted(coordinates)
        checked += 1


def test_products_of_lines_give_every_intersection(pool, x, y):
    # Bezout number 3·2 = 6, every intersection real and rational.
    lines1 = [x - 2 * y + 1, 3 * x + y - 2, x + y + 5]
    lines2 = [2 * x - y + 3, x + 4 * y - 1]
    eqs = [lines1[0] * lines1[1] * lines1[2], lines2[0] * lines2[1]]
    sols = qv.solve_numerical(eqs, [x, y])
    assert len(sols) == 6
    for s in sols:
        check_solution(s, eqs, [x, y])


def test_polyhedral_start_reaches_the_mixed_volume(pool, x, y):
    # p1(x)q1(y) + x·y/10, p2(x)q2(y) − x·y/7: mixed volume 8 below the
    # Bezout number 16; all eight solutions stay real.
    eqs = [(x - 1) * (x - 2) * (y - 3) * (y - 4) + x * y / 10, (x + 1) * (x + 2) * (y + 3) * (y + 4) - x * y / 7]
    sols = qv.solve_numerical(eqs, [x, y])
    assert len(sols) == 8
    for s in sols:
        check_solution(s, eqs, [x, y])


def test_three_variables_against_elimination(pool, x, y):
    # z = x + 2y − 1 and x = 2y/(y − 1) leave a quartic in y with two real
    # roots (SymPy's real_roots), each one real solution.
    z = pool.symbol("z")
    eqs = [x**2 + y**2 + z**2 - 9, x * y - z - 1, x + 2 * y - z - 1]
    Y = sympy.Symbol("y")
    X = 2 * Y / (Y - 1)
    quartic = sympy.Poly(sympy.numer(sympy.together(X**2 + Y**2 + (X + 2 * Y - 1) ** 2 - 9)), Y)
    real = []
    for r in sympy.real_roots(quartic):
        yv = float(sympy.N(r, 30))
        xv = 2 * yv / (yv - 1)
        real.append([xv, yv, xv + 2 * yv - 1])
    real.sort()
    sols = qv.solve_numerical(eqs, [x, y, z])
    assert len(sols) == len(real) == 2
    for s, r in zip(sols, real):
        assert close(s.coordinates, r)
        check_solution(s, eqs, [x, y, z])


def test_uncertified_points_say_so(pool, x):
    # A triple root: alpha does not apply, and the point says so; its
    # enclosure is the one its exact isolation proves (the double nearest
    # the root, one unit of its last place).
    [s] = qv.solve_numerical([(x - 1) ** 3], [x])
    assert not s.smale_certified
    assert s.coordinates == [1.0]
    ball = s.enclosures()[0]
    assert mpmath.mpf(ball.lo) <= 1 <= mpmath.mpf(ball.hi) and ball.rad <= 2.0**-51
    # A double root: the Jacobian vanishes, alpha is None.
    sols = qv.solve_numerical([(x - 1) ** 2], [x])
    for s in sols:
        if s.smale_alpha is None:
            assert not s.smale_certified


def test_options(pool, x):
    eq = [x**3 - 2 * x]
    default = qv.solve_numerical(eq, [x])
    assert [s.coordinates for s in qv.solve_numerical(eq, [x], max_bezout_paths=None, certify_prec_bits=None)] == \
        [s.coordinates for s in default]
    assert [s.coordinates for s in qv.solve_numerical(eq, [x], certify_prec_bits=64)] == \
        [s.coordinates for s in default]
    assert len(qv.solve_numerical(eq, [x], max_bezout_paths=3)) == 3
    with pytest.raises(qv.HomotopyError) as info:
        qv.solve_numerical(eq, [x], max_bezout_paths=2)
    assert info.value.code == "E-HOMOTOPY-002"
    assert str(info.value) == ("Bézout path budget: the start system needs 3 paths, more than max_bezout_paths = 2"
                               "\nRemediation: pass solve_numerical a larger max_bezout_paths: the paths to track "
                               "are as many as the product of the equations' total degrees (the mixed volume for "
                               "two equations in two variables)")
    assert info.value.span is None
    for cap in (-1, -5, 2**64):
        with pytest.raises(OverflowError, match=f"^max_bezout_paths must be an int from 0 to 18446744073709551615, "
                                             f"got {cap}$"):
            qv.solve_numerical(eq, [x], max_bezout_paths=cap)
    with pytest.raises(OverflowError):
        qv.solve_numerical(eq, [x], certify_prec_bits=2**32)
    with pytest.raises(TypeError, match="^argument 'max_bezout_paths'"):
        qv.solve_numerical(eq, [x], max_bezout_paths="3")
    with pytest.raises(TypeError, match="^argument 'certify_prec_bits'"):
        qv.solve_numerical(eq, [x], certify_prec_bits=1.5)
    with pytest.raises(ValueError, match="^certify_prec_bits must be between 1 and 16777216 bits, got 0$"):
        qv.solve_numerical(eq, [x], certify_prec_bits=0)
    with pytest.raises(TypeError):
        qv.solve_numerical(eq, [x], 5)  # the options are keyword-only


def test_errors(pool, x, y):
    z = pool.symbol("z")
    with pytest.raises(qv.SolverError) as info:
        qv.solve_numerical([x + y, x - y], [x, y, z])
    assert not isinstance(info.value, qv.HomotopyError)
    assert info.value.code == "E-SOLVE-003"
    with pytest.raises(qv.SolverError) as info:
        qv.solve_numerical([qv.sin(x)], [x])
    assert info.value.code == "E-SOLVE-001"
    assert str(info.value).startswith("not a polynomial: function 'sin' is not a polynomial")
    with pytest.raises(qv.SolverError):
        qv.solve([x + y], [x, y], method="homotopy")
    for eqs, variables in (([], [x]), ([x], [])):
        with pytest.raises(ValueError, match="^solve_numerical requires at least one equation and one variable$"):
            qv.solve_numerical(eqs, variables)
    with pytest.raises(TypeError, match="^argument 'equations'"):
        qv.solve_numerical(x, [x])
    with pytest.raises(qv.PoolError):
        qv.solve_numerical([x], [qv.ExprPool().symbol("x")])


def test_certified_solution_object(pool, x, y):
    with pytest.raises(TypeError, match="No constructor defined"):
        qv.CertifiedSolution()
    assert qv.CertifiedSolution.__doc__ == "One homotopy endpoint with optional Smale diagnostics."
    assert qv.solve_numerical.__text_signature__ == "(equations, vars, *, max_bezout_paths=None, certify_prec_bits=None)"
    sols = qv.solve_numerical([x**2 - 2, x * y - 1], [x, y])
    assert len(sols) == 2
    for s in sols:
        keys = list(s.to_dict())
        assert keys == [x, y] and all(isinstance(k, qv.Expr) for k in keys)
        assert s.to_dict() is not s.to_dict() and s.coordinates is not s.coordinates
        assert s.enclosures()[0] is not s.enclosures()[0]
        assert repr(s) == f"CertifiedSolution(residual={rust_float(s.max_residual)}, " \
                          f"certified={'true' if s.smale_certified else 'false'})"
        with pytest.raises(AttributeError):
            s.coordinates = [0.0, 0.0]


@pytest.mark.parametrize("value, text", [
    (0.0, "0.0"), (0.25, "0.25"), (3.0, "3.0"), (1.5e-15, "1.5e-15"), (1e-12, "1e-12"), (1e16, "1e16"),
    (1e-4, "0.0001"), (9.9e-5, "9.9e-5"), (123456789012345.6, "123456789012345.6"), (float("nan"), "NaN"),
    (float("inf"), "inf"),
])
def test_residual_text_rule(value, text):
    assert rust_float(value) == text


def test_repr_residuals_follow_the_rule(pool, x, y):
    texts = set()
    rng = random.Random(9)
    for _ in range(6):
        for s in qv.solve_numerical(random_quadratic_system(pool, x, y, rng), [x, y]):
            text = repr(s)
            assert text == f"CertifiedSolution(residual={rust_float(s.max_residual)}, " \
                           f"certified={'true' if s.smale_certified else 'false'})"
            texts.add(rust_float(s.max_residual))
    assert any("e-" in t for t in texts)


def test_ill_conditioned_real_roots_stay_real(pool, x):
    # Close roots (-1.584 and -1.568) of a sextic with large rational
    # coefficients: the tracker's endpoints were 1e-5 off, too far off the
    # real line for real roots, until Newton polished them.
    exact = sorted(Fraction(r) for r in ["-749601/477926", "-178317/414202", "-2175/199192", "-402675/225562",
                                         "-495407/234963", "-884739/558475"])
    eq = pool.integer(1)
    for r in exact:
        eq = eq * (x - pool.integer(r.numerator) / pool.integer(r.denominator))
    sols = qv.solve_numerical([eq], [x])
    assert len(sols) == len(exact)
    for s, r in zip(sols, exact):
        assert abs(s.coordinates[0] - float(r)) < 1e-9
        assert s.smale_certified
        ball = s.enclosures()[0]
        assert Fraction(ball.lo) <= r <= Fraction(ball.hi)


@pytest.mark.parametrize("exponent", [2**31 - 1, 4_000_000])
def test_start_points_past_memory_are_a_memory_error(pool, x, y, exponent):
    # The one cell's binomial system has exponent² − 1 solutions: more than
    # a list can hold once the caller lifts the path budget.
    eqs = [x**exponent * y + 1, x * y**exponent + 1]
    with pytest.raises(MemoryError):
        qv.solve_numerical(eqs, [x, y], max_bezout_paths=2**64 - 1)
    with pytest.raises(qv.HomotopyError, match=f"^Bézout path budget: the start system needs {exponent**2 - 1} "
                                               "paths, more than max_bezout_paths = 20000"):
        qv.solve_numerical(eqs, [x, y])


@pytest.mark.parametrize("scale", [10**9, 10**40, Fraction(1, 10**40), Fraction(3**200, 7)])
def test_an_equation_times_a_constant_has_the_same_solutions(pool, x, y, scale):
    # The start system has unit coefficients: an equation a billion times
    # larger took over every path at once and no path reached t = 1.
    c = pool.integer(Fraction(scale).numerator) / pool.integer(Fraction(scale).denominator)
    r2, r3 = mpmath.sqrt(2), mpmath.sqrt(3)
    cases = [([c * (x**2 - 3)], [x], [[-r3], [r3]]),
             ([c * (x**2 + y**2 - 4), x - y], [x, y], [[-r2, -r2], [r2, r2]]),
             ([x**2 + y**2 - 4, c * (x - y)], [x, y], [[-r2, -r2], [r2, r2]])]
    for eqs, variables, expected in cases:
        sols = qv.solve_numerical(eqs, variables)
        assert len(sols) == len(expected)
        for s, e in zip(sols, expected):
            assert close(s.coordinates, [float(v) for v in e]) and s.smale_certified
            for ball, v in zip(s.enclosures(), e):
                assert mpmath.mpf(ball.lo) <= v <= mpmath.mpf(ball.hi)


# --- every simple root whatever its scale ---------------------------------------------


def product(factors):
    out = 1
    for f in factors:
        out = out * f
    return out


def scale_cases(pool, x, y):
    """(equations, variables, exact real solutions): roots and coefficients far
    from 1, where absolute tolerances lost simple roots."""
    tiny = pool.integer(1) / pool.integer(10**10)
    return [
        ([x - 10**8], [x], [[10**8]]),
        ([x**2 - 10**8], [x], [[-10**4], [10**4]]),
        ([x**2 - tiny], [x], [[-Fraction(1, 10**5)], [Fraction(1, 10**5)]]),
        ([10**12 * x**2 - 1], [x], [[-Fraction(1, 10**6)], [Fraction(1, 10**6)]]),
        ([(x + 84) * (x + 77) * (x + 67)], [x], [[-84], [-77], [-67]]),
        ([(x + 34) * (x - 62) * (x - 64)], [x], [[-34], [62], [64]]),
        ([product(x - k for k in range(1, 9))], [x], [[k] for k in range(1, 9)]),
        ([(x - 1) * (x - 10**6)], [x], [[1], [10**6]]),
        ([x**2 + y**2 - 2 * 10**8, x - y], [x, y], [[-10**4, -10**4], [10**4, 10**4]]),
        ([x * y - 10**12, x - 4 * y], [x, y], [[-2 * 10**6, -5 * 10**5], [2 * 10**6, 5 * 10**5]]),
    ]


def test_simple_roots_far_from_one_are_all_found(pool, x, y):
    for eqs, variables, exact in scale_cases(pool, x, y):
        for method in ("solve_numerical", "solve"):
            if method == "solve":
                got = [[d[v] for v in variables] for d in qv.solve(eqs, variables, method="homotopy")]
            else:
                sols = qv.solve_numerical(eqs, variables)
                assert all(s.smale_certified for s in sols), eqs
                got = [s.coordinates for s in sols]
            assert len(got) == len(exact), (eqs, got)
            for g, e in zip(got, exact):
                # (x - 1)...(x - 8) at 5 has condition about 4e5: 1e-11 is
                # what doubles can hold there.
                assert close(g, [float(v) for v in e], 1e-10), (eqs, got)


def integer_root_batch(seed, bound, count):
    rng = random.Random(seed)
    return [rng.sample(range(-bound, bound + 1), rng.randint(1, 6)) for _ in range(count)]


@pytest.mark.parametrize("seed, bound", [(54, 100), (55, 100), (54, 1000), (56, 1000)])
def test_random_integer_roots_are_all_found(pool, x, seed, bound):
    # Exact roots from FLINT; each computed root makes the polynomial small
    # at 50 digits against the size of its terms.
    flint = pytest.importorskip("flint")
    for roots in integer_root_batch(seed, bound, 30):
        eq = product(x - r for r in roots)
        coeffs = [1]
        for r in roots:  # coefficients of prod (x - r), lowest degree first
            coeffs = [a - r * b for a, b in zip([0] + coeffs, coeffs + [0])]
        exact = sorted(int(r) for r, _ in flint.fmpz_poly(coeffs).roots())
        assert exact == sorted(roots)
        got = [s.coordinates[0] for s in qv.solve_numerical([eq], [x])]
        assert len(got) == len(exact), (roots, got)
        for g, r in zip(got, exact):
            assert abs(g - r) <= 1e-9 * max(1, abs(r)), (roots, got)
        with mpmath.workdps(50):
            for g in got:
                value = sum(mpmath.mpf(c) * mpmath.mpf(g) ** k for k, c in enumerate(coeffs))
                size = sum(abs(mpmath.mpf(c) * mpmath.mpf(g) ** k) for k, c in enumerate(coeffs))
                assert abs(value) <= 1e-13 * size


@pytest.mark.parametrize("seed, bound", [(7, 100), (8, 1000)])
def test_random_two_variable_systems_with_rational_solutions(pool, x, y, seed, bound):
    # P(x + y) = 0, Q(x − 2y) = 0 with integer roots p, q: the solutions are
    # y = (p − q)/3, x = p − y, every one of them real and simple.
    rng = random.Random(seed)
    for _ in range(15):
        ps = rng.sample(range(-bound, bound + 1), rng.randint(1, 3))
        qs = rng.sample(range(-bound, bound + 1), rng.randint(1, 3))
        eqs = [product(x + y - p for p in ps), product(x - 2 * y - q for q in qs)]
        exact = sorted((p - Fraction(p - q, 3), Fraction(p - q, 3)) for p in ps for q in qs)
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == len(exact), (ps, qs)
        for s, e in zip(sols, exact):
            assert close(s.coordinates, [float(v) for v in e], 1e-9), (ps, qs)
            assert s.smale_certified


def test_multiple_roots_are_reported_uncertified_not_dropped(pool, x, y):
    for eqs, variables, expected in [([x**2], [x], [0.0]), ([x**3], [x], [0.0]),
                                     ([(x - 3) ** 2 * (x + 1)], [x], [-1.0, 3.0]),
                                     ([x**2 - 2 * x + 1, y - 1], [x, y], [1.0, 1.0])]:
        sols = qv.solve_numerical(eqs, variables)
        got = [c for s in sols for c in s.coordinates] if len(variables) == 1 else sols[0].coordinates
        assert len(got) == len(expected), (eqs, got)
        for g, e in zip(got, expected):
            assert abs(g - e) < 1e-4
        for s in sols:
            if abs(s.coordinates[0] - expected[0]) < 1e-4 and expected != [-1.0, 3.0]:
                assert not s.smale_certified


def test_multiple_roots_far_from_one_are_found_and_flagged(pool, x, y):
    # The paths to a root of multiplicity m end eps^(1/m) of its size apart
    # or more (a double root at 10^8: over 1 apart), some off the real line:
    # no root is dropped for it (the triple root and the second double root
    # were), and every point by a multiple root comes back uncertified (in
    # doubles it is not told from two simple roots as close).
    big, far = 10**8, 10**8 + 10**5
    for eqs, variables, expected, multiple in [([(x - big) ** 2], [x], [[big]], [True]),
                                               ([(x - big) ** 3], [x], [[big]], [True]),
                                               ([(x - big) ** 2 * (x + 3)], [x], [[-3], [big]], [False, True]),
                                               ([(x - big) ** 2 * (x - far) ** 2], [x], [[big], [far]], [True, True]),
                                               ([(x - big) ** 2, y - 1], [x, y], [[big, 1]], [True])]:
        near = lambda g, e: all(abs(a - b) <= 1e-4 * max(1, abs(b)) for a, b in zip(g, e))  # noqa: E731
        sols = qv.solve_numerical(eqs, variables)
        got = [s.coordinates for s in sols]
        by_homotopy = [[d[v] for v in variables] for d in qv.solve(eqs, variables, method="homotopy")]
        assert sorted(by_homotopy) == sorted(s.coordinates for s in sols), eqs
        for e in expected:
            assert any(near(g, e) for g in got), (eqs, got)
        for s in sols:
            home = [i for i, e in enumerate(expected) if near(s.coordinates, e)]
            assert home, (eqs, got)
            if multiple[home[0]]:
                assert not s.smale_certified, (eqs, got)


def test_roots_over_twenty_decades_are_found_by_rescaled_attempts(pool, x):
    # Scales chosen for all roots together suit 10^11 beside 10^-7 badly:
    # the path to the large root stopped near 10^9 in every run, and the call
    # failed. Solved again at scales moved towards where it stopped, each
    # lost path is matched by a new certified root. Exact roots as given;
    # every other root is kept from the first attempt.
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    for roots in [[-666 * 10**9, Fraction(1, 3125000)],
                  [Fraction(151, 2500000), Fraction(681, 1000), 2490000, 6020000000],
                  [-7350000000, Fraction(-651, 10000), Fraction(407, 10000)],
                  [-96200000000, Fraction(171, 25000), 125000000, 993000000000]]:
        eq = product(x - q(Fraction(r)) for r in roots)
        sols = qv.solve_numerical([eq], [x])
        got = [s.coordinates[0] for s in sols]
        assert len(got) == len(roots), (roots, got)
        for g, r in zip(got, sorted(roots)):
            assert abs(Fraction(g) - r) <= Fraction(1, 10**9) * abs(r), (roots, got)
        assert all(s.smale_certified for s in sols)


def test_dependent_equations_without_a_solution_have_none(pool, x, y):
    # The Jacobian is singular everywhere, but 1 is in the ideal: no
    # solution at all, which is the empty answer rather than a refusal.
    for eqs in [[x * y - 1, x * y - 2], [x + y - 1, x + y - 2], [x**2 + y, x**2 + y + 1],
                [x - 1, (x - 1) * y + 1]]:
        assert qv.solve_numerical(eqs, [x, y]) == [], eqs
        assert qv.solve(eqs, [x, y], method="homotopy") == [], eqs


def test_dependent_equations_are_refused(pool, x, y):
    # No isolated solution: the Jacobian is singular at every point.
    zero = pool.integer(0)
    for eqs, variables in [([x * y, x * y], [x, y]), ([zero, zero], [x, y]), ([zero], [x]),
                           ([x - 1, zero], [x, y]), ([x**2 + y, 3 * x**2 + 3 * y], [x, y])]:
        with pytest.raises(qv.HomotopyError) as info:
            qv.solve_numerical(eqs, variables)
        assert info.value.code == "E-HOMOTOPY-003"
        with pytest.raises(qv.HomotopyError):
            qv.solve(eqs, variables, method="homotopy")
    # A nonzero constant: no solution at all, as before.
    assert qv.solve_numerical([x - 1, pool.integer(3)], [x, y]) == []


def test_coefficients_divisible_by_the_check_prime_are_not_dependence(pool, x, y):
    # The dependence check works modulo 2^61 - 1 first; a system whose
    # Jacobian vanishes only modulo that prime has isolated solutions.
    prime = 2**61 - 1
    for eqs, variables, expected in [([prime * x - 1], [x], [[1 / prime]]),
                                     ([prime * x - prime, y - 2], [x, y], [[1.0, 2.0]]),
                                     ([prime * x * y - 1, x - y], [x, y],
                                      [[-prime ** -0.5] * 2, [prime ** -0.5] * 2])]:
        got = [s.coordinates for s in qv.solve_numerical(eqs, variables)]
        assert len(got) == len(expected), (eqs, got)
        for g, e in zip(got, expected):
            assert close(g, e, 1e-12) and all(abs(a - b) <= 1e-9 * abs(b) for a, b in zip(g, e)), (eqs, got)


def test_complex_pairs_near_the_real_line_are_not_real_solutions(pool, x):
    # Real Newton between a complex pair a ± b·i ends where |F| is least, a
    # point that is no root. Beside roots many decades away the pair lies far
    # below 1 in the scaled variables, where the tracker's residual is an
    # absolute one. Every reported point must be one of the real roots.
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    cases = [([Fraction(-76641993144224, 10**8), Fraction(15992891220692, 10**8)], Fraction(-32361878453, 10**7),
              Fraction(-32361878453, 10**12)),
             ([Fraction(-1563845283, 10**8), Fraction(81285028, 10**8), Fraction(14748911372, 10**8)],
              Fraction(-4572984749455338, 10**18), Fraction(-4572984749455338, 10**23))]
    for roots, a, b in cases:
        eq = product(x - q(r) for r in roots) * ((x - q(a)) ** 2 + q(b * b))
        for got in ([s.coordinates[0] for s in qv.solve_numerical([eq], [x])],
                    [d[x] for d in qv.solve([eq], [x], method="homotopy")]):
            for g in got:
                assert min(abs(Fraction(g) - r) for r in roots) <= Fraction(1, 10**7) * abs(Fraction(g)), (roots, got)


def test_roots_no_path_reaches_fail_the_call_instead_of_being_dropped(pool, x):
    # Roots over 17 decades: the paths to the largest may stop short of
    # them. Such a path heads for no point at infinity (a polynomial in one
    # variable has none), and Newton from where it stopped runs to another
    # path's simple root: either every root comes back or the call fails
    # with the lost path's error, never a shorter list that reads as all.
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    cases = [[10**9, Fraction(1, 10**8)],
             [-137685732, Fraction(-2341778, 10**7), Fraction(-4601429, 10**11)],
             [Fraction(-203403965121, 606139119331), Fraction(-197057219077, 819730598584), Fraction(-11, 10**8),
              Fraction(2269855195184253, 8388608)]]
    pair = (x - q(Fraction(1013, 332))) ** 2 + q(Fraction(1, 10**6))
    cases = [(roots, extra) for roots in cases for extra in (None, pair)]
    cases.append(([-826297832, -30680, Fraction(1485754, 10**7), 1561205, 121280709], pair))
    for roots, extra in cases:
        eq = product(x - q(r) for r in roots) * (extra if extra is not None else 1)
        try:
            got = [s.coordinates[0] for s in qv.solve_numerical([eq], [x])]
        except qv.HomotopyError as error:
            assert error.code == "E-HOMOTOPY-004"
            continue
        assert len(got) == len(roots), (roots, got)
        for g, r in zip(got, sorted(roots)):
            assert abs(Fraction(g) - r) <= Fraction(1, 10**9) * abs(r), (roots, got)


def test_curves_of_solutions_are_refused(pool, x, y):
    # Each system has a whole line of solutions (x = 0, x = 1, x + y = 1),
    # beside a point or not, while its Jacobian is singular only on the
    # line. Paths that meet the line end anywhere on it, mostly off the real
    # line: the answer was [] or a few arbitrary points of it.
    for eqs in [[x * (y - 1), x * (y - 2)], [x - 1, (x - 1) * (y**2 - 4)], [x - 1, (x - 1) * y + (x - 1) ** 2],
                [x + y - 1, (x + y - 1) * (x - y)], [x - 1, (x - 1) * y], [x * (x - 1), x * (y - 2)]]:
        with pytest.raises(qv.HomotopyError) as info:
            qv.solve_numerical(eqs, [x, y])
        assert info.value.code == "E-HOMOTOPY-003", eqs
        with pytest.raises(qv.HomotopyError):
            qv.solve(eqs, [x, y], method="homotopy")


def exact_real_roots(eqs, variables):
    """SymPy's real solutions, as floats, and whether each is simple (the
    Jacobian's determinant nonzero there, exactly)."""
    syms = sympy.symbols(" ".join(str(v) for v in variables))
    polys = [sympy.sympify(str(e).replace("^", "**"), locals={str(v): s for v, s in zip(variables, syms)})
             for e in eqs]
    det = sympy.Matrix([[sympy.diff(p, s) for s in syms] for p in polys]).det()
    out = []
    for sol in sympy.solve_poly_system(polys, *syms):
        if all(v.is_real for v in sol):
            simple = sympy.simplify(det.subs(dict(zip(syms, sol)))) != 0
            out.append(([float(v) for v in sol], simple))
    return out


def check_against_exact(eqs, variables, sols, units=None, rel=1e-7):
    """Every real root SymPy finds comes back, and every point that comes
    back is one of them: each coordinate within `rel` of its size, or of its
    variable's unit (a zero coordinate comes back as rounding noise, a
    multiple root 10^-14 off)."""
    units = units or [1.0] * len(variables)
    roots = exact_real_roots(eqs, variables)
    near = lambda a, b: all(abs(p - q) <= rel * max(abs(q), u) for p, q, u in zip(a, b, units))  # noqa: E731
    got = [s.coordinates for s in sols]
    for root, _ in roots:
        assert any(near(g, root) for g in got), (eqs, root, got)
    for g in got:
        assert any(near(g, r) for r, _ in roots), (eqs, g, roots)
    return roots


def test_roots_with_a_zero_coordinate_are_found(pool, x, y):
    # (±√20, 0) are simple roots (Jacobian determinant ±120), yet every term
    # of 3xy + y² holds y, which paths bring to 0 only as noise (1e-24):
    # against the size of its terms the equation read 1 there, and the root
    # was dropped as no root. So was the double root (0, 0) of the last one.
    i = pool.integer
    for eqs in [[x**2 - y - 20, 3 * x * y + y**2], [x**2 - 5 * y - 20, 3 * x * y + y**2],
                [-x**2 / i(2500) + x / i(100) + y**2 / i(2000), -x**2 / i(10000) - x * y / i(5000) + x / i(100)],
                [-y**2 / i(20) + 3 * y / i(10), 2000000 * x**2 - 500 * x * y + y**2 / i(50) - 2 * y / i(5)]]:
        sols = qv.solve_numerical(eqs, [x, y])
        for root, simple in check_against_exact(eqs, [x, y], sols):
            hit = min(sols, key=lambda s: max(abs(a - b) for a, b in zip(s.coordinates, root)))
            assert hit.smale_certified == simple, (eqs, root)
        assert sorted(s.coordinates for s in sols) == sorted(
            [d[v] for v in (x, y)] for d in qv.solve(eqs, [x, y], method="homotopy"))


@pytest.mark.parametrize("seed", range(6))
def test_random_systems_with_roots_on_an_axis_at_every_scale(pool, x, y, seed):
    # y = 0 meets (x − r1)(x − r2) + a·y = 0 at two simple roots whose y is
    # exactly 0; the other factor of y·(b·x + c·y + d) adds two more, real or
    # not. Units from 10^-6 to 10^6 in each variable; SymPy gives the roots.
    rng = random.Random(seed)
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    for _ in range(6):
        sx, sy = (Fraction(10) ** rng.randint(-6, 6) for _ in range(2))
        r1, r2 = (Fraction(rng.choice([-1, 1]) * rng.randint(1, 999), 100) * sx for _ in range(2))
        if r1 == r2:
            continue
        a, b, c, d = (Fraction(rng.choice([-1, 1]) * rng.randint(1, 9)) for _ in range(4))
        eqs = [(x - q(r1)) * (x - q(r2)) + q(a * sx * sx / sy) * y,
               y * (q(b / sx) * x + q(c / sy) * y + q(d))]
        check_against_exact(eqs, [x, y], qv.solve_numerical(eqs, [x, y]), [float(sx), float(sy)])


def test_lost_paths_are_tracked_again_with_another_start(pool, x, y):
    r = lambda a, b: pool.integer(a) / pool.integer(b)  # noqa: E731
    # One path of the first run stops mid-way (t = 0.15); the run with the
    # next γ loses none. SymPy (resultant, then each real y): no real solution.
    no_real = [-9 * y**2 + r(2, 10) + 10 * y**3 + 50 * y**4 + r(8, 100000) * x**2 * y**2,
               9 * x**2 - 7 * y**3 + 4 * y**2 + 3 - 3 * y - 5 * x**2 * y]
    assert qv.solve_numerical(no_real, [x, y]) == []
    # Real solutions from 3.5e-7 to 73 in one system (SymPy: the real roots
    # y of the resultant in x, then the common real roots x): paths to the
    # tiny ones are lost by the polyhedral start in every run, and the
    # total-degree start finds them all.
    spread = [r(7, 10) - r(6, 100) * y + r(6, 100000) * y**2 + r(6, 100000) * y**3 - 2000000 * x + 400000 * x * y
              - r(9, 10**6) * x * y**2 + r(6, 10**6) * x**2 - 9000 * x**2 * y + r(7, 10**6) * x**3,
              r(6, 100) * y - 5000000 * y**4 + r(9, 100) * x + r(3, 100000) * x * y - 80000 * x * y**2
              - r(3, 100000) * x * y**3 - r(7, 1000) * x**2 + r(3, 10000) * x**2 * y + 700 * x**2 * y**2
              - r(4, 10000) * x**3 + 700 * x**4]
    expected = [(-27.839257219623516, 3.0743060828155744), (3.499999790000095e-07, -5.249998254852368e-07),
                (3.500915936068802e-07, 0.002288788073883349), (72.62297867515565, -7.886223412434311)]
    sols = qv.solve_numerical(spread, [x, y])
    assert len(sols) == len(expected)
    for s, e in zip(sols, expected):
        assert all(abs(c - v) <= 1e-9 * abs(v) for c, v in zip(s.coordinates, e)), [s.coordinates for s in sols]


def close_root_cases():
    """Univariate cases as (root, multiplicity) lists: roots close together,
    absolutely or against their size, beside roots far from 1."""
    F = Fraction
    return [
        # Close simple roots, each its own point (6.2e-7 and 8.28e-6 beside
        # 10^6 were one; so were 1 and 1 + 5e-6).
        [(F(62, 10**8), 1), (F(828, 10**8), 1), (10**6, 1), (-3 * 10**5, 1)],
        [(F(-668, 10**9), 1), (F(861, 10**8), 1), (134 * 10**5, 1), (37 * 10**7, 1)],
        [(-708 * 10**8, 1), (F(-53, 10**8), 1), (F(-337, 10**9), 1), (F(93, 1000), 1), (F(247, 100), 1)],
        [(F(-1, 10**6), 1), (F(1, 10**6), 1)],
        [(1, 1), (1 + F(1, 200000), 1)],
        # 500 apart near 10^8 (5e-6 of their size): certified apart, two.
        [(10**8, 1), (10**8 + 500, 1)],
        # A double root at 10^8 once (its paths' ends are over 1 apart),
        # uncertified, beside simple roots.
        [(10**8, 2)],
        [(10**8, 2), (1, 1)],
        [(10**8, 2), (10**8 + 10**4, 1)],
        # A double root at scale 1 once.
        [(1, 2), (2, 1)],
    ]


def test_close_roots_are_one_only_when_no_certificate_tells_them_apart(pool, x):
    # Two certified simple roots whose enclosures are disjoint are two
    # roots, however close; a multiple root, isolated exactly, is one
    # point. SymPy's exact roots of the expanded
    # product: each simple one comes back once, certified, in its enclosure;
    # each multiple one once, uncertified.
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    t = sympy.Symbol("t")
    for case in close_root_cases():
        eq = product((x - q(Fraction(r))) ** m for r, m in case)
        exact = sympy.roots(sympy.Poly(sympy.expand(sympy.prod((t - sympy.Rational(r)) ** m for r, m in case)), t))
        exact = sorted((Fraction(int(sympy.numer(r)), int(sympy.denom(r))), m) for r, m in exact.items())
        sols = qv.solve_numerical([eq], [x])
        got = [s.coordinates[0] for s in sols]
        assert len(sols) == len(exact), (case, got)
        for s, (root, multiplicity) in zip(sols, exact):
            assert s.smale_certified == (multiplicity == 1), (case, got)
            if multiplicity == 1:
                ball = s.enclosures()[0]
                assert Fraction(ball.lo) <= root <= Fraction(ball.hi), (case, got)
            else:  # known to about eps^(1/2) of its size, less beside a close simple root
                assert abs(Fraction(s.coordinates[0]) - root) <= Fraction(1, 10**6) * max(1, abs(root)), (case, got)
        assert sorted(d[x] for d in qv.solve([eq], [x], method="homotopy")) == [s.coordinates[0] for s in sols]


def test_uncertified_simple_roots_close_against_their_size_stay_two(pool, x, y):
    # x + y ∈ {−3.74e6, 9.26e6} and x − 2y ∈ {−2.34, 53.9}: four simple
    # roots in two pairs 56 apart in x − 2y at sizes near 3e6 (2e-5 of it
    # apart in x and y), which alpha does not certify. Each pair came back
    # as one point.
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    eqs = [(x + y + 3740000) * (x + y - 9260000), (x - 2 * y + q(Fraction(234, 100))) * (x - 2 * y - q(Fraction(539, 10)))]
    exact = sorted((p - Fraction(p - c, 3), Fraction(p - c, 3)) for p in (-3740000, 9260000)
                   for c in (Fraction(-234, 100), Fraction(539, 10)))
    sols = qv.solve_numerical(eqs, [x, y])
    assert len(sols) == len(exact), [s.coordinates for s in sols]
    for s, e in zip(sols, exact):
        assert close(s.coordinates, [float(v) for v in e], 1e-9), [s.coordinates for s in sols]


def test_random_roots_over_eighteen_decades_are_each_found_once(pool, x):
    # Products of 2 to 5 factors x − r with r = ±m·10^e, m up to 999, e from
    # −9 to 8: every root comes back exactly once, certified, its enclosure
    # holding the exact root. Small roots a few 10^-6 apart beside large ones
    # were merged into one.
    rng = random.Random(11)
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    for _ in range(30):
        roots = set()
        count = rng.randint(2, 5)
        while len(roots) < count:
            roots.add(rng.choice([-1, 1]) * rng.randint(1, 999) * Fraction(10) ** rng.randint(-9, 8))
        roots = sorted(roots)
        sols = qv.solve_numerical([product(x - q(r) for r in roots)], [x])
        got = [s.coordinates[0] for s in sols]
        assert len(sols) == len(roots), (roots, got)
        for s, r in zip(sols, roots):
            ball = s.enclosures()[0]
            assert s.smale_certified and Fraction(ball.lo) <= r <= Fraction(ball.hi), (roots, got)


# --- a root is never silently lost beside a near one ----------------------------------


def near_root_cases():
    """(root, multiplicity) lists where every simple root is far more than a
    double's rounding from the others, yet whole pairs or clusters came back
    as one uncertified point (or a double root as two) and nothing failed."""
    F = Fraction
    return [
        # Two simple roots 2.7e-5 and 7.7e-4 apart (10^-9 of their size):
        # one uncertified point stood for both.
        [(26800, 1), (F(67000000067, 2500000), 1), (-737000, 1)],
        [(-767000, 1), (F(-767000000767, 10**6), 1), (F(207, 5000), 1)],
        # Four simple roots 9.5e-3 to 3.7 apart near 7480: one uncertified
        # point 7480.19, three roots gone.
        [(F(4677431, 625), 1), (F(4675011781, 625000), 1), (F(1870039831, 250000), 1), (F(149600187, 20000), 1)],
        # -5.48002104 is 3.2e-5 from the pair -5.48005283, -5.4800548: all
        # three came back as one uncertified point.
        [(F(-13827547, 2500000), 1), (F(-13700137, 2500000), 1), (F(-3425033017, 625000000), 1),
         (F(-107031661, 19531250), 1)],
        # A double root beside roots near 10^-2: its two real endpoints,
        # 1.8e-3 apart (2.7e-8 of its size), came back as two points.
        [(65800, 2), (F(-753, 100), 1), (F(-39, 4000), 1)],
        [(5470, 3), (10**8, 1), (F(167, 2000000), 1)],
    ]


@pytest.mark.parametrize("case", near_root_cases())
def test_each_root_comes_back_once_or_the_call_fails(pool, x, case):
    # Every returned point is given to the exact root nearest it: each
    # root, simple or multiple, gets exactly one, or the call refuses with
    # HomotopyError; a simple root's point, when certified, holds it.
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    roots = sorted(Fraction(r) for r, _ in case)
    eq = product((x - q(Fraction(r))) ** m for r, m in case)
    try:
        sols = qv.solve_numerical([eq], [x])
    except qv.HomotopyError:
        return
    got = [s.coordinates[0] for s in sols]
    homes = [min(roots, key=lambda r: abs(Fraction(g) - r)) for g in got]
    multiplicity = {Fraction(r): m for r, m in case}
    # A simple root exactly once; a double root once; a root of higher
    # multiplicity at least once, its ends known to about 1e-5 of its size
    # (the docstring says so), never certified.
    for r in roots:
        count = homes.count(r)
        assert count == 1 if multiplicity[r] <= 2 else count >= 1, (case, got)
    for s, r in zip(sols, homes):
        if s.smale_certified:
            assert multiplicity[r] == 1, (case, got)
            ball = s.enclosures()[0]
            assert Fraction(ball.lo) <= r <= Fraction(ball.hi), (case, got)


def each_certified_once_or_refused(eqs, variables, exact):
    """Every exact solution (simple) comes back certified in its enclosures,
    and nothing else comes back, unless the call refuses with HomotopyError."""
    try:
        sols = qv.solve_numerical(eqs, variables)
    except qv.HomotopyError:
        return
    assert len(sols) == len(exact), [s.coordinates for s in sols]
    for e in exact:
        assert any(s.smale_certified and all(Fraction(b.lo) <= v <= Fraction(b.hi) for b, v in zip(s.enclosures(), e))
                   for s in sols), (e, [s.coordinates for s in sols])


@pytest.mark.parametrize("lines", [
    # The intersection near (-2.0e9, -1.3e9), and that near (-1.8e7, -1.1e8),
    # were dropped without an error; the other three came back certified.
    [((-5, 8, 671958000), (100000, -12500, 661), 12500), ((500, 1750, 21), (5000, -7500, -1089), 625000)],
    [((9, -1, 53100092), (4000, -500, -8003), 500),
     ((-625000, 250000, 2071), (6000000, -1000000, -361), 125000000000)],
])
def test_intersections_of_lines_far_apart_are_all_found_or_the_call_fails(pool, x, y, lines):
    # Each equation is a product of two lines a·x + b·y + c over a divisor:
    # its four simple solutions are those of the four linear systems, exactly.
    form = lambda a, b, c: pool.integer(a) * x + pool.integer(b) * y + pool.integer(c)  # noqa: E731
    eqs = [form(*first) * form(*second) / pool.integer(divisor) for first, second, divisor in lines]
    exact = []
    for (a1, b1, c1), (a2, b2, c2) in itertools.product(*[(first, second) for first, second, _ in lines]):
        det = Fraction(a1 * b2 - a2 * b1)
        exact.append(((-c1 * b2 + c2 * b1) / det, (-a1 * c2 + a2 * c1) / det))
    each_certified_once_or_refused(eqs, [x, y], exact)


@pytest.mark.parametrize("d", [5, 7, 9])
def test_a_grid_of_simple_solutions_is_found_whole_or_the_call_fails(pool, x, y, d):
    # Π (x − i + y/1000) = Π (y − j − x/1000) = 0, i, j from 1 to d: d²
    # simple solutions about 1 apart, one per pair of lines. At d = 7 six
    # came back, certified, and 43 were gone without an error (paths that
    # met an already found solution).
    f = product(x - pool.integer(i) + y / pool.integer(1000) for i in range(1, d + 1))
    g = product(y - pool.integer(j) - x / pool.integer(1000) for j in range(1, d + 1))
    exact = [(Fraction(1000 * (1000 * i - j), 1000**2 + 1), Fraction(1000 * (1000 * j + i), 1000**2 + 1))
             for i in range(1, d + 1) for j in range(1, d + 1)]
    each_certified_once_or_refused([f, g], [x, y], exact)


# --- paths to infinity beside far roots, curves that are not reduced ------------------


def proportional_tops_system(pool, x, y, name):
    """Systems whose equations' parts of top degree are proportional, so
    that most total-degree paths go to infinity beside roots of 10^2 to
    10^5: tracked in affine coordinates and judged by size, their simple
    roots were lost or junk came back in their place."""
    i = pool.integer
    q = lambda a, b: i(a) / i(b)  # noqa: E731
    if name == "f, g":
        # f − 2g = (x − 100)(y + 500): one root, simple (Jacobian −400).
        return [4 * x * y**2 + 2001 * x * y + 500 * x - 400 * y**2 - 200098 * y - 48200,
                2 * x * y**2 + 1000 * x * y - 200 * y**2 - 99999 * y + 900]
    if name == "conic, cubic":
        return [2 * x**2 - 6 * x * y + 600 * x + 4 * y**2 - 1000 * y + 40000,
                4 * x**2 * y - 12 * x * y**2 + 1200 * x * y - 4 * x + 8 * y**3 - 2000 * y**2 + 79999 * y + 2000]
    h = (16 * x**2 * y - q(279997, 3) * x**2 - 60 * x * y**2 + 1950000 * x * y - q(28000030000, 3) * x
         + 36 * y**3 - 1770001 * y**2 + 23499990000 * y - 84000000000000)
    g = (x + y) * (x - y - 10000)
    if name == "g - 2h, h":
        return [g - 2 * h, h]
    if name == "h, g - 2h":
        return [h, g - 2 * h]
    if name == "E1, E2":
        e1 = (12 * x**3 * y + 360000 * x**3 + 24 * x**2 * y**2 - 222012 * x**2 * y - 28260360000 * x**2
              + 12 * x * y**3 - 582024 * x * y**2 - 29699778000 * x * y - 43171739999999 * x - 12 * y**3
              + 582000 * y**2 + 29700000000 * y + q(129600000020000, 3))
        e2 = (-12 * x**3 * y - 360000 * x**3 - 24 * x**2 * y**2 + 222000 * x**2 * y + 28260000000 * x**2
              - 12 * x * y**3 + 582000 * x * y**2 + 29700000000 * x * y + 43199999999999 * x - q(20000, 3))
        return [e1, e2]
    raise KeyError(name)


F = Fraction
FAR_ROOTS = {  # every real root, exactly (each simple); and whether the call answers now
    "f, g": ([(F(100), F(-900))], True),
    "conic, cubic": ([(F(360), F(560)), (F(1300, 3), F(800, 3))], True),
    "g - 2h, h": ([(F(-70000), F(-80000)), (F(-22500), F(22500)), (F(-17500, 3), F(17500, 3)),
                   (F(-40000, 7), F(40000, 7)), (F(47500, 3), F(17500, 3)), (F(60000), F(50000))], True),
    "h, g - 2h": ([(F(-70000), F(-80000)), (F(-22500), F(22500)), (F(-17500, 3), F(17500, 3)),
                   (F(-40000, 7), F(40000, 7)), (F(47500, 3), F(17500, 3)), (F(60000), F(50000))], True),
    "E1, E2": ([(F(-20000, 3), F(-30000)), (F(-20000, 3), F(15500, 3)), (F(-20000, 3), F(260000, 3))], False),
}


@pytest.mark.parametrize("name", list(FAR_ROOTS))
def test_far_roots_beside_paths_to_infinity_come_back_whole_or_the_call_fails(pool, x, y, name):
    # Every exact real root in exactly one certified point and nothing else,
    # or HomotopyError; the systems marked so answer.
    exact, answers = FAR_ROOTS[name]
    try:
        sols = qv.solve_numerical(proportional_tops_system(pool, x, y, name), [x, y])
    except qv.HomotopyError:
        assert not answers, name
        return
    got = [s.coordinates for s in sols]
    assert len(sols) == len(exact), (name, got)
    for root in exact:
        holders = [s for s in sols if s.smale_certified
                   and all(Fraction(b.lo) <= v <= Fraction(b.hi) for b, v in zip(s.enclosures(), root))]
        assert len(holders) == 1, (name, root, got)


def test_the_order_of_the_equations_changes_nothing(pool, x, y):
    first = qv.solve_numerical(proportional_tops_system(pool, x, y, "g - 2h, h"), [x, y])
    second = qv.solve_numerical(proportional_tops_system(pool, x, y, "h, g - 2h"), [x, y])
    assert [s.coordinates for s in first] == [s.coordinates for s in second]


@pytest.mark.parametrize("eqs", [
    lambda x, y: [(x - 3)**2, (x - 3) * (y + 3)],
    lambda x, y: [(x - 3)**2, (x - 3) * (y**2 + 1)],
    lambda x, y: [(x - 3)**2 * (x + 1), (x - 3) * (y + 3)],
    lambda x, y: [(y - 5)**2, (y - 5) * (x - 2)],
    lambda x, y: [(2 * x - 3)**2, (2 * x - 3) * (y**2 + y + 1)],
    lambda x, y: [(x - 3)**3, (x - 3) * (y + 3)],
    lambda x, y: [(x - 3)**2, (x - 3) * y],
    lambda x, y: [(x - 3)**2, (x - 3) * (y - 3) * (y + 5)],
    lambda x, y: [x - 1, (x - 1) * (y**2 - 4)],
], ids=range(9))
def test_a_curve_of_solutions_is_refused_even_when_not_reduced(pool, x, y, eqs):
    # Each has the line x = 3 (y = 5, 2x = 3, x = 1) among its solutions:
    # one point of it, or none, came back as if isolated.
    with pytest.raises(qv.HomotopyError) as info:
        qv.solve_numerical(eqs(x, y), [x, y])
    assert info.value.code == "E-HOMOTOPY-003"
    assert "positive-dimensional" in str(info.value)
    assert "solve()" in info.value.remediation and "HomotopyOpts" not in info.value.remediation


def test_the_residual_is_the_one_at_the_returned_point(pool, x, y):
    # Terms of 3.4·10^12 beside x = 3.7: the doubles know x only to 2·10^-4,
    # and rounded the residual of 3.7001953125 to 0. The point comes to the
    # double nearest 3.7, its enclosure holds 37/10, and max_residual is the
    # largest |f_i| at the point itself, exactly (to the double).
    f = x + 2 * y**2 - 2599240 * y - pool.integer(9880000037) / pool.integer(10)
    g = (y - 1300000) * (y + 380)
    sols = qv.solve_numerical([f, g], [x, y])
    assert [s.coordinates[1] for s in sols] == [-380.0, 1300000.0]
    for s in sols:
        a, b = (Fraction(c) for c in s.coordinates)
        assert s.coordinates[0] == 3.7 and s.smale_certified
        lo, hi = (Fraction(s.enclosures()[0].lo), Fraction(s.enclosures()[0].hi))
        assert lo <= Fraction(37, 10) <= hi
        exact = max(abs(a + 2 * b**2 - 2599240 * b - Fraction(9880000037, 10)), abs((b - 1300000) * (b + 380)))
        assert s.max_residual == float(exact)


def test_a_simple_root_with_a_zero_coordinate_beside_millions_is_kept(pool, x, y):
    # (0, 5·10^5) is a simple root (Jacobian determinant 3/10), found by its
    # path, whose x came as noise of 10^-27 beside y: the doubles' residual
    # there, against terms that all hold x, read as no root, and it was
    # dropped from a run that had every root. Both orders of the equations.
    i = pool.integer
    f = (-30000000 * x**3 - x**2 * y / i(2) - 970000 * x**2 - x * y**2 / i(500000000) - 23 * x * y / i(5000)
         + 25800 * x + 3 * y**2 / i(500000000000) - 21 * y / i(1000000) + 9)
    g = (-30000000 * x**3 - x**2 * y / i(2) - 850000 * x**2 - x * y**2 / i(500000000) - x * y / i(250)
         + 22500 * x)
    exact = [(F(-1, 60), F(-8500000, 3)), (F(-1, 100), F(4000000)), (F(0), F(500000)), (F(0), F(3000000)),
             (F(1, 175), F(11500000, 7))]
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == len(exact), [s.coordinates for s in sols]
        for s, (a, b) in zip(sols, exact):
            assert abs(F(s.coordinates[0]) - a) <= F(1, 10**9) and abs(F(s.coordinates[1]) - b) <= F(1, 10**3)
            if s.smale_certified:
                assert all(F(ball.lo) <= v <= F(ball.hi) for ball, v in zip(s.enclosures(), (a, b)))


def test_roots_closer_than_doubles_resolve_each_come_back_in_both_orders(pool, x, y):
    # Three of the six roots lie within 10^-8 of 35 in x, 0.01 apart in y
    # beside a root at 5·10^5: Newton in doubles left the end of (35 +
    # 1.5·10^-7, −0.00995) 10^-6 off, off the real line, after the exact
    # count had accepted it as a simple root, and with the equations in
    # this order that root was dropped.
    lines_f = [(1, -750000, -7500), (50000, 1, -1750000)]
    lines_g = [(1, 1000000, 30000), (200000, 3, -7000000), (400000, -3, -8000000)]
    line = lambda a, b, c: a * x + b * y + c  # noqa: E731
    f = line(*lines_f[0]) * line(*lines_f[1]) / pool.integer(625000000)
    g = 3 * line(*lines_g[0]) * line(*lines_g[1]) * line(*lines_g[2]) / pool.integer(10**16)
    exact = []
    for a1, b1, c1 in lines_f:
        for a2, b2, c2 in lines_g:
            det = F(a1 * b2 - a2 * b1)
            exact.append(((b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det))
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == len(exact), [s.coordinates for s in sols]
        for root in exact:
            holders = [s for s in sols if s.smale_certified
                       and all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), root))]
            assert len(holders) == 1, (root, [s.coordinates for s in sols])


@pytest.mark.parametrize("name", ["133.33 and 133.35 by -3e6", "-400 and -399.9999997", "138461.536 and 138461.538",
                                  "407000 and 407000.0001"])
def test_two_simple_roots_closer_than_the_point_s_size_tells_are_both_certified(pool, x, y, name):
    # Pairs of simple roots 10^-10 to 10^-4 of the point's size apart: the
    # small system's check took the ends Newton settled on for one root
    # (against the point's size alone, or before Newton, halving from
    # between them, had turned quadratic) and refused.
    R = lambda a, b=1: pool.integer(a) / pool.integer(b)  # noqa: E731
    systems = {
        "133.33 and 133.35 by -3e6": (
            [R(3600240034001, 250) + R(240008001, 25000) * y + R(1, 625) * y**2 - R(720024003, 100000) * x
             - R(3, 1250) * x * y + R(9, 10000) * x**2, 119996 + y / 25 + R(3, 100) * x],
            [(F(400, 3), F(-3000000)), (F(2667, 20), F(-240000001, 80))]),
        "-400 and -399.9999997": (
            [R(399999999, 25000000) - R(799999999, 50000000) * y + 4 * y**2 - R(799999999, 5000000000) * x
             + R(2, 25) * x * y + x**2 / 2500, 8 + 2 * y + x / 20],
            [(F(-400), F(6)), (F(-1199999999, 3000000), F(719999999, 120000000))]),
        "138461.536 and 138461.538": (
            [3 + 3 * y / 10 - x / 100000, R(79999999, 1250000) + R(159999999, 50000000) * y + y**2 / 25
             - R(159999999, 200000000000) * x - x * y / 50000 + x**2 / 400000000],
            [(F(1800000, 13), F(-70, 13)), (F(179999997, 1300), F(-70000001, 13000000))]),
        "407000 and 407000.0001": (
            [x / 10 - 4, R(328038000081, 2000000) - R(8100000001, 10**10) * y + y**2 / 10**6
             + R(8130000001, 200000000) * x - x * y / 10**4 + x**2 / 400],
            [(F(40), F(407000)), (F(40), F(4070000001, 10000))]),
    }
    eqs, exact = systems[name]  # the exact roots, each simple
    for order in (eqs, eqs[::-1]):
        sols = qv.solve_numerical(order, [x, y])
        assert len(sols) == 2, (name, [s.coordinates for s in sols])
        for root in exact:
            holders = [s for s in sols if s.smale_certified
                       and all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), root))]
            assert len(holders) == 1, (name, root, [s.coordinates for s in sols])


@pytest.mark.parametrize("lines", [
    ([(3, 100000, 0, 1), (3, 100000, -10000, 1)], [(1, -50000, 500000000, 1), (199999, -10**10, 10**14, 1)]),
    ([(5000000, -1, 25000, 1), (10**9, -200, 5000001, 1)], [(10**7, -1, -2000, 1), (2 * 10**7, -1, -10000, 1)]),
    ([(60000, -1, -18000000, 1), (299999, -5, -90000000, 1)], [(50000, -1, -25000050, 1), (50000, -1, -25000000, 1)]),
], ids=range(3))
def test_simple_roots_a_millionth_of_their_size_apart_are_each_returned(pool, x, y, lines):
    # Two lines per equation, four simple roots in pairs 10^-7 to 10^-5 of
    # their size apart: the run's ends were four distinct simple roots, but
    # those alpha does not certify were merged by distance and one or two
    # roots were lost without an error. Each comes back once (certified
    # points hold it; the others are within 10^-12 of it).
    def product(ls):
        e = pool.integer(1)
        for a, b, c, _ in ls:
            e = e * (a * x + b * y + c)
        return e
    exact = []
    for a1, b1, c1, _ in lines[0]:
        for a2, b2, c2, _ in lines[1]:
            det = F(a1 * b2 - a2 * b1)
            exact.append(((b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det))
    f, g = product(lines[0]), product(lines[1])
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == 4, [s.coordinates for s in sols]
        for root in exact:
            if any(s.smale_certified and all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), root))
                   for s in sols):
                continue
            near = [s for s in sols if all(abs(F(c) - v) <= abs(v) / 10**12 for c, v in zip(s.coordinates, root))]
            assert len(near) == 1, (root, [s.coordinates for s in sols])


def answer_or_lost_path(eqs, variables):
    """The solutions, or None where the call fails with E-HOMOTOPY-004."""
    try:
        return qv.solve_numerical(eqs, variables)
    except qv.HomotopyError as error:
        assert error.code == "E-HOMOTOPY-004"
        return None


def assert_each_root_certified(sols, roots):
    """Each exact root lies in the enclosures of some certified solution."""
    for root in roots:
        assert any(s.smale_certified and all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), root))
                   for s in sols), (root, [s.coordinates for s in sols])


# Ten lines (a, b, c) of g = 2·Π(a·x + b·y + c) and four of l, f = g/2 + l:
# a hundred paths among points where f and g cancel to 10^-14 of their terms.
G_LINES = [(4, 0, 169), (1, -3, 36), (1, -1, 38), (2, -3, 83), (2, 1, 81), (2, 3, 76), (2, 3, 85),
           (4, -5, 168), (4, -2, 151), (4, 3, 158)]
L_LINES = [(1, -5, 34), (2, -3, 85), (4, -3, 162), (4, 5, 159)]


def lines_system(pool, x, y):
    """The points where a line of g meets one of l (the roots), and g, f."""
    roots = set()
    for a1, b1, c1 in G_LINES:
        for a2, b2, c2 in L_LINES:
            det = F(a1 * b2 - a2 * b1)
            if det:
                roots.add(((b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det))
    g = 2 * product(a * x + b * y + c for a, b, c in G_LINES)
    return roots, g, g / 2 + product(a * x + b * y + c for a, b, c in L_LINES)


def test_a_point_with_no_root_near_it_is_never_returned(pool, x, y):
    # Ten lines for g, four for l, f = g/2 + l: the roots are where a line of
    # l meets one of g (100 paths, more than the exact count is formed for).
    # Paths that went astray ended four units from every root, where g and f
    # are 10^5 beside terms of 10^19: small against the terms, yet no root.
    # Every point returned is within 10^-5 of its size of an exact root, or
    # the call fails.
    roots, g, f = lines_system(pool, x, y)
    for eqs in ([g, f], [f, g]):
        sols = answer_or_lost_path(eqs, [x, y])
        if sols is None:
            continue
        for s in sols:
            size = max(1, *(abs(c) for c in s.coordinates))
            assert any(all(abs(F(c) - v) <= F(size) / 10**5 for c, v in zip(s.coordinates, root)) for root in roots), \
                s.coordinates


def test_no_simple_root_is_lost_behind_ends_that_are_no_root(pool, x, y):
    # The same hundred paths in the order [f, g]: 97 of 99 ends stopped off
    # the real line at points where f and g cancel to 10^-14 of their terms
    # but no root lies, were counted as complex roots, and the simple real
    # roots (-48.5, 7), (-48, -10), (-32.25, 11) were lost without an error.
    # Each simple root (on one line of g and one of l) comes back certified,
    # or the call fails.
    roots, g, f = lines_system(pool, x, y)

    def on(lines, p):
        return sum(a * p[0] + b * p[1] + c == 0 for a, b, c in lines)
    simple = {p for p in roots if on(G_LINES, p) == 1 and on(L_LINES, p) == 1}
    assert {(F(-97, 2), F(7)), (F(-48), F(-10)), (F(-129, 4), F(11))} <= simple
    for eqs in ([f, g], [g, f]):
        sols = answer_or_lost_path(eqs, [x, y])
        if sols is None:
            continue
        assert_each_root_certified(sols, simple)


def test_a_certified_zero_coordinate_is_returned_as_zero(pool, x, y):
    # Two conics through (0, 0) and (0, 1400000): Newton in balls left the
    # zero coordinates as 4.4e-323 and -1.9e-47, their enclosures holding 0,
    # and the noise put (0, 1400000) before (0, 0). The nearest double of a
    # coordinate known to hold 0 is 0.0, and the residual is the one there.
    R = lambda a, b: pool.integer(a) / pool.integer(b)  # noqa: E731
    f = -R(21, 500000) * y + R(3, 10**11) * y**2 + R(11, 250000) * x - R(11, 5 * 10**11) * x * y \
        - R(7, 10**12) * x**2
    g = R(21, 500000) * y - R(3, 10**11) * y**2 - R(3, 62500) * x + R(3, 125 * 10**9) * x * y + x**2 / 10**11
    exact = [(F(0), F(0)), (F(0), F(1400000)), (F(6000000, 11), F(13000000, 11)), (F(12000000, 17), F(16000000, 17))]
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert [s.coordinates for s in sols][:2] == [[0.0, 0.0], [0.0, 1400000.0]]
        assert [s.max_residual for s in sols][:2] == [0.0, 0.0]
        for s, root in zip(sols, exact):
            assert s.smale_certified and all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), root))


def test_a_failed_homotopy_names_a_way_out_that_works(pool, x, y):
    # Six line intersections near x = 10^5 that the homotopy refuses and
    # solve() cannot back-substitute (degree 6): each remediation sent the
    # user to the other. Both now name the factors and real_roots, which
    # exist and answer: one line of f with one of g is a system of one path.
    s = 100000
    f = (x - 4 * y - (s - 90)) * (x + y - s) * (3 * x - y - (3 * s + 20))
    g = (2 * x - 3 * y - (2 * s + 60)) * (2 * x + y - (2 * s + 45))
    remediations = []
    for call, error in ((lambda: qv.solve_numerical([f, g], [x, y]), qv.HomotopyError),
                        (lambda: qv.solve([f, g], [x, y]), qv.SolverError)):
        try:
            call()
        except error as e:
            remediations.append(e.remediation)
    assert remediations, "neither call refused"
    for text in remediations:
        assert "factor_z()" in text and "real_roots(poly, var)" in text, text
        assert "exactly with solve()" not in text, text
    assert hasattr(qv.MultiPoly, "factor_z") and hasattr(qv.MultiPoly, "from_symbolic") and hasattr(qv, "real_roots")
    factors = [[fac for fac, _ in qv.MultiPoly.from_symbolic(e, [x, y]).factor_z().factor_list()] for e in (f, g)]
    assert [len(fs) for fs in factors] == [3, 2]


def test_a_multiple_root_at_the_origin_beside_simple_roots_in_either_order(pool, x, y):
    # Three lines of f and two of g through the origin (multiplicity 6)
    # beside three simple roots: Newton left one of the six ends 10^-12 off
    # the origin, where f and g against their terms at the point alone are
    # of order 1, and [g, f] was refused while [f, g] answered.
    f = x * y * (x - y) / pool.integer(5 * 10**11)
    g = -(2 * x - y) * (4 * x + y) * (4 * x - 3 * y + 40000) / pool.integer(10**12)
    simple = [(F(-40000), F(-40000)), (F(-10000), F(0)), (F(0), F(40000, 3))]
    for eqs in ([g, f], [f, g]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == 4, [s.coordinates for s in sols]
        assert_each_root_certified(sols, simple)
        origin = [s for s in sols if all(abs(c) <= 1e-6 for c in s.coordinates)]
        assert len(origin) == 1 and not origin[0].smale_certified, [s.coordinates for s in sols]


def test_paths_among_a_cluster_are_not_ended_at_a_neighbour_s_root(pool, x, y):
    # Six line intersections within 10^-4 of their size (x near 3.8·10^6):
    # paths whose endgame did not settle went on inwards and Newton at t = 1
    # ended two of them at one root, which the exact count then refused.
    f = -(3 * x - 4 * y - 11400900) * (4 * x + y - 15199600) / pool.integer(10**4)
    g = (y - 100) * (2 * x + y - 7600050) * (5 * x + 4 * y - 19000400) / pool.integer(250000)
    exact = [(F(3800100), F(-150)), (F(11401300, 3), F(100)), (F(7600325, 2), F(-825, 8)), (F(3799775), F(500)),
             (F(3799875), F(100)), (F(41798000, 11), F(3600, 11))]
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == 6, [s.coordinates for s in sols]
        assert_each_root_certified(sols, exact)


def one_root_beside_ends_at_infinity(pool, x, y, name):
    """f = c·g + (x - a)(y - b) with one simple root; the equations, the variables in order, the root in that order."""
    z = pool.symbol("z")
    if name == "f = 2g + (x - 100)(y - 720)":
        g = 2 * x * y**2 - 1440 * x * y - 200 * y**2 + 144007 * y + 525200
        return [g, 2 * g + (x - 100) * (y - 720)], [x, y], (F(100), F(-525200, 7))
    if name == "f = g + (x - 180000)(y + 920000), variables y, x":
        g = 2 * x * y**2 + 1840000 * x * y - 360000 * y**2 - 331199999930 * y + 139200000000
        return [g + (x - 180000) * (y + 920000), g], [y, x], (F(-13920000000, 7), F(180000))
    if name == "three variables, a plane between":
        g = 2 * x * y**2 - 1800000 * x * y + 680000 * y**2 - 611999999800 * y + 736900000000
        f = 2 * g + (x + 340000) * (y - 900000)
        return [f, z - x - 2 * y - 7, g], [z, y, x], (F(-7369339993), F(-3684500000), F(-340000))
    raise KeyError(name)


@pytest.mark.parametrize("name", ["f = 2g + (x - 100)(y - 720)", "f = g + (x - 180000)(y + 920000), variables y, x",
                                  "three variables, a plane between"])
def test_an_end_taken_for_a_complex_root_must_be_one_even_when_the_count_matches(pool, x, y, name):
    # One simple root each. The finite end was settled as a complex root
    # that is none (F small against its terms there), matched the exact
    # count of 1 and was dropped as complex: [] without an error. The root
    # comes back certified, or the call fails.
    eqs, variables, root = one_root_beside_ends_at_infinity(pool, x, y, name)
    for order in (eqs, eqs[::-1]):
        try:
            sols = qv.solve_numerical(order, variables)
        except qv.HomotopyError as error:
            assert error.code == "E-HOMOTOPY-004"
            continue
        assert len(sols) == 1, [s.coordinates for s in sols]
        assert_each_root_certified(sols, [root])


def shifted_dense_system(x, y, name):
    """Equations with terms of 10^8..10^15 beside roots of size 10..10^7, and their real roots to 40 digits."""
    if name == "a line and a quartic moved by (40, -90)":
        def quartic(x, y):
            return (-2 * x**4 + 9 * x**3 * y - 4 * x**2 * y**2 + 6 * x * y**3 + 9 * y**4 + 1136 * x**3
                    - 1800 * x**2 * y + 1940 * x * y**2 + 3000 * y**3 - 149513 * x**2 + 246606 * x * y
                    + 366201 * y**2 + 11394773 * x + 18683934 * y + 306343440)
        # On the line y = (9x - 625)/3 the quartic is one in x alone.
        s = sympy.Symbol("s")
        on_line = sympy.Poly(sympy.expand(quartic(s, (9 * s - 625) / sympy.Integer(3))), s)
        roots = [(r, (9 * r - 625) / 3) for r in sympy.real_roots(on_line)]
        return [-9 * x + 3 * y + 625, quartic(x, y)], roots
    if name == "three lines and a conic near x = -3.2e7, no real root":
        # The resultant in y is (3x + 95996000)² times two quadratics
        # without real roots; at x = -95996000/3 the conic needs y² < 0.
        g = -(3 * x + 95996000) * (x - 10 * y + 32001000) * (x + 10 * y + 32003000) / 250000000
        return [g + (x**2 + 63992000 * x + 200 * y**2 + 1023744012000000) / 1000000, g], []
    raise KeyError(name)


@pytest.mark.parametrize("name", ["a line and a quartic moved by (40, -90)",
                                  "three lines and a conic near x = -3.2e7, no real root"])
def test_complex_ends_beside_large_terms_are_proven_roots_in_either_order(pool, x, y, name):
    # The dropped complex ends are simple roots, but the rounding of the
    # terms in doubles is above the distance within which a proof in doubles
    # places them: the calls failed with E-HOMOTOPY-004. Each real root
    # comes back certified, and nothing else.
    eqs, roots = shifted_dense_system(x, y, name)
    for order in (eqs, eqs[::-1]):
        sols = qv.solve_numerical(order, [x, y])
        assert len(sols) == len(roots), [s.coordinates for s in sols]
        assert_each_root_certified(sols, [tuple(F(str(sympy.N(c, 40))) for c in root) for root in roots])


def test_pairs_of_close_roots_and_far_roots_beside_i_stay_answered(pool, x, y):
    # Moving a small system's next scales towards the ends that did not
    # settle, before every γ was tried, refused both: four simple roots in
    # pairs 2.5·10^-8 apart, and six roots near 10^10 beside x² + 1.
    f = (3 * x + 2 * y - 30) * (5 * x - 2 * y + 20) / pool.integer(100)
    g = (2 * x - 45) * (40000000 * x - 900000001) / pool.integer(5 * 10**8)
    exact = [(F(45, 2), F(-75, 4)), (F(45, 2), F(265, 4)), (F(900000001, 40000000), F(-1500000003, 80000000)),
             (F(900000001, 40000000), F(5300000005, 80000000))]
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == 4, [s.coordinates for s in sols]
        assert_each_root_certified(sols, exact)
    roots = [F(-16 * 10**9), F(45 * 10**9), F(2 * 10**10), F(-13 * 10**9), F(-58 * 10**9), F(-72 * 10**9, 7)]
    p = product(x - r.numerator / pool.integer(r.denominator) for r in roots) * (x**2 + 1)
    sols = qv.solve_numerical([p], [x])
    assert len(sols) == 6, [s.coordinates for s in sols]
    assert_each_root_certified(sols, [(r,) for r in roots])


def test_cyclic_6_answers_its_real_roots(pool):
    # 720 total-degree paths, 156 isolated solutions: the 564 paths to
    # infinity end on curves there, where the endgame's loops cost seconds
    # and some never close, and every run failed with E-HOMOTOPY-004. The
    # real solutions (24, as Singular counts them) are ±(1, 1, 1, 1 with an
    # adjacent pair -2 ∓ √3 in either order), at each place of the cycle.
    c = [pool.symbol(f"c{i}") for i in range(6)]
    eqs = [pool.add([pool.mul([c[(i + j) % 6] for j in range(k)]) for i in range(6)]) for k in range(1, 6)]
    eqs.append(pool.mul(c) - 1)
    a, b = -2 - sympy.sqrt(3), -2 + sympy.sqrt(3)
    roots = []
    for sign, place, pair in itertools.product((1, -1), range(6), ((a, b), (b, a))):
        root = [sympy.Integer(sign)] * 6
        root[place], root[(place + 1) % 6] = sign * pair[0], sign * pair[1]
        roots.append(root)
    cs = sympy.symbols("c0:6")
    cyclic = [sum(sympy.Mul(*[cs[(i + j) % 6] for j in range(k)]) for i in range(6)) for k in range(1, 6)]
    cyclic.append(sympy.Mul(*cs) - 1)
    for root in roots:
        assert all(sympy.expand(e.subs(dict(zip(cs, root)))) == 0 for e in cyclic), root
    sols = qv.solve_numerical(eqs, c)
    assert len(sols) == 24, [s.coordinates for s in sols]
    assert_each_root_certified(sols, [tuple(F(str(sympy.N(v, 40))) for v in root) for root in roots])


# Lines (a, b, c) of a·x + b·y + c for f and g of an 80-path system whose
# roots include four double points where three lines meet.
JUMP_F = [(1, 0, 2), (20, 1, -40), (80, -1, -60), (100, 1, -800), (100, 1, -100), (100, 1, -80), (125, -1, 225),
          (200, -3, 600), (200, -1, -800), (250, -1, 350)]
JUMP_G = [(2, 0, 1), (20, -1, -80), (40, -1, 120), (60, -1, 40), (100, -1, 140), (125, -1, 100), (300, 3, 400),
          (500, -3, 700)]


def line_intersections(f_lines, g_lines):
    """Each point where a line of f meets one of g, with how many pairs meet there."""
    meets = {}
    for a1, b1, c1 in f_lines:
        for a2, b2, c2 in g_lines:
            det = F(a1 * b2 - a2 * b1)
            if det:
                point = ((b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det)
                meets[point] = meets.get(point, 0) + 1
    return meets


def test_a_path_that_jumps_onto_a_double_root_does_not_hide_a_simple_one(pool, x, y):
    # In the order [g, f] one polyhedral path jumped onto the double point
    # (-1.4, 0), which is the end of several paths anyway, and the simple
    # root (-29/21, 100/21) was missing with no error: 70 points of 71.
    # Each simple root comes back certified in both orders, or the call
    # fails; every point returned is one of the roots.
    def lines(coefficients):
        return product(a * x + b * y + c for a, b, c in coefficients)
    f = lines(JUMP_F) / pool.integer(250 * 10**12)
    g = lines(JUMP_G) / pool.integer(2 * 10**10)
    meets = line_intersections(JUMP_F, JUMP_G)
    simple = [p for p, count in meets.items() if count == 1]
    assert (F(-29, 21), F(100, 21)) in simple and len(meets) == 71
    # An uncertified point stands for a double point, known to 10^-5 of the
    # system's scale (hundreds in y).
    assert_right_or_refused([[g, f], [f, g]], [x, y], {p: count == 1 for p, count in meets.items()}, 1e-3)


def assert_right_or_refused(systems, variables, roots, uncertified_reach):
    """Each system (the same solutions) answers right or refuses
    E-HOMOTOPY-004: every simple root of `roots` (exact point -> whether
    simple) certified, every point one of them, an uncertified one within
    `uncertified_reach` of a multiple one."""
    simple = [p for p, is_simple in roots.items() if is_simple]
    for equations in systems:
        try:
            sols = qv.solve_numerical(equations, variables)
        except qv.HomotopyError as error:
            assert error.code == "E-HOMOTOPY-004"
            continue
        assert_each_root_certified(sols, simple)
        for s in sols:
            tol = 1e-9 if s.smale_certified else uncertified_reach
            near = [p for p in roots if close(s.coordinates, [float(c) for c in p], tol)]
            assert near and (s.smale_certified or not roots[near[0]]), s.coordinates


def linear_factor_roots(factor_lists):
    """The common zeros of products of linear factors, one list of factors
    (a_1, ..., a_n, c) of a_1·v_1 + ... + a_n·v_n + c per equation, exactly:
    each point where one factor of every equation meets the others', with
    whether it is simple (exactly one factor of each equation vanishes
    there; the chosen factors are independent by construction)."""
    n = len(factor_lists)
    points = set()
    for chosen in itertools.product(*factor_lists):
        m = [[F(v) for v in f[:n]] + [F(-f[n])] for f in chosen]
        for col in range(n):
            pivot = next((r for r in range(col, n) if m[r][col] != 0), None)
            if pivot is None:
                break
            m[col], m[pivot] = m[pivot], m[col]
            for r in range(n):
                if r != col and m[r][col] != 0:
                    ratio = m[r][col] / m[col][col]
                    m[r] = [a - ratio * b for a, b in zip(m[r], m[col])]
        else:
            points.add(tuple(m[i][n] / m[i][i] for i in range(n)))

    def vanishing(factors, p):
        return sum(1 for f in factors if sum(a * v for a, v in zip(f, p)) + f[n] == 0)

    return {p: all(vanishing(factors, p) == 1 for factors in factor_lists) for p in points}


def linear_products(pool, variables, factor_lists):
    return [product(sum((a * v for a, v in zip(f, variables)), pool.integer(f[-1])) for f in factors)
            for factors in factor_lists]


# Planes (a, b, c, d) of a·x + b·y + c·z + d, one list per equation: 100
# total-degree paths, roots from 10^-1 to 3·10^5.
PLANES_100 = [[(-1, 0, 4, 1), (-1, -3, -3, 4), (-3, -2, 0, -635), (-1, -4, 0, -4246), (-1, 2, 2, 1)],
              [(-3, -3, -3, 169), (-3, -1, -1, 4), (-1, 4, 0, 7), (1, -3, -1, -2), (0, 3, 4, 10)],
              [(3, -2, 4, 1), (3, 0, -4, -94610), (1, 2, 0, 54057), (-2, -2, 3, -3)]]
# Lines (a, b, c) of g (nine) and h (two); the system is [g + h, g]: the
# parts of top degree are equal, 63 of 81 paths go to infinity and 18 end
# at the simple roots, from 10^4 to 1.6·10^6.
PROPORTIONAL_G = [(2, -2, -836001), (-3, -4, 689342), (4, -3, -665763), (-4, 0, 541584), (-3, -4, -738694),
                  (-1, 2, -683937), (-4, 1, 298385), (-3, 0, 738394), (2, 4, 873342)]
PROPORTIONAL_H = [(-1, -4, 719418), (1, -4, 4691)]


@pytest.mark.parametrize("case", ["planes", "proportional tops"])
def test_larger_systems_lose_no_simple_root_in_any_order(pool, case):
    # Past 64 paths nothing counted the finite ends: badly conditioned
    # simple roots were taken for roots that are not simple, and an end of
    # a path that jumped onto another's root filled the lost root's place
    # (the planes lost (1, -27029, 27030) and others in three orders of six);
    # with proportional top parts every path seemed to end at a root where
    # F is small against its terms, and the answer was [] beside 18 simple
    # real roots. Every simple root comes back certified, or the call fails.
    if case == "planes":
        variables = [pool.symbol(v) for v in "xyz"]
        roots = linear_factor_roots(PLANES_100)
        equations = linear_products(pool, variables, PLANES_100)
    else:
        variables = [pool.symbol(v) for v in "xy"]
        roots = linear_factor_roots([PROPORTIONAL_G, PROPORTIONAL_H])
        g, h = linear_products(pool, variables, [PROPORTIONAL_G, PROPORTIONAL_H])
        equations = [g + h, g]
    assert all(roots.values())
    for order in itertools.permutations(range(len(equations))):
        try:
            sols = qv.solve_numerical([equations[i] for i in order], variables)
        except qv.HomotopyError as error:
            assert error.code == "E-HOMOTOPY-004"
            continue
        assert len(sols) == len(roots), (order, [s.coordinates for s in sols])
        assert_each_root_certified(sols, roots)


def test_a_curve_in_a_larger_system_is_refused_in_every_order(pool):
    # Each equation holds a plane through the line x = -36, y = 25: 100
    # paths, whose ends on the line came back as 79 to 82 points in five
    # orders of six. The exact basis, formed within its allowance, shows
    # the solutions are not finitely many.
    planes = [[(-1, 1, -1, -3), (2, -1, 0, -8), (4, -2, -2, -5362), (3, 3, 0, 33)],
              [(2, -4, 4, -98), (-3, 3, -1, -3), (-1, -1, 2, -34), (0, 4, 1, -10), (3, 0, 0, 108)],
              [(2, -1, 1, -7), (1, 3, 2, 4), (-2, -2, 4, -11), (2, -3, 0, -14), (4, 1, 0, 119)]]
    variables = [pool.symbol(v) for v in "xyz"]
    equations = linear_products(pool, variables, planes)
    for order in itertools.permutations(range(3)):
        with pytest.raises(qv.HomotopyError) as error:
            qv.solve_numerical([equations[i] for i in order], variables)
        assert error.value.code == "E-HOMOTOPY-003", order


def test_points_no_certificate_covers_are_checked_for_a_curve(pool):
    # Five planes a product, the third product's first plane through the line
    # where the first two products' first planes meet: 125 paths, whose
    # count's basis lies past its allowance in these orders. The ends along
    # the line came back as 113 to 116 points, one to four of them
    # uncertified; the basis a larger allowance reaches shows the curve.
    planes = [[(-20, 0, 0, 19), (-8, -19, 8, -56), (-10, -7, -8, -95), (19, 11, -11, 83), (11, 7, -4, -7)],
              [(-9, 1, 6, -43), (14, -9, 18, -53), (-10, -19, 19, -25), (-14, -3, -11, 80), (1, -17, 7, 93)],
              [(-13, -3, -18, 167), (-17, 3, 4, 17), (-5, 17, 18, -40), (-19, 20, 1, -91), (5, 6, 14, 15)]]
    # The third product's first plane is 2·(first) − 3·(second): the line lies in all three.
    assert planes[2][0] == tuple(2 * a - 3 * b for a, b in zip(planes[0][0], planes[1][0]))
    variables = [pool.symbol(v) for v in "xyz"]
    equations = linear_products(pool, variables, planes)
    for order in [(0, 2, 1), (1, 2, 0), (2, 1, 0)]:
        with pytest.raises(qv.HomotopyError) as error:
            qv.solve_numerical([equations[i] for i in order], variables)
        assert error.value.code == "E-HOMOTOPY-003", order


def test_double_points_of_lines_keep_a_counted_run_answering(pool):
    # 81 paths among 67 points where lines meet, six of them where two
    # lines of one product meet a line of the other. The endgame leaves
    # some of those double points' paths unclosed; Newton ends them there,
    # the run's ends stay within the exact count, and the call answers:
    # every simple root certified, every other point one of the double
    # points.
    f_lines = [(1, 0, 2), (0, 1, 1), (0, 3, -2), (2, -1, -5), (2, -1, -3), (2, 3, 5), (3, -2, 1), (3, -1, -1),
               (3, 3, 5)]
    g_lines = [(0, 1, 0), (2, 0, 1), (3, 0, -1), (1, -2, -4), (1, 2, -4), (2, 1, 2), (2, 3, -3), (2, 3, 4),
               (3, -2, 4)]
    variables = [pool.symbol("x"), pool.symbol("y")]
    roots = linear_factor_roots([f_lines, g_lines])
    f, g = linear_products(pool, variables, [f_lines, g_lines])
    simple = [p for p, is_simple in roots.items() if is_simple]
    assert len(simple) == 61 and len(roots) == 67
    for equations in ([-6 * f, 3 * g], [3 * g, -6 * f]):
        sols = qv.solve_numerical(equations, variables)
        assert_each_root_certified(sols, simple)
        for s in sols:
            near = [p for p in roots if close(s.coordinates, [float(c) for c in p], 1e-9 if s.smale_certified else 1e-5)]
            assert near and (s.smale_certified or not roots[near[0]]), s.coordinates


# Products of lines (a, b, c) and planes (a, b, c, d) with a constant each,
# where factors repeat or three meet: double, triple and fourfold points
# beside simple ones, and the orders of the equations that were refused.
MULTIPLE_POINT_PRODUCTS = {
    "lines, 81 paths, fourfold points": (
        [-2, 18],
        [[(0, 1, 0), (1, -2, -2), (1, -2, 6), (1, 1, -4), (1, 0, 3), (1, 3, 5), (2, 0, -5), (2, 1, -6), (3, 0, -2)],
         [(0, 1, 2), (1, 0, -1), (2, -1, -1), (2, 1, 1), (3, 3, -2), (1, 1, 1), (1, 1, 1), (1, 0, 5), (1, 0, 5)]],
        [(0, 1), (1, 0)]),
    "lines, 81 paths, triple points": (
        [1, 6],
        [[(0, 1, 4), (0, 2, -1), (1, -1, -4), (2, -1, 5), (2, 1, 3), (2, 2, -3), (3, -2, 5), (2, 3, 6), (2, 3, 6)],
         [(0, 1, -5), (1, -3, -5), (1, 2, -4), (3, -1, 2), (3, 3, -2), (1, -1, -2), (1, -1, -2), (3, -1, 4),
          (3, -1, 4)]],
        [(0, 1)]),
    "planes, 100 paths, double points": (
        [2, 1, 1],
        [[(1, -1, 1, 2), (1, 3, 2, -8), (2, 3, 2, -2), (2, 3, 3, 3), (3, 2, 1, 0)],
         [(0, 0, 1, 1), (0, 3, -1, 5), (0, 1, 0, 0), (1, -2, -3, 4), (1, -1, -1, 2)],
         [(0, 1, -1, 7), (2, -3, 1, -6), (2, -2, -1, 2), (3, -2, -3, 0)]],
        [(0, 1, 2), (2, 1, 0)]),
}


@pytest.mark.parametrize("name", list(MULTIPLE_POINT_PRODUCTS))
def test_paths_into_multiple_points_answer_in_every_order(pool, name):
    # Newton runs some ends all the way into a double point whose
    # coordinates doubles hold exactly, where its last step is as small as
    # by a simple root: its two ends were one simple root counted once, the
    # run fell short of its paths and the call was refused. And a fourfold
    # point is pinned by doubles only to 10^-4 of its size, where a point
    # was taken for none. Every simple root comes back certified, and every
    # other point is one of the multiple points.
    constants, factors, orders = MULTIPLE_POINT_PRODUCTS[name]
    variables = [pool.symbol(v) for v in "xyz"[:len(factors)]]
    roots = linear_factor_roots(factors)
    equations = [pool.integer(c) * e for c, e in zip(constants, linear_products(pool, variables, factors))]
    simple = [p for p, is_simple in roots.items() if is_simple]
    assert simple and len(simple) < len(roots)
    for order in orders:
        sols = qv.solve_numerical([equations[i] for i in order], variables)
        assert_each_root_certified(sols, simple)
        for s in sols:
            near = [p for p in roots if close(s.coordinates, [float(c) for c in p], 1e-9 if s.smale_certified else 2e-3)]
            assert near and (s.smale_certified or not roots[near[0]]), (order, s.coordinates)


# Products of lines whose runs came back short of simple roots without an
# error: (constants, lines of each equation, whether the second equation is
# added to the first, times the multiplier).
SHORT_RUNS = {
    "lines, 81 paths, four simple roots on 3x + 3y = 2 beside double points": (
        [1, -6],
        [[(1, 0, -5), (1, 1, 0), (2, -3, -3), (2, 1, -4), (2, 3, 2), (3, 1, -2), (3, 2, -5), (3, 2, 1), (3, 2, 3)],
         [(1, 0, -6), (1, 0, -3), (0, 3, -2), (1, 1, -1), (1, 1, -1), (2, 1, -3), (3, 1, -4), (3, 3, -4), (3, 3, -2)]],
        None),
    "(-2g + h, g): ends on g = 0 where the first equation cancels to rounding": (
        [1, 1],
        [[(5, 1, 41), (5, 2, -41), (5, 1, -45), (1, 1, -56), (5, 1, -59), (-3, 0, -19), (5, 0, -13), (-2, 5, -81),
          (-1, -2, 76)],
         [(1, 0, -78), (0, 1, -96)]],
        -2),
}


@pytest.mark.parametrize("name", list(SHORT_RUNS))
def test_a_run_short_of_the_distinct_roots_does_not_answer(pool, x, y, name):
    # The first product lost four simple roots to paths that went into the
    # double points beside them; the second returned points of g = 0 that
    # are no roots (their own residual up to 10^11) in place of twelve
    # simple roots. The exact count of distinct solutions shows either run
    # short: every simple root comes back certified and every point is a
    # root, or the call fails.
    constants, factors, multiplier = SHORT_RUNS[name]
    roots = linear_factor_roots(factors)
    f, g = [pool.integer(c) * e for c, e in zip(constants, linear_products(pool, [x, y], factors))]
    if multiplier is not None:  # the products are g and h, the system (m·g + h, g): the roots of (g, h)
        f, g = pool.integer(multiplier) * f + g, f
    assert sum(roots.values()) > 4
    assert_right_or_refused([[f, g], [g, f]], [x, y], roots, 2e-3)


# --- one variable, and roots clustered far from the origin ---------------------------------


def real_roots_with_multiplicities(expr_text):
    """SymPy's real roots of a polynomial in x with their multiplicities."""
    t = sympy.Symbol("x")
    return sympy.Poly(sympy.sympify(expr_text.replace("^", "**"), locals={"x": t}), t).real_roots(multiple=False)


@pytest.mark.parametrize("text", [
    "(x - 1)*(x - 1 - 1/1000000000)",
    "(x - 1/3)*(x - 1/3 - 1/1000000000)",
    "x*(x - 100000000)*(x^2 + 1)*(x - 1)*(x + 2)",
    "x*(x - 100000000)*(x^2 + 1)^2",
    "(x - 1)*(x - 2)*(x - 3)*(x - 4)*(x - 5)*(x - 6)*(x - 7)*(x - 8)*(x - 9)*(x - 10)*(x - 11)*(x - 12)",
    "(x - 1)^3*(x^2 + 1)^33",
    "(x - 1)^3*(x^2 + 1)^5",
    "(x^2 - 2)^3*(x - 7/5)",
    "(1000*x - 7)*(1000*x - 7 - 1/1000000)*(x^2 + 1)",
    # Isolation listed a rational root twice, and the call refused them as
    # two roots at one double.
    "(x + 9)*(x + 8)*(x - 9)",
    "(x - 12)*(x - 1/10000)",
    "(x + 10)*(x + 861/100000)",
    "(x - 12)*(2*x + 9)*(x + 4)",
])
def test_one_equation_in_one_variable_answers_every_real_root(pool, x, text):
    # The roots are isolated exactly: a simple root comes back certified,
    # its enclosure holding it; a multiple one once, uncertified, at the
    # double nearest it. The paths refused Wilkinson's polynomial, the
    # triple root beside (x² + 1)^33 and the double pair beside 0 and 10^8.
    # Every number an exact integer of the pool: 1/3 is a rational, not a float.
    eq = eval(re.sub(r"(\d+)", r"I(\1)", text).replace("^", "**"), {"x": x, "I": pool.integer, "__builtins__": {}})
    t = sympy.Symbol("x")
    exact_eq = sympy.sympify(text.replace("^", "**"), locals={"x": t})
    exact = real_roots_with_multiplicities(text)
    sols = qv.solve_numerical([eq], [x])
    assert len(sols) == len(exact), (text, [s.coordinates for s in sols])
    with mpmath.workdps(50):
        for s, (root, multiplicity) in zip(sols, exact):
            value = mpmath.mpf(sympy.N(root, 50))
            assert abs(s.coordinates[0] - value) <= abs(value) * 2**-52, (text, s.coordinates)
            assert s.smale_certified == (multiplicity == 1), (text, s.coordinates)
            if multiplicity == 1:
                ball = s.enclosures()[0]
                assert mpmath.mpf(ball.lo) <= value <= mpmath.mpf(ball.hi), (text, s.coordinates)
            residual = abs(exact_eq.subs(t, sympy.Rational(s.coordinates[0])))
            assert abs(s.max_residual - float(residual)) <= 1e-6 * float(residual), (text, s.coordinates)
    # solve returns every point, the multiple roots among them.
    assert [d[x] for d in qv.solve([eq], [x], method="homotopy")] == [s.coordinates[0] for s in sols]


def test_roots_closer_than_a_double_apart_come_back_once_per_double_in_an_exact_enclosure(pool, x):
    # Roots 10^-13 to 10^-30 apart (1 and 1 + 10^-20 share a double): one
    # variable tracks no path, and the exact isolation separates them, so
    # each double nearest a root comes back once, its enclosure holding
    # every root that rounds to it (bounds read as doubles, rounded
    # outward); the call refused them with "path tracker failed".
    # A point standing for several roots carries no alpha certificate.
    seed = 5077
    rng = random.Random(seed)
    cases = [[F(1), 1 + F(1, 10 ** 20)], [F(-5, 8), F(-624999999999999999999999999999, 10 ** 30), F(8, 9)]]
    for _ in range(12):
        a = F(rng.choice([-1, 1]) * rng.randint(1, 999), rng.randint(1, 99)) * F(10) ** rng.randint(-3, 3)
        gap = F(rng.randint(1, 9), 10 ** rng.randint(13, 30)) * max(1, abs(a))
        cases.append(sorted({a, a + gap, F(rng.randint(-50, 50), rng.randint(1, 7))}))
    q = lambda r: pool.integer(r.numerator) / pool.integer(r.denominator)  # noqa: E731
    for roots in cases:
        sols = qv.solve_numerical([product(x - q(r) for r in roots)], [x])
        got = [s.coordinates[0] for s in sols]
        groups = {}
        for r in roots:
            groups.setdefault(float(r), []).append(r)  # float(Fraction) is the nearest double
        assert got == sorted(groups), (seed, roots, got)
        for s in sols:
            ball = s.enclosures()[0]
            assert all(F(ball.lo) <= r <= F(ball.hi) for r in groups[s.coordinates[0]]), (seed, roots, got)
            if len(groups[s.coordinates[0]]) > 1:
                assert not s.smale_certified, (seed, roots, got)


def test_a_root_past_the_doubles_never_comes_back_infinite(pool, x):
    # The nearest double of 10^400 is inf: such a root is refused as past the
    # double range, never returned as an infinite coordinate.
    for eq in [(x - 1) * (x - pool.integer(10**400)), x - 3 * pool.integer(2)**1023]:
        try:
            sols = qv.solve_numerical([eq], [x])
        except qv.HomotopyError:
            continue
        assert all(math.isfinite(c) for s in sols for c in s.coordinates), [s.coordinates for s in sols]


SHIFTED_LINES = {  # (x0, lines of f, lines of g), each line a·(x - x0) + b·y + c
    "nine points near (100307, -2)": (100307, [(-5, 4, 4), (2, -1, -14), (4, -2, -1)],
                                      [(-3, -1, -5), (-1, -4, 3), (4, 5, 14)]),
    "eight points near (99440, -3)": (99440, [(-2, 2, 11), (0, -1, -9), (-4, -3, -16)],
                                      [(-4, 4, -10), (4, -5, -14), (-3, -3, 9)]),
    "eight points near (99350, 4)": (99346, [(-4, 3, -10), (-3, 0, 15), (4, -2, -20)],
                                     [(0, -4, 12), (0, 2, -14), (1, 0, -7)]),
}


@pytest.mark.parametrize("name", list(SHIFTED_LINES))
def test_intersections_clustered_near_ten_to_the_five_come_back_in_either_order(pool, x, y, name):
    # Products of three lines each whose simple intersections lie within
    # tens of each other near x = 10^5: scaling alone put them 10^-4 apart
    # at size 1, every run lost a path and the call refused. Solved again
    # about their mean, each comes back certified in its enclosure.
    x0, f_lines, g_lines = SHIFTED_LINES[name]
    moved = [[(a, b, c - a * x0) for a, b, c in lines] for lines in (f_lines, g_lines)]
    meets = line_intersections(*moved)
    assert set(meets.values()) == {1}
    f, g = (product(a * x + b * y + c for a, b, c in lines) for lines in moved)
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == len(meets), (name, [s.coordinates for s in sols])
        assert_each_root_certified(sols, list(meets))


def test_a_dense_pair_moved_by_a_thousand_comes_back_in_either_order(pool, x, y):
    # Two dense cubics moved by (1000, ...): their nine solutions lie within
    # a few units of each other about 10^3; one is real and simple. Every
    # run lost a path; about the solutions' mean the root is certified.
    f = (-9 * x**3 + 3 * x**2 * y + 27003 * x**2 - 5 * x * y**2 - 6007 * x * y - 27005993 * x - 6 * y**3
         + 5007 * y**2 + 3006998 * y + 9002993003)
    g = (6 * x**3 - 3 * x**2 * y - 18007 * x**2 - x * y**2 + 6001 * x * y + 18014007 * x + 4 * y**3
         + 1004 * y**2 - 3001000 * y - 6007007005)
    assert real_solution_count([f, g], x, y) == 1
    for eqs in ([f, g], [g, f]):
        [s] = qv.solve_numerical(eqs, [x, y])
        check_solution(s, eqs, [x, y])


@pytest.mark.parametrize("name", ["roots near 8.3e9 and -2.0e10", "roots near -8.7e9 and 1.7e10"])
def test_far_roots_of_proportional_tops_answer_in_either_order(pool, x, y, name):
    # Tops proportional (f - 2g is of lower degree), four simple real roots
    # between 1 and 2·10^10: one order, or both, lost a path at every scale
    # tried and refused. About their mean each comes back certified.
    if name == "roots near 8.3e9 and -2.0e10":
        f = (2 * x**2 * y + 2 * x * y**2 + 27904123103 * x * y + 92843981375214195192 * x + 47919279112 * y
             + 419603960981391693992)
        g = (x**2 * y + x * y**2 + 13952061551 * x * y + 46421990684183701617 * x + 28124083797 * y
             + 238315063829514060874)
    else:
        f = (4 * x**2 * y + 6 * x * y**2 - 86300555269 * x * y + 283913699581590403714 * x + 25978696274 * y
             - 127607129347734372024)
        g = (2 * x**2 * y + 3 * x * y**2 - 43150277635 * x * y + 141956849793071437640 * x + 8628865461 * y
             - 43952591277341595396)
    X, Y = sympy.symbols("x y")
    exact_eqs = [sympy.sympify(str(e).replace("^", "**"), locals={"x": X, "y": Y}) for e in (f, g)]
    exact = [(sympy.N(r[X], 40), sympy.N(r[Y], 40)) for r in sympy.solve(exact_eqs, [X, Y], dict=True)
             if r[X].is_real and r[Y].is_real]
    assert len(exact) == 4
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == len(exact), [s.coordinates for s in sols]
        with mpmath.workdps(40):
            for root in exact:
                holders = [s for s in sols if s.smale_certified and all(
                    mpmath.mpf(b.lo) <= mpmath.mpf(v) <= mpmath.mpf(b.hi) for b, v in zip(s.enclosures(), root))]
                assert len(holders) == 1, (root, [s.coordinates for s in sols])


# --- curves among many paths, and systems whose every root is multiple ----------------


def curve_among_many_paths(pool, x, y, name):
    """The equations, the variables, and a point of the curve for a parameter t."""
    if name.startswith("two products of ten lines"):
        f = -3 * product([x + 3, y - 1, x - 2 * y - 3, x - y - 4, x - y + 1, 2 * x - 3 * y - 3, 2 * x - 2 * y - 1,
                          2 * x + 3 * y + 1, 2 * x + 3 * y + 2, 3 * x + 3 * y - 4])
        g = 8 * product([x - 3, x - 2, x + 3, x + 3 * y, 2 * x - 3, y + 5, x + 2 * y + 4, 2 * x - y + 5,
                         3 * x - 2 * y + 1, 3 * x - y + 1])
        eqs = [g, f] if name.endswith("g, f") else [f, g]
        return eqs, [x, y], lambda t: (-3, t)
    z = pool.symbol("z")
    eqs = [2 * product([2 * x + y - 1, 2 * x - 2 * z - 1, y - z + 1, x + y - 2 * z - 2, x + 2 * y - z + 3]),
           -2 * product([z - 1, 3 * x + 2 * y - 3 * z, x + y + 2 * z - 4, 2 * x + y - 2 * z - 4, 2 * x + y - z + 3]),
           -4 * product([x + z - 2, y - z - 2, x + y - 2 * z + 2, 2 * x + y - z + 2, 2 * x + 2 * y + z + 3])]
    if name.endswith("second order"):
        eqs = [eqs[1], eqs[2], eqs[0]]
    return eqs, [x, y, z], lambda t: (-4 - t, 6 + 3 * t, t)


@pytest.mark.parametrize("name", ["two products of ten lines through x = -3, f, g",
                                  "two products of ten lines through x = -3, g, f",
                                  "three products of five planes through one line, first order",
                                  "three products of five planes through one line, second order"])
def test_a_curve_among_more_paths_than_the_exact_count_takes_is_refused(pool, x, y, name):
    # 100 and 125 paths, past the small systems' exact count: the paths that
    # met the curve were dropped as complex and the isolated points came
    # back (68 and 80 of them) as if they were all the solutions.
    eqs, variables, on_curve = curve_among_many_paths(pool, x, y, name)
    for t in (Fraction(-7, 3), Fraction(0), Fraction(5, 2)):
        point = {str(v): c for v, c in zip(variables, on_curve(t))}
        for e in eqs:
            assert sympy.sympify(str(e).replace("^", "**")).subs(point) == 0
    with pytest.raises(qv.HomotopyError) as info:
        qv.solve_numerical(eqs, variables)
    assert info.value.code == "E-HOMOTOPY-003"
    assert "positive-dimensional" in str(info.value)


def test_a_system_whose_roots_are_all_multiple_answers_within_a_bound(tmp_path):
    # Squares of four lines against squares of four others: 64 paths, 16
    # roots each of multiplicity 4, no simple one. The count of distinct
    # roots ran for minutes on minimal polynomials of 10^5 bits; now it is
    # bounded and the call ends. Run apart, with a generous limit, so that a
    # call that never ends fails the test instead of the session.
    script = textwrap.dedent("""
        import quorvane as qv
        p = qv.ExprPool()
        x, y = p.symbol("x"), p.symbol("y")
        f = ((91*x + 392*y - 184)*(305*x + 366*y - 162)*(306*x - 283*y - 248)*(317*x + 202*y + 200))**2
        g = 4*((109*x + 350*y - 315)*(190*x - 38*y + 63)*(198*x - 326*y - 219)*(346*x - 37*y - 251))**2
        try:
            sols = qv.solve_numerical([f, g], [x, y])
        except qv.HomotopyError as e:
            print("refused", e.code)
        else:
            print("points", sum(s.smale_certified for s in sols), max((s.max_residual for s in sols), default=0.0))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=900, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    # No simple root to certify: a refusal, or uncertified roots only.
    assert done.stdout.startswith(("refused E-HOMOTOPY-", "points 0 ")), done.stdout


def test_roots_that_are_all_multiple_come_back_each_once(pool, x, y):
    # The same squares of lines: 16 points of multiplicity 4. Their distinct
    # count (the rank of the quotient's trace form, between two bounds
    # modulo a prime) is formed now, and the run whose 16 clusters match it
    # answers with each point once, uncertified.
    f_lines = [(91, 392, -184), (305, 366, -162), (306, -283, -248), (317, 202, 200)]
    g_lines = [(109, 350, -315), (190, -38, 63), (198, -326, -219), (346, -37, -251)]
    roots = linear_factor_roots([f_lines + f_lines, g_lines + g_lines])
    assert len(roots) == 16 and not any(roots.values())
    f, g = linear_products(pool, [x, y], [f_lines, g_lines])
    sols = qv.solve_numerical([f * f, 4 * g * g], [x, y])
    assert len(sols) == 16 and not any(s.smale_certified for s in sols)
    for p in roots:
        assert sum(close(s.coordinates, [float(c) for c in p], 1e-4) for s in sols) == 1, p


def test_a_system_of_planes_with_double_points_answers_within_a_bound(tmp_path):
    # 64 paths of products of planes, one factor squared: the distinct count
    # formed the radical for minutes (Buchberger on coefficients of 10^5
    # bits); it now takes a fraction of a second and the call answers, every
    # simple root certified. Run apart, with a generous limit. The ends go
    # through JSON as floats, which read back exactly (a shortest decimal
    # read as a fraction is not the float's value: 3.142857142857143 > 22/7).
    script = textwrap.dedent("""
        import itertools, json
        import quorvane as qv
        p = qv.ExprPool()
        x, y, z = p.symbol("x"), p.symbol("y"), p.symbol("z")
        eqs = [(y + 2*z - 3)*(x - 2*y - 2)*(x + z - 1)*(x + 2*y - 3),
               (2*y - z + 2)*(x + y + z - 3)*(x - 2*z + 4)**2,
               -2*(y - 2*z - 2)*(2*y - z + 3)*(x + y - z + 1)*(2*x - y - 1)]
        out = []
        for order in [(0, 1, 2), (1, 2, 0), (2, 0, 1)]:
            sols = qv.solve_numerical([eqs[i] for i in order], [x, y, z])
            out.append([[s.coordinates, s.smale_certified, [[b.lo, b.hi] for b in s.enclosures()]]
                        for s in sols])
        print(json.dumps(out))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=900, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    factors = [[(0, 1, 2, -3), (1, -2, 0, -2), (1, 0, 1, -1), (1, 2, 0, -3)],
               [(0, 2, -1, 2), (1, 1, 1, -3), (1, 0, -2, 4), (1, 0, -2, 4)],
               [(0, 1, -2, -2), (0, 2, -1, 3), (1, 1, -1, 1), (2, -1, 0, -1)]]
    roots = linear_factor_roots(factors)
    simple = [p for p, is_simple in roots.items() if is_simple]
    for answer in json.loads(done.stdout):
        for root in simple:
            assert any(cert and all(F(lo) <= v <= F(hi) for (lo, hi), v in zip(enc, root))
                       for _, cert, enc in answer), root
        for coordinates, cert, _ in answer:
            near = [p for p in roots if close(coordinates, [float(c) for c in p], 1e-9 if cert else 2e-3)]
            assert near and (cert or not roots[near[0]]), coordinates


# --- shared tops and large roots: every real root accounted for by the exact count ----------------


SHARED_TOPS = {
    # f - 2g = -4(x + 3750)(4x - 3y + 14000): the simple root (14800, 24400)
    # (Jacobian 371000) was lost in both orders, every point certified.
    "f, g": ("-96*x**3 + 72*x**2*y - 696016*x**2 + 270012*x*y - 1260116006*x + 45002*y - 209960000",
             "-48*x**3 + 36*x**2*y - 348000*x**2 + 135000*x*y - 630000003*x + y + 20000"),
    # Four simple roots; (500000, -750000) was lost.
    "A, B": ("6*x**2*y - 799996*x**2 - 2999989*x*y + 399999980000*x + 6*y**2 + 40000*y - 210000000000",
             "-3*x**2*y + 399998*x**2 + 1499993*x*y - 199999790000*x - 3*y**2 + 730000*y + 5000000000"),
}


def exact_real_solutions(texts):
    """SymPy's real solutions of two equations in x, y, exactly."""
    X, Y = sympy.symbols("x y")
    eqs = [sympy.sympify(t, locals={"x": X, "y": Y}) for t in texts]
    return [(F(str(s[X])), F(str(s[Y]))) for s in sympy.solve(eqs, [X, Y], dict=True)
            if s[X].is_real and s[Y].is_real]


def pool_expression(pool, x, y, text):
    return eval(re.sub(r"(\d+)", r"I(\1)", text), {"x": x, "y": y, "I": pool.integer, "__builtins__": {}})


@pytest.mark.parametrize("name", list(SHARED_TOPS))
def test_shared_tops_with_large_roots_answer_every_real_root_in_every_order(pool, x, y, name):
    texts = SHARED_TOPS[name]
    exact = exact_real_solutions(texts)
    assert len(exact) == (2 if name == "f, g" else 4)
    f, g = (pool_expression(pool, x, y, t) for t in texts)
    for eqs in ([f, g], [g, f]):
        for variables, roots in (([x, y], exact), ([y, x], [r[::-1] for r in exact])):
            sols = qv.solve_numerical(eqs, variables)
            assert len(sols) == len(roots), [s.coordinates for s in sols]
            assert_each_root_certified(sols, roots)
            assert len(qv.solve(eqs, variables, method="homotopy")) == len(roots)


def test_the_family_of_two_lines_and_shared_tops_answers_at_every_scale(pool, x, y):
    # g1 = Q + c·m·P and g0 = P + c'·g1 for two lines P, Q through a point
    # at 10^3 ... 10^7 (m a monomial of degree 2): the one solution is where
    # P and Q meet, and the paths to it were lost from 10^4 on (1.5 to 3.5%
    # of such systems), refusals climbing to 191 of 200 at 10^7.
    rng = random.Random(74)
    for k in (3, 4, 5, 6, 7):
        for _ in range(3):
            s = 10**k
            px, py = rng.randint(-9, 9) * s // 3 + rng.randint(-3, 3), rng.randint(-9, 9) * s // 3 + rng.randint(-3, 3)
            while True:
                (a1, b1), (a2, b2) = ((rng.randint(-5, 5), rng.randint(-5, 5)) for _ in range(2))
                if a1 * b2 - a2 * b1 != 0:
                    break
            P = a1 * x + b1 * y + pool.integer(-(a1 * px + b1 * py))
            Q = a2 * x + b2 * y + pool.integer(-(a2 * px + b2 * py))
            m = rng.choice([x * x, x * y, y * y])
            g1 = Q + rng.choice([1, 2, 3, -1, -2]) * m * P
            g0 = P + rng.choice([1, 2, -1, 3]) * g1
            for eqs in ([g0, g1], [g1, g0]):
                for variables, root in (([x, y], (F(px), F(py))), ([y, x], (F(py), F(px)))):
                    sols = qv.solve_numerical(eqs, variables)
                    assert len(sols) == 1, (k, str(g0), [s.coordinates for s in sols])
                    assert_each_root_certified(sols, [root])


def test_a_point_beside_a_double_root_is_exact_in_every_coordinate(pool, x, y):
    # (x - 7)^2·(x - 107) = 0, y = 7·10^8·(x - 7): the double root (7, 0)
    # came back as (7.000000016, 11.16), uncertified, and solve() passed it
    # on. It is now (7, 0), its enclosures proven by the exact count, and
    # solve() returns it beside the simple root.
    eqs = [(x - 7) ** 2 * (x - 107), y - pool.integer(700000000) * (x - 7)]
    for order, variables, double, simple in (([0, 1], [x, y], (7, 0), (107, 7 * 10**10)),
                                             ([1, 0], [y, x], (0, 7), (7 * 10**10, 107))):
        sols = qv.solve_numerical([eqs[i] for i in order], variables)
        assert [s.coordinates for s in sols] == sorted([[float(v) for v in double], [float(v) for v in simple]])
        for s in sols:
            root = double if not s.smale_certified else simple
            assert s.smale_certified == (root == simple)
            assert all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), root)), s.coordinates
        assert [[d[v] for v in variables] for d in qv.solve([eqs[i] for i in order], variables, method="homotopy")] \
            == [s.coordinates for s in sols]


ALL_MULTIPLE = {  # lines (a, b, c) of each equation's product, and the power of each product
    "cubes of three lines each, 81 paths": ([(1, 2, -3), (2, -1, 4), (3, 1, 1)], [(1, -3, 2), (2, 3, -5), (1, 1, 7)], 3),
    "squares of four lines each, 64 paths": ([(1, 2, -3), (2, -1, 4), (3, 1, 1), (5, -2, 1)],
                                             [(1, -3, 2), (2, 3, -5), (1, 1, 7), (4, 1, -3)], 2),
}


@pytest.mark.parametrize("name", list(ALL_MULTIPLE))
def test_systems_whose_roots_are_all_multiple_answer_each_root_once(pool, x, y, name):
    # Every root of multiplicity 4 or 9 (or more where lines meet thrice):
    # such systems refused after seconds in half the calls. Each root comes
    # back once, uncertified, at its nearest doubles and inside its
    # enclosures, in both orders.
    f_lines, g_lines, power = ALL_MULTIPLE[name]
    roots = line_intersections(f_lines, g_lines)
    f, g = (product(a * x + b * y + c for a, b, c in ls) ** power for ls in (f_lines, g_lines))
    for eqs in ([f, g], [g, f]):
        sols = qv.solve_numerical(eqs, [x, y])
        assert len(sols) == len(roots), [s.coordinates for s in sols]
        for s in sols:
            assert not s.smale_certified
            held = [p for p in roots if all(F(b.lo) <= v <= F(b.hi) for b, v in zip(s.enclosures(), p))]
            assert len(held) == 1 and s.coordinates == [float(v) for v in held[0]], s.coordinates
