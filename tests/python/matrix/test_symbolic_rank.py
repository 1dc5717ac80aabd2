"""Ranks, spaces, null spaces and inverses of symbolic matrices are their
values over the field of the symbols, never a guess: a pivot counts as zero
only when it is proven zero. Checked by identity (M·v = 0 and a nonzero
r×r minor, exactly at random rational points), against SymPy, for symbols
created in any order, and where nothing decides, by the error that says so."""
import random
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import constants_without_a_value, fold_expr, value_at

try:
    import sympy
    from sympy.polys.matrices import DomainMatrix
except ImportError:
    sympy = None


def exact_value(expr, env):
    """The value at env (symbol name -> Fraction), None where it is undefined."""
    try:
        return value_at(expr, env)
    except ZeroDivisionError:
        return None


def rank_at(rows):
    """The rank of a matrix of Fractions, by elimination."""
    rows = [list(r) for r in rows]
    rank, col = 0, 0
    width = len(rows[0]) if rows else 0
    while rank < len(rows) and col < width:
        pivot = next((i for i in range(rank, len(rows)) if rows[i][col] != 0), None)
        if pivot is None:
            col += 1
            continue
        rows[rank], rows[pivot] = rows[pivot], rows[rank]
        for i in range(len(rows)):
            if i != rank and rows[i][col] != 0:
                f = rows[i][col] / rows[rank][col]
                rows[i] = [a - f * b for a, b in zip(rows[i], rows[rank])]
        rank += 1
        col += 1
    return rank


def check_by_identity(m, names, rng, points=3):
    """rank + nullity = cols, the spaces' sizes, M·v = 0 for every null
    vector and the rank of M at random points (a generic rank is reached at
    almost every point, never passed): all exact."""
    rows = m.to_list()
    r = m.rank()
    null = m.nullspace()
    cols = len(rows[0]) if rows else 0
    assert r + len(null) == cols
    assert len(m.column_space()) == r and len(m.row_space()) == r
    reached = 0
    for _ in range(points):
        env = {s: Fraction(rng.choice([-1, 1]) * rng.randint(1, 60), rng.randint(1, 9)) for s in names}
        at = [[exact_value(e, env) for e in row] for row in rows]
        point_rank = rank_at(at)
        assert point_rank <= r
        reached = max(reached, point_rank)
        for v in null:
            entries = [exact_value(row[0], env) for row in v.to_list()]
            if None in entries:
                continue
            for row in at:
                assert sum((a * b for a, b in zip(row, entries)), Fraction(0)) == 0
    assert reached == r
    return r


def symbols(pool, names):
    return [pool.symbol(s) for s in names]


def generic(pool, n, m, prefix):
    return [[pool.symbol(f"{prefix}{i}_{j}") for j in range(m)] for i in range(n)]


# (name, builder of the rows, expected rank). The first are the matrices whose
# last pivot was taken for zero: at sample points in arithmetic progression
# these generic matrices are singular.
CASES = [
    ("generic 3x3", lambda p: [symbols(p, "abc"), symbols(p, "def"), symbols(p, "ghk")], 3),
    ("[[a, b, c, d], [b, a, d, c], [c, d, a, b], [d, c, b, a]]", lambda p: [
        symbols(p, r) for r in ("abcd", "badc", "cdab", "dcba")], 4),
    ("generic 4x4", lambda p: generic(p, 4, 4, "m"), 4),
    ("generic 5x5", lambda p: generic(p, 5, 5, "n"), 5),
    # Minors too large for the exact plan: each pivot goes to the zero test.
    ("generic 6x6", lambda p: generic(p, 6, 6, "o"), 6),
    ("generic 7x5 of rank 5", lambda p: generic(p, 7, 5, "r"), 5),
    ("Hankel 3x3", lambda p: [[p.symbol(f"h{i + j}") for j in range(3)] for i in range(3)], 3),
    ("Hankel 4x4", lambda p: [[p.symbol(f"h{i + j}") for j in range(4)] for i in range(4)], 4),
    ("[[a, b, 1], [c, d, 1], [e, f, 1]]", lambda p: [
        symbols(p, "ab") + [p.integer(1)], symbols(p, "cd") + [p.integer(1)], symbols(p, "ef") + [p.integer(1)]], 3),
    ("generic 3x4", lambda p: generic(p, 3, 4, "g"), 3),
    ("generic 4x3", lambda p: generic(p, 4, 3, "g"), 3),
    # Rank-deficient ones: the zero pivots must be proven zero.
    ("[[x, x], [x, x]]", lambda p: [[p.symbol("x")] * 2] * 2, 1),
    ("row 3 = a·row 1 + b·row 2", lambda p: (lambda a, b, x, y, z, w: [
        [x, y, z], [w, x, y], [a * x + b * w, a * y + b * x, a * z + b * y]])(*symbols(p, "abxyzw")), 2),
    ("a sum of two outer products, 4x4", lambda p: (lambda u, v, s, t: [
        [u[i] * v[j] + s[i] * t[j] for j in range(4)] for i in range(4)])(
            symbols(p, "pqrs"), symbols(p, "tuvw"), symbols(p, "abcd"), symbols(p, "efgh")), 2),
    ("Hankel of a geometric sequence", lambda p: (lambda a, r: [
        [a * r ** (i + j) for j in range(3)] for i in range(3)])(*symbols(p, "ar")), 1),
    ("[[1/x, 1/y], [y/x, y/y]]", lambda p: (lambda x, y: [
        [1 / x, 1 / y], [y / x, y / y]])(*symbols(p, "xy")), 1),
]


