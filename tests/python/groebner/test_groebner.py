"""GbPoly and GroebnerBasis: the orders and their names, the FGLM route to lex
bases, membership, the signature-based variant, argument refusals; reduced
bases cross-checked against SymPy where it is installed."""
import inspect
import random

import pytest

import quorvane as qv

try:
    import sympy
except ImportError:  # the peer is optional
    sympy = None

GB = qv.GroebnerBasis


@pytest.fixture
def z(pool):
    return pool.symbol("z")


def cyclic(vars):
    n = len(vars)
    eqs = []
    for d in range(1, n):
        s = 0
        for i in range(n):
            t = 1
            for k in range(d):
                t = t * vars[(i + k) % n]
            s = s + t
        eqs.append(s)
    prod = 1
    for v in vars:
        prod = prod * v
    eqs.append(prod - 1)
    return eqs


def katsura(vars):
    n = len(vars) - 1
    u = lambda i: vars[abs(i)] if abs(i) <= n else 0  # noqa: E731
    eqs = [sum((u(i) for i in range(-n, n + 1)), 0) - 1]
    for m in range(n):
        eqs.append(sum((u(i) * u(m - i) for i in range(-n, n + 1)), 0) - u(m))
    return eqs


# --- the documented bases ------------------------------------------------------------------


def test_lex_basis_through_fglm_and_graded_bases(pool, x, y):
    system = [x * y - 1, x**2 - y]
    lex = GB.compute(system, [x, y])
    assert len(lex) == 2 and repr(lex) == "GroebnerBasis(n_generators=2)"
    for member in (x - y**2, y**3 - 1, x * y - 1, (x**2 - y) * (x + 7)):
        assert lex.contains(member)
    for stranger in (x, y - 1, pool.integer(1), x - y):
        assert not lex.contains(stranger)
    for order in ("grlex", "grevlex"):
        graded = GB.compute(system, [x, y], order)
        assert len(graded) == 3
        assert graded.contains(y**2 - x) and not graded.contains(y**2)


def test_three_variable_lex_basis(pool, x, y, z):
    g = GB.compute([x**2 + y - z, y**2 - x, z**2 - 2], [x, y, z])
    assert len(g) == 3
    for member in (z**2 - 2, y**4 + y - z, x - y**2):
        assert g.contains(member)
    assert not g.contains(y**4 - z)


@pytest.mark.parametrize("method", [GB.compute, GB.compute_f5])
def test_unit_ideal_positive_dimension_and_one_variable(pool, x, y, method):
    unit = method([x, x - 1], [x, y])
    assert len(unit) == 1 and unit.contains(pool.integer(1)) and unit.contains(y**5)
    line = method([x * y], [x, y])
    assert len(line) == 1 and line.contains(x**2 * y) and not line.contains(x)
    one_var = method([x**2 - 1, x - 1], [x])
    assert len(one_var) == 1 and one_var.contains(x - 1) and not one_var.contains(x + 1)
    # Zero generators are dropped; 0 is in every ideal.
    assert len(method([pool.integer(0), x - y], [x, y])) == 1
    assert method([x - y], [x, y]).contains(pool.integer(0))


def test_order_names_any_case_and_unknown_names_refused(pool, x, y):
    system = [x * y - 1, x**2 - y]
    for name, size in (("LEX", 2), ("Lex", 2), ("GREVLEX", 3), ("DegRevLex", 3), ("GrLex", 3), (None, 2)):
        assert len(GB.compute(system, [x, y], order=name)) == size
        assert len(GB.compute_f5(system, [x, y], order=name)) == size
    # An unknown name used to give a lex basis silently.
    for method in (GB.compute, GB.compute_f5):
        for name in ("revlex", " lex", "", "deglex"):
            with pytest.raises(ValueError, match="unknown monomial order"):
                method(system, [x, y], name)
    with pytest.raises(TypeError, match="argument 'order'"):
        GB.compute(system, [x, y], 2)


# --- refusals ------------------------------------------------------------------------------


