"""The Matrix class: construction and its refusals, element access, the
operators, and the linear algebra checked by identity (A*inverse = I,
P*A = L*U, Q*R = A with orthonormal columns, L*L^T = A, rank + nullity) and
against python-flint's fmpq_mat and SymPy where they are installed."""
import cmath
import random
from fractions import Fraction

import mpmath
import pytest

import quorvane as qv

try:
    import flint
except ImportError:
    flint = None
try:
    import sympy
except ImportError:
    sympy = None

P = qv.ExprPool()
X, Y, Z = P.symbol("x"), P.symbol("y"), P.symbol("z")


def n(v):
    return P.integer(v) if isinstance(v, int) else P.rational(v.numerator, v.denominator)


def mat(rows):
    return qv.Matrix([[e if isinstance(e, qv.Expr) else n(e) for e in row] for row in rows])


def exact(e):
    """The rational value of an entry, through the default simplifier."""
    return Fraction(str(qv.simplify(e).value))


def exact_rows(m):
    return [[exact(e) for e in row] for row in m.to_list()]


def numeric_rows(m, at):
    return [[qv.eval_expr(e, at) for e in row] for row in m.to_list()]


def assert_close(a, b, at):
    for ra, rb in zip(numeric_rows(a, at), numeric_rows(b, at)):
        assert ra == pytest.approx(rb, rel=1e-9, abs=1e-9)


def random_rational_rows(rng, size, den=5):
    return [[Fraction(rng.randint(-9, 9), rng.randint(1, den)) for _ in range(size)] for _ in range(size)]


RATIONAL = [
    [[1, 2], [3, 4]], [[2, 4, 1], [1, 1, 2], [3, 1, 0]], [[0, 0], [0, 5]], [[1, 2], [2, 4]],
    [[Fraction(1, 2), 3, Fraction(-2, 7)], [4, Fraction(5, 3), 1], [Fraction(1, 9), 0, 2]],
    [[1, 2, 3], [2, 4, 6]], [[1, 2], [2, 4], [0, 1]],
]
SYMBOLIC = [
    [[X, 1], [2, Y]], [[0, 1], [X, 0]], [[X, Y, 1], [1, X, Y], [Y, 1, X]], [[X, Y * Y], [1, Y], [Z, 3]],
]
POINT = {X: 0.75, Y: 1.3, Z: -0.4}


# --- construction, access, text ------------------------------------------------------------

def test_construction_refusals_and_texts():
    with pytest.raises(ValueError, match="^Matrix must have at least one row$"):
        qv.Matrix([])
    with pytest.raises(TypeError, match="rows"):
        qv.Matrix("ab")
    # The argument is named once (the walk of the rows once named it twice).
    for bad, message in [([[X, 1]], "'int' object cannot be converted to 'Expr'; the Expr of a Python int is "
                                    "pool.integer(1) (pool: the ExprPool in use)"),
                         ([X], "'Expr' object cannot be converted to 'Sequence'"),
                         (["ab"], "Can't extract `str` to `Vec`")]:
        with pytest.raises(TypeError) as info:
            qv.Matrix(bad)
        assert str(info.value) == "argument 'rows': " + message
    with pytest.raises(qv.MatrixError) as info:
        qv.Matrix([[X, Y], [Z]])
    assert info.value.code == "E-MAT-001"
    assert str(info.value).startswith("dimension mismatch: expected 2 columns, got 1")
    with pytest.raises(qv.PoolError):
        qv.Matrix([[X, qv.ExprPool().symbol("x")]])
    m = mat([[X, 1], [0, Y]])
    assert repr(m) == str(m) == "[[x, 1], [0, y]]"
    assert qv.Matrix.from_rows([[X]]).shape() == (1, 1)
    assert mat([[1, 2, 3], [4, 5, 6]]).shape() == (2, 3)
    assert (m.rows, m.cols) == (2, 2)


@pytest.mark.parametrize("rows, r, c", [
    ([[1, 2], [3, 4]], 2, 0),
    # get(0, 2) once read entry (1, 0): the flat position was still inside the matrix.
    ([[1, 2], [3, 4]], 0, 2),
    ([[1, 2], [3, 4]], 5, 5),
    ([[1]], 1, 0),
    ([[1]], 0, 2 ** 64 - 1),
    # A negative index said "can't convert negative int to unsigned".
    ([[1, 2], [3, 4]], -1, 0),
    ([[1, 2], [3, 4]], 0, -1),
])
def test_get_outside_the_matrix_is_an_index_error(rows, r, c):
    m = mat(rows)
    with pytest.raises(IndexError, match=rf"^Matrix.get\(\): entry \({r}, {c}\) is outside a "
                                         rf"{len(rows)}\u00d7{len(rows[0])} matrix$") as info:
        m.get(r, c)
    # An index no unsigned int holds is the OverflowError it always was, too.
    assert isinstance(info.value, OverflowError) == (r < 0 or c < 0)


@pytest.mark.parametrize("r, shown", [(2 ** 64, "an int of 65 bits"), (-(10 ** 30), "a negative int of 100 bits")])
def test_get_at_an_index_past_64_bits_names_its_size(r, shown):
    with pytest.raises(IndexError) as info:
        mat([[1]]).get(r, 0)
    assert isinstance(info.value, OverflowError)
    assert str(info.value) == f"Matrix.get(): entry ({shown}, 0) is outside a 1\u00d71 matrix"


@pytest.mark.parametrize("rows, count", [([[]], "1 empty row"), ([[], []], "2 empty rows"), (((), (), ()), "3 empty rows")])
def test_rows_without_entries_are_a_matrix_error(rows, count):
    with pytest.raises(qv.MatrixError) as info:
        qv.Matrix(rows)
    assert info.value.code == "E-MAT-001"
    assert str(info.value).startswith("dimension mismatch: a matrix needs at least one column, got " + count + "\n")
    with pytest.raises(qv.MatrixError):
        qv.Matrix.from_rows(rows)