@pytest.mark.parametrize("name", [c[0] for c in CASES])
def test_symbolic_ranks_spaces_and_null_spaces(name):
    _, build, want = next(c for c in CASES if c[0] == name)
    pool = qv.ExprPool()
    m = qv.Matrix(build(pool))
    names = sorted(set().union(*(_symbol_names(e) for row in m.to_list() for e in row)))
    assert check_by_identity(m, names, random.Random(name)) == want
    if len(m.to_list()) == len(m.to_list()[0]) and want == len(m.to_list()):
        # A nonsingular matrix has an inverse, adj(M)/det(M): M·M^-1 = I.
        inv = m.inverse()
        env = {s: Fraction(random.Random(name).randint(1, 50), 7) for s in names}
        prod = (m @ inv).to_list()
        for i, row in enumerate(prod):
            for j, e in enumerate(row):
                v = exact_value(e, env)
                assert v is None or v == (1 if i == j else 0)


def _symbol_names(e):
    def combine(view, values):
        if view[0] == "symbol":
            return {view[1]}
        return set().union(*values) if values else set()
    return fold_expr(e, combine)


def test_ranks_do_not_depend_on_the_order_symbols_were_made():
    # Alphabetical row-major placement failed whatever the names; so did about
    # 1 in 200 random placements of 9 distinct symbols.
    rng = random.Random(63)
    names = [f"s{k}" for k in range(9)]
    for trial in range(40):
        pool = qv.ExprPool()
        order, placed = names[:], names[:]
        if trial > 0:
            rng.shuffle(order)
            rng.shuffle(placed)
        made = {s: pool.symbol(s) for s in order}
        m = qv.Matrix([[made[placed[3 * i + j]] for j in range(3)] for i in range(3)])
        assert m.rank() == 3 and m.nullspace() == [], (order, placed)
        assert len(m.column_space()) == 3 and len(m.row_space()) == 3


def random_symbolic_product(rng, pool, names, n, m, r):
    """A·B with A n×r and B r×m of small integer combinations of the symbols
    and integers: rank at most r, and r for almost every choice."""
    syms = [pool.symbol(s) for s in names]

    def entry():
        e = pool.integer(rng.randint(-3, 3))
        for s in rng.sample(syms, 2):
            e = e + rng.randint(-2, 2) * s
        return e

    a = [[entry() for _ in range(r)] for _ in range(n)]
    b = [[entry() for _ in range(m)] for _ in range(r)]
    return qv.Matrix(a) @ qv.Matrix(b)


def to_sympy(e, table):
    def combine(view, values):
        kind = view[0]
        if kind == "symbol":
            return table.setdefault(view[1], sympy.Symbol(view[1]))
        if kind == "integer":
            return sympy.Integer(int(view[1]))
        if kind == "rational":
            return sympy.Rational(int(view[1]), int(view[2]))
        if kind == "add":
            return sympy.Add(*values)
        if kind == "mul":
            return sympy.Mul(*values)
        if kind == "pow":
            return sympy.Pow(*values)
        raise AssertionError(kind)
    return fold_expr(e, combine)


@pytest.mark.skipif(sympy is None, reason="SymPy is not installed")
def test_random_symbolic_ranks_match_sympy_and_identities():
    rng = random.Random(64)
    names = ["a", "b", "c", "d"]
    for trial in range(24):
        pool = qv.ExprPool()
        n, m = rng.randint(2, 4), rng.randint(2, 4)
        r = rng.randint(1, min(n, m))
        mat = random_symbolic_product(rng, pool, names, n, m, r)
        table = {}
        # Over the field of fractions of Z[a, b, c, d]: exact, and fast.
        theirs = DomainMatrix.from_Matrix(
            sympy.Matrix([[to_sympy(e, table) for e in row] for row in mat.to_list()])).to_field().rank()
        ours = check_by_identity(mat, names, rng)
        assert ours == theirs, (trial, str(mat))


def test_an_undecidable_pivot_is_an_error_never_a_rank():
    # f and g are functions nothing is known of: whether f(x) or g(x) - 1/f(x)
    # vanishes is not decided, so no rank, space or inverse is claimed.
    pool = qv.ExprPool()
    x = pool.symbol("x")
    f, g = pool.func("f", [x]), pool.func("g", [x])
    m = qv.Matrix([[f, pool.integer(1)], [pool.integer(1), g]])
    for op in ("rank", "nullspace", "row_space", "column_space", "inverse"):
        with pytest.raises(qv.LinearAlgebraError) as info:
            getattr(m, op)()
        assert info.value.code == "E-LINALG-010", op
        assert "could not decide whether" in str(info.value) and info.value.remediation
    # What the zero test knows decides: sin^2 + cos^2 is 1, exp(x)·exp(-x) is 1.
    one = pool.integer(1)
    assert qv.Matrix([[qv.sin(x) ** 2 + qv.cos(x) ** 2, one], [one, one]]).rank() == 1
    assert qv.Matrix([[qv.exp(x), one], [one, qv.exp(-x)]]).rank() == 1
    with pytest.raises(qv.MatrixError, match="singular"):
        qv.Matrix([[qv.exp(x), one], [one, qv.exp(-x)]]).inverse()