def test_empty_inputs_and_non_polynomials(pool, x, y):
    for method, name in ((GB.compute, "compute"), (GB.compute_f5, "compute_f5")):
        message = f"GroebnerBasis.{name} requires at least one polynomial and one variable"
        with pytest.raises(ValueError, match=message):
            method([], [x])
        with pytest.raises(ValueError, match=message):
            method([x], [])
    with pytest.raises(ValueError, match="GroebnerBasis.compute_raw requires at least one GbPoly"):
        GB.compute_raw([])
    with pytest.raises(TypeError, match="argument 'gb_polys'"):
        GB.compute_raw([x])
    cases = [
        (qv.sin(x) + 1, "not a polynomial: function 'sin' is not a polynomial"),
        (x + y, "not a polynomial: free symbol 'y' not in variable list"),
        (x ** pool.rational(1, 2), "not a polynomial: symbolic or non-integer exponent"),
        (x**-2 + 1, "not a polynomial: negative exponent -2 in polynomial"),
        (x + pool.float(float("nan")), "is not finite"),
        (x * pool.float(float("inf")), "is not finite"),
    ]
    for expr, text in cases:
        with pytest.raises(ValueError, match=text) as info:
            GB.compute([expr], [x])
        # A plain ValueError, with no error code attached.
        assert type(info.value) is ValueError
    basis = GB.compute([x**2 - 1], [x])
    with pytest.raises(ValueError, match="free symbol 'y'"):
        basis.contains(y)


