"""Matrix eigen-structure and canonical forms from Python: the result shapes
and errors of the methods, and their values checked against SymPy (eigenvalues,
characteristic polynomials, Jordan blocks), python-flint (minimal
polynomials) and mpmath (the matrix exponential), and by the identities
A*v = lambda*v, A*P = P*D, A*P = P*J and A*P = P*C with P invertible."""
import random
from fractions import Fraction

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")
try:
    import flint
except ImportError:
    flint = None
try:
    import mpmath
except ImportError:
    mpmath = None

P = qv.ExprPool()


def n(v):
    return P.integer(v) if isinstance(v, int) else P.rational(v.numerator, v.denominator)


def mat(rows):
    return qv.Matrix([[e if isinstance(e, qv.Expr) else n(e) for e in row] for row in rows])


def sym(e):
    """A quorvane expression as a SymPy one (sqrt(-1) becomes I)."""
    return sympy.sympify(str(e).replace("^", "**"))


def sym_matrix(m):
    return sympy.Matrix([[sym(e) for e in row] for row in m.to_list()])


def random_rows(rng, size):
    return [[rng.randint(-3, 3) for _ in range(size)] for _ in range(size)]


def random_table():
    rng = random.Random(20261214)
    rows = [random_rows(rng, 2) for _ in range(4)] + [random_rows(rng, 3) for _ in range(6)]
    # Repeated eigenvalues and Jordan blocks.
    rows += [[[2, 1, 0], [0, 2, 0], [0, 0, 2]], [[1, 1, 0], [0, 1, 1], [0, 0, 1]], [[0, 1], [0, 0]],
             [[3, 1, 0, 0], [0, 3, 0, 0], [0, 0, 3, 0], [0, 0, 0, -1]], [[5, 4], [-1, 1]]]
    return rows


def eigen_or_irreducible(rows):
    """Our eigenvalues as a SymPy dict, or None when a factor of degree >= 3 was refused."""
    try:
        values = mat(rows).eigenvals()
    except qv.EigenError as e:
        assert e.code == "E-EIGEN-004", str(e)
        return None
    return {sym(k): v for k, v in values.items()}


@pytest.mark.parametrize("rows", random_table())
def test_eigenvalues_agree_with_sympy(rows):
    ours = eigen_or_irreducible(rows)
    t = sympy.Symbol("t")
    factors = sympy.factor_list(sympy.Matrix(rows).charpoly(t).as_expr(), t)[1]
    if ours is None:
        assert max(sympy.degree(f, t) for f, _ in factors) >= 3
        return
    theirs = sympy.Matrix(rows).eigenvals()
    assert sum(ours.values()) == len(rows)
    for value, count in ours.items():
        matches = [k for k in theirs if abs(complex(sympy.N(k - value, 40))) < 1e-30]
        assert len(matches) == 1, (value, theirs)
        assert theirs[matches[0]] == count


@pytest.mark.parametrize("rows", random_table())
def test_characteristic_polynomial_agrees_with_sympy(rows):
    poly, lam = mat(rows).characteristic_polynomial_lambda_minus_m()
    assert str(lam).startswith("__eigen_lambda_")
    t = sympy.Symbol("t")
    ours = sym(poly).subs(sympy.Symbol(str(lam)), t)
    assert sympy.expand(ours - sympy.Matrix(rows).charpoly(t).as_expr()) == 0


@pytest.mark.parametrize("rows", random_table())
def test_eigenvectors_solve_their_equation(rows):
    if eigen_or_irreducible(rows) is None:
        return
    a = sympy.Matrix(rows)
    for value, count, vectors in mat(rows).eigenvects():
        assert 1 <= len(vectors) <= count
        lam = sym(value)
        for v in vectors:
            assert v.shape() == (len(rows), 1)
            residual = a * sym_matrix(v) - lam * sym_matrix(v)
            assert all(abs(complex(sympy.N(r, 40))) < 1e-30 for r in residual), (value, v)