def undefined_entries(pool):
    oo, x, nan, inf = pool.pos_infinity(), pool.symbol("x"), float("nan"), float("inf")
    one = pool.integer(1)
    return {
        "oo - oo": oo - oo,
        "x*oo - x*oo": x * oo - x * oo,
        "0*oo": pool.mul([pool.integer(0), oo]),
        "(1 + oo) - oo": (one + oo) - oo,
        "nan": one * nan,
        "inf - inf": one * inf - one * inf,
        # Poles written with numbers: what subs(1/x, {x: 0}) leaves, log(0).
        "1/0": one / pool.integer(0),
        "log(0)": qv.log(pool.integer(0)),
        # The same poles written as expressions: their bases and arguments
        # are zero only to the zero test (no number is read from them).
        "1/(1/2 - 1/2)": one / (pool.rational(1, 2) - pool.rational(1, 2)),
        "1/(x - x)": one / (x - x),
        "log(1 - 1)": qv.log(one - one),
        "log(x - x)": qv.log(x - x),
        "1/sin(0)": one / qv.sin(pool.integer(0)),
        "1/sqrt(0)": one / qv.sqrt(pool.integer(0)),
        "cos(0)/sin(0)": qv.cos(pool.integer(0)) / qv.sin(pool.integer(0)),
        "1/(sqrt(2)^2 - 2)": one / (qv.sqrt(pool.integer(2)) ** pool.integer(2) - pool.integer(2)),
        "x/(sin(x)^2 + cos(x)^2 - 1)": x / (qv.sin(x) ** 2 + qv.cos(x) ** 2 - one),
        # Poles away from 0 (Γ at -1, -2, ..., K at 1) written as expressions.
        "gamma(sqrt(4) - 3)": qv.gamma(qv.sqrt(pool.integer(4)) - 3),
        "gamma(-2 + x - x)": qv.gamma(pool.integer(-2) + x - x),
        "gamma(sin(x)^2 + cos(x)^2 - 2)": qv.gamma(qv.sin(x) ** 2 + qv.cos(x) ** 2 - 2),
        "gamma(log(exp(-3)))": qv.gamma(qv.log(qv.exp(pool.integer(-3)))),
        "elliptic_k(sin(x)^2 + cos(x)^2)": qv.elliptic_k(qv.sin(x) ** 2 + qv.cos(x) ** 2),
        "elliptic_k(x - x + 1)": qv.elliptic_k(x - x + one),
        # tan's poles pi/2 + k*pi are irrational: the argument's value at a
        # point names k, and the zero test proves the argument is that pole.
        "tan(2*atan(1))": qv.tan(2 * qv.atan(one)),
        "tan(-2*atan(1))": qv.tan(-2 * qv.atan(one)),
        "tan(6*atan(1))": qv.tan(6 * qv.atan(one)),
        "tan(x - x + 2*atan(1))": qv.tan(x - x + 2 * qv.atan(one)),
        "tan(atan(1) + atan(1)*cos(0))": qv.tan(qv.atan(one) + qv.atan(one) * qv.cos(pool.integer(0))),
        # F(φ | 1) and Π(n; φ | m) with n or m = 1 at the end φ = π/2 of the
        # quarter period (past it, rational amplitudes are refused already).
        "elliptic_f(2*atan(1), 1)": qv.elliptic_f(2 * qv.atan(one), one),
        "elliptic_f(-2*atan(1), 1)": qv.elliptic_f(-2 * qv.atan(one), one),
        "elliptic_pi(1, 2*atan(1), 1/2)": qv.elliptic_pi(one, 2 * qv.atan(one), pool.rational(1, 2)),
        "elliptic_pi(1/2, 2*atan(1), 1)": qv.elliptic_pi(pool.rational(1, 2), 2 * qv.atan(one), one),
        # Past the quarter period every amplitude is such a point, irrational
        # ones too: the enclosure of the amplitude says it is past π/2.
        "elliptic_f(sqrt(3), 1)": qv.elliptic_f(qv.sqrt(pool.integer(3)), one),
        "elliptic_f(-sqrt(3), 1)": qv.elliptic_f(-qv.sqrt(pool.integer(3)), one),
        "elliptic_f(4*atan(1), 1)": qv.elliptic_f(4 * qv.atan(one), one),
        "elliptic_f(2*atan(1) + 10^-30, 1)": qv.elliptic_f(2 * qv.atan(one) + pool.rational(1, 10 ** 30), one),
        "elliptic_f(1.6, 1)": qv.elliptic_f(pool.float(1.6), one),
        "elliptic_f(sqrt(3), x - x + 1)": qv.elliptic_f(qv.sqrt(pool.integer(3)), x - x + one),
        "elliptic_pi(1, sqrt(3), 1/2)": qv.elliptic_pi(one, qv.sqrt(pool.integer(3)), pool.rational(1, 2)),
        "elliptic_pi(1/2, -sqrt(3), 1)": qv.elliptic_pi(pool.rational(1, 2), -qv.sqrt(pool.integer(3)), one),
        # A parameter the zero test proves 1 is 1; Π(1; φ | m) past π/2 for every m.
        "elliptic_f(2, 1.0)": qv.elliptic_f(pool.integer(2), pool.float(1.0)),
        "elliptic_f(sqrt(3), sin(1)^2 + cos(1)^2)": qv.elliptic_f(qv.sqrt(pool.integer(3)),
                                                               qv.sin(one) ** 2 + qv.cos(one) ** 2),
        "elliptic_pi(1, sqrt(3), x)": qv.elliptic_pi(one, qv.sqrt(pool.integer(3)), x),
        # Poles off the real axis: atan at ±i, tanh at i·(π/2 + kπ).
        "atan(sqrt(-1))": qv.atan(qv.sqrt(pool.integer(-1))),
        "atan(-sqrt(-1))": qv.atan(-qv.sqrt(pool.integer(-1))),
        "tanh(2*atan(1)*sqrt(-1))": qv.tanh(2 * qv.atan(one) * qv.sqrt(pool.integer(-1))),
        "tanh(-6*atan(1)*sqrt(-1))": qv.tanh(-6 * qv.atan(one) * qv.sqrt(pool.integer(-1))),
        "tanh(sqrt(-1)*2*atan(1))": qv.tanh(qv.sqrt(pool.integer(-1)) * 2 * qv.atan(one)),
    }