def test_sequence_item_conversion_errors_name_their_argument_once(pool, x):
    # The walk of a sequence argument adds its prefix; an item's own check must
    # not add it a second time.
    cases = [
        (lambda: GB.compute_raw([x]), "argument 'gb_polys': 'Expr' object cannot be converted to 'GbPoly'"),
        (lambda: GB.compute_raw([qv.triangularize([x**2 - 2], [x])[0].polys()[0], 3]),
         "argument 'gb_polys': 'int' object cannot be converted to 'GbPoly'"),
        (lambda: qv.modular_lift_crt([x], [7]), "argument 'polys': 'Expr' object cannot be converted to 'MultiPolyFp'"),
        (lambda: qv.simplify_with(x, [x]), "argument 'rules': 'Expr' object cannot be converted to 'RewriteRule'"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message


def test_contains_and_reduce_arguments(pool, x):
    basis = GB.compute([x**2 - 1], [x])
    with pytest.raises(TypeError, match=r"contains\(\) expects a GbPoly or an Expr"):
        basis.contains(3)
    with pytest.raises(TypeError, match="argument 'p'"):
        basis.reduce(x)
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        basis.contains(other)
    with pytest.raises(qv.PoolError):
        GB.compute([x], [other])
    with pytest.raises(TypeError):
        GB()
    with pytest.raises(TypeError):
        qv.GbPoly()


def test_membership_of_a_huge_power_answers_or_names_the_reduction_cap(pool, x, y):
    # x^N - 1 by x^2 - 1 takes N/2 steps: within the cap it answers (by
    # parity), past it the call is refused, never run for minutes.
    basis = GB.compute([x**2 - 1], [x])
    assert basis.contains(x ** (2 * 10**6) - 1) and not basis.contains(x ** (2 * 10**6 + 1) - 1)
    two = GB.compute([x**2 - y, y**2 - x], [x, y], "grevlex")
    for b, p in ((basis, x ** (10**9) - 1), (two, x ** (10**9) - 1)):
        with pytest.raises(ValueError, match=r"^GroebnerBasis.contains: the reduction passes the cap of 67108864 units "
                                             r"of work$"):
            b.contains(p)


def test_repeated_generators_give_the_basis_of_one_copy(pool, x, y):
    # They once cost n^3 pair checks (n = 3000: minutes).
    for method in (GB.compute, GB.compute_f5):
        basis = method([x] * 3000, [x, y])
        assert len(basis) == 1 and basis.contains(x) and not basis.contains(y)
        basis = method([x * y - 1, 2 * x * y - 2, x**2 - y] * 500, [x, y], "lex")
        assert len(basis) == 2 and basis.contains(y**3 - 1) and basis.contains(x - y**2)
    assert qv.solve([x - 1] * 1000, [x]) == [{x: pool.integer(1)}]


# The signature-based run queued a pair for every two copies: [x] * 10000
# took 4.6 GB and more than 20 seconds. Here it has 1 GiB of address space
# and half a minute in a process of its own.
F5_COPIES_SCRIPT = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (2**30, 2**30))
import quorvane as qv
p = qv.ExprPool()
x = p.symbol("x")
print(len(qv.GroebnerBasis.compute_f5([x] * 10000, [x])))
"""


def test_the_signature_based_run_takes_ten_thousand_copies_once():
    pytest.importorskip("resource")
    import subprocess
    import sys

    try:
        run = subprocess.run([sys.executable, "-c", F5_COPIES_SCRIPT], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("compute_f5 of 10000 copies of x ran past half a minute")
    assert run.returncode == 0, run.stderr[-500:]
    assert run.stdout.strip() == "1"


def test_signatures():
    assert str(inspect.signature(GB.compute)) == "(polys, vars, order=None)"
    assert str(inspect.signature(GB.compute_f5)) == "(polys, vars, order=None)"
    assert str(inspect.signature(GB.compute_raw)) == "(gb_polys, order=None)"
    assert list(inspect.signature(GB.contains).parameters) == ["self", "p"]
    assert list(inspect.signature(qv.GbPoly.n_vars).parameters) == ["self"]


# --- the algorithms agree ------------------------------------------------------------------


def test_buchberger_and_signature_variant_agree_on_cyclic_4(pool):
    v = [pool.symbol(f"c{i}") for i in range(4)]
    system = cyclic(v)
    for order in ("grevlex", "lex"):
        a = GB.compute(system, v, order)
        b = GB.compute_f5(system, v, order)
        assert len(a) == len(b)
        for eq in system:
            assert a.contains(eq) and b.contains(eq)
    assert len(GB.compute(system, v, "grevlex")) == 7


def test_membership_of_random_combinations(pool, x, y, z):
    rng = random.Random(1919)
    system = [x**2 + y * z - 2, y**2 - x * z + 1, z**2 - x - y]
    bases = [GB.compute(system, [x, y, z], o) for o in ("lex", "grlex", "grevlex")]
    bases.append(GB.compute_f5(system, [x, y, z], "grevlex"))
    for _ in range(10):
        combo = 0
        for eq in system:
            cofactor = rng.randint(-3, 3) + rng.randint(-2, 2) * x + rng.randint(-2, 2) * y * z
            combo = combo + cofactor * eq
        for b in bases:
            assert b.contains(combo)
            assert not b.contains(combo + 1) or b.contains(pool.integer(1))


def sympy_to_qv(expr, gens, vars, pool):
    out = 0
    for monom, coeff in sympy.Poly(expr, *gens).terms():
        term = pool.rational(int(coeff.p), int(coeff.q))
        for v, k in zip(vars, monom):
            term = term * v**k
        out = out + term
    return out


@pytest.mark.skipif(sympy is None, reason="SymPy is not installed")
@pytest.mark.parametrize("name", ["cyclic-4", "katsura-3", "random"])
@pytest.mark.parametrize("order", ["lex", "grlex", "grevlex"])
def test_reduced_bases_agree_with_sympy(pool, name, order):
    n = 4 if name != "random" else 3
    gens = sympy.symbols(f"v0:{n}")
    vars = [pool.symbol(f"v{i}") for i in range(n)]
    if name == "cyclic-4":
        system = cyclic(list(gens))
    elif name == "katsura-3":
        system = katsura(list(gens))
    else:
        rng = random.Random(7)
        system = [sum(rng.randint(-3, 3) * gens[0] ** rng.randint(0, 2) * gens[1] ** rng.randint(0, 1)
                      * gens[2] ** rng.randint(0, 2) for _ in range(4)) + rng.randint(1, 5) for _ in range(3)]
    system = [sympy.expand(e) for e in system]
    ours = GB.compute([sympy_to_qv(e, gens, vars, pool) for e in system], vars, order)
    f5 = GB.compute_f5([sympy_to_qv(e, gens, vars, pool) for e in system], vars, order)
    theirs = sympy.groebner(system, *gens, order=order)
    # Reduced bases of one ideal: same size, and each of SymPy's elements lies
    # in our ideal (ours come from the inputs, so the ideals are equal).
    assert len(ours) == len(theirs.exprs) == len(f5)
    for g in theirs.exprs:
        assert ours.contains(sympy_to_qv(g, gens, vars, pool))
        assert f5.contains(sympy_to_qv(g, gens, vars, pool))
    rng = random.Random(3)
    for _ in range(5):
        probe = sum(rng.randint(-2, 2) * gens[rng.randrange(n)] ** rng.randint(0, 3) for _ in range(4))
        probe = sympy.expand(probe)
        if probe == 0:
            continue
        assert ours.contains(sympy_to_qv(probe, gens, vars, pool)) == theirs.contains(probe)
