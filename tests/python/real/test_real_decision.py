"""decide, cad_project and cad_lift: the fixed sentences and refusals with
their codes, and random one-variable sentences against an exact oracle built
on SymPy's real-root isolation and Sturm counts, with every witness checked
exactly and sampling at random rational points."""
import random
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import poly_expr

sympy = pytest.importorskip("sympy")

X = sympy.Symbol("x")


def test_fixed_sentences(pool, x):
    i = pool.integer
    cases = [
        (qv.Exists(x, pool.pred_eq(x ** 2 - 2, i(0))), (True, {"x": "root of (x^2 + -2) in [-2, -1]"})),
        (qv.Exists(x, pool.pred_eq(x ** 2 - 4, i(0))), (True, {"x": "-2"})),
        (qv.Forall(x, pool.gt(x ** 2 + 1, i(0))), (True, None)),
        (qv.Forall(x, pool.ge(x ** 2, i(0))), (True, None)),
        (qv.Forall(x, pool.gt(x, i(0))), (False, None)),
        (qv.Exists(x, pool.gt(x, i(3))), (True, {"x": "4"})),
        (qv.Exists(x, qv.Not(pool.pred_eq(x ** 2, i(2)))), (True, {"x": "-3"})),
        (qv.And(qv.Exists(x, pool.gt(x, i(0))), pool.pred_true()), (True, {"x": "1"})),
        (pool.lt(i(1), i(2)), (True, None)),
        # Every section is tested: (x^2 - 2)^2 vanishes at +-sqrt(2) only.
        (qv.Forall(x, pool.gt((x ** 2 - 2) ** 2, i(0))), (False, None)),
        (qv.Exists(x, qv.And(pool.le(x ** 2 - 2, i(0)), pool.ge(x ** 2 - 2, i(0)))),
         (True, {"x": "root of (x^2 + -2) in [-2, -1]"})),
        (qv.Exists(x, qv.And(pool.pred_eq(x ** 2 - 2, i(0)), pool.gt(x, i(0)))),
         (True, {"x": "root of (x^2 + -2) in [1, 2]"})),
        # Rational roots that isolation leaves inside an interval are rational witnesses.
        (qv.Exists(x, pool.pred_eq(3 * x - 1, i(0))), (True, {"x": "1/3"})),
        (qv.Exists(x, qv.And(pool.pred_eq((99 * x - 70) * (x ** 2 - 2), i(0)), pool.gt(x, i(0)))),
         (True, {"x": "70/99"})),
    ]
    for sentence, expected in cases:
        assert qv.decide(sentence) == expected, str(sentence)


def test_refusals_carry_codes(pool, x, y):
    i = pool.integer
    remediation = ("use a purely polynomial constraint in one real variable without nested quantifiers; "
                   "multivariate QE is incremental")
    cases = [
        (qv.Exists(x, pool.lt(x, y)), "E-CAD-001",
         "CAD: quantifier-free body may only reference the bound variable (constants allowed)", remediation),
        (qv.Exists(x, qv.Exists(y, pool.lt(x, y))), "E-CAD-001", "CAD: nested quantifiers are not implemented",
         remediation),
        (qv.And(qv.Exists(x, pool.gt(x, i(0))), pool.lt(i(1), i(2))), "E-CAD-001",
         "CAD: sentence must begin with forall/exists after quantifiers are outermost", remediation),
        (pool.lt(x, i(1)), "E-CAD-001", "CAD: closed formula unexpectedly contains free symbols", remediation),
        (x, "E-LOGIC-001", "expression is not a predicate or quantified formula", None),
    ]
    for sentence, code, text, rem in cases:
        with pytest.raises(qv.CadError) as info:
            qv.decide(sentence)
        err = info.value
        assert (err.code, err.remediation, err.span) == (code, rem, None)
        assert str(err) == (text if rem is None else f"{text}\nRemediation: {rem}")
    with pytest.raises(qv.CadError) as info:
        qv.decide(qv.Exists(x, pool.gt(x, pool.rational(1, 2))))
    assert info.value.code == "E-POLY-002" and info.value.remediation is not None


def test_witness_of_a_variable_that_is_not_a_symbol(pool, x):
    with pytest.raises(TypeError, match="^CAD witness uses non-symbol ExprId \\(internal error\\)$"):
        qv.decide(qv.Exists(x + 1, pool.lt(pool.integer(1), pool.integer(2))))