@pytest.mark.parametrize("name", list(undefined_entries(qv.ExprPool())))
def test_an_undefined_entry_is_neither_a_pivot_nor_a_zero(name):
    # ∞ − ∞ folds to 0 in the simplifier and in the generator readings, and
    # a NaN ball excludes zero: either way a rank or an inverse rested on a
    # value the entry does not have ([[oo - oo, 1], [1, 1]] had the inverse
    # [[-1, 1], [1, 0]]).
    pool = qv.ExprPool()
    e, one = undefined_entries(pool)[name], pool.integer(1)
    # The eigen routes too: [[oo - oo]] had the eigenvalue 0 and the Jordan form [[0]].
    zero = pool.integer(0)
    below = qv.Matrix([[one, zero, zero], [zero, one, zero], [zero, e, one]])
    for m in (qv.Matrix([[e]]), qv.Matrix([[e, one], [one, one]]), qv.Matrix([[e, one], [zero, one]]), below):
        for op in ("rank", "nullspace", "row_space", "column_space", "inverse", "lu", "qr", "eigenvals", "eigenvects",
                   "diagonalize", "jordan_form", "matrix_exp", "minimal_polynomial",
                   "characteristic_polynomial_lambda_minus_m", "cholesky"):
            with pytest.raises(qv.LinearAlgebraError) as info:
                getattr(m, op)()
            assert info.value.code == "E-LINALG-010", (op, str(m))
    # The 1x1 determinant is the entry itself, which was returned unguarded.
    for m in (qv.Matrix([[e, one], [one, one]]), qv.Matrix([[e]])):
        with pytest.raises(qv.LinearAlgebraError):
            m.det()


@pytest.mark.parametrize("name", list(constants_without_a_value(qv.ExprPool())))
def test_a_constant_without_a_value_is_no_entry(name):
    """0^(-0.5) was an entry in doubt, not one without a value; every
    constant that any area proves to have no value is one here too."""
    pool = qv.ExprPool()
    one = pool.integer(1)
    e = constants_without_a_value(pool)[name]
    with pytest.raises(qv.LinearAlgebraError) as info:
        qv.Matrix([[e, one], [one, one]]).rank()
    assert info.value.code == "E-LINALG-010"
    assert "has no value" in str(info.value)


