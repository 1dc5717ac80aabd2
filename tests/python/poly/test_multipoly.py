"""MultiPoly, MultiPolyFactorization, MultiPolyFp, RationalFunction and the
module functions resultant, subresultant_prs and poly_normal, cross-checked
by identity and against SymPy where it is installed."""
import itertools
import random
import re
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import value_at

try:
    import sympy
except ImportError:  # the peer is optional
    sympy = None


@pytest.fixture
def z(pool):
    return pool.symbol("z")


def mp(expr, vars):
    return qv.MultiPoly.from_symbolic(expr, vars)


def random_expr(rng, pool, syms, terms, max_exp, bound):
    """A random integer polynomial expression in `syms`."""
    e = pool.integer(0)
    for _ in range(terms):
        t = pool.integer(rng.randint(-bound, bound))
        for s in syms:
            t = t * s ** rng.randint(0, max_exp)
        e = e + t
    return e


# --- MultiPoly --------------------------------------------------------------------------------


def test_text_forms_and_queries(pool, x, y):
    p = mp(x * y - 3, [x, y])
    assert (str(p), repr(p)) == ("-3 + xy", "MultiPoly(-3 + x0x1)")
    zero = mp(pool.integer(0), [x])
    assert (str(zero), zero.total_degree(), zero.integer_content(), zero.is_zero()) == ("0", 0, "0", True)
    assert str(mp(-6 * x - 4, [x]).primitive_part()) == "-2 - 3x"
    assert mp(6 * x + 4, [x]).integer_content() == "2"
    assert mp(x**3 * y**4 + x, [x, y]).total_degree() == 7


def test_errors(pool, x, y):
    with pytest.raises(qv.FactorError) as e:
        mp(pool.integer(0), [x]).factor_z()
    assert e.value.code == "E-POLY-008"
    with pytest.raises(ValueError, match="^MultiPoly arithmetic requires matching variable lists$"):
        mp(x, [x, y]) + mp(x, [y, x])
    with pytest.raises(TypeError):
        mp(x, [x]) + 1
    with pytest.raises(ValueError, match="^gcd: incompatible variable lists or zero polynomial$"):
        mp(x, [x]).gcd(mp(pool.integer(0), [x]))
    with pytest.raises(qv.ConversionError) as e:
        qv.MultiPoly.from_symbolic(qv.sin(x), [x])
    assert e.value.code == "E-POLY-006"
    with pytest.raises(TypeError, match="argument 'vars'"):
        qv.MultiPoly.from_symbolic(x, "x")


def test_exponent_sums_and_sizes_are_refused(pool, x, y, z):
    top = x ** 4294967295
    assert str(mp(top, [x])) == "x^4294967295"
    for expr in (top * x, (x**65536) ** 65536, (x + y + z + 1) ** 1000000):
        with pytest.raises(qv.ConversionError) as e:
            mp(expr, [x, y, z])
        assert e.value.code == "E-POLY-004"


def test_refusal_states_the_estimate_it_refused(pool, x, y):
    # The estimate passes 64 bits here; it must not be printed as a wrapped
    # or truncated figure.
    with pytest.raises(qv.ConversionError, match="would need about 2\\^64 bits") as e:
        qv.poly_normal((x + y) ** 4294967295, [x, y])
    assert e.value.code == "E-POLY-004"


@pytest.mark.parametrize("op", ["divides", "//", "%"])
def test_division_by_zero_polynomial(pool, x, y, op):
    a, zero = mp(x + y, [x, y]), mp(pool.integer(0), [x, y])
    with pytest.raises(ZeroDivisionError):
        if op == "divides":
            a.divides(zero)
        elif op == "//":
            a // zero
        else:
            a % zero


def test_division(pool, x, y):
    a, b = mp(x**2 - y**2, [x, y]), mp(x - y, [x, y])
    assert str(a.divides(b)) == "y + x"
    assert a.divides(mp(x + 2 * y, [x, y])) is None
    q, r = a // mp(x + 2 * y, [x, y]), a % mp(x + 2 * y, [x, y])
    assert str(q * mp(x + 2 * y, [x, y]) + r) == str(a)