def test_cad_project_and_lift(pool, x, y):
    i = pool.integer
    assert qv.cad_project([], x) == [] and qv.cad_lift([], x) == []
    assert qv.cad_project([x ** 2 + y ** 2 - 1], x) == [qv.poly_normal(4 * y ** 2 - 4, [y])]
    # A vanishing leading coefficient is part of the projection.
    assert qv.poly_normal(y ** 2 - 2, [y]) in qv.cad_project([(y ** 2 - 2) * x ** 2 + x + y], x)
    assert qv.cad_project([y - 1], x) == [qv.poly_normal(y - 1, [y])]
    roots = qv.cad_lift([x ** 2 - 2, x - 1], x)
    assert [(r.lo_exact(), r.hi_exact()) for r in roots] == [
        (("-2", "1"), ("-1", "1")), (("1", "1"), ("1", "1")), (("5", "4"), ("3", "2"))]
    assert len(qv.cad_lift([x ** 2 - 2], x)) == 2 and qv.cad_lift([x ** 2 - 2], x)[0].hi < 0
    one = qv.cad_lift([i(0), x - 1], x)
    assert len(one) == 1 and one[0].lo_exact() == one[0].hi_exact() == ("1", "1")
    assert qv.cad_lift([i(5)], x) == []
    with pytest.raises(qv.CadError) as info:
        qv.cad_lift([x * y], x)
    assert info.value.code == "E-POLY-001"
    with pytest.raises(qv.CadError) as info:
        qv.cad_project([qv.abs(x)], x)
    assert info.value.code == "E-DIFF-001"
    other = qv.ExprPool()
    z = other.symbol("z")
    with pytest.raises(ValueError, match="^cad_project expects all Expr in the same ExprPool$"):
        qv.cad_project([z], x)
    with pytest.raises(ValueError, match="^cad_lift expects all Expr in the same ExprPool$"):
        qv.cad_lift([x, z], x)
    with pytest.raises(TypeError, match="argument 'polys'"):
        qv.cad_lift([1], x)


def test_cad_project_marks_where_roots_meet_despite_common_factors(pool, x, y):
    # res(p, dp/dx) of a p with a repeated factor, and res(p, q) of two
    # polynomials sharing one, vanish identically; the projection still has to
    # hold y = 0, where the roots y, -y (and -y/2, 0) meet.
    X, Y = sympy.symbols("x y")

    def zeros(polys):
        return set().union(*[sympy.Poly(f, Y).real_roots() for f in polys if sympy.Poly(f, Y).degree() > 0])

    def expected(polys):
        """SymPy: discriminants of the squarefree parts, resultants of the
        cofactors left by the gcd, leading coefficients in x."""
        out, polys = [], [sympy.expand(p) for p in polys]
        for k, p in enumerate(polys):
            s = sympy.Poly(sympy.sqf_part(p), X, Y)
            out.append(sympy.discriminant(s.as_expr(), X))
            out.append(sympy.Poly(p, X).LC())
            for q in polys[k + 1:]:
                g = sympy.gcd(p, q)
                out.append(sympy.resultant(sympy.cancel(p / g), sympy.cancel(q / g), X))
        return zeros(out)

    X, Y = sympy.symbols("x y")
    for polys, sym in [([-x ** 2 * (2 * x + y)], [-X ** 2 * (2 * X + Y)]),
                       ([(x - y) ** 2 * (x + y)], [(X - Y) ** 2 * (X + Y)]),
                       ([(x - 1) * (x - y), (x - 1) * (x + y)], [(X - 1) * (X - Y), (X - 1) * (X + Y)])]:
        got = zeros([sympy.sympify(str(e).replace("^", "**")) for e in qv.cad_project(polys, x)])
        assert 0 in got and got == expected(sym), (polys, got)


# --- the oracle -----------------------------------------------------------------------


def roots_inside(q, a, b):
    """The number of roots of q in the open interval (a, b)."""
    return q.count_roots(a, b) - (q.eval(a) == 0) - (q.eval(b) == 0)


def cleaned(q, a, b):
    """The isolating interval (a, b) of a root of the squarefree q shrunk until
    neither end is a root of q (a neighbour's exact root may sit there)."""
    while a != b and (q.eval(a) == 0 or q.eval(b) == 0):
        m = (a + b) / 2
        if q.eval(m) == 0:
            return m, m
        if roots_inside(q, a, m) == 1:
            b = m
        else:
            a = m
    return a, b


def sign_at_root(p, q, interval):
    """Exact sign of the SymPy Poly p at the one root of the squarefree Poly
    q in the cleaned isolating interval (a, b)."""
    a, b = interval
    if a == b:
        return sympy.sign(p.eval(a))
    g = sympy.gcd(p, q)
    if g.degree() > 0 and g.count_roots(a, b) > 0:
        return 0
    # Shrink until p has no root in [a, b]; then its sign there is its sign at the root.
    while p.count_roots(a, b) > 0:
        m = (a + b) / 2
        if q.eval(m) == 0:
            return sympy.sign(p.eval(m))
        if roots_inside(q, a, m) == 1:
            b = m
        else:
            a = m
    return sympy.sign(p.eval(a))