def test_an_entry_without_a_value_is_named_so():
    # It is no entry the zero test could not decide: it has no value at all.
    pool = qv.ExprPool()
    x, one, zero = pool.symbol("x"), pool.integer(1), pool.integer(0)
    for e, why in ((one / (x - x), ": (x + (x * -1)) is zero"), (one / zero, ""), (qv.log(one - one), "")):
        with pytest.raises(qv.LinearAlgebraError) as info:
            qv.Matrix([[one, zero], [e, one]]).rank()
        assert info.value.code == "E-LINALG-010"
        assert str(info.value).split("\n")[0] == f"the entry {e} has no value{why}"
        assert "substitute a value" in info.value.remediation
    # A divisor the zero test cannot decide (zero where x, y > 0 only) may
    # leave the entry no value: that is said, and no rank rests on it.
    y = pool.symbol("y")
    d = qv.sqrt(x * y) - qv.sqrt(x) * qv.sqrt(y)
    with pytest.raises(qv.LinearAlgebraError) as info:
        qv.Matrix([[one, zero], [one / d, one]]).rank()
    assert str(info.value).startswith(f"could not decide whether {d}, on which the value of the entry {one / d} depends")
    # An amplitude at π/2 written so that the zero test cannot tell
    # (Γ(1/2)²/2) is neither past the quarter period nor within it, as far as
    # is known; acos(0) is π/2 by the function table, so F(acos(0) | 1) is K(1).
    f = qv.elliptic_f(qv.gamma(pool.rational(1, 2)) ** 2 / 2, one)
    with pytest.raises(qv.LinearAlgebraError) as info:
        qv.Matrix([[one, zero], [f, one]]).rank()
    assert str(info.value).startswith("could not decide whether") and f"the entry {f} depends" in str(info.value)
    f = qv.elliptic_f(qv.acos(zero), one)
    with pytest.raises(qv.LinearAlgebraError) as info:
        qv.Matrix([[one, zero], [f, one]]).rank()
    assert str(info.value).startswith(f"the entry {f} has no value: ")
    # A parameter that is 1 (Γ(1/2)^2/π) where the zero test cannot prove it
    # is no parameter proven other than 1: past π/2 the entry is undecided.
    half_pi = 2 * qv.atan(one)
    unit = qv.gamma(pool.rational(1, 2)) ** 2 / (2 * half_pi)
    for f in (qv.elliptic_f(qv.sqrt(pool.integer(3)), unit),
              qv.elliptic_pi(unit, qv.sqrt(pool.integer(3)), pool.rational(1, 2))):
        with pytest.raises(qv.LinearAlgebraError) as info:
            qv.Matrix([[one, zero], [f, one]]).rank()
        assert str(info.value).startswith("could not decide whether") and f"the entry {f} depends" in str(info.value)
    # sin(π/2) with π/2 = 2·atan(1) the zero test proves 1 (cos and sin of
    # atan(1) are 2^(-1/2)): past the quarter period the entry has no value.
    for f in (qv.elliptic_f(qv.sqrt(pool.integer(3)), qv.sin(half_pi)),
              qv.elliptic_pi(qv.sin(half_pi), qv.sqrt(pool.integer(3)), pool.rational(1, 2))):
        with pytest.raises(qv.LinearAlgebraError) as info:
            qv.Matrix([[one, zero], [f, one]]).rank()
        assert str(info.value).split("\n")[0] == f"the entry {f} has no value", str(info.value)
    # Values away from the poles stay values: Γ(x + 1), Γ(1/2 + x - x), K(x),
    # log(x + 2), tan(1), tan(x), tan(π/4), tan(π/2 + x), tan(π/2 + 10^-6).
    quarter_pi = qv.atan(one)
    for e in (qv.gamma(x + 1), qv.gamma(x - x + pool.rational(1, 2)), qv.elliptic_k(x), qv.log(x + 2),
              qv.tan(one), qv.tan(x), qv.tan(quarter_pi), qv.tan(2 * quarter_pi + x),
              qv.tan(2 * quarter_pi + pool.rational(1, 10 ** 6)),
              qv.elliptic_f(2 * quarter_pi, pool.rational(1, 2)), qv.elliptic_f(quarter_pi, one),
              qv.elliptic_pi(pool.rational(1, 2), 2 * quarter_pi, pool.rational(1, 3)),
              qv.atan(x + 1), qv.tanh(x + 1), qv.tanh(2 * quarter_pi),
              # Within the quarter period, or m < 1, or an amplitude with a symbol.
              qv.elliptic_f(one, one), qv.elliptic_f(qv.sqrt(pool.integer(2)), one),
              qv.elliptic_f(2 * quarter_pi - pool.rational(1, 10 ** 30), one),
              qv.elliptic_f(qv.sqrt(pool.integer(3)), pool.rational(1, 2)), qv.elliptic_f(x, one),
              qv.elliptic_f(qv.sqrt(pool.integer(3)), x), qv.elliptic_pi(pool.rational(1, 2), qv.sqrt(pool.integer(3)), x),
              qv.elliptic_pi(pool.rational(1, 3), qv.sqrt(pool.integer(3)), pool.rational(1, 2))):
        assert qv.Matrix([[one, zero, zero], [zero, one, zero], [zero, e, one]]).rank() == 3


# Matrices of constants whose relations are the principal branches' own
# (products of square roots, cube roots, logs of rationals, exponentials of
# sums): decided right before the one zero test asked for proofs, and decided
# again now, by the relations written over primes, never by the balls.
CONSTANT_CASES = [
    ("[[sqrt(2), sqrt(6)], [1, sqrt(3)]]", lambda p, x, y: [
        [qv.sqrt(p.integer(2)), qv.sqrt(p.integer(6))], [p.integer(1), qv.sqrt(p.integer(3))]], 1),
    ("[[sqrt(2) sqrt(3), 1], [sqrt(6), 1]]", lambda p, x, y: [
        [qv.sqrt(p.integer(2)) * qv.sqrt(p.integer(3)), p.integer(1)], [qv.sqrt(p.integer(6)), p.integer(1)]], 1),
    ("[[2^(1/3), 1], [4^(1/3), 2^(1/3)]]", lambda p, x, y: [
        [p.integer(2) ** p.rational(1, 3), p.integer(1)],
        [p.integer(4) ** p.rational(1, 3), p.integer(2) ** p.rational(1, 3)]], 1),
    ("[[log(2), log(4)], [1, 2]]", lambda p, x, y: [
        [qv.log(p.integer(2)), qv.log(p.integer(4))], [p.integer(1), p.integer(2)]], 1),
    ("[[exp(x), exp(y)], [exp(x + y), exp(2y)]]", lambda p, x, y: [
        [qv.exp(x), qv.exp(y)], [qv.exp(x + y), qv.exp(2 * y)]], 1),
    # A root written as a power is the root: sqrt(b) = b^(1/2), b^(3/2) = b·sqrt(b).
    ("[[2^(1/2), 1], [sqrt(2), 1]]", lambda p, x, y: [
        [p.integer(2) ** p.rational(1, 2), p.integer(1)], [qv.sqrt(p.integer(2)), p.integer(1)]], 1),
    ("[[x^(1/2), 1], [sqrt(x), 1]]", lambda p, x, y: [[x ** p.rational(1, 2), p.integer(1)], [qv.sqrt(x), p.integer(1)]], 1),
    ("[[x^(3/2), x], [sqrt(x), 1]]", lambda p, x, y: [[x ** p.rational(3, 2), x], [qv.sqrt(x), p.integer(1)]], 1),
    ("[[4^(1/2), 2], [1, 1]]", lambda p, x, y: [[p.integer(4) ** p.rational(1, 2), p.integer(2)],
                                                 [p.integer(1), p.integer(1)]], 1),
    ("an orthonormal basis of 1/sqrt(2), 1/sqrt(6), 1/sqrt(3)", lambda p, x, y: (lambda s2, s6, s3: [
        [1 / s2, 1 / s2, p.integer(0)], [1 / s6, -1 / s6, 2 / s6], [1 / s3, -1 / s3, -1 / s3]])(
            qv.sqrt(p.integer(2)), qv.sqrt(p.integer(6)), qv.sqrt(p.integer(3))), 3),
    ("its first two rows and their sum", lambda p, x, y: (lambda s2, s6: [
        [1 / s2, 1 / s2, p.integer(0)], [1 / s6, -1 / s6, 2 / s6],
        [1 / s2 + 1 / s6, 1 / s2 - 1 / s6, 2 / s6]])(qv.sqrt(p.integer(2)), qv.sqrt(p.integer(6))), 2),
]