@pytest.mark.parametrize("rows", random_table())
def test_diagonalize_when_diagonalisable(rows):
    if eigen_or_irreducible(rows) is None:
        return
    a = sympy.Matrix(rows)
    if not a.is_diagonalizable():
        with pytest.raises(qv.EigenError) as info:
            mat(rows).diagonalize()
        assert info.value.code == "E-EIGEN-005"
        return
    p, d = mat(rows).diagonalize()
    sp, sd = sym_matrix(p), sym_matrix(d)
    assert all(abs(complex(sympy.N(r, 40))) < 1e-30 for r in a * sp - sp * sd)
    assert abs(complex(sympy.N(sp.det(), 40))) > 1e-10


@pytest.mark.parametrize("rows", random_table())
def test_jordan_form_matches_sympys_blocks(rows):
    if eigen_or_irreducible(rows) is None:
        with pytest.raises(qv.LinearAlgebraError) as info:
            mat(rows).jordan_form()
        assert info.value.code == "E-LINALG-006"
        return
    a = sympy.Matrix(rows)
    p, j = mat(rows).jordan_form()
    sp, sj = sym_matrix(p), sym_matrix(j)
    assert all(abs(complex(sympy.N(r, 40))) < 1e-30 for r in a * sp - sp * sj)
    assert abs(complex(sympy.N(sp.det(), 40))) > 1e-10

    def blocks(jm):
        out, size, k = [], len(rows), 0
        while k < size:
            s = 1
            while k + s < size and jm[k + s - 1, k + s] == 1:
                s += 1
            out.append((complex(sympy.N(jm[k, k], 30)), s))
            k += s
        return sorted((round(z.real, 12), round(z.imag, 12), s) for z, s in out)

    assert blocks(sj) == blocks(a.jordan_form()[1])


@pytest.mark.parametrize("rows", random_table())
def test_rational_canonical_form_reassembles_with_an_invertible_transform(rows):
    p, c = mat(rows).rational_canonical_form()
    a, sp, sc = sympy.Matrix(rows), sym_matrix(p), sym_matrix(c)
    assert a * sp == sp * sc
    assert sp.det() != 0
    t = sympy.Symbol("t")
    assert sympy.expand(sc.charpoly(t).as_expr() - a.charpoly(t).as_expr()) == 0


@pytest.mark.skipif(flint is None, reason="python-flint is not installed")
@pytest.mark.parametrize("rows", random_table() + [[[Fraction(1, 2)]], [[0, 0, 2], [1, 0, 0], [0, 1, 0]],
                                                    [[0, 0], [0, 0]], [[0] * 4 for _ in range(4)]])
def test_minimal_polynomial_agrees_with_flint(rows):
    poly = mat(rows).minimal_polynomial()
    (lam,) = [s for s in sym(poly).free_symbols]
    ours = sympy.Poly(sym(poly), lam)
    size = len(rows)
    ref = flint.fmpq_mat(size, size, [flint.fmpq(v.numerator, v.denominator) if isinstance(v, Fraction) else v
                                      for row in rows for v in row]).minpoly()
    coeffs = [sympy.Rational(int(c.p), int(c.q)) for c in ref.coeffs()]
    ours_coeffs = list(reversed(ours.all_coeffs()))
    assert [c / ours_coeffs[-1] for c in ours_coeffs] == coeffs
    assert sympy.gcd_list(ours_coeffs) == 1 and ours_coeffs[-1] > 0


@pytest.mark.skipif(mpmath is None, reason="mpmath is not installed")
@pytest.mark.parametrize("rows", [r for r in random_table() if len(r) <= 3])
def test_matrix_exponential_agrees_with_mpmath(rows):
    if eigen_or_irreducible(rows) is None:
        return
    ours = sym_matrix(mat(rows).matrix_exp())
    mpmath.mp.dps = 40
    ref = mpmath.expm(mpmath.matrix(rows))
    for i in range(len(rows)):
        for j in range(len(rows)):
            got = complex(sympy.N(ours[i, j], 40))
            want = complex(ref[i, j])
            assert abs(got - want) <= 1e-20 * (1 + abs(want)), (i, j, got, want)


