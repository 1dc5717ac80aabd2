"""radical, primary_decomposition and triangularize: results, the classes
they return, argument refusals, the certification errors; cross-checked
against Singular's primdecGTZ and radical where Singular is installed."""
import subprocess

import pytest

import quorvane as qv
from conftest import peer_program


@pytest.fixture
def z(pool):
    return pool.symbol("z")


def generators_in(basis, exprs):
    return all(basis.contains(e) for e in exprs)


def test_primary_decomposition_components_and_primes(pool, x, y):
    comps = qv.primary_decomposition([x**2 * y, x * y**2], [x, y])
    # Never one "primary" component: (x), (y) and an embedded (x^2, y^2).
    assert len(comps) == 3
    for c in comps:
        assert isinstance(c, qv.PrimaryComponent)
        q, p = c.primary(), c.associated_prime()
        assert isinstance(q, qv.GroebnerBasis) and isinstance(p, qv.GroebnerBasis)
        # The input lies in every component, each component in its prime.
        assert generators_in(q, [x**2 * y, x * y**2])
        assert p.contains(x * y)
    primes = sorted((c.associated_prime().contains(x), c.associated_prime().contains(y)) for c in comps)
    assert primes == [(False, True), (True, False), (True, True)]
    assert repr(comps[0]).startswith("PrimaryComponent(primary_generators=")


def test_primary_decomposition_splits_and_edge_ideals(pool, x, y):
    comps = qv.primary_decomposition([x**2 - 1, y**2 - 1], [x, y])
    assert len(comps) == 4
    points = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
    for c in comps:
        hits = [pt for pt in points if c.primary().contains(x - pt[0]) and c.primary().contains(y - pt[1])]
        assert len(hits) == 1
    one = qv.primary_decomposition([x**2], [x])
    assert len(one) == 1 and one[0].associated_prime().contains(x) and not one[0].primary().contains(x)
    assert qv.primary_decomposition([pool.integer(1)], [x]) == []
    assert qv.primary_decomposition([x, x - 1], [x]) == []


def test_radical(pool, x, y):
    r = qv.radical([x**2 * y], [x, y])
    assert isinstance(r, qv.GroebnerBasis)
    assert r.contains(x * y) and not r.contains(x) and not r.contains(y)
    assert qv.radical([x**2, y**3], [x, y]).contains(x)
    r = qv.radical([(x - y)**2, y**2 - 2], [x, y])
    assert r.contains(x - y) and not r.contains(y)
    assert len(qv.radical([x**2 - 1], [x])) == 1
    assert qv.radical([pool.integer(1)], [x]).contains(pool.integer(1))


def test_results_not_certified_are_errors(pool, x, y, z):
    # The cone over the twisted cubic is prime, but no method at hand shows it.
    w = pool.symbol("w")
    minors = [x * z - y**2, x * w - y * z, y * w - z**2]
    with pytest.raises(ValueError, match="primary decomposition could not be certified") as info:
        qv.primary_decomposition(minors, [x, y, z, w])
    # The ideal operations' errors are the interpreter's own ValueError, text alone.
    assert type(info.value) is ValueError and not hasattr(info.value, "code")
    with pytest.raises(ValueError, match="radical could not be certified") as info:
        qv.radical(minors, [x, y, z, w])
    assert type(info.value) is ValueError and not hasattr(info.value, "code")
    # The affine twisted cubic is certified prime in either variable order.
    for vars in ([y, z, x], [x, y, z]):
        comps = qv.primary_decomposition([y - x**2, z - x**3], vars)
        assert len(comps) == 1 and comps[0].associated_prime().contains(z - x * y)
        assert not comps[0].associated_prime().contains(y)


def test_triangularize(pool, x, y):
    chains = qv.triangularize([x * y - 1, x**2 - y], [x, y])
    # y^3 - 1 is kept (split into its factors), not dropped for x - y^2.
    assert [len(c) for c in chains] == [2, 2]
    for c in chains:
        assert isinstance(c, qv.RegularChain) and c.n_vars == 2
        assert repr(c) == "RegularChain(n_vars=2, n_polys=2)"
        polys = c.polys()
        assert polys is not c.polys() and all(isinstance(p, qv.GbPoly) for p in polys)
        assert [p.n_vars() for p in polys] == [2, 2]
    x0, x1 = pool.symbol("x0"), pool.symbol("x1")
    chains = qv.triangularize([x0 - x1, x1**2 - 2], [x0, x1])
    assert [len(c) for c in chains] == [2]
    assert len(qv.triangularize([x0 - 2, x1**2 - 1], [x0, x1])) == 2
    assert qv.triangularize([x, x - 1], [x]) == []
    assert [len(c) for c in qv.triangularize([x**2 - 1], [x])] == [1, 1]
    # Chain polynomials are GbPolys the raw basis entry point takes.
    (chain,) = qv.triangularize([x**2 - 2], [x])
    basis = qv.GroebnerBasis.compute_raw(chain.polys())
    assert len(basis) == 1 and basis.contains(chain.polys()[0])


def test_argument_refusals(pool, x, y):
    for fn, message in ((qv.radical, "radical requires at least one polynomial and one variable"),
                        (qv.primary_decomposition,
                         "primary_decomposition requires at least one polynomial and one variable")):
        with pytest.raises(ValueError, match=message):
            fn([], [x])
        with pytest.raises(ValueError, match=message):
            fn([x], [])
        with pytest.raises(ValueError) as info:
            fn([qv.sin(x)], [x])
        assert not hasattr(info.value, "code")
        with pytest.raises(TypeError, match="polys"):
            fn(3, [x])
    with pytest.raises(ValueError, match="triangularize requires at least one equation and one variable"):
        qv.triangularize([], [x])
    with pytest.raises(qv.SolverError) as info:
        qv.triangularize([qv.sin(x)], [x])
    assert info.value.code == "E-SOLVE-001"
    with pytest.raises(TypeError, match="equations"):
        qv.triangularize(None, [x])


