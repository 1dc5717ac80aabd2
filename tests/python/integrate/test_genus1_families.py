"""Elementary integrands on genus-1 curves built as derivatives: the odd part
of log(A + sqrt(P)) whose norm A² − P has rational roots (cubic and quartic
P, fixed seeds), the odd part of log f_k for the function f_k with divisor
k·(P0) − k·∞ of a point P0 of order k = 4 … 9 on Kubert's curves (built by
Miller's loop here), each with and without an algebraic part (g·sqrt(P))′.
Every answer is differentiated by mpmath at 30 digits over the real line
where P > 0; the cubic families are all answered."""
import random
from fractions import Fraction as Fr

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")
mpmath = pytest.importorskip("mpmath")

from test_algebraic import value  # noqa: E402

X = sympy.Symbol("X")


def poly_expr(p, x, coeffs):
    out = p.integer(0)
    for k, c in enumerate(coeffs):
        c = Fr(c)
        if c:
            out = out + p.rational(c.numerator, c.denominator) * x**k
    return out

def coefficients(e):
    """The coefficients, lowest first, of a polynomial in X with rational coefficients."""
    c = sympy.Poly(e, X).all_coeffs()[::-1]
    return [Fr(int(sympy.numer(v)), int(sympy.denom(v))) for v in c]


def as_poly(c):
    return sum(sympy.Rational(v.numerator, v.denominator) * X**k for k, v in enumerate(c))


def squarefree(c):
    f = sympy.Poly([sympy.Rational(v.numerator, v.denominator) for v in reversed(c)], X)
    return sympy.degree(sympy.gcd(f, f.diff(X))) == 0

def log_family(rng, degree):
    """P = A² − N·c with N's roots rational: log(A + y) has rational zeros."""
    while True:
        roots = [Fr(rng.randint(-4, 4), rng.choice([1, 1, 2])) for _ in range(degree if degree == 3 else 3)]
        N = sympy.Integer(1)
        for r in roots:
            N *= X - sympy.Rational(r.numerator, r.denominator)
        if degree == 3:
            A = [Fr(rng.randint(-3, 3)), Fr(rng.randint(-2, 2))]
            P = coefficients(sympy.expand(as_poly(A)**2 + N))  # monic cubic
        else:
            A = [Fr(rng.randint(-3, 3)), Fr(rng.randint(-2, 2)), Fr(1)]
            P = coefficients(sympy.expand(as_poly(A)**2 - N))
        if len(P) == degree + 1 and P[-1] != 0 and squarefree(P):
            return A, P

def odd_log_integrand(p, x, A_expr, B_expr, P):
    y = qv.sqrt(poly_expr(p, x, P))
    f = qv.log(A_expr + B_expr * y) - qv.log(A_expr - B_expr * y)
    return qv.simplify(qv.diff(f, x).value).value * p.rational(1, 2)

def tate(k, t):
    t = Fr(t)
    b, c = {
        4: lambda: (t, Fr(0)),
        5: lambda: (t, t),
        6: lambda: (t + t * t, t),
        7: lambda: (t**3 - t**2, t**2 - t),
        8: lambda: ((2 * t - 1) * (t - 1), (2 * t - 1) * (t - 1) / t),
        9: lambda: (t * t * (t - 1) * (t * t - t + 1), t * t * (t - 1)),
    }[k]()
    lin = [-b, 1 - c]  # (1 − c)x − b
    P = coefficients(sympy.expand(X**3 - as_poly([b]) * X**2 + as_poly(lin)**2 / 4))
    return P, (Fr(0), -b / 2)

def miller(P, pt, k):
    """Factors (kind, data) with Π factor = f, div f = k·(pt) − k·∞, on Y² = P (monic cubic)."""
    a2, a4 = P[2], P[1]
    def add(p1, p2):
        (x1, y1), (x2, y2) = p1, p2
        if x1 == x2 and y1 == -y2:
            return None, ("v", x1)
        lam = (3*x1*x1 + 2*a2*x1 + a4) / (2*y1) if p1 == p2 else (y2 - y1) / (x2 - x1)
        nu = y1 - lam * x1
        x3 = lam*lam - a2 - x1 - x2
        return (x3, -(lam*x3 + nu)), ("l", lam, nu)
    num, den = [], []
    R = pt
    for i in range(1, k):
        S, line = add(R, pt)
        num.append(line)
        if S is not None:
            den.append(("v", S[0]))
        R = S
    assert R is None, "not of order k"
    return num, den

def factor_expr(p, x, y, f):
    if f[0] == "v":
        return x - p.rational(f[1].numerator, f[1].denominator)
    lam, nu = f[1], f[2]
    return y - p.rational(lam.numerator, lam.denominator) * x - p.rational(nu.numerator, nu.denominator)