def test_result_shapes_share_the_pool():
    m = mat([[2, 0], [0, 3]])
    values = m.eigenvals()
    assert isinstance(values, dict) and list(values.values()) == [1, 1]
    assert [str(k) for k in values] == ["2", "3"]
    triples = m.eigenvects()
    assert [(str(v), k, [str(b) for b in vs]) for v, k, vs in triples] == [("2", 1, ["[[-1], [0]]"]),
                                                                           ("3", 1, ["[[0], [-1]]"])]
    p, d = m.diagonalize()
    assert (str(p), str(d)) == ("[[-1, 0], [0, -1]]", "[[2, 0], [0, 3]]")
    poly, lam = m.characteristic_polynomial_lambda_minus_m()
    assert isinstance(poly, qv.Expr) and isinstance(lam, qv.Expr)
    for out in (p, d, m.jordan_form()[0], m.rational_canonical_form()[1], m.matrix_exp()):
        assert isinstance(out, qv.Matrix)
    # Results live in the matrix's pool: they combine with its expressions.
    assert str(qv.simplify_expanded(poly - poly).value) == "0"
    assert str(m.minimal_polynomial()).count("__eigen_lambda_") == 2


def test_fresh_symbols_are_numbered_in_sequence():
    m = mat([[1]])
    first = int(str(m.characteristic_polynomial_lambda_minus_m()[1]).rsplit("_", 1)[1])
    with pytest.raises(qv.EigenError):
        mat([[1, 2]]).characteristic_polynomial_lambda_minus_m()
    second = int(str(m.characteristic_polynomial_lambda_minus_m()[1]).rsplit("_", 1)[1])
    assert second == first + 1


def huge_diagonal():
    big = P.integer(2) ** P.integer(2 ** 29 + 64)
    return qv.Matrix([[big, P.integer(2)], [P.integer(3), big]])


@pytest.mark.parametrize("call, kind, code", [
    (lambda: mat([[1, 2, 3]]).eigenvals(), qv.EigenError, "E-EIGEN-001"),
    (lambda: mat([[1, 2, 3]]).eigenvects(), qv.EigenError, "E-EIGEN-001"),
    (lambda: mat([[1, 2, 3]]).characteristic_polynomial_lambda_minus_m(), qv.EigenError, "E-EIGEN-001"),
    (lambda: mat([[P.symbol("x"), 1], [0, 1]]).eigenvals(), qv.EigenError, "E-EIGEN-002"),
    (lambda: mat([[0, 0, 2], [1, 0, 0], [0, 1, 0]]).eigenvals(), qv.EigenError, "E-EIGEN-004"),
    (lambda: mat([[1, 1], [0, 1]]).diagonalize(), qv.EigenError, "E-EIGEN-005"),
    (lambda: mat([[1, 2, 3]]).jordan_form(), qv.LinearAlgebraError, "E-LINALG-001"),
    (lambda: mat([[1, 2, 3]]).matrix_exp(), qv.LinearAlgebraError, "E-LINALG-001"),
    (lambda: mat([[1, 2, 3]]).minimal_polynomial(), qv.LinearAlgebraError, "E-LINALG-001"),
    (lambda: mat([[1, 2, 3]]).rational_canonical_form(), qv.LinearAlgebraError, "E-LINALG-001"),
    (lambda: mat([[P.symbol("x"), 1], [0, 1]]).minimal_polynomial(), qv.LinearAlgebraError, "E-LINALG-004"),
    (lambda: mat([[0, 0, 2], [1, 0, 0], [0, 1, 0]]).jordan_form(), qv.LinearAlgebraError, "E-LINALG-006"),
    (lambda: mat([[0, 0, 2], [1, 0, 0], [0, 1, 0]]).matrix_exp(), qv.LinearAlgebraError, "E-LINALG-006"),
    (lambda: mat([[P.symbol("x"), 1], [0, 1]]).rational_canonical_form(), qv.LinearAlgebraError, "E-LINALG-009"),
    # Past the size cap of exact elimination (rows of 2^29 + 64 bits): the
    # characteristic polynomial raised a ValueError without a code.
    (lambda: huge_diagonal().characteristic_polynomial_lambda_minus_m(), qv.EigenError, "E-EIGEN-002"),
    (lambda: huge_diagonal().eigenvals(), qv.EigenError, "E-EIGEN-002"),
])
def test_errors_carry_their_codes(call, kind, code):
    with pytest.raises(kind) as info:
        call()
    assert info.value.code == code
    assert isinstance(info.value, qv.MatrixError)
    if code == "E-EIGEN-004":
        assert str(info.value).startswith(
            "irreducible characteristic factor of degree 3; only degrees 1\u20132 are supported\nRemediation: ")


