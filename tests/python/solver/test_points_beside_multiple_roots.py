"""Systems of two equations with a multiple root, or with solutions that
share every double, answer from their exact real solutions: each solution
once at its nearest doubles, solutions that share them once there, a
certificate only for a simple solution alone at its point, every enclosure
holding the solutions it stands for. The solutions are found independently
from the two resultants, their real roots isolated by python-flint, and
checked by substitution at 300 bits."""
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
