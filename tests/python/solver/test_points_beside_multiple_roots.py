"""Systems of two equations with a multiple root, or with solutions that
share every double, answer from their exact real solutions: each solution
once at its nearest doubles, solutions that share them once there, a
certificate only for a simple solution alone at its point, every enclosure
holding the solutions it stands for. The solutions are found independently
from the two resultants, their real roots isolated by python-flint, and
checked by substitution at 300 bits."""
import random
import re
from fractions import Fraction

import flint
import mpmath
import pytest
import sympy

import quorvane as qv


def pool_expression(pool, x, y, text):
    return eval(re.sub(r"(\d+)", r"I(\1)", text), {"x": x, "y": y, "I": pool.integer, "__builtins__": {}})


def real_roots(poly, v):
    """The real roots of a polynomial in v as 300-bit balls, each with its
    multiplicity (python-flint's factorisation and root isolation)."""
    flint.ctx.prec = 300
    p = sympy.Poly(poly, v)
    scale = sympy.lcm([sympy.fraction(c)[1] for c in p.all_coeffs()])
    f = flint.fmpz_poly([int(c * scale) for c in reversed(p.all_coeffs())])
    out = []
    for factor, m in f.factor()[1]:
        if factor.degree() == 1:
            out.append((flint.arb(flint.fmpq(-int(factor[0]), int(factor[1]))), m))
            continue
        out += [(r.real, m) for r, _ in factor.complex_roots() if r.imag.is_zero()]
    return out


def exact_real_solutions(texts):
    """(x ball, y ball, simple) for each real solution: pairs of real roots
    of the two resultants at which both equations vanish to 300 bits."""
    X, Y = sympy.symbols("x y")
    eqs = [sympy.sympify(t, locals={"x": X, "y": Y}) for t in texts]
    xs, ys = real_roots(sympy.resultant(*eqs, Y), X), real_roots(sympy.resultant(*eqs, X), Y)
    mpmath.mp.prec = 300
    f = [sympy.lambdify((X, Y), e, "mpmath") for e in eqs]
    to_mpf = lambda b: mpmath.ldexp(int(b.mid().man_exp()[0]), int(b.mid().man_exp()[1]))  # noqa: E731
    out = []
    for bx, mx in xs:
        for by, my in ys:
            px, py = to_mpf(bx), to_mpf(by)
            size = 1 + abs(px) + abs(py)
            if all(abs(g(px, py)) < mpmath.mpf(2) ** -200 * size**6 for g in f):
                out.append((bx, by, mx == 1 and my == 1))
    return out


def middle(b):
    man, exp = b.mid().man_exp()
    return Fraction(int(man)) * Fraction(2) ** int(exp)


def nearest(b):
    return float(middle(b))  # float(Fraction) rounds once, to nearest


def holds(ball, b):
    return Fraction(ball.lo) <= middle(b) <= Fraction(ball.hi)


CASES = {
    # A double root (6, -6) beside two simple ones: Newton in balls at the
    # double root walked to a neighbour and certified it there, so no
    # region identified the solution and the call failed ("corrector").
    "double root (6, -6)": ("3/8*x**2 - 9/2*x - 9/2*y**2 - 53*y - 285/2",
                            "8/3*x**3 - 47*x**2 + 1/2*x*y + 279*x - 2/3*y**3 - 45/4*y**2 - 66*y - 675"),
    "double root at x = -15/8": ("-5/6*x**3 - 59/16*x**2 + 7*x*y + 1147/128*x - 2/7*y**3 + 9/7*y**2 + 1215/56*y"
                                 " + 243617/7168",
                                 "-1/6*x**2 + x*y + 11/8*x + 7/3*y**2 + 293/24*y + 5567/384"),
    "triple root 39/10 beside a simple root 8 ulps away": (
        "(x - 175640385467450018601213/45035996273704960000000)*(x - 85/9)*(x - 39/10)**3", "y - 2*x - 1"),
    # The simple root beside a triple one was certified 247 ulps off its
    # nearest double (the polished point, not the exact solution's).
    "simple root 1.3e-7 from a triple one": ("(x + 13)**3*(x + 1300000013/100000000)", "y - 2*x - 1"),
    # Two simple solutions 10^-20 apart share every double: one point, not
    # a refusal ("corrector") nor the point twice.
    "two solutions at one point of doubles": ("(x - 1)*(x - 1 - 1/100000000000000000000)", "y - x"),
    "tangent circles": ("x**2 + y**2 - 1", "(x - 2)**2 + y**2 - 1"),
}


@pytest.mark.parametrize("name", list(CASES))
def test_each_solution_comes_back_once_at_its_nearest_doubles_in_every_order(name):
    texts = CASES[name]
    exact = exact_real_solutions(texts)
    assert exact, name
    groups = {}
    for bx, by, simple in exact:
        groups.setdefault((nearest(bx), nearest(by)), []).append((bx, by, simple))
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    f, g = (pool_expression(pool, x, y, t) for t in texts)
    for eqs in ([f, g], [g, f]):
        for variables, flip in (([x, y], False), ([y, x], True)):
            sols = qv.solve_numerical(eqs, variables)
            points = [tuple(s.coordinates[::-1]) if flip else tuple(s.coordinates) for s in sols]
            assert sorted(points) == sorted(groups), (name, points, sorted(groups))
            for s, point in zip(sols, points):
                members = groups[point]
                balls = s.enclosures()[::-1] if flip else s.enclosures()
                assert all(holds(balls[0], bx) and holds(balls[1], by) for bx, by, _ in members), (name, point)
                if s.smale_certified:
                    assert len(members) == 1 and members[0][2], (name, point)
            homotopy = [tuple(d[v] for v in variables) for d in qv.solve(eqs, variables, method="homotopy")]
            assert homotopy == [tuple(s.coordinates) for s in sols], name