@pytest.mark.parametrize("name", [c[0] for c in CONSTANT_CASES])
def test_constant_matrices_whose_relations_are_the_principal_branches(name):
    _, build, want = next(c for c in CONSTANT_CASES if c[0] == name)
    pool = qv.ExprPool()
    m = qv.Matrix(build(pool, pool.symbol("x"), pool.symbol("y")))
    assert m.rank() == want
    assert len(m.nullspace()) == len(m.to_list()[0]) - want
    if want < len(m.to_list()):
        with pytest.raises(qv.MatrixError, match="singular"):
            m.inverse()
    else:
        m.inverse()


# Matrices singular only through textbook identities of trigonometric and
# hyperbolic functions: the zero test reads tan as sin/cos, sinh, cosh and
# tanh through exp(±u), and sin, cos of sums and integer multiples by the
# addition formulas, over the relations sin² + cos² = 1 and
# exp(u)·exp(−u) = 1 (these were refused with E-LINALG-010). The last rows
# are not singular, and stay so. x, y Real; z Complex, for which the
# identities hold as well.
IDENTITY_CASES = [
    ("[[tan x, sin x], [1, cos x]]", lambda p, x, y, z: [[qv.tan(x), qv.sin(x)], [1, qv.cos(x)]], 1),
    ("[[sin 2x, sin x], [2 cos x, 1]]", lambda p, x, y, z: [[qv.sin(2 * x), qv.sin(x)], [2 * qv.cos(x), 1]], 1),
    ("[[cos(x + y), 1], [cos x cos y - sin x sin y, 1]]", lambda p, x, y, z: [
        [qv.cos(x + y), 1], [qv.cos(x) * qv.cos(y) - qv.sin(x) * qv.sin(y), 1]], 1),
    ("[[cosh x + sinh x, 1], [exp x, 1]]", lambda p, x, y, z: [[qv.cosh(x) + qv.sinh(x), 1], [qv.exp(x), 1]], 1),
    ("[[cosh^2 x - sinh^2 x, 1], [1, 1]]", lambda p, x, y, z: [[qv.cosh(x) ** 2 - qv.sinh(x) ** 2, 1], [1, 1]], 1),
    ("[[tanh x, 1], [sinh x / cosh x, 1]]", lambda p, x, y, z: [[qv.tanh(x), 1], [qv.sinh(x) / qv.cosh(x), 1]], 1),
    ("[[sin(x - y), sin 3z], [sin x cos y - cos x sin y, 3 sin z - 4 sin^3 z]]", lambda p, x, y, z: [
        [qv.sin(x - y), qv.sin(3 * z)], [qv.sin(x) * qv.cos(y) - qv.cos(x) * qv.sin(y),
                                         3 * qv.sin(z) - 4 * qv.sin(z) ** 3]], 1),
    ("[[cos^2 x - (1 + cos 2x)/2]]", lambda p, x, y, z: [[qv.cos(x) ** 2 - (1 + qv.cos(2 * x)) / 2]], 0),
    ("[[tan(x + y), 1], [(tan x + tan y)/(1 - tan x tan y), 1]]", lambda p, x, y, z: [
        [qv.tan(x + y), 1], [(qv.tan(x) + qv.tan(y)) / (1 - qv.tan(x) * qv.tan(y)), 1]], 1),
    # Past the expansion's degree cap (Σ|n_k| = 96) the angle stays one
    # generator, and tan = sin/cos still decides at once (the expansion of
    # degree 96 ran 27 s before the reading's caps refused it).
    ("[[tan(U) cos(U) - sin(U)]], U = 16(s0 + ... + s5)", lambda p, x, y, z: (lambda u: [
        [qv.tan(u) * qv.cos(u) - qv.sin(u)]])(p.add([16 * p.symbol(f"s{k}") for k in range(6)])), 0),
    ("[[sin 2x, sin x], [cos x, 1]]", lambda p, x, y, z: [[qv.sin(2 * x), qv.sin(x)], [qv.cos(x), 1]], 2),
    ("[[cosh x, 1], [sinh x, 1]]", lambda p, x, y, z: [[qv.cosh(x), 1], [qv.sinh(x), 1]], 2),
]