def oracle_exists(diffs, holds):
    """Whether the body holds somewhere: at every distinct real root of the
    atoms' polynomials, between neighbours and beyond the ends."""
    q = sympy.Poly(1, X)
    for p in diffs:
        if not p.is_zero:
            q = sympy.Poly(sympy.lcm(q, sympy.Poly(sympy.sqf_part(p.as_expr()), X)), X)
    intervals = [cleaned(q, a, b) for (a, b), _ in q.intervals()] if q.degree() > 0 else []
    if not intervals:
        points = [sympy.Integer(0)]
    else:
        points = [intervals[0][0] - 1, intervals[-1][1] + 1]
        points += [(b1 + a2) / 2 for (_, b1), (a2, _) in zip(intervals, intervals[1:])]
    for t in points:
        if holds([sympy.sign(p.eval(t)) for p in diffs]):
            return True
    return any(holds([sign_at_root(p, q, iv) for p in diffs]) for iv in intervals)


RELATIONS = {"lt": lambda s: s < 0, "le": lambda s: s <= 0, "gt": lambda s: s > 0, "ge": lambda s: s >= 0,
             "eq": lambda s: s == 0, "ne": lambda s: s != 0}


def test_random_sentences_against_exact_roots(pool, x):
    rng = random.Random(1234)
    factors = [[-2, 0, 1], [-1, 1], [1, 1], [0, 1], [-1, 2], [-3, 0, 1], [1, 0, 1], [-2, 0, 0, 1], [-1, 3]]

    def random_poly():
        p = sympy.Poly(rng.randint(1, 3), X)
        for _ in range(rng.randint(1, 3)):
            p *= sympy.Poly(list(reversed(rng.choice(factors))), X)
        if rng.random() < 0.25:
            p += rng.randint(-2, 2)
        return p

    def to_expr(p):
        return poly_expr(pool, x, [int(c) for c in reversed(p.all_coeffs())])

    algebraic = 0
    for trial in range(60):
        kinds, diffs, atoms, negated = [], [], [], []
        for _ in range(rng.randint(2, 3)):
            p, q = random_poly(), (random_poly() if rng.random() < 0.5 else sympy.Poly(0, X))
            kind = rng.choice(list(RELATIONS))
            build = {"lt": pool.lt, "le": pool.le, "gt": pool.gt, "ge": pool.ge, "eq": pool.pred_eq,
                     "ne": pool.pred_ne}[kind]
            kinds.append(kind)
            diffs.append(p - q)
            neg = rng.random() < 0.3
            negated.append(neg)
            atom = build(to_expr(p), to_expr(q))
            atoms.append(qv.Not(atom) if neg else atom)
        conj = [rng.random() < 0.5 for _ in atoms]
        body = atoms[-1]
        for k in range(len(atoms) - 2, -1, -1):
            body = (qv.And if conj[k] else qv.Or)(atoms[k], body)

        def holds(signs):
            v = None
            for k in range(len(atoms) - 1, -1, -1):
                a = RELATIONS[kinds[k]](signs[k]) != negated[k]
                v = a if v is None else (a and v if conj[k] else a or v)
            return v

        expected = oracle_exists(diffs, holds)
        truth, witness = qv.decide(qv.Exists(x, body))
        assert truth == expected, (trial, str(body))
        assert qv.decide(qv.Forall(x, qv.Not(body))) == (not expected, None)
        if truth:
            value = witness["x"]
            if value.startswith("root of"):
                algebraic += 1
                poly_text, interval = value[len("root of "):].split(" in ")
                lo, hi = (Fraction(t) for t in interval.strip("[]").split(", "))
                f = sympy.Poly(sympy.sympify(poly_text.replace("^", "**")), X)
                lo, hi = sympy.Rational(lo), sympy.Rational(hi)
                assert f.is_irreducible and roots_inside(f, lo, hi) == 1 and f.eval(lo) * f.eval(hi) < 0
                assert f.degree() > 1, (trial, value)  # a rational root is written as a rational
                assert holds([sign_at_root(p, f, (lo, hi)) for p in diffs])
            else:
                t = sympy.Rational(value)
                assert holds([sympy.sign(p.eval(t)) for p in diffs]), (trial, value)
        for _ in range(10):
            t = sympy.Rational(rng.randint(-400, 400), 100)
            if holds([sympy.sign(p.eval(t)) for p in diffs]):
                assert truth, (trial, t)
                break
    assert algebraic >= 1