def test_get_checks_row_and_column():
    m = mat([[1, 2], [3, 4]])
    assert str(m.get(1, 0)) == "3"
    with pytest.raises(OverflowError):
        m.get(-1, 0)
    with pytest.raises(TypeError, match="'c'"):
        m.get(0, "a")


def test_trace_and_operators():
    assert mat([[X]]).trace().node() == ["add", [X]]  # a one-term sum, not folded
    # A non-square matrix is refused as det() refuses it, with advice on the trace.
    with pytest.raises(qv.MatrixError) as info:
        mat([[X, Y]]).trace()
    assert info.value.code == "E-MAT-002" and str(info.value).startswith("matrix is not square")
    assert "1\u00d72" in info.value.remediation and "square block" in info.value.remediation
    # The advice runs as written.
    m = mat([[X, Y]])
    assert "M @ M.transpose()" in info.value.remediation and (m @ m.transpose()).trace() is not None
    a, b = mat([[1, 2, 3], [4, 5, 6]]), mat([[1, 2], [3, 4], [5, 6]])
    with pytest.raises(qv.MatrixError, match="dimension mismatch: 2\u00d73 vs 3\u00d72"):
        a + b
    with pytest.raises(qv.MatrixError, match="cannot multiply 2\u00d73 by 2\u00d73"):
        a @ a
    assert (a @ b).shape() == (2, 2)
    assert exact_rows(a @ b) == [[22, 28], [49, 64]]
    assert exact_rows(a - a) == [[0, 0, 0], [0, 0, 0]]
    for bad in (lambda: a + 1, lambda: 2 @ a, lambda: a * a):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(qv.PoolError):
        a + qv.Matrix([[qv.ExprPool().integer(1)] * 3] * 2)


def test_error_classes_codes_and_texts():
    assert issubclass(qv.LinearAlgebraError, qv.MatrixError)
    with pytest.raises(qv.MatrixError) as info:
        mat([[1, 2, 3], [4, 5, 6]]).det()
    assert info.value.code == "E-MAT-002" and str(info.value).startswith("matrix is not square")
    with pytest.raises(qv.MatrixError) as info:
        mat([[1, 2], [2, 4]]).inverse()
    assert info.value.code == "E-MAT-003" and str(info.value).startswith("matrix is singular")
    with pytest.raises(qv.LinearAlgebraError) as info:
        mat([[1, 2], [2, 1]]).cholesky()
    assert info.value.code == "E-LINALG-003"
    assert str(info.value) == ("matrix is not symmetric positive definite\n"
                               "Remediation: Cholesky requires a symmetric positive definite matrix")
    with pytest.raises(qv.LinearAlgebraError, match="operation requires a square matrix"):
        mat([[1, 2]]).cholesky()


# --- identities on tables of rational and symbolic matrices ----------------------------------

@pytest.mark.parametrize("rows", RATIONAL, ids=range(len(RATIONAL)))
def test_rational_identities(rows):
    a = mat(rows)
    r, c = a.shape()
    rank = a.rank()
    assert len(a.row_space()) == len(a.column_space()) == rank
    l, u, perm = a.lu()
    assert exact_rows(l @ u) == [exact_rows(a)[p] for p in perm]
    # Q and R hold square roots, which the default rules do not square away:
    # compared as floats.
    q, rr = a.qr()
    assert_close(q @ rr, a, {})
    nonzero = [str(rr.get(j, j)) != "0" for j in range(c)]
    assert_close(q.transpose() @ q, mat([[int(i == j and nonzero[j]) for j in range(c)] for i in range(c)]), {})
    assert sum(nonzero) == rank
    if r == c and rank == r:
        assert exact_rows(a @ a.inverse()) == [[int(i == j) for j in range(c)] for i in range(r)]
    elif r == c:
        assert exact(a.det()) == 0


@pytest.mark.parametrize("rows", SYMBOLIC, ids=range(len(SYMBOLIC)))
def test_symbolic_identities(rows):
    a = mat(rows)
    l, u, perm = a.lu()
    assert_close(l @ u, mat([a.to_list()[p] for p in perm]), POINT)
    q, r = a.qr()
    assert_close(q @ r, a, POINT)
    if a.rows == a.cols:
        assert_close(a @ a.inverse(), mat([[int(i == j) for j in range(a.cols)] for i in range(a.rows)]), POINT)


def test_cholesky_factors_reassemble():
    for rows in ([[4, 2], [2, 5]], [[2]], [[2, 1], [1, 2]], [[4, 12, -16], [12, 37, -43], [-16, -43, 98]]):
        a = mat(rows)
        l = a.cholesky()
        assert_close(l @ l.transpose(), a, POINT)
    # An irrational factor is not a refusal: [[2]] gives sqrt(2).
    assert str(mat([[2]]).cholesky()) == "[[sqrt(2)]]"
    # A non-symmetric matrix is refused, not factored from its lower triangle.
    with pytest.raises(qv.LinearAlgebraError):
        mat([[4, 99], [2, 5]]).cholesky()


def complex_value(e, at):
    """The value of an entry at a point, square roots on the principal branch
    (eval_expr gives floats only): read from the entry's text."""
    names = {str(k): v for k, v in at.items()}
    return complex(eval(str(e).replace("^", "**"), {"sqrt": cmath.sqrt, **names}))


def complex_rows(m, at):
    return [[complex_value(e, at) for e in row] for row in m.to_list()]


def assert_complex_close(a, b, at):
    for ra, rb in zip(complex_rows(a, at), complex_rows(b, at)):
        assert ra == pytest.approx(rb, rel=1e-9, abs=1e-9)


I_UNIT = qv.sqrt(P.integer(-1))