def test_a_product_of_many_term_pairs_runs_in_slices_and_multiplies_back(pool, x, y):
    # 10^4 by 4·10^4 terms: past the pairs one FLINT product may take, so the
    # longer factor goes in slices whose products are summed. The reference
    # sums products of a by pieces of b small enough to run whole.
    rng = random.Random(54)

    def dense_sum(v, n):
        return [pool.integer(rng.randint(-9, 9) or 1) * v**i for i in range(n)]

    a = mp(pool.add(dense_sum(x, 100)), [x, y]) * mp(pool.add(dense_sum(y, 100)), [x, y])
    b_x, b_y = mp(pool.add(dense_sum(x, 200)), [x, y]), dense_sum(y, 200)
    b = b_x * mp(pool.add(b_y), [x, y])
    product = a * b
    reference = mp(pool.integer(0), [x, y])
    for k in range(0, 200, 25):
        reference = reference + a * (b_x * mp(pool.add(b_y[k:k + 25]), [x, y]))
    assert str(product) == str(reference)
    assert str(b * a) == str(product)
    assert product.total_degree() == a.total_degree() + b.total_degree() == 596


MONOMIAL = re.compile(r"(\d*)((?:x\d+(?:\^\d+)?)*)$")


def terms_of(m, nvars):
    """{exponents: coefficient} of a MultiPoly, read from its repr (x0, x1, ...)."""
    body = repr(m)[len("MultiPoly("):-1]
    out = {}
    for sign, term in re.findall(r"(^-?|[+-] )([^ ]+)", "" if body == "0" else body):
        c, mono = MONOMIAL.match(term).groups()
        exps = [0] * nvars
        for v, k in re.findall(r"x(\d+)(?:\^(\d+))?", mono):
            exps[int(v)] = int(k or 1)
        out[tuple(exps)] = (-1 if sign.strip() == "-" else 1) * int(c or 1)
    return out


def coefficient(rng, bits):
    return rng.choice((-1, 1)) * ((1 << (bits - 1)) | rng.getrandbits(bits - 1) | 1)


def box_terms(rng, degrees, bits, keep=lambda exps: True):
    """A coefficient of exactly `bits` bits at each monomial within `degrees`."""
    return {e: coefficient(rng, bits) for e in itertools.product(*(range(d + 1) for d in degrees)) if keep(e)}


def spread_pair(rng, step, degree, bits):
    """1,500 terms each in one variable, `step` apart, the product's degree
    `degree` (b's last term placed to make it)."""
    a = {(k * step,): coefficient(rng, bits) for k in range(1500)}
    b = {(k * step,): coefficient(rng, bits) for k in range(1499)}
    b[(degree - 1499 * step,)] = coefficient(rng, bits)
    return a, b


def cancelling_pair(rng, bits):
    """S(x)·Y(y) and (1 - x)·R(x)·Y'(y), S = 1 + x + ... + x^200, R of degree
    150: the product is (1 - x^201)·R·Y·Y', its degrees 151 to 200 in x sums
    of many pairs that cancel to zero."""
    ys = [coefficient(rng, bits) for _ in range(21)]
    y2 = [coefficient(rng, bits) for _ in range(21)]
    r = [coefficient(rng, bits) for _ in range(151)]
    b = {}
    for i, c in enumerate(r):
        for j, d in enumerate(y2):
            b[(i, j)] = b.get((i, j), 0) + c * d
            b[(i + 1, j)] = b.get((i + 1, j), 0) - c * d
    return {(i, j): ys[j] for i in range(201) for j in range(21)}, b