def test_a_simple_solution_beside_a_multiple_one_is_certified_at_its_nearest_doubles():
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    sols = qv.solve_numerical([pool_expression(pool, x, y, t) for t in CASES["simple root 1.3e-7 from a triple one"]],
                              [x, y])
    assert [(s.coordinates, s.smale_certified) for s in sols] == [([-13.00000013, -25.00000026], True),
                                                                  ([-13.0, -25.0], False)]


# --- points beside near-double roots on steep lines ------------------------------------------------
#
# f = (x - a)(x - a - gap)(x - b), g = y - slope·(x - a) + c: the solutions
# (r, slope·(r - a) - c) for r in a, a + gap, b, known exactly. Where the
# gap is below the doubles' reach of x, y is fixed by x's double only to
# |slope|·ulp(x): a certified point is the root's to that, and its region no
# wider than a few times it. A region of 10^25 about y's root, at y = 0.0,
# was certified before.


def steep_case_roots(a, gap, slope, c, b):
    return sorted({(r, slope * (r - a) - c) for r in (a, a + gap, b)})


def steep_case_equations(pool, x, y, a, gap, slope, c, b):
    R = lambda q: pool.integer(q.numerator) / pool.integer(q.denominator)  # noqa: E731
    return (x - R(a)) * (x - R(a + gap)) * (x - R(b)), y - R(slope) * (x - R(a)) + R(c)


def root_tolerances(root, slope):
    """How near a certified point is to its root: 2^-40 of each coordinate's
    size, and for y also |slope| times x's share."""
    tx = 2.0**-40 * max(1.0, abs(float(root[0])))
    return tx, 2.0**-40 * max(1.0, abs(float(root[1]))) + abs(float(slope)) * tx


def check_steep_answers(pool, x, y, case, check_with_mpmath=False):
    a, gap, slope, c, b = case
    roots = steep_case_roots(*case)
    f, g = steep_case_equations(pool, x, y, *case)
    for eqs in ([f, g], [g, f]):
        for variables, flip in (([x, y], False), ([y, x], True)):
            sols = qv.solve_numerical(eqs, variables)
            points = [tuple(s.coordinates[::-1]) if flip else tuple(s.coordinates) for s in sols]
            for s, point in zip(sols, points):
                balls = s.enclosures()[::-1] if flip else s.enclosures()
                # The root this point stands for: the one its enclosures hold
                # (two roots can share x's double; y tells them apart).
                held = [r for r in roots if all(Fraction(b.lo) <= v <= Fraction(b.hi) for b, v in zip(balls, r))]
                assert held, (case, point)
                if not s.smale_certified:
                    continue
                assert len(held) == 1, (case, point)
                tolerances = root_tolerances(held[0], slope)
                for v, r, b, t in zip(point, held[0], balls, tolerances):
                    assert abs(Fraction(v) - r) <= t and b.rad <= 16 * t, (case, point, [b.rad for b in balls])
                if check_with_mpmath:
                    # Newton at 60 digits from the point, an independent
                    # reading of the root: the one the enclosures hold.
                    mpmath.mp.dps = 60
                    A, G, S, C, B = (mpmath.mpf(q.numerator) / q.denominator for q in case)
                    system = lambda u, w: [(u - A) * (u - A - G) * (u - B), w - S * (u - A) + C]  # noqa: E731
                    found = mpmath.findroot(system, (mpmath.mpf(point[0]), mpmath.mpf(point[1])),
                                            tol=mpmath.mpf(10) ** -100)
                    for value, r in zip(found, held[0]):
                        assert abs(Fraction(str(value)) - r) <= Fraction(1, 10**30) * max(1, abs(r)), (case, found)
            homotopy = [tuple(d[v] for v in variables) for d in qv.solve(eqs, variables, method="homotopy")]
            assert homotopy == [tuple(s.coordinates) for s in sols], case


STEEP_CASES = {
    # The audit's: y came back 0.0 with a region of 1.7·10^25 about -15.1.
    "gap 1.9e-8, slope 1e8": (Fraction(-19), Fraction(19, 10**9), Fraction(10**8), Fraction(17), Fraction(0)),
    # (-0.057, 0.0) and (-0.056999999999943, 0.0) certified; the roots' y
    # are -4 and -3.99943.
    "gap 5.7e-14, slope 1e10": (Fraction(-57, 1000), Fraction(57, 10**15), Fraction(10**10), Fraction(4),
                                Fraction(0)),
}


@pytest.mark.parametrize("name", list(STEEP_CASES))
def test_a_certified_point_beside_a_near_double_root_holds_its_roots_value(pool, x, y, name):
    check_steep_answers(pool, x, y, STEEP_CASES[name], check_with_mpmath=True)


def test_near_double_roots_on_steep_lines_over_many_scales(pool, x, y):
    # Seeded: slopes 10^2 .. 10^12, gaps 10^-3 .. 10^-15, roots from 10^-5
    # to 10^6, in every order of equations and variables.
    rng = random.Random(8101)
    for _ in range(40):
        sign = lambda: rng.choice([-1, 1])  # noqa: E731
        case = (Fraction(rng.randint(-10**6, 10**6), 10**rng.randint(0, 5)),
                sign() * Fraction(rng.randint(1, 99), 10**rng.randint(4, 16)),
                sign() * Fraction(rng.randint(1, 9) * 10**rng.randint(2, 12)),
                Fraction(rng.randint(-100, 100), rng.randint(1, 10)),
                Fraction(rng.randint(-10**4, 10**4), rng.randint(1, 100)))
        check_steep_answers(pool, x, y, case)