@pytest.mark.parametrize("rows, rank", [
    # Σ v_t² vanishes for (1, i): the column was taken for a zero one, Q·R ≠ M.
    ([[1], [I_UNIT]], 1),
    ([[1, 0], [I_UNIT, 1]], 2),
    ([[1, 2], [I_UNIT, 3]], 2),
    ([[X], [I_UNIT * X]], 1),
    ([[1 + I_UNIT, 2], [3, 4 * I_UNIT]], 2),
    ([[1, I_UNIT], [I_UNIT, -1]], 1),  # the second column is i times the first
    ([[qv.sqrt(P.integer(-2)), 1], [1, qv.sqrt(P.integer(2))]], 2),
])
def test_qr_of_complex_matrices_is_unitary(rows, rank):
    a = mat(rows)
    q, r = a.qr()
    assert_complex_close(q @ r, a, POINT)
    qv_ = complex_rows(q, POINT)
    cols = len(qv_[0])
    gram = [[sum(qv_[t][i].conjugate() * qv_[t][j] for t in range(len(qv_))) for j in range(cols)] for i in range(cols)]
    nonzero = [abs(gram[j][j]) > 0.5 for j in range(cols)]
    for i in range(cols):
        assert gram[i] == pytest.approx([float(i == j and nonzero[j]) for j in range(cols)], abs=1e-9)
    assert sum(nonzero) == rank
    assert all(str(r.get(i, j)) == "0" for i in range(cols) for j in range(i))


def test_qr_refuses_a_nonzero_column_of_zero_square_sum():
    # sqrt(x) and sqrt(-x) have conjugates the domains do not give: the sum
    # of squares x + (-x) is zero for a column that is not.
    with pytest.raises(qv.LinearAlgebraError) as info:
        mat([[qv.sqrt(X)], [qv.sqrt(-X)]]).qr()
    assert info.value.code == "E-LINALG-005" and "column 0" in str(info.value)


@pytest.mark.parametrize("shape", ["upper", "lower", "diagonal"])
def test_triangular_determinants_of_many_generators(shape):
    # Twenty distinct logs above (or below) the diagonal made the size
    # estimate of the elimination refuse the determinant; a triangle's is
    # the product of its diagonal. Checked against mpmath's determinant of
    # the values, with a symbol beside the logs.
    size = 20
    logs = [qv.log(P.integer(k + 2)) for k in range(size)]

    def entry(i, j):
        if i == j:
            return logs[i] + X if i == 3 else logs[i]
        if shape == "diagonal" or (shape == "upper") != (j > i):
            return P.integer(0)
        return logs[(7 * i + j) % size] * (i - j)
    rows = [[entry(i, j) for j in range(size)] for i in range(size)]
    d = qv.Matrix(rows).det()
    mpmath.mp.dps = 30
    at = {X: 0.75}
    want = mpmath.det(mpmath.matrix([[qv.eval_expr(e, at) for e in row] for row in rows]))
    assert qv.eval_expr(d, at) == pytest.approx(float(want), rel=1e-12)
    # A zero on the diagonal makes it zero, symbols and all.
    rows[5][5] = P.integer(0)
    assert str(qv.Matrix(rows).det()) == "0"


def test_a_triangle_of_floats_has_the_product_of_its_diagonal_as_determinant():
    # Float zeros below the diagonal make a triangle too (12x12 was refused
    # by the elimination's size estimate).
    size = 12
    rows = [[P.float(1.5 + i) if i == j else P.float(0.25 * (i + j)) if j > i else P.float(0.0)
             for j in range(size)] for i in range(size)]
    want = 1.0
    for i in range(size):
        want *= 1.5 + i
    assert qv.eval_expr(qv.Matrix(rows).det(), {}) == pytest.approx(want, rel=1e-14)


def float_value(e):
    # A Float node's text; an unevaluated tree of Float products fails here.
    return float(str(e))


@pytest.mark.parametrize("size, seed", [(2, 1), (5, 2), (8, 8000), (12, 3)])
def test_determinant_and_inverse_of_floats_are_floating_point(size, seed):
    # Floats went the exact way, as generators: a dense 7x7 inverse took
    # 17 s and tens of millions of characters, an 8x8 determinant aborted
    # the interpreter in FLINT. Now LU with partial pivoting in Floats,
    # checked against numpy; numbers of any kind may sit beside Floats.
    numpy = pytest.importorskip("numpy")
    rng = random.Random(seed)
    values = [[rng.uniform(-10, 10) for _ in range(size)] for _ in range(size)]
    rows = [[P.float(v) for v in row] for row in values]
    rows[0][-1] = P.rational(7, 4)
    values[0][-1] = 1.75
    a = numpy.array(values)
    m = qv.Matrix(rows)
    assert float_value(m.det()) == pytest.approx(numpy.linalg.det(a), rel=1e-11)
    inv = m.inverse()
    x = numpy.array([[float_value(inv.get(i, j)) for j in range(size)] for i in range(size)])
    assert abs(a @ x - numpy.eye(size)).max() < 1e-11