def torsion_integrand(p, x, P, num, den):
    terms = []
    for sign in (1, -1):
        y = qv.sqrt(poly_expr(p, x, P)) * sign
        L = p.integer(0)
        for f in num:
            L = L + qv.log(factor_expr(p, x, y, f))
        for f in den:
            L = L - qv.log(factor_expr(p, x, y, f))
        terms.append(L)
    return qv.simplify(qv.diff(terms[0] - terms[1], x).value).value

def check(F, f, P):
    Pf = lambda t: sum(float(c) * t**i for i, c in enumerate(P))
    pts = [t / 7.0 for t in range(-60, 61) if Pf(t / 7.0) > 1e-3][::9]
    ok = 0
    with mpmath.workdps(30):
        for z in pts:
            z = mpmath.mpf(z)
            try:
                want = value(f, z)
                got = mpmath.diff(lambda s: value(F, s), z)
            except (ZeroDivisionError, ValueError):
                continue
            if abs(mpmath.im(got)) > 1e-15 or not mpmath.isfinite(want):
                continue
            if abs(got - want) > 1e-8 * (1 + abs(want)):
                return False
            ok += 1
    return ok >= 3

def cases(seed=53, count=30):
    rng = random.Random(seed)
    out = []
    for i in range(count):
        out.append(("log", 3 if i % 2 == 0 else 4, rng.randint(0, 10**6), i % 3))
    for k in range(4, 10):
        for j, t in enumerate((2, 3, -2, Fr(1, 2), -3)):
            out.append(("torsion", k, t, j % 3))
    return out


def with_algebraic_part(p, x, f, P, degree, seed):
    """f + (g·y)′ for a random g of the given degree (none for −1)."""
    if degree == 0:
        return f
    rng = random.Random(seed)
    g = poly_expr(p, x, [Fr(rng.randint(-3, 3), rng.choice([1, 2, 3])) for _ in range(degree)] + [Fr(rng.choice([1, -2, 3]))])
    return qv.simplify(f + qv.diff(g * qv.sqrt(poly_expr(p, x, P)), x).value).value

def build(p, x, case):
    kind, a, b, g = case
    if kind == "log":
        rng = random.Random(b)
        A, P = log_family(rng, a)
        f = odd_log_integrand(p, x, poly_expr(p, x, A), p.integer(1), P)
        return with_algebraic_part(p, x, f, P, g, b), P
    P, pt = tate(a, b)
    if not squarefree(P) or pt[1] == 0:
        return None, None
    num, den = miller(P, pt, a)
    return with_algebraic_part(p, x, torsion_integrand(p, x, P, num, den), P, g, a), P


@pytest.mark.parametrize("case", cases(), ids=str)
def test_genus1_log_families_are_integrated_back(case):
    p = qv.ExprPool()
    x = p.symbol("x")
    try:
        f, P = build(p, x, case)
    except AssertionError:
        pytest.skip("the parameter gives a point of smaller order")
    if f is None:
        pytest.skip("the parameter gives a singular curve")
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        # Residues above infinity on a quartic are not mapped onto the
        # model: refused, never a verdict.
        assert case[0] == "log" and case[1] == 4, str(e)
        assert e.code == "E-INT-001", str(e)
        return
    assert check(F, f, P), str(F)


@pytest.mark.parametrize("text, answered", [
    # An algebraic part above infinity together with one logarithm.
    ("sqrt(x**3 + 1)/x", True),
    ("(x**3 + 1)**(3/2)/x", True),
    # asinh(x²)/2: residues above infinity only, a unit x² + y of the quartic.
    ("x/sqrt(x**4 + 1)", True),
    # Refusals on genus-1 curves name genus 1.
    ("1/((x + 2)*sqrt(2*x**3 + x**2 - 4*x + 1))", False),
])
def test_genus1_answers_and_refusals(pool, x, text, answered):
    f = eval(text.replace("(3/2)", "pool.rational(3, 2)"), {"x": x, "sqrt": qv.sqrt, "pool": pool})
    if answered:
        F = qv.integrate(f, x).value
        assert check(F, f, [1, 0, 0, 1]), str(F)
        return
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(f, x)
    assert info.value.code == "E-INT-001"
    assert "genus ≥ 2" not in str(info.value)
    assert "genus 1" in str(info.value)


def test_poles_at_irrational_branch_points_leave_the_divisor_complete(pool, x):
    # 1/(x·sqrt(x³ + x + 1)): residues ±1 at (0, ±1), a point of infinite
    # order (PARI: ellorder(ellinit([0, 0, 0, 1, 1]), [0, 1]) = 0); the poles
    # of B = 1/(x·P) at the roots of P carry no residue.
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(1 / (x * qv.sqrt(x**3 + x + 1)), x)
    assert info.value.code == "E-INT-004", str(info.value)