def test_repaired_faults():
    # A nonsingular 2x2 matrix has no null vector.
    assert mat([[1, 0], [0, 1]]).nullspace() == []
    assert mat([[2, 1], [1, 1]]).nullspace() == []
    # Repeated and nilpotent blocks give invertible transforms.
    for rows in ([[0, 1], [0, 0]], [[1, 0], [0, 1]], [[1, 1, 0], [0, 1, 0], [0, 0, 1]], [[2, 1, 0], [0, 2, 0], [0, 0, 2]]):
        for p, _ in (mat(rows).jordan_form(), mat(rows).rational_canonical_form()):
            assert sym_matrix(p).det() != 0, rows
    # i*i is -1 in the Gaussian reading of the null space.
    i = qv.sqrt(P.integer(-1))
    assert len(mat([[i * i, 1, 0], [1, -1, 0], [0, 0, 0]]).nullspace()) == 2


def test_gaussian_matrix_has_every_eigenvector():
    # Eigenvalues 1 +- i come as (2 +- sqrt(-4))/2 beside the entries' sqrt(-1).
    i = qv.sqrt(P.integer(-1))
    rows = [[1, i, 0], [i, 1, 0], [0, 0, 2]]
    a = sym_matrix(mat(rows))
    triples = mat(rows).eigenvects()
    assert sorted(k for _, k, _ in triples) == [1, 1, 1]
    for value, _, vectors in triples:
        assert len(vectors) == 1, value
        v = sym_matrix(vectors[0])
        assert all(abs(complex(sympy.N(r, 40))) < 1e-30 for r in a * v - sym(value) * v)
    p, d = mat(rows).diagonalize()
    sp, sd = sym_matrix(p), sym_matrix(d)
    assert all(abs(complex(sympy.N(r, 40))) < 1e-30 for r in a * sp - sp * sd)


def test_a_rational_written_as_a_power_is_read_as_that_rational():
    # 2^-1 is the rational 1/2 (the pool keeps the power unfolded): the same
    # answers as with the Rational node, checked against SymPy.
    half = P.integer(2) ** -1
    for rows in ([[half, 1], [1, half]], [[half, 0, 1], [0, 3, half], [1, 0, half]]):
        with_power = qv.Matrix([[e if isinstance(e, qv.Expr) else n(e) for e in row] for row in rows])
        with_rational = mat([[Fraction(1, 2) if isinstance(e, qv.Expr) else e for e in row] for row in rows])
        expected = sym_matrix(with_rational)
        assert {sym(k): v for k, v in with_power.eigenvals().items()} == expected.eigenvals()
        assert sym(with_power.det()) == expected.det()
        assert sym_matrix(with_power.inverse()) == expected.inv()
        _, c = with_power.rational_canonical_form()
        assert sym_matrix(c) == sym_matrix(with_rational.rational_canonical_form()[1])
    # The inverse of 0 is no rational, nor any value: refused, not read.
    with pytest.raises(qv.LinearAlgebraError) as info:
        qv.Matrix([[P.integer(0) ** -1]]).eigenvals()
    assert info.value.code == "E-LINALG-010"


@pytest.mark.parametrize("rows", [[[2, 1, 0], [1, 2, 0], [0, 0, 5]], [[Fraction(1, 3), 1], [0, Fraction(-2, 7)]],
                                  [[0, 1, 0], [0, 0, 1], [6, -11, 6]], [[4]]])
def test_eigenvalues_of_entries_of_millions_of_bits_are_exact(rows):
    # Past 2^20 bits the characteristic polynomial is computed over Z by a
    # recurrence that polls, no longer by FLINT's one call: M + B·I (B of
    # 2^20 + 64 bits, the denominators of M kept) has the eigenvalues of M
    # shifted by B, those of M agreeing with SymPy's.
    big = 2 ** (2 ** 20 + 64)
    shifted = [[v + (big if i == j else 0) for j, v in enumerate(row)] for i, row in enumerate(rows)]
    large = mat(shifted).eigenvals()
    theirs = {Fraction(str(k)): c for k, c in sympy.Matrix(rows).eigenvals().items()}
    assert {Fraction(str(qv.simplify(k - P.integer(big)).value)): c for k, c in large.items()} == theirs