def test_float_triangles_and_dependent_floats():
    size = 12
    rows = [[P.float(1.5 + i) if i == j else P.float(0.25 * (i + j)) if j > i else P.float(0.0)
             for j in range(size)] for i in range(size)]
    m = qv.Matrix(rows)
    inv = m.inverse()  # was E-POLY-004 after 46 s
    product = m @ inv
    for i in range(size):
        assert [qv.eval_expr(product.get(i, j), {}) for j in range(size)] == \
            pytest.approx([float(i == j) for j in range(size)], abs=1e-13)
    # A Float is the binary number it holds. Rows dependent exactly: a zero
    # determinant and no inverse. Rows dependent only in decimal (0.1 ... 0.9
    # as doubles) or apart by one unit in the last place are not singular:
    # their determinants are those of the doubles (4.2e-18 and 2^-52), never a
    # 0 that the exact rank would contradict.
    m = qv.Matrix([[P.float(v) for v in row] for row in
                   [[1.0, 2.0, 3.0, 4.0], [2.0, 4.0, 6.0, 8.0], [1.0, 0.0, 1.0, 0.0], [0.5, 3.0, 1.0, 2.0]]])
    assert float_value(m.det()) == 0.0
    with pytest.raises(qv.MatrixError, match="^matrix is singular"):
        m.inverse()
    decimal = qv.Matrix([[P.float(v) for v in row] for row in [[0.1, 0.2, 0.3], [0.4, 0.5, 0.6], [0.7, 0.8, 0.9]]])
    assert 0.0 < abs(float_value(decimal.det())) < 1e-16 and decimal.rank() == 3
    ulp = qv.Matrix([[P.float(1.0), P.float(1.0)], [P.float(1.0), P.float(1.0 + 2.0 ** -52)]])
    assert float_value(ulp.det()) == pytest.approx(2.0 ** -52, rel=1e-12) and ulp.rank() == 2
    product = ulp @ ulp.inverse()
    for i in range(2):
        assert [qv.eval_expr(product.get(i, j), {}) for j in range(2)] == pytest.approx([float(i == j) for j in range(2)],
                                                                                       abs=1e-12)
    # A row of tiny entries is no zero row: its scale is its own.
    m = qv.Matrix([[P.float(1e-200), P.float(2e-200)], [P.float(3.0), P.float(5.0)]])
    assert float_value(m.det()) == pytest.approx(-1e-200, rel=1e-14)


@pytest.mark.parametrize("rows", [
    [[10.0, 1.0], [1.0, 0.1]],
    [[3.0, 1.0], [1.0, 1 / 3]],
    [[7.0, 1.0], [1.0, 1 / 7]],
    [[10.0, 1], [1, 0.1]],  # Integers beside the Floats
    [[10.0, 1.0, 2.0], [1.0, 0.1, 3.0], [2.0, 0.2, 5.0]],
    [[1.0, 2.0, 3.0, 4.0], [0.0, 10.0, 1.0, 2.0], [0.0, 1.0, 0.1, 3.0], [0.0, 2.0, 0.2, 5.0]],
])
def test_floats_whose_pivot_rounds_to_zero_are_still_invertible(rows):
    # 0.1 - 0.1·1 is exactly 0 in doubles, so the LU met a zero pivot (in the
    # larger rows after the first step) and det() answered 0 and inverse()
    # "matrix is singular", while the doubles' exact determinant is ±2^-54
    # and rank() full. Both are now the exact values rounded to doubles.
    size = len(rows)
    exact = [[Fraction(v) for v in row] for row in rows]
    det = fraction_det(exact)
    assert det != 0
    m = qv.Matrix([[P.float(v) if isinstance(v, float) else n(v) for v in row] for row in rows])
    assert m.rank() == size
    assert float_value(m.det()) == float(det)

    def minor(i, j):
        return [[v for c, v in enumerate(row) if c != j] for r, row in enumerate(exact) if r != i]
    inv = m.inverse()  # adjugate over the determinant, entry by entry
    for i in range(size):
        assert [float_value(inv.get(i, j)) for j in range(size)] == \
            [float((-1) ** (i + j) * fraction_det(minor(j, i)) / det) for j in range(size)]


@pytest.mark.parametrize("size, scale, third", [(5, 1.0, None), (7, 1.0, None), (8, 1.0, None), (8, 2.0 ** -600, None),
                                                (30, 1.0, None), (6, 0.1, None), (6, 1.0, Fraction(1, 3)),
                                                (6, 1.0, Fraction(-5, 12))])
def test_floats_whose_rank_is_short_have_no_inverse_and_a_zero_determinant(size, scale, third):
    # Last row = row 0 + 2·row 1 in exact binary arithmetic: rank() is n − 1,
    # but the LU's rounding left a pivot of about 1e-16, so det() was
    # -1.4e-10 and inverse() answered entries of 9e15. The three agree now,
    # rank against python-flint on the doubles' exact values; the rows with
    # 0.1 (a double no decimal) are dependent only where the sums stay exact.
    rng = random.Random(size)
    rows = [[scale * rng.randint(-5, 5) for _ in range(size)] for _ in range(size - 1)]
    if third is not None:  # a Rational among the Floats of row 0, and so of the last row
        rows[0][0] = third
    rows.append([rows[0][j] + 2 * Fraction(rows[1][j]) if j == 0 and third is not None else rows[0][j] + 2 * rows[1][j]
                 for j in range(size)])
    exact = [[Fraction(v) for v in row] for row in rows]
    dependent = all(Fraction(rows[-1][j]) == exact[0][j] + 2 * exact[1][j] for j in range(size))
    assert dependent == (scale == 1.0 or size == 8)

    def entry(v):
        return P.rational(v.numerator, v.denominator) if isinstance(v, Fraction) else P.float(v)
    m = qv.Matrix([[entry(v) for v in row] for row in rows])
    rank = m.rank()
    if flint is not None:
        flat = [flint.fmpq(v.numerator, v.denominator) for row in exact for v in row]
        assert rank == flint.fmpq_mat(size, size, flat).rref()[1]
    if not dependent:
        assert rank == size
        return
    assert rank == size - 1
    assert float_value(m.det()) == 0.0
    with pytest.raises(qv.MatrixError, match="^matrix is singular"):
        m.inverse()
    # One unit in the last place off the dependence: full rank, an inverse.
    rows[-1][1] = rows[-1][1] + abs(rows[-1][1]) * 2.0 ** -52 if rows[-1][1] else 2.0 ** -1074
    m = qv.Matrix([[entry(v) for v in row] for row in rows])
    assert m.rank() == size and mpmath.mpf(str(m.det())) != 0  # 2^-600 scales: below the doubles
    m.inverse()