# Operands at the edges of the routes a large product takes: FLINT's dense
# method where the array's bounds fail (the main variable's output degrees
# 299, 300, 301; the array over the others 300,000 and 300,001 entries;
# eight variables, past the array's seven), one variable (the product's
# degree at the term pairs, at a quarter of them with coefficients past a
# word between the operands), and sums that cancel.
DENSE_ROUTE_EDGES = [
    ("main degree 299", 2, lambda r: (box_terms(r, (149, 20), 64), box_terms(r, (149, 20), 64))),
    ("main degree 300", 2, lambda r: (box_terms(r, (149, 20), 128), box_terms(r, (150, 20), 128))),
    ("main degree 301", 2, lambda r: (box_terms(r, (150, 20), 1), box_terms(r, (150, 20), 200))),
    ("main degree 301, 3 variables", 3, lambda r: (box_terms(r, (150, 6, 5), 90), box_terms(r, (150, 5, 6), 70))),
    ("array of 300,000", 2, lambda r: tuple(box_terms(r, (1, d), 20, lambda e: e[1] % 14 == 0 or e[1] == d)
                                            for d in (149_999, 150_000))),
    ("array of 300,001", 2, lambda r: tuple(box_terms(r, (1, 150_000), 20, lambda e: e[1] % 14 == 0 or
                                                      e[1] == 150_000) for _ in range(2))),
    ("eight variables", 8, lambda r: tuple(box_terms(r, (2, 2, 2, 2, 1, 1, 1, 1), 128) for _ in range(2))),
    ("one variable, dense", 1, lambda r: (box_terms(r, (1999,), 3000), box_terms(r, (1499,), 33))),
    ("one variable, degree at the pairs", 1, lambda r: spread_pair(r, 750, 1500 * 1500, 32)),
    ("one variable, degree past the pairs", 1, lambda r: spread_pair(r, 750, 1500 * 1500 + 1, 32)),
    ("one variable, wide, degree at a quarter of the pairs", 1, lambda r: spread_pair(r, 187, 1500 * 1500 // 4, 40)),
    ("one variable, wide, degree past a quarter of the pairs", 1,
     lambda r: spread_pair(r, 187, 1500 * 1500 // 4 + 1, 40)),
    ("cancelling sums, main degree 352", 2, lambda r: cancelling_pair(r, 100)),
]


@pytest.mark.parametrize("name,nvars,operands", DENSE_ROUTE_EDGES, ids=[c[0] for c in DENSE_ROUTE_EDGES])
def test_dense_products_at_the_edges_of_their_routes_equal_flints(pool, name, nvars, operands):
    flint = pytest.importorskip("flint")
    a_terms, b_terms = operands(random.Random(name))
    syms = [pool.symbol(f"v{i}") for i in range(nvars)]

    def build(terms):
        return mp(pool.add([pool.integer(c) * pool.mul([s ** pool.integer(k) for s, k in zip(syms, e) if k])
                            for e, c in terms.items()]), syms)

    a, b = build(a_terms), build(b_terms)
    ctx = flint.fmpz_mpoly_ctx.get(tuple(f"v{i}" for i in range(nvars)), "lex")
    want = {e: int(c) for e, c in (ctx.from_dict(a_terms) * ctx.from_dict(b_terms)).to_dict().items()}
    product = a * b
    assert terms_of(product, nvars) == want
    assert str(b * a) == str(product)


def test_factor_list_multiplies_back_and_prints_without_pool(pool, x, y, z):
    rng = random.Random(4)
    for _ in range(6):
        f = random_expr(rng, pool, [x, y, z], 4, 2, 9)
        g = random_expr(rng, pool, [x, y, z], 4, 2, 9)
        p = mp(f * g * g, [x, y, z])
        if p.is_zero():
            continue
        fac = p.factor_z()
        product = mp(pool.integer(int(fac.unit)), [x, y, z])
        for factor, mult in fac.factor_list():
            assert str(factor) == repr(factor)[len("MultiPoly("):-1]  # no pool: x0, x1, x2
            for _ in range(mult):
                product = product * factor
        assert repr(product) == repr(p)


def test_gcd_divides_both_with_coprime_cofactors(pool, x, y, z):
    rng = random.Random(11)
    vars = [x, y, z]
    for _ in range(10):
        g, a, b = (random_expr(rng, pool, vars, 3, 2, 9) for _ in range(3))
        pa, pb = mp(g * a, vars), mp(g * b, vars)
        if pa.is_zero() or pb.is_zero():
            continue
        h = pa.gcd(pb)
        qa, qb = pa.divides(h), pb.divides(h)
        assert qa is not None and qb is not None
        assert str(qa.gcd(qb)) == "1"
        if sympy is not None:
            sx = sympy.symbols("x y z")
            env = dict(zip("xyz", sx))
            want = sympy.gcd(sympy.sympify(str_sympy(g * a), locals=env), sympy.sympify(str_sympy(g * b), locals=env))
            assert sympy.expand(want - sympy.sympify(sympy_of(h, vars), locals=env)) == 0 or \
                sympy.expand(want + sympy.sympify(sympy_of(h, vars), locals=env)) == 0


def str_sympy(expr):
    return str(expr).replace("^", "**")


def sympy_of(p, vars):
    """A SymPy-readable text of a MultiPoly printed with pool names x, y, z."""
    import re
    out = str(p)
    out = re.sub(r"(\d)([xyz])", r"\1*\2", out)
    out = re.sub(r"([xyz](?:\^\d+)?)(?=[xyz])", r"\1*", out)
    return out.replace("^", "**")


def _poly_terms(expr, names):
    """{exponent tuple: Fraction} of a sum of monomials, read through Expr.node()."""
    out = {}
    view = expr.node()
    for term in (view[1] if view[0] == "add" else [expr]):
        tv = term.node()
        exps, coeff = [0] * len(names), Fraction(1)
        for f in (tv[1] if tv[0] == "mul" else [term]):
            fv = f.node()
            if fv[0] == "symbol":
                exps[names.index(fv[1])] += 1
            elif fv[0] == "pow":
                exps[names.index(fv[1].node()[1])] += int(fv[2].node()[1])
            else:
                coeff *= value_at(f, {})
        key = tuple(exps)
        out[key] = out.get(key, 0) + coeff
    return {k: v for k, v in out.items() if v}


def test_horner_chains_in_several_variables(pool, x, y, z):
    """Chains e <- e*m + c and e <- c*v + e*m*w over three variables, with
    subterms used twice, negative coefficients that cancel and rational
    constants: each level's pending monomial must land every term where it
    belongs. Every conversion that builds term maps sees the same chains and
    must agree with a reference expanded here, term by term."""
    names = ["x", "y", "z"]
    syms = [x, y, z]
    rng = random.Random(45)

    def mono(exps, c):
        return {tuple(exps): Fraction(c)}

    def times(p, q):
        out = {}
        for a, ca in p.items():
            for b, cb in q.items():
                k = tuple(i + j for i, j in zip(a, b))
                out[k] = out.get(k, 0) + ca * cb
        return {k: v for k, v in out.items() if v}

    def plus(p, q):
        out = dict(p)
        for k, v in q.items():
            out[k] = out.get(k, 0) + v
        return {k: v for k, v in out.items() if v}

    for trial in range(25):
        e, ref = x + 2, plus(mono([1, 0, 0], 1), mono([0, 0, 0], 2))
        for _ in range(rng.randint(1, 16)):
            i, k, a, c = rng.randrange(3), rng.choice([1, 1, 2, 5]), rng.choice([1, 1, -1, 3]), rng.randint(-2, 2)
            exps = [0, 0, 0]
            exps[i] = k
            m, mref = a * syms[i] ** k, mono(exps, a)
            if rng.random() < 0.3:
                # the chain so far appears twice: once shifted, once as it is
                e, ref = e * m + e - c, plus(plus(times(ref, mref), ref), mono([0, 0, 0], -c))
            else:
                e, ref = e * m + c, plus(times(ref, mref), mono([0, 0, 0], c))
        assert _poly_terms(qv.poly_normal(e, syms), names) == ref
        assert str(qv.MultiPoly.from_symbolic(e, syms)) == str(qv.MultiPoly.from_symbolic(qv.poly_normal(e, syms), syms))
        half = e * pool.rational(1, 2) + pool.rational(1, 3) * y
        want = plus({k: v / 2 for k, v in ref.items()}, mono([0, 1, 0], Fraction(1, 3)))
        assert _poly_terms(qv.simplify_expanded(half).value, names) == want
        if sympy is not None and trial < 3:
            sx, sy, sz = sympy.symbols("x y z")
            flat = sympy.Poly(sympy.sympify(str(e).replace("^", "**")), sx, sy, sz)
            assert {k: Fraction(int(v)) for k, v in flat.terms()} == ref


# --- poly_normal and resultants ------------------------------------------------------------------


def test_poly_normal(pool, x, y):
    n = qv.poly_normal((x + 1) * (x - 1), [x])
    assert str(mp(n, [x])) == "-1 + x^2"
    with pytest.raises(qv.ConversionError) as e:
        qv.poly_normal(x * y, [x])
    assert e.value.code == "E-POLY-001"
    rng = random.Random(3)
    for _ in range(10):
        e = random_expr(rng, pool, [x, y], 3, 3, 20) * random_expr(rng, pool, [x, y], 3, 3, 20)
        normal = qv.poly_normal(e, [x, y])
        for _ in range(3):
            env = {"x": Fraction(rng.randint(-9, 9)), "y": Fraction(rng.randint(-9, 9))}
            assert value_at(normal, env) == value_at(e, env)


def test_resultant(pool, x, y):
    r = qv.resultant(x**2 + y**2 - 1, y - x, y)
    assert str(mp(r.value, [x])) == "-1 + 2x^2"
    assert [s["rule"] for s in r.steps] == ["Resultant"]
    assert str(qv.resultant(x**2 + 1, x - 2, x).value) == "5"
    assert str(qv.resultant(x**2 - 1, x - 1, x).value) == "0"
    with pytest.raises(qv.ResultantError) as e:
        qv.resultant(x + pool.rational(1, 2), x, x)
    assert e.value.code == "E-RES-001"
    assert str(e.value).startswith("not a polynomial: ")


def test_resultant_against_sympy(pool, x, y):
    if sympy is None:
        pytest.skip("SymPy not installed")
    rng = random.Random(8)
    sx, sy = sympy.symbols("x y")
    for _ in range(8):
        p = random_expr(rng, pool, [x, y], 3, 2, 9)
        q = random_expr(rng, pool, [x, y], 3, 2, 9)
        ours = qv.resultant(p, q, x).value
        theirs = sympy.resultant(sympy.sympify(str_sympy(p), locals={"x": sx, "y": sy}),
                                 sympy.sympify(str_sympy(q), locals={"x": sx, "y": sy}), sx)
        for v in range(-3, 4):
            assert value_at(ours, {"y": Fraction(v)}) == Fraction(int(theirs.subs(sy, v)))


def test_univariate_resultant_modulo_primes_against_the_root_product(pool, x):
    # Res(a, b) = lc(a)^deg b * prod b(r) over the roots r of a, checked by
    # the product for a of degree 1 and 2, by SymPy when a is the longer, and
    # by Res(a, b) = (-1)^(deg a deg b) Res(b, a) in the other order.
    rng = random.Random(28)
    sx = sympy.Symbol("x") if sympy is not None else None
    def poly(coeffs):
        return pool.add([pool.integer(c) * x ** pool.integer(i) for i, c in enumerate(coeffs)])
    def res(ca, cb):
        return int(str(qv.resultant(poly(ca), poly(cb), x).value))
    assert res([-3, 2], [5, 0, 1]) == 2**2 * (Fraction(3, 2) ** 2 + 5)
    assert res([5, 0, 1], [-1, 1]) == 6 and res([-1, 0, 1], [-1, 1]) == 0
    for trial in range(30):
        da, db = rng.randint(1, 25), rng.randint(1, 25)
        ca = [rng.randint(-2**70, 2**70) for _ in range(da)] + [rng.choice([-1, 1]) * rng.randint(1, 2**70)]
        cb = [rng.randint(-9, 9) for _ in range(db)] + [rng.choice([-9, 9])]
        if trial % 6 == 0:
            cb = [c * 3 for c in ca]  # a common factor
        ours = res(ca, cb)
        assert ours == (-1) ** (da * len(cb[1:])) * res(cb, ca)
        if sympy is not None and da >= db:
            assert ours == sympy.resultant(sum(c * sx**i for i, c in enumerate(ca)),
                                           sum(c * sx**i for i, c in enumerate(cb)), sx)


def test_subresultant_prs(pool, x, y):
    seq = qv.subresultant_prs(x - 1, x**2 - 1, x)
    assert [str(mp(s, [x])) for s in seq] == ["-1 + x^2", "-1 + x"]
    assert all(type(s) is qv.Expr for s in seq)
    seq = qv.subresultant_prs(3 * x**2 + 2 * x + 1, x**2 + 2, x)
    assert [str(mp(s, [x])) for s in seq] == ["1 + 2x + 3x^2", "2 + x^2", "5 - 2x", "33"]
    with pytest.raises(qv.ResultantError) as e:
        qv.subresultant_prs(x + y, x, x)
    assert e.value.code == "E-RES-001"


# --- RationalFunction ---------------------------------------------------------------------------


def test_rational_function_constructor(pool, x, y):
    up = lambda e, v: qv.UniPoly.from_symbolic(e, v)  # noqa: E731
    r = qv.RationalFunction(up(x**2 - 1, x), up(x - 1, x))
    assert (str(r), repr(r), str(r.denom())) == ("1 + x0", "RationalFunction(1 + x0)", "1")
    with pytest.raises(qv.ConversionError) as e:
        qv.RationalFunction(up(x, x), up(pool.integer(0), x))
    assert e.value.code == "E-POLY-007"
    neg = qv.RationalFunction(up(x, x), up(-2 * x - 1, x))
    assert str(neg) == "(-x0) / (1 + 2x0)"


def test_rational_function_over_different_variables_never_cancels(pool, x, y):
    """(x^2 - 1)/(y - 1): each variable keeps its own place; nothing cancels."""
    up = lambda e, v: qv.UniPoly.from_symbolic(e, v)  # noqa: E731
    r = qv.RationalFunction(up(x**2 - 1, x), up(y - 1, y))
    assert str(r) == "(-1 + x0^2) / (-1 + x1)"
    # Over the list [x, y] it combines with rational functions of that list
    # (and the product takes the pool of the operand that has one).
    s = qv.RationalFunction.from_symbolic(y - 1, pool.integer(1), [x, y])
    assert str(r * s) == "-1 + x^2"


def test_rational_function_arithmetic(pool, x, y):
    r = qv.RationalFunction.from_symbolic(x, x * y, [x, y])
    assert str(r) == "(1) / (y)"
    assert str(r + r) == "(2) / (y)"
    assert str((-r).denom()) == str(r.denom())
    assert (r - r).is_zero()
    with pytest.raises(qv.ConversionError) as e:
        r / (r - r)
    assert e.value.code == "E-POLY-007" and e.value.remediation is None
    with pytest.raises(TypeError):
        r + 1


def test_rational_function_equals_input_at_random_points(pool, x, y):
    rng = random.Random(21)
    for _ in range(10):
        g = random_expr(rng, pool, [x, y], 2, 2, 5)
        n = g * random_expr(rng, pool, [x, y], 3, 2, 5)
        d = g * random_expr(rng, pool, [x, y], 3, 2, 5)
        try:
            r = qv.RationalFunction.from_symbolic(n, d, [x, y])
        except qv.ConversionError:
            continue  # a zero denominator
        rn = qv.poly_normal(n, [x, y])  # the input, evaluated exactly
        for _ in range(4):
            env = {"x": Fraction(rng.randint(-30, 30), rng.randint(1, 7)),
                   "y": Fraction(rng.randint(-30, 30), rng.randint(1, 7))}
            dv = value_at(d, env)
            num = value_of_multipoly(r.numer(), env)
            den = value_of_multipoly(r.denom(), env)
            if dv == 0 or den == 0:
                continue
            assert value_at(rn, env) / dv == num / den


def value_of_multipoly(p, env):
    import re
    total = Fraction(0)
    text = str(p).replace(" - ", " + -")
    for term in text.split(" + "):
        m = re.fullmatch(r"(-?)(\d*)((?:[xy](?:\^\d+)?)*)", term)
        sign = -1 if m.group(1) else 1
        coeff = int(m.group(2)) if m.group(2) else 1
        v = Fraction(sign * coeff)
        for name, exp in re.findall(r"([xy])(?:\^(\d+))?", m.group(3)):
            v *= env[name] ** (int(exp) if exp else 1)
        total += v
    return total


def test_rational_functions_over_different_lists_do_not_combine(pool, x, y):
    r = qv.RationalFunction.from_symbolic(x, y, [x, y])
    s = qv.RationalFunction.from_symbolic(x, y, [y, x])
    with pytest.raises(BaseException, match="share the same variable list") as e:
        r + s
    assert type(e.value).__name__ == "InternalError"


def test_variables_of_another_pool_are_refused(pool, x):
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        qv.MultiPoly.from_symbolic(x, [other])
    with pytest.raises(qv.PoolError):
        qv.poly_normal(x, [other])


def test_divisions_with_outsized_quotients_are_refused(pool, x, y):
    """(x^(2^32-1) + 1) / (x^2 + 1) would build 2^31 quotient terms first."""
    a = mp(x**4294967295 + 1, [x])
    b = mp(x**2 + 1, [x])
    for divide in (a.divides, lambda d: a // d, lambda d: a % d):
        with pytest.raises(ValueError, match="size cap"):
            divide(b)
    # A monomial divisor maps terms one to one: never refused.
    assert str(mp(x**4294967295 * y, [x, y]).divides(mp(x * y, [x, y]))) == "x^4294967294"
    with pytest.raises(qv.ResultantError, match="^resultant: ") as info:
        qv.resultant(x**2 * y**4294967295 + 1, x - y, x)
    assert info.value.code == "E-RES-002"


def sparse_product_pair(pool):
    """Two 3-term polynomials in four variables with 316-bit coefficients and
    degrees up to 15: the dense size bound is about 10^11 bits, the resultant
    has 26 terms."""
    x, y, z, w = (pool.symbol(n) for n in "xyzw")
    rng = random.Random(1)

    def poly():
        e = pool.integer(0)
        for _ in range(3):
            t = pool.integer(rng.getrandbits(316) + 1)
            for v in (x, y, z, w):
                t = t * v ** rng.randint(0, 15)
            e = e + t
        return e

    return poly(), poly(), x


def test_resultant_size_bound_follows_sparse_inputs(pool):
    p, q, x = sparse_product_pair(pool)
    r = qv.resultant(p, q, x).value
    sympy = pytest.importorskip("sympy")
    names = {s: sympy.Symbol(s) for s in "xyzw"}
    sp, sq = (sympy.sympify(str(e).replace("^", "**"), locals=names) for e in (p, q))
    expected = sympy.resultant(sp, sq, names["x"])
    assert sympy.expand(sympy.sympify(str(r).replace("^", "**"), locals=names) - expected) == 0


def test_simplify_expanded_goes_through_flint_for_polynomials(pool, x, y, z):
    e = (x + y + z + 1) ** 20
    r = qv.simplify_expanded(e)
    assert [s["rule"] for s in r.steps] == ["expand_pow"]
    assert len(r.value.node()[1]) == 1771
    rng = random.Random(2)
    for _ in range(3):
        env = {n: Fraction(rng.randint(-5, 5), rng.randint(1, 3)) for n in "xyz"}
        assert value_at(r.value, env) == value_at(e, env)
    # Already expanded: nothing left to do.
    assert qv.simplify_expanded(r.value).steps == []
    # Rational coefficients are exact.
    half = qv.simplify_expanded((x * pool.rational(1, 2) + 1) ** 2)
    env = {"x": Fraction(3, 7)}
    assert value_at(half.value, env) == (Fraction(3, 14) + 1) ** 2


def test_many_symbols_route_around_the_packed_form(pool):
    """Past 1024 symbols a packed term map costs memory quadratic in a plain
    sum of them: simplify_expanded takes the rule path, resultant refuses."""
    s = [pool.symbol(f"s{i}") for i in range(1500)]
    rest = pool.add(s[2:])
    e = (s[0] + s[1]) * (s[0] - s[1]) + rest
    expanded = qv.simplify_expanded(e).value
    # One flat sum: s0^2, -s1^2 and the 1498 others, equal to e everywhere.
    assert expanded.node()[0] == "add" and len(expanded.node()[1]) == 1500
    rng = random.Random(7)
    env = {f"s{i}": Fraction(rng.randint(-9, 9), rng.randint(1, 4)) for i in range(1500)}
    assert value_at(expanded, env) == value_at(e, env)
    with pytest.raises(qv.ResultantError, match="1500 symbols") as info:
        qv.resultant(pool.add(s), s[0] ** 2 - 2, s[0])
    assert info.value.code == "E-RES-002"


# FLINT's power under an address-space limit a little above what the
# process maps (in a child): (1 + a + b + c + d + e)^40 is 1.2 million terms
# of up to 91 bits, 90 MiB at FLINT's peak. The power was never estimated:
# at +32 and +64 MiB GMP ended the process inside it ("Cannot reallocate
# memory"). Each margin gives the power, divisible by its base, or a
# MemoryError naming its sizes.
POWER_UNDER_A_LIMIT = """
import resource
import quorvane as qv
p = qv.ExprPool()
v = [p.symbol(c) for c in "abcde"]
base = p.add(v) + 1
for margin in (32, 64, 128):
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
    resource.setrlimit(resource.RLIMIT_AS, (mapped + margin * 2**20, resource.RLIM_INFINITY))
    try:
        power = qv.MultiPoly.from_symbolic(base ** p.integer(40), v)
    except MemoryError as e:
        print(margin, 'MemoryError', e, flush=True)
        continue
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    quotient = power.divides(qv.MultiPoly.from_symbolic(base, v))
    print(margin, 'answered', power.total_degree(), quotient is not None and quotient.total_degree(), flush=True)
"""


def test_a_power_under_a_tight_address_limit_answers_or_raises_memory_error():
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", POWER_UNDER_A_LIMIT], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    lines = done.stdout.strip().splitlines()
    assert [int(line.split()[0]) for line in lines] == [32, 64, 128], done.stdout
    for line in lines:
        assert line.endswith("answered 40 39") or (line.split()[1] == "MemoryError" and "would need about" in line), line


# Few terms of very wide coefficients under an address-space limit a little
# above what the process maps (a fresh child for each margin): 45 by 45
# terms of 260,000 bits in x, y, z (each degree up to 9) make 1,546
# terms of 520,000 bits, 100 MiB. The product runs in slices of a few terms
# to hear a stop; their products were held until they filled twice the
# terms the product can have, then copied into the sum, so it was refused
# ("a sum of polynomials would need about 127 MiB") at +128, +160 and +192
# MiB, where the whole product fits. Each margin gives the product, equal to
# the sum of a's products by pieces of b made with the limit lifted.
WIDE_PRODUCT_UNDER_A_LIMIT = """
import random, resource, sys
import quorvane as qv
p = qv.ExprPool()
v = [p.symbol(c) for c in "xyz"]
rng = random.Random(45)

def terms():
    out, seen = [], set()
    while len(out) < 45:
        e = tuple(rng.randrange(10) for _ in range(3))
        if e not in seen:
            seen.add(e)
            out.append(p.integer(rng.getrandbits(260_000) | 1) * p.mul([s ** p.integer(k) for s, k in zip(v, e)]))
    return out

ta, tb = terms(), terms()
a, b = qv.MultiPoly.from_symbolic(p.add(ta), v), qv.MultiPoly.from_symbolic(p.add(tb), v)
mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + int(sys.argv[1]) * 2**20, resource.RLIM_INFINITY))
try:
    product = a * b
except MemoryError as e:
    print('MemoryError', e)
    sys.exit(0)
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
reference = qv.MultiPoly.from_symbolic(p.integer(0), v)
for k in range(0, 45, 5):
    reference = reference + a * qv.MultiPoly.from_symbolic(p.add(tb[k:k + 5]), v)
print('answered', product.total_degree(), (product - reference).is_zero())
"""


@pytest.mark.parametrize("margin", [128, 160, 192])
def test_a_product_of_few_very_wide_terms_answers_under_a_tight_address_limit(margin):
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", WIDE_PRODUCT_UNDER_A_LIMIT, str(margin)], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    assert done.stdout.strip() == "answered 49 True", done.stdout


# Sparse products past the first slice: FLINT's heap runs them whole, here
# while they are short (wide coefficients cost it less a pair than a slice's
# size supposes), on a helper thread while the caller polls up to a few
# seconds, and coefficients past a word cross back from the helper as GMP
# integers. Each case sits at the edge of a route; the reference sums
# products of a by pieces of b each too small to leave the one FLINT call.
@pytest.mark.parametrize("nvars,a_terms,b_terms,bits", [
    (5, 1400, 1550, 20),    # just past the first slice's pairs: the helper
    (8, 1100, 1300, 300),   # wide: whole here though past the first slice
    (6, 1250, 1400, 300),   # just past the time run here: the helper
    (5, 450, 500, 2000),    # 32 words: here, a fifth of a second estimated
    (4, 1350, 1500, 64),    # every product coefficient past a word: the helper
])
def test_sparse_products_past_the_first_slice_equal_their_pieces(pool, nvars, a_terms, b_terms, bits):
    rng = random.Random(nvars * bits)
    syms = [pool.symbol(f"v{i}") for i in range(nvars)]

    def terms(n):
        out = {}
        while len(out) < n:
            out[tuple(rng.randrange(40 if nvars <= 4 else 12) for _ in syms)] = \
                rng.choice((-1, 1)) * (rng.getrandbits(bits) | 1)
        return list(out.items())

    def poly(ts):
        return mp(pool.add([pool.integer(c) * pool.mul([s ** pool.integer(k) for s, k in zip(syms, e)])
                            for e, c in ts]), syms)

    a_list, b_list = terms(a_terms), terms(b_terms)
    a, b = poly(a_list), poly(b_list)
    product = a * b
    reference = mp(pool.integer(0), syms)
    for k in range(0, b_terms, 100):
        reference = reference + a * poly(b_list[k:k + 100])
    text = str(product)
    assert text == str(reference)
    assert str(b * a) == text
    try:
        import flint
    except ImportError:
        return
    ctx = flint.fmpz_mpoly_ctx.get(tuple(f"v{i}" for i in range(nvars)), "lex")
    expected = ctx.from_dict(dict(a_list)) * ctx.from_dict(dict(b_list))
    assert text.count(" + ") + text.count(" - ") + 1 == len(expected)