@pytest.mark.parametrize("name", [c[0] for c in IDENTITY_CASES])
def test_matrices_singular_through_trigonometric_and_hyperbolic_identities(name):
    _, build, want = next(c for c in IDENTITY_CASES if c[0] == name)
    pool = qv.ExprPool()
    x, y, z = pool.symbol("x"), pool.symbol("y"), pool.symbol("z", "complex")
    rows = [[e if isinstance(e, qv.Expr) else pool.integer(e) for e in row]
            for row in build(pool, x, y, z)]
    m = qv.Matrix(rows)
    assert m.rank() == want
    vectors = m.nullspace()
    assert len(vectors) == len(rows[0]) - want
    if len(rows) == len(rows[0]):
        if want < len(rows):
            with pytest.raises(qv.MatrixError, match="singular"):
                m.inverse()
        else:
            m.inverse()


DEEP_CHAIN_SCRIPT = """
import quorvane as qv
p = qv.ExprPool()
x, y, I = p.symbol("x"), p.symbol("y"), p.integer
c = y
for i in range(3000):
    c = qv.sin(c) + I(1) if i % 2 else c * I(2) + y
try:
    qv.Matrix([[c]]).rank()
except qv.LinearAlgebraError as e:
    print("rank", e.code)
print("identity", qv.Matrix([[qv.tan(c) * qv.cos(c) - qv.sin(c)]]).rank())
qv.integrate(x / c, x)
print("limit", qv.limit(c * x, x, I(0)))
"""


def test_identities_under_a_deep_chain_of_angles_are_read_in_linear_time():
    # Every sin of a sum in the chain sin(2·sin(…) + y) + 1 is written by the
    # addition formula, and that form holds the whole chain below it: read
    # afresh at each level, the reading took time quadratic in the depth
    # (minutes at 3000 levels, in the zero test of ranks, integrals and
    # limits alike). Each node is read once; the depth costs seconds at most.
    import subprocess
    import sys
    run = subprocess.run([sys.executable, "-c", DEEP_CHAIN_SCRIPT], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split("\n")[:3] == ["rank E-LINALG-010", "identity 0", "limit 0"]


PRODUCT_UNDER_AN_ADDRESS_LIMIT_SCRIPT = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (2 * 2**30, 2 * 2**30))
import quorvane as qv
p = qv.ExprPool(); x, y, z, w = [p.symbol(s) for s in "xyzw"]; I = p.integer
atoms = [qv.exp(x), qv.sin(y), qv.sqrt(z), w, qv.cos(y), qv.exp(-x), I(1), I(2)]
A = qv.Matrix([[atoms[(i + 2*k) % 8] + atoms[(i*k + 3) % 8] + (i - k) for k in range(4)] for i in range(6)])
B = qv.Matrix([[atoms[(3*k + j) % 8] - j + atoms[(k + j*j) % 8] for j in range(6)] for k in range(4)])
try:
    print("rank", (A @ B).rank())
except qv.LinearAlgebraError as e:
    print("refused", e.code)