@pytest.mark.skipif(flint is None, reason="python-flint is not installed")
def test_characteristic_polynomial_of_rational_entries_is_flints_however_they_are_written():
    # Rational entries went through the symbolic determinant of λ·I − M:
    # 30 to 300 times FLINT's time, and a tree of unexpanded products, more
    # again where whole entries were written with pool.integer rather than
    # pool.rational(k, 1). Every way of writing them is one matrix over Q
    # and gives the expanded polynomial with FLINT's coefficients.
    seed = 8311
    rng = random.Random(seed)
    pool = qv.ExprPool()
    for trial in range(12):
        size = rng.randint(1, 9)
        values = [[Fraction(rng.randint(-9, 9), rng.choice([1, 1, rng.randint(1, 30)])) for _ in range(size)]
                  for _ in range(size)]
        ways = [
            lambda v: pool.rational(v.numerator, v.denominator),
            lambda v: pool.integer(v.numerator) / pool.integer(v.denominator),
            lambda v: pool.integer(v.numerator) if v.denominator == 1 else pool.rational(v.numerator, v.denominator),
        ]
        ref = flint.fmpq_mat(size, size, [flint.fmpq(v.numerator, v.denominator) for row in values for v in row])
        coefficients = [Fraction(int(c.p), int(c.q)) for c in ref.charpoly().coeffs()]
        for way in ways:
            poly, lam = qv.Matrix([[way(v) for v in row] for row in values]).characteristic_polynomial_lambda_minus_m()
            terms = [pool.rational(c.numerator, c.denominator) * lam ** k if k else pool.rational(c.numerator, c.denominator)
                     for k, c in enumerate(coefficients) if c]
            expected = qv.simplify(pool.add(terms)).value
            assert poly == expected, (seed, trial, str(poly), str(expected))


@pytest.mark.skipif(flint is None, reason="python-flint is not installed")
@pytest.mark.parametrize("size, bits, den_bits", [
    (2, 100_000, 0), (3, 100_000, 0), (4, 100_000, 0), (5, 100_000, 0), (4, 3_000, 64),
    (8, 3_000, 0), (12, 1_500, 0), (13, 1_000, 0), (16, 64, 0), (6, 40, 20),
    (3, 2 ** 20 + 64, 0), (3, 2 ** 20 + 64, 64),
    (1, 200_000, 100_000), (2, 100_000, 50_000), (3, 30_000, 15_000), (4, 3_000, 1_500), (5, 5_000, 2_500),
    (5, 3_000, 8)])
def test_characteristic_polynomial_of_long_entries_is_flints(size, bits, den_bits):
    # Entries of thousands to a million bits went to FLINT's rational
    # characteristic polynomial by images modulo word primes, each reading
    # every entry (1.5 s for a 5x5 of 100,000 bits, minutes at 4x4 of 10^6):
    # integer matrices now take Berkowitz's recurrence where it is faster,
    # from order 4 to 11, entries past 2^20 bits the polled recurrence.
    # Fractions up to order 5 take the sums of principal minors over rows
    # cleared each of its own denominators (at order 5 only over
    # denominators as long as the numerators), others one common
    # denominator. The polynomial is FLINT's.
    rng = random.Random(8400 + size * 7 + bits % 97)
    fractions = den_bits > 0

    def value():
        v = rng.getrandbits(bits) - (1 << (bits - 1))
        return Fraction(v, rng.getrandbits(den_bits) | 1) if fractions else v

    values = [[value() for _ in range(size)] for _ in range(size)]
    pool = qv.ExprPool()
    poly, lam = qv.Matrix([[pool.rational(v.numerator, v.denominator) if fractions else pool.integer(v)
                            for v in row] for row in values]).characteristic_polynomial_lambda_minus_m()
    if fractions:
        ref = flint.fmpq_mat(size, size, [flint.fmpq(v.numerator, v.denominator) for row in values for v in row])
        coefficients = [Fraction(int(c.p), int(c.q)) for c in ref.charpoly().coeffs()]
    else:
        coefficients = [Fraction(int(c)) for c in flint.fmpz_mat(values).charpoly().coeffs()]
    terms = [pool.rational(c.numerator, c.denominator) * lam ** k if k else pool.rational(c.numerator, c.denominator)
             for k, c in enumerate(coefficients) if c]
    assert poly == qv.simplify(pool.add(terms)).value