def test_qr_refusal_advice_can_be_followed():
    # 2·sqrt(-1/4) is i, but its conjugate is not read from a fractional
    # radicand: the advice names the form that is read, and that form answers.
    with pytest.raises(qv.LinearAlgebraError) as info:
        mat([[1], [2 * qv.sqrt(P.rational(-1, 4))]]).qr()
    assert info.value.code == "E-LINALG-005" and "the sum of the squares of its entries is zero" in str(info.value)
    assert "sqrt(-1)/2, not sqrt(-1/4)" in info.value.remediation and "Real symbols" in info.value.remediation
    q, r = mat([[1], [2 * (qv.sqrt(P.integer(-1)) / 2)]]).qr()
    assert complex_rows(r, POINT)[0][0] == pytest.approx(2 ** 0.5)
    # What "orthonormal" means for Complex symbols is said, not implied.
    assert "Hermitian" in qv.Matrix.qr.__doc__ and "without conjugates" in qv.Matrix.qr.__doc__


def numpy_rank(rows):
    numpy = pytest.importorskip("numpy")
    return int(numpy.linalg.matrix_rank(numpy.array(rows, dtype=float)))


def test_qr_of_float_matrices_is_floating_point():
    # Float entries went the exact way: a random 6x6 took 30-90 s and was
    # then refused. Now Q*R = A and Q^T Q = I to the Floats' precision, and
    # the factors are Floats.
    # A dependent column (rows 1 and 2 alike; the last row the sum of the
    # first and twice the second) leaves a zero column, never its rounding
    # noise normalised into a unit column along the others.
    rng = random.Random(6)
    cases = [([[rng.uniform(-10, 10) for _ in range(cols)] for _ in range(size)], cols)
             for size, cols in ((6, 6), (8, 5), (3, 3))]
    cases.append(([[1.0, 1.0, 0.0], [1.0, 1.0, 0.0], [0.0, 0.0, 1.0]], 2))
    for size in (4, 5, 6):
        rows = [[float(rng.randint(-9, 9)) for _ in range(size)] for _ in range(size - 1)]
        cases.append((rows + [[u + 2 * v for u, v in zip(rows[0], rows[1])]], size - 1))
    # Ill-conditioned: one pass of projections left Q^T Q off by 1e-4 at
    # order 10 of the Hilbert matrix, and by 1 at order 12.
    for size in (8, 10, 12):
        hilbert = [[1.0 / (i + j + 1) for j in range(size)] for i in range(size)]
        cases.append((hilbert, None))  # near the rounding, the numerical rank is a choice of tolerance
    for values, rank in cases:
        rows = [[P.float(v) for v in row] for row in values]
        rows[0][0] = P.integer(int(values[0][0]))  # numbers of any kind may sit beside Floats
        values[0][0] = float(int(values[0][0]))
        size, cols = len(rows), len(rows[0])
        a = qv.Matrix(rows)
        q, r = a.qr()
        assert_close(q @ r, a, {})
        qn = numeric_rows(q, {})
        gram = [[sum(qn[t][i] * qn[t][j] for t in range(size)) for j in range(cols)] for i in range(cols)]
        nonzero = [gram[j][j] > 0.5 for j in range(cols)]
        for i in range(cols):
            assert gram[i] == pytest.approx([float(i == j and nonzero[j]) for j in range(cols)], abs=1e-12)
        if rank is not None:
            assert sum(nonzero) == rank == numpy_rank(values)
        assert all(str(r.get(i, j)) == "0" for i in range(cols) for j in range(i))
    # A zero column leaves a zero column of Q and a zero norm.
    q, r = mat([[P.float(1.5), 0], [P.float(3.0), 0]]).qr()
    assert str(r.get(1, 1)) == "0" and [str(q.get(i, 1)) for i in range(2)] == ["0", "0"]


@pytest.mark.parametrize("rows", [
    [[X, 1], [0, X]],
    [[X, Y], [Z, X]],
    [[P.float(0.5), P.float(1.5)], [P.float(2.0), P.float(1.0)]],
    [[1, I_UNIT], [-I_UNIT, 1]],  # Hermitian, not symmetric: L·Lᵀ cannot be it
    [[qv.sqrt(P.integer(2)), 1], [2, 3]],
])
def test_cholesky_refuses_a_matrix_not_symmetric(rows):
    # Only the lower triangle was read: L·Lᵀ was the symmetric matrix it makes.
    with pytest.raises(qv.LinearAlgebraError) as info:
        mat(rows).cholesky()
    assert info.value.code == "E-LINALG-003"


def test_cholesky_of_symbolic_symmetric_matrices_reassembles():
    for rows in ([[X, 1], [1, X]], [[X, (X + 1) ** 2], [X ** 2 + 2 * X + 1, 5]],
                 [[4, 2 * X], [2 * X, X ** 2 + 1]], [[P.float(2.0), P.float(1.0)], [P.float(1.0), P.float(2.0)]],
                 [[X, Y, 1], [Y, 2, Z], [1, Z, 3]], [[qv.sqrt(P.integer(2)), 1], [1, qv.sqrt(P.integer(3))]]):
        a = mat(rows)
        l = a.cholesky()
        assert_complex_close(l @ l.transpose(), a, POINT)
    # A zero pivot that divides: 0^-1 is no entry of a factor.
    with pytest.raises(qv.LinearAlgebraError) as info:
        mat([[0, X], [X, 1]]).cholesky()
    assert info.value.code == "E-LINALG-003"
    # One the zero test cannot decide (gamma(1/2)^2 - 4 atan(1) is pi - pi:
    # every ball holds zero, no reading proves it) is no divisor either.
    half, atan1 = P.rational(1, 2), qv.atan(P.integer(1))
    for g in (qv.gamma(half) ** 2 - 4 * atan1, qv.gamma(P.rational(3, 2)) - qv.gamma(half) / 2,
              qv.elliptic_k(P.integer(0)) - 2 * atan1, qv.elliptic_e(P.integer(0)) - 2 * atan1,
              qv.gamma(X + 1) - X * qv.gamma(X)):
        for rows in ([[g, 1], [1, 5]], [[2, 1, 0], [1, half + g, 1], [0, 1, 5]]):
            with pytest.raises(qv.LinearAlgebraError) as info:
                mat(rows).cholesky()
            assert info.value.code == "E-LINALG-010"