def test_zero_constant_and_unusual_generators(pool, x, y):
    zero = pool.integer(0)
    # The zero ideal is prime: one component of empty bases; its radical and
    # its one chain are empty.
    (comp,) = qv.primary_decomposition([zero, x - x], [x, y])
    assert repr(comp) == "PrimaryComponent(primary_generators=0, associated_generators=0)"
    assert len(qv.radical([zero], [x])) == 0
    assert [len(c) for c in qv.triangularize([zero], [x, y])] == [0]
    # A nonzero constant is the unit ideal.
    assert qv.primary_decomposition([pool.integer(2)], [x]) == []
    assert qv.triangularize([pool.integer(2)], [x]) == []
    assert qv.radical([pool.integer(2)], [x]).contains(pool.integer(1))
    # Rational coefficients: x^2 - 1/4 has the two points 1/2 and -1/2.
    comps = qv.primary_decomposition([x**2 - pool.rational(1, 4)], [x])
    assert sorted(c.primary().contains(2 * x - 1) for c in comps) == [False, True]
    # A symbol outside the variables, and an exponent past 32 bits, are refused.
    for fn in (qv.radical, qv.primary_decomposition):
        with pytest.raises(ValueError, match="not in variable list"):
            fn([x * pool.symbol("z")], [x, y])
        with pytest.raises(ValueError, match="32-bit"):
            fn([x**(2**32)], [x])
    with pytest.raises(qv.SolverError, match="32-bit"):
        qv.triangularize([x**(2**32)], [x])


def test_monomial_ideals_with_huge_exponents_decompose(pool, x, y):
    # Saturating x^N*y^N by x must not walk down the exponent one step at a time.
    n = 2**20
    comps = qv.primary_decomposition([x**n * y**n], [x, y])
    assert len(comps) == 2
    for c in comps:
        assert c.primary().contains(x**n * y**n)
        assert c.associated_prime().contains(x) != c.associated_prime().contains(y)
    assert qv.radical([x**n * y**n], [x, y]).contains(x * y)


def test_classes_have_no_constructor_and_signatures():
    for cls in (qv.RegularChain, qv.PrimaryComponent):
        with pytest.raises(TypeError):
            cls()
    assert qv.triangularize.__text_signature__ == "(equations, vars)"
    assert qv.radical.__text_signature__ == "(polys, vars)"
    assert qv.primary_decomposition.__text_signature__ == "(polys, vars)"


def test_component_bases_keep_the_variable_context(pool, x, y):
    comps = qv.primary_decomposition([x * y], [x, y])
    assert [c.primary().contains(x) or c.primary().contains(y) for c in comps] == [True, True]
    assert comps[0].primary() is not comps[0].primary()


# --- Singular ------------------------------------------------------------------

SINGULAR_CASES = [
    ("x,y", ["x^2*y", "x*y^2"]),
    ("x,y", ["x^2", "x*y"]),
    ("x,y", ["x^2 - 1", "y^2 - 1"]),
    ("x,y", ["x*y - 1", "x^2 - y"]),
    ("x,y", ["(x^2 + y^2 - 1)^2*(x - y)"]),
    ("x,y,z", ["x*y", "y*z", "z*x"]),
    ("x,y,z", ["x^2 - y*z", "y^2 - 1", "z^3 - z"]),
    ("x,y", ["x^3 - y^2", "x*y^2 - x^2"]),
]


def singular_run(singular, ring_vars, polys):
    script = f"""LIB "primdec.lib";
ring r = 0,({ring_vars}),dp;
short=0;
ideal I = {", ".join(polys)};
list L = primdecGTZ(I);
int i;
for (i=1;i<=size(L);i++){{ print(string(L[i][1])); print(string(L[i][2])); }}
print("radical");
print(string(radical(I)));
quit;
"""
    out = subprocess.run([singular, "-q"], input=script, capture_output=True, text=True, timeout=120).stdout
    lines = [line.strip() for line in out.strip().splitlines()]
    cut = lines.index("radical")
    comps = [(lines[k], lines[k + 1]) for k in range(0, cut, 2)]
    return comps, lines[cut + 1]


def to_exprs(text, names):
    text = text.replace("^", "**")
    return [eval(part, {}, names) for part in text.split(",")]


@pytest.mark.parametrize("ring_vars,polys", SINGULAR_CASES)
def test_against_singular(pool, ring_vars, polys):
    singular = peer_program("Singular")
    names = {n: pool.symbol(n) for n in ring_vars.split(",")}
    vars = list(names.values())
    exprs = [eval(p.replace("^", "**"), {}, names) for p in polys]
    ours = qv.primary_decomposition(exprs, vars)
    theirs, radical_text = singular_run(singular, ring_vars, polys)
    # Every prime of Singular's lies in one of ours and each of ours contains
    # one of Singular's; the input lies in every component.
    their_primes = [to_exprs(p, names) for _, p in theirs]
    our_primes = [c.associated_prime() for c in ours]
    for gens in their_primes:
        assert any(generators_in(p, gens) for p in our_primes)
    for p in our_primes:
        assert any(generators_in(p, gens) for gens in their_primes)
    for c in ours:
        assert generators_in(c.primary(), exprs)
    rad = qv.radical(exprs, vars)
    assert generators_in(rad, to_exprs(radical_text, names))
    assert generators_in(rad, exprs)