"""


def test_a_zero_test_on_swelling_quotients_stays_within_memory():
    # The entries of this rank-4 product swell through the elimination; past
    # the gcd's cap the quotients' numerators and denominators multiplied on
    # unreduced, and the zero test grew to 23 GB. Under 2 GiB it answers: the
    # pivots are proven on the polynomials in the generators, not the quotients.
    pytest.importorskip("resource")
    import subprocess
    import sys
    run = subprocess.run([sys.executable, "-c", PRODUCT_UNDER_AN_ADDRESS_LIMIT_SCRIPT], capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() == "rank 4"


def test_a_rank_deficient_polynomial_matrix_past_the_minor_bound_is_decided_exactly():
    # (a_i + b_j)^4 lies in the span of a_i^m, m = 0..4: rank 5 of 6. The
    # bound on its minors is far past the plan's cap (12 symbols, degree 24),
    # so each candidate went to the zero test, which met its size caps and
    # refused (E-LINALG-010). The pivots are read at a point, and the one
    # candidate zero there is proven zero by its bordered minor's expansion.
    pool = qv.ExprPool()
    a = [pool.symbol(f"a{i}") for i in range(6)]
    b = [pool.symbol(f"b{j}") for j in range(6)]
    assert qv.Matrix([[(a[i] + b[j]) ** 4 for j in range(6)] for i in range(6)]).rank() == 5
    # Of full rank: no candidate is zero at the point, nothing to prove.
    assert qv.Matrix([[(a[i] + b[j]) ** 4 for j in range(5)] for i in range(5)]).rank() == 5


def test_unevaluated_huge_powers_are_never_taken_for_zero():
    # 2^(10^11) and 3^(10^11) stay unevaluated: the rank was 1 and the matrix
    # "singular" before the one zero test. Whatever is not proven is refused.
    pool = qv.ExprPool()
    a = pool.integer(2) ** pool.integer(10**11)
    b = pool.integer(3) ** pool.integer(10**11)
    m = qv.Matrix([[a, pool.integer(1)], [pool.integer(1), b]])
    for op in ("rank", "nullspace", "inverse"):
        try:
            got = getattr(m, op)()
        except qv.LinearAlgebraError as e:
            assert e.code == "E-LINALG-010", op
            continue
        assert (got == 2) if op == "rank" else (got == [] if op == "nullspace" else True), op


def numerical_rank(rows, tol):
    """The rank of a matrix of mpmath numbers: its singular values above tol."""
    import mpmath
    s = mpmath.svd_r(mpmath.matrix(rows), compute_uv=False)
    return sum(1 for v in s if abs(v) > tol)


def transcendental_product(r, exp, sin, cos, sqrt, x, y, z, w):
    """A 6xr times rx6 product over exp(x), exp(-x), sin y, cos y, sqrt z and w,
    built alike for quorvane and mpmath: rank r, singular only through
    exp(x)·exp(−x) = 1, sin² + cos² = 1 and sqrt(z)² = z once multiplied out."""
    atoms = [exp(x), sin(y), sqrt(z), w, cos(y), exp(-x), 1, 2]
    left = [[atoms[(i + 2 * k) % 8] + atoms[(i * k + 3) % 8] + (i - k) for k in range(r)] for i in range(6)]
    right = [[atoms[(3 * k + j) % 8] - j + atoms[(k + j * j) % 8] for j in range(6)] for k in range(r)]
    return left, right


@pytest.mark.parametrize("r", [3, 4, 5])
def test_products_with_exponential_trigonometric_and_root_entries_have_proven_ranks(r):
    # The expanded product's minors of order r + 1 vanish only modulo the
    # generators' relations. Each candidate was asked of the zero test, whose
    # quotients swelled past its caps: r = 4 and 5 were refused as undecided.
    # The pivots are read from balls at the generators' values and the
    # zeros proven by the bordered minors' remainders by the relations.
    mpmath = pytest.importorskip("mpmath")
    pool = qv.ExprPool()
    x, y, z, w = symbols(pool, "xyzw")
    left, right = transcendental_product(r, qv.exp, qv.sin, qv.cos, qv.sqrt, x, y, z, w)
    one = pool.integer(1)
    m = qv.Matrix([[e * one for e in row] for row in left]) @ qv.Matrix([[e * one for e in row] for row in right])
    assert m.rank() == r
    null = m.nullspace()
    assert len(null) == 6 - r
    rng = random.Random(r)
    with mpmath.workdps(60):
        for _ in range(2):
            point = [mpmath.mpf(rng.randint(11, 40)) / rng.randint(3, 9) for _ in range(4)]
            numeric_left, numeric_right = transcendental_product(r, mpmath.exp, mpmath.sin, mpmath.cos,
                                                                 mpmath.sqrt, *point)
            numeric = mpmath.matrix(numeric_left) * mpmath.matrix(numeric_right)
            assert numerical_rank(numeric.tolist(), mpmath.mpf(10) ** -40) == r
        env = {s: float(v) for s, v in zip((x, y, z, w), point)}
        for v in null:
            column = [qv.eval_expr(row[0], env) for row in v.to_list()]
            for row in m.to_list():
                values = [qv.eval_expr(e, env) for e in row]
                scale = sum(abs(a * b) for a, b in zip(values, column))
                assert abs(sum(a * b for a, b in zip(values, column))) <= 1e-9 * scale


def test_relations_between_generators_decide_pivots_both_ways():
    # Rows dependent only through a relation, and rows whose determinant a
    # relation makes a nonzero constant: each rank against the numerical rank.
    mpmath = pytest.importorskip("mpmath")
    pool = qv.ExprPool()
    x, y, z, w = symbols(pool, "xyzw")

    def cases(exp, sin, cos, sqrt, x, y, z, w):
        return [
            ([[exp(x), 1, sin(y)], [1, exp(-x), sin(y) * exp(-x)], [cos(y), w, 1]], 2),
            ([[sin(y), cos(y), w], [cos(y), -sin(y), 1], [1, 0, sin(y) * w + cos(y)]], 2),
            ([[sqrt(z), z, 1], [1, sqrt(z), 1 / sqrt(z)], [w, w * sqrt(z), w / sqrt(z)]], 1),
            ([[exp(x), exp(-x)], [exp(-x), exp(x)]], 2),
            ([[sin(y) ** 2, 1 - cos(y), w], [1 - cos(y) ** 2, 1 - cos(y), w], [x, 1, z]], 2),
        ]

    one = pool.integer(1)
    with mpmath.workdps(60):
        point = [mpmath.mpf(13) / 7, mpmath.mpf(5) / 3, mpmath.mpf(11) / 4, mpmath.mpf(2) / 9]
        numeric = cases(mpmath.exp, mpmath.sin, mpmath.cos, mpmath.sqrt, *point)
        for (rows, want), (values, _) in zip(cases(qv.exp, qv.sin, qv.cos, qv.sqrt, x, y, z, w), numeric):
            assert numerical_rank(values, mpmath.mpf(10) ** -40) == want
            m = qv.Matrix([[e * one for e in row] for row in rows])
            assert m.rank() == want, rows
            assert len(m.nullspace()) == len(rows[0]) - want, rows


@pytest.mark.parametrize("n", [7, 8])
def test_rank_deficient_polynomial_matrices_of_larger_order_are_proven_with_their_null_spaces(n):
    # Every bordered minor of (a_i + b_j)^4 was proven by a Bareiss
    # expansion of its own; the minors are now expanded along their last
    # column and shared between the candidates.
    pool = qv.ExprPool()
    names = [f"a{i}" for i in range(n)] + [f"b{j}" for j in range(n)]
    a, b = symbols(pool, names[:n]), symbols(pool, names[n:])
    m = qv.Matrix([[(a[i] + b[j]) ** 4 for j in range(n)] for i in range(n)])
    assert check_by_identity(m, names, random.Random(n), points=2) == 5