SPECIAL_VALUES = {"gamma": mpmath.gamma, "EllipticK": mpmath.ellipk, "EllipticE": mpmath.ellipe,
                  "sqrt": mpmath.sqrt}


@pytest.mark.parametrize("e", [
    qv.gamma(P.rational(1, 2)), qv.elliptic_k(P.rational(1, 2)), qv.elliptic_e(P.rational(1, 2)),
    qv.gamma(P.rational(3, 2)) + 1, qv.gamma(X - 2), qv.gamma(X ** 2 + 1),
])
def test_cholesky_of_gamma_and_elliptic_constants_reassembles(e):
    # Their balls prove the pivots nonzero: the factor exists and L·Lᵀ = M.
    for rows in ([[e, 1], [1, 5]], [[e, 1, 0], [1, 5, 1], [0, 1, 5]]):
        a = mat(rows)
        l = a.cholesky()
        names = {"x": mpmath.mpf(POINT[X]), **SPECIAL_VALUES}
        value = lambda m: [[complex(eval(str(v).replace("^", "**"), names)) for v in row] for row in m.to_list()]
        for ra, rb in zip(value(l @ l.transpose()), value(a)):
            assert ra == pytest.approx(rb, rel=1e-9, abs=1e-9)


def test_entries_over_a_deep_chain_are_not_refused_for_wide_balls():
    # Each level 2c + x doubles the radius of c's ball: at 800 levels the
    # 256-bit ball of c + k holds zero, and every log argument and divisor
    # went to the full zero test, undecided, the matrix refused.
    c = X
    for i in range(800):
        c = qv.sin(c) + 1 if i % 2 else 2 * c + X
    n = 6
    logs = mat([[qv.log(c + i + j + 2) if i >= j else 0 for j in range(n)] for i in range(n)])
    assert logs.det() is not None
    quotients = mat([[1 / (c + i) if i == j else i + j for j in range(n)] for i in range(n)])
    assert quotients.det() is not None
    # An undecided divisor beside them is still refused (cos(pi/2) = 0).
    undecided = mat([[1 / (c + i) if i == j else 0 for j in range(n)] for i in range(n - 1)]
                    + [[0] * (n - 1) + [1 / qv.cos(2 * qv.atan(P.integer(1)))]])
    with pytest.raises(qv.LinearAlgebraError) as info:
        undecided.det()
    assert info.value.code == "E-LINALG-010"


def test_symbolic_inverse_is_computed_not_called_singular():
    inv = mat([[X, 1], [1, Y]]).inverse()
    assert_close(mat([[X, 1], [1, Y]]) @ inv, mat([[1, 0], [0, 1]]), POINT)
    with pytest.raises(qv.MatrixError, match="^matrix is singular"):
        mat([[X, Y], [2 * X, 2 * Y]]).inverse()


def test_qr_of_a_dependent_symbolic_column_stays_finite():
    q, r = mat([[X, 2 * X], [Y, 2 * Y]]).qr()
    for row in numeric_rows(q, POINT) + numeric_rows(r, POINT):
        assert all(v == v for v in row)  # no NaN
    assert str(r.get(1, 1)) == "0"


# --- independent references -----------------------------------------------------------------

@pytest.mark.skipif(flint is None, reason="python-flint is not installed")
def test_rational_results_match_fmpq_mat():
    # From 20 rows the inverse is FLINT's p-adic solve; entries past a word,
    # whole rows of integers and mixed denominators scale rows differently
    # on the way in.
    rng = random.Random(2112)
    for size in (1, 2, 3, 5, 8, 20, 24):
        for singular in (False, True):
            rows = random_rational_rows(rng, size)
            if size >= 5:
                rows[1] = [Fraction(rng.randint(-2**62, 2**62), rng.randint(1, 3**39)) for _ in range(size)]
                rows[2] = [rng.randint(-2**80, 2**80) for _ in range(size)]
            if singular and size > 1:
                rows[-1] = [2 * v for v in rows[0]]
            ref = flint.fmpq_mat(size, size, [flint.fmpq(v.numerator, v.denominator) for row in rows for v in row])
            a = mat(rows)
            assert exact(a.det()) == Fraction(int(ref.det().p), int(ref.det().q))
            assert a.rank() == ref.rank()
            if ref.rank() == size:
                inv = ref.inv()
                expected = [[Fraction(int(inv[i, j].p), int(inv[i, j].q)) for j in range(size)] for i in range(size)]
                assert exact_rows(a.inverse()) == expected


def flint_reduced_form(rows, cols):
    """(pivot columns, reduced row echelon form as Fractions) by fmpq_mat."""
    ref = flint.fmpq_mat(len(rows), cols, [flint.fmpq(v.numerator, v.denominator) for row in rows for v in row])
    form, rank = ref.rref()
    reduced = [[Fraction(int(form[i, j].p), int(form[i, j].q)) for j in range(cols)] for i in range(rank)]
    return [next(j for j in range(cols) if r[j] != 0) for r in reduced], reduced


def random_grid(rng, rows, cols, rank, kind):
    """rows x cols of the given rank at most: a product of random factors,
    entries small, rational with mixed denominators, or past 2^80."""
    def entry():
        if kind == "small":
            return Fraction(rng.randint(-9, 9))
        if kind == "rational":
            return Fraction(rng.randint(-99, 99), rng.choice([1, 1, 2, 3, 7, 12]))
        return Fraction(rng.randint(-2**80, 2**80), rng.choice([1, 3**20]))
    left = [[entry() for _ in range(rank)] for _ in range(rows)]
    right = [[entry() for _ in range(cols)] for _ in range(rank)]
    grid = [[sum((left[i][t] * right[t][j] for t in range(rank)), Fraction(0)) for j in range(cols)] for i in range(rows)]
    if rows > 2 and rng.random() < 0.3:
        grid[rng.randrange(rows)] = [Fraction(0)] * cols
    return grid


@pytest.mark.skipif(flint is None, reason="python-flint is not installed")
def test_ranks_column_spaces_and_null_spaces_match_fmpq_mat():
    # The reduced row echelon form over Q is unique: the pivot columns and
    # the null space's basis (1 in each free column, minus the form's
    # column at the pivots) are fixed by it, whatever eliminates.
    seed = 7202
    rng = random.Random(seed)
    for trial in range(60):
        rows, cols = rng.randint(1, 14), rng.randint(1, 14)
        rank = rng.randint(0, min(rows, cols))
        kind = rng.choice(["small", "rational", "wide"])
        grid = random_grid(rng, rows, cols, rank, kind)
        a = mat(grid)
        pivots, reduced = flint_reduced_form(grid, cols)
        context = f"seed {seed}, trial {trial}: {rows}x{cols} of rank {len(pivots)}, {kind}"
        assert a.rank() == len(pivots), context
        assert [exact_rows(c) for c in a.column_space()] == [[[grid[i][j]] for i in range(rows)] for j in pivots], context
        expected = []
        for f in (j for j in range(cols) if j not in pivots):
            v = [Fraction(0)] * cols
            v[f] = Fraction(1)
            for k, c in enumerate(pivots):
                v[c] = -reduced[k][f]
            expected.append([[e] for e in v])
        null = a.nullspace()
        assert [exact_rows(v) for v in null] == expected, context
        # Numbers, as the elimination over Q gives them: Integer nodes for
        # whole values.
        kinds = {e.node()[0] for v in null for row in v.to_list() for e in row}
        assert kinds <= {"integer", "rational"}, context


# Rank, column space and null space of a 200 x 200 integer matrix of rank
# 197: Gauss-Jordan over fractions took a hundred seconds for each, FLINT's
# reduced row echelon form a fraction of one. Each has a minute together in
# a process of its own.
RANK_197_SCRIPT = """
import random
import quorvane as qv
rng = random.Random(200)
left = [[rng.randint(-99, 99) for _ in range(197)] for _ in range(200)]
right = [[rng.randint(-99, 99) for _ in range(200)] for _ in range(197)]
p = qv.ExprPool()
m = qv.Matrix([[p.integer(sum(left[i][t] * right[t][j] for t in range(197))) for j in range(200)] for i in range(200)])
print(m.rank(), len(m.column_space()), len(m.nullspace()))
"""


def test_a_rank_deficient_integer_matrix_of_order_200_is_reduced_in_time():
    import subprocess
    import sys

    try:
        run = subprocess.run([sys.executable, "-c", RANK_197_SCRIPT], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("rank, column space and null space of a 200 x 200 integer matrix ran past a minute")
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["197", "197", "3"]


@pytest.mark.skipif(sympy is None, reason="SymPy is not installed")
def test_symbolic_determinant_matches_sympy():
    rng = random.Random(5)
    sx, sy = sympy.symbols("x y")
    for size in (3, 4, 5):
        rows = [[rng.randint(-3, 3) + rng.randint(-2, 2) * X + rng.randint(-1, 1) * Y * Y for _ in range(size)]
                for _ in range(size)]
        ours = sympy.sympify(str(mat(rows).det()).replace("^", "**"), locals={"x": sx, "y": sy})
        theirs = sympy.Matrix([[sympy.sympify(str(e).replace("^", "**"), locals={"x": sx, "y": sy}) for e in row]
                               for row in rows]).det()
        assert sympy.expand(ours - theirs) == 0


def integer_rows_with_symbols(rng, size, symbols, dense):
    """Integer entries; `dense` adds a random symbol to about half of them,
    otherwise each symbol replaces one entry."""
    rows = [[P.integer(rng.randint(-9, 9)) for _ in range(size)] for _ in range(size)]
    if dense:
        for row in rows:
            for j in range(size):
                if rng.random() < 0.5:
                    row[j] = row[j] + rng.choice(symbols)
    else:
        cells = rng.sample([(i, j) for i in range(size) for j in range(size)], len(symbols))
        for s, (i, j) in zip(symbols, cells):
            rows[i][j] = s
    return rows


def fraction_det(rows):
    rows = [row[:] for row in rows]
    det = Fraction(1)
    for k in range(len(rows)):
        pivot = next((i for i in range(k, len(rows)) if rows[i][k] != 0), None)
        if pivot is None:
            return Fraction(0)
        if pivot != k:
            rows[k], rows[pivot] = rows[pivot], rows[k]
            det = -det
        det *= rows[k][k]
        for i in range(k + 1, len(rows)):
            f = rows[i][k] / rows[k][k]
            rows[i] = [a - f * b for a, b in zip(rows[i], rows[k])]
    return det


def test_determinant_in_many_symbols_answers_or_names_the_size_cap():
    rng = random.Random(28)
    symbols = [P.symbol(f"s{i}") for i in range(13)]
    # Each symbol in one entry: the determinant is affine in each, small.
    rows = integer_rows_with_symbols(rng, 10, symbols, dense=False)
    det = qv.Matrix(rows).det()
    for _ in range(3):
        at = {s: rng.randint(-5, 5) for s in symbols}
        values = [[Fraction(str(qv.simplify(qv.subs(e, {s: P.integer(v) for s, v in at.items()})).value))
                   for e in row] for row in rows]
        assert Fraction(str(qv.simplify(qv.subs(det, {s: P.integer(v) for s, v in at.items()})).value)) == \
            fraction_det(values)
    # Symbols in half the entries of 16 rows: some 10^7 terms of 100-bit
    # coefficients. Refused before any elimination, by the size cap itself,
    # not by an exponent limit the entries never approach.
    for size in (16, 24):
        with pytest.raises(qv.MatrixError, match=r"^determinant: .* above the cap of 1073741824 bits\n") as info:
            qv.Matrix(integer_rows_with_symbols(rng, size, symbols, dense=True)).det()
        assert "32-bit" not in str(info.value) and info.value.code == "E-MAT-006"


# A minor of a tall or wide matrix has only min(rows, cols) rows: the size
# check of the exact eliminations charges no more, so these are answered
# (entries of 10^8 bits, twelve of them past 2^30 together; every minor a
# single entry), while two rows of billion-bit entries are refused before
# GMP allocates, in the words of the operation.
@pytest.mark.parametrize("rows, cols", [(12, 1), (1, 12)])
def test_the_size_check_of_exact_eliminations_counts_the_rows_a_minor_holds(rows, cols):
    big = P.integer(2) ** P.integer(10**8)
    m = qv.Matrix([[big + P.integer(i + j) for j in range(cols)] for i in range(rows)])
    assert m.rank() == 1


def test_the_size_check_names_the_operation_it_refuses():
    huge = P.integer(2) ** P.integer(10**9)
    square = qv.Matrix([[huge + P.integer(1), P.integer(2)], [P.integer(3), huge + P.integer(4)]])
    # In the area's error with its code (a plain ValueError before), as the
    # eigenvalues' EigenError E-EIGEN-002.
    for op, name, area, code in (("det", "determinant", qv.MatrixError, "E-MAT-006"),
                                 ("rank", "exact elimination", qv.LinearAlgebraError, "E-LINALG-011")):
        with pytest.raises(area, match=rf"^{name}: the value could need about .* above the cap of 1073741824 bits\n") \
                as info:
            getattr(square, op)()
        assert info.value.code == code and info.value.remediation, op


def test_zeros_the_simplifier_leaves_standing_are_not_divisors():
    # sqrt(2)^2 - 2 stays unsimplified: the matrix is singular all the same.
    r2 = qv.sqrt(P.integer(2))
    for rows in ([[r2, 2], [1, r2]], [[X * r2, 2 * X], [X, X * r2]], [[P.float(0.5), 1], [1, 2]]):
        a = mat(rows)
        with pytest.raises(qv.MatrixError, match="^matrix is singular"):
            a.inverse()
        assert a.rank() == 1
        q, r = a.qr()
        assert_close(q @ r, a, POINT)
        assert str(r.get(1, 1)) == "0"
        assert all(v == v and abs(v) != float("inf") for row in numeric_rows(q, POINT) for v in row)
    regular = mat([[r2, 1], [1, r2]])
    assert_close(regular @ regular.inverse(), mat([[1, 0], [0, 1]]), POINT)


# Past 2^20 bits an entry goes by fraction-free elimination over Z (a gcd of
# such fractions runs for tens of seconds deaf to Ctrl-C). Scaling keeps the
# answers known from the small matrix: c·A has A's pivots, permutation and L,
# and c·U; rows scaled each by its own number keep A's rank, pivot rows and
# pivot columns. The shapes hold a zero column, dependent rows, and more
# rows or columns than the other; the entries integers and fractions.
LARGE_SCALED = [
    [[2, 4, 1], [1, 1, 2], [3, 1, 0]],
    [[Fraction(1, 2), 3, Fraction(-2, 7)], [4, Fraction(5, 3), 1], [Fraction(1, 9), 0, 2]],
    [[0, 1, 2], [0, 3, 4], [0, 5, 6]],
    [[1, 2, 3], [2, 4, 6], [Fraction(1, 3), 0, 1]],
    [[1, 2], [-1, 3], [Fraction(5, 2), 1], [2, 4]],
    [[0, 0, Fraction(3, 4), 1], [Fraction(2, 5), 1, 0, 7]],
    [[1, 2], [Fraction(-1, 1), 3]],
]


@pytest.mark.parametrize("rows", LARGE_SCALED)
def test_eliminations_of_entries_of_millions_of_bits_are_exact(rows):
    big = P.integer(2) ** P.integer(2 ** 20 + 3)
    c = (big + 1) / (big - 3)
    small = mat(rows)
    large = qv.Matrix([[c * n(v) for v in row] for row in rows])
    l_small, u_small, perm_small = small.lu()
    l_large, u_large, perm_large = large.lu()
    assert perm_large == perm_small
    assert exact_rows(l_large) == exact_rows(l_small)
    # U of c·A less c times U of A, read exactly (the matrix of numbers has rank 0).
    assert qv.Matrix([[a - c * b for a, b in zip(ul, us)] for ul, us in zip(u_large.to_list(), u_small.to_list())]).rank() == 0
    scales = [(big + 2 * i + 1) / (big + 5 - i) for i in range(len(rows))]
    by_rows = qv.Matrix([[s * n(v) for v in row] for s, row in zip(scales, rows)])
    assert by_rows.rank() == small.rank()
    row_of = {str(r): i for i, r in enumerate(by_rows.to_list())}
    assert [row_of[str(v.to_list()[0])] for v in by_rows.row_space()] == \
        [i for i, r in enumerate(small.to_list()) if any(str(r) == str(v.to_list()[0]) for v in small.row_space())]
    column_of = lambda m: {str([r[j] for r in m.to_list()]): j for j in range(len(rows[0]))}
    assert [column_of(by_rows)[str([e[0] for e in v.to_list()])] for v in by_rows.column_space()] == \
        [column_of(small)[str([e[0] for e in v.to_list()])] for v in small.column_space()]
