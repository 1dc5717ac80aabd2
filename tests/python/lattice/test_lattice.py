"""Exact LLL reduction (lat_lll_reduce_rows) and integer relations (guess_relation).

Reducedness is checked here with Python's own exact Fractions (classical
Gram-Schmidt), the lattice through python-flint's Hermite normal form where
python-flint is installed, and relations at a higher precision than they were
found at, with mpmath.
"""
import random
from fractions import Fraction

import pytest

import quorvane as qv

try:
    import mpmath
except ImportError:  # only the relation checks at high precision need it
    mpmath = None
needs_mpmath = pytest.mark.skipif(mpmath is None, reason="mpmath is not installed")

BAD_DELTA = "LLL Lov\u00e1sz factor \u03b4 must lie strictly between \u00bc and 1"


def raised(exc_type, fn):
    with pytest.raises(exc_type) as info:
        fn()
    return info.value


# --- an independent exact check -----------------------------------------------------------


def gram_schmidt(rows):
    """(mu, B) by classical Gram-Schmidt over Fractions."""
    ortho, mu, lengths = [], [], []
    for i, row in enumerate(rows):
        v = [Fraction(c) for c in row]
        mu.append([Fraction(0)] * len(rows))
        for j in range(i):
            m = sum(Fraction(a) * b for a, b in zip(row, ortho[j])) / lengths[j]
            mu[i][j] = m
            v = [a - m * b for a, b in zip(v, ortho[j])]
        ortho.append(v)
        lengths.append(sum(a * a for a in v))
    return mu, lengths


def is_reduced(rows, delta=Fraction(3, 4)):
    mu, lengths = gram_schmidt(rows)
    for k in range(1, len(rows)):
        if any(abs(mu[k][j]) > Fraction(1, 2) for j in range(k)):
            return False
        if lengths[k] < (delta - mu[k][k - 1] ** 2) * lengths[k - 1]:
            return False
    return True


def gram_determinant(rows):
    _, lengths = gram_schmidt(rows)
    product = Fraction(1)
    for b in lengths:
        product *= b
    return product


# --- lat_lll_reduce_rows ----------------------------------------------------------------------


@pytest.mark.parametrize(
    "rows, expected",
    [
        ([[1, 1, 1], [-1, 0, 2], [3, 5, 6]], [[0, 1, 0], [1, 0, 1], [-1, 0, 2]]),
        ([[2, 0], [1, 1]], [[1, 1], [1, -1]]),
        ([[3, 0], [0, 1]], [[0, 1], [3, 0]]),
        ([[1, 0], [0, 1]], [[1, 0], [0, 1]]),
        ([[4, -9, 2]], [[4, -9, 2]]),
    ],
)
def test_reduces_fixed_bases(rows, expected):
    assert qv.lat_lll_reduce_rows(rows) == expected


@pytest.mark.parametrize(
    "kwargs, works",
    [
        ({"delta_num": 1, "delta_den": 4}, False),
        ({"delta_num": 1, "delta_den": 1}, False),
        ({"delta_num": 3, "delta_den": 0}, True),  # falls back to 3/4
        ({"delta_num": 1}, True),  # a numerator alone is ignored
        ({"delta_den": 1}, True),
        ({"delta_num": -3, "delta_den": -4}, True),
        ({"delta_num": 99, "delta_den": 100}, True),
        ({"delta_num": None, "delta_den": None}, True),
    ],
)
def test_delta_choice(kwargs, works):
    rows = [[5, 3, 1], [2, 9, 4], [7, 1, 8]]
    if works:
        out = qv.lat_lll_reduce_rows(rows, **kwargs)
        num, den = kwargs.get("delta_num"), kwargs.get("delta_den")
        delta = Fraction(num, den) if num is not None and den else Fraction(3, 4)
        assert is_reduced(out, delta)
    else:
        err = raised(qv.LatticeError, lambda: qv.lat_lll_reduce_rows(rows, **kwargs))
        assert err.code == "E-LAT-003"
        assert str(err) == BAD_DELTA + "\nRemediation: " + err.remediation


@pytest.mark.parametrize(
    "rows, code, message, remediation",
    [
        ([], "E-LAT-001", "LLL expects at least one basis row",
         "pass a non-empty list of equally long integer coefficient rows"),
        ([[1, 2], [3]], "E-LAT-002", "row 1 has length 1; expected ambient dimension 2",
         "pad or trim rows so every basis vector lies in \u2124^m for fixed m"),
        ([[1, 2], [2, 4]], "E-LAT-004",
         "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)",
         "check for rank-deficient rows, reduce dimension, or report a bug with a minimal basis"),
        ([[1, 0], [0, 0]], "E-LAT-004",
         "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)",
         "check for rank-deficient rows, reduce dimension, or report a bug with a minimal basis"),
    ],
)
def test_lattice_errors(rows, code, message, remediation):
    err = raised(qv.LatticeError, lambda: qv.lat_lll_reduce_rows(rows))
    assert isinstance(err, qv.QuorvaneError)
    assert (err.code, err.remediation, err.span) == (code, remediation, None)
    assert str(err) == f"{message}\nRemediation: {remediation}"
    assert err.args == (str(err),)


def test_empty_basis_is_reported_before_a_bad_delta():
    assert raised(qv.LatticeError, lambda: qv.lat_lll_reduce_rows([], 1, 1)).code == "E-LAT-001"


def test_argument_conversion():
    assert str(raised(TypeError, lambda: qv.lat_lll_reduce_rows("rows"))) == \
        "argument 'rows': Can't extract `str` to `Vec`"
    assert str(raised(TypeError, lambda: qv.lat_lll_reduce_rows([[1, 0], "01"]))) == \
        "argument 'rows': Can't extract `str` to `Vec`"
    assert str(raised(TypeError, lambda: qv.lat_lll_reduce_rows([[1.5, 0]]))).startswith("argument 'rows': ")
    assert str(raised(TypeError, lambda: qv.lat_lll_reduce_rows([[1]], "3", 4))).startswith("argument 'delta_num': ")
    assert str(raised(TypeError, lambda: qv.lat_lll_reduce_rows([[1]], 3, 4.0))).startswith("argument 'delta_den': ")
    # Tuples and other sequences are rows too.
    assert qv.lat_lll_reduce_rows(((3, 0), range(2))) == [[0, 1], [3, 0]]


@pytest.mark.parametrize("rows", [
    [[2**64, 1], [1, 0]],
    [[2**63, 0], [0, 1]],
    [[-10, -4310440433461959378], [9223372036854775807, -8753978733176101148]],
    # A knapsack-style basis with 300-bit entries.
    [[1, 0, 0, 3**180 + 7], [0, 1, 0, 5**120 + 1], [0, 0, 1, -(2**300 + 11)], [0, 0, 0, 2**301 + 1]],
])
def test_entries_of_any_size_reduce_to_a_basis_of_the_same_lattice(rows):
    sympy = pytest.importorskip("sympy")
    out = qv.lat_lll_reduce_rows(rows)
    a, b = sympy.Matrix(rows), sympy.Matrix(out)
    # Same lattice: the change of basis is an integer matrix of determinant +-1.
    u = b * a.inv()
    assert all(e.is_integer for e in u) and abs(u.det()) == 1
    # Size-reduced and Lovasz with 3/4, checked on the exact Gram-Schmidt basis.
    gs = sympy.GramSchmidt([b.row(i) for i in range(b.rows)])
    for i in range(1, b.rows):
        for j in range(i):
            assert abs(b.row(i).dot(gs[j]) / gs[j].dot(gs[j])) <= sympy.Rational(1, 2)
        mu = b.row(i).dot(gs[i - 1]) / gs[i - 1].dot(gs[i - 1])
        assert gs[i].dot(gs[i]) >= (sympy.Rational(3, 4) - mu**2) * gs[i - 1].dot(gs[i - 1])


def test_bases_beyond_the_row_cap_are_refused():
    at_cap = [[int(i == j) for j in range(256)] for i in range(256)]
    assert qv.lat_lll_reduce_rows(at_cap) == at_cap
    over = [[int(i == j) for j in range(257)] for i in range(257)]
    err = raised(qv.LatticeError, lambda: qv.lat_lll_reduce_rows(over))
    assert err.code == "E-LAT-004"
    # The refusal states the cap, not an abort the reduction never began.
    assert str(err).split("\n")[0] == "LLL reduction takes at most 256 rows; 257 were given"
    assert err.remediation == "reduce at most 256 rows at a time (a sublattice, or a basis of lower dimension)"
    # Shape and factor errors keep their precedence.
    assert raised(qv.LatticeError, lambda: qv.lat_lll_reduce_rows(over, 1, 1)).code == "E-LAT-003"
    assert raised(qv.LatticeError, lambda: qv.lat_lll_reduce_rows(over + [[1]])).code == "E-LAT-002"


def test_text_signature():
    assert qv.lat_lll_reduce_rows.__text_signature__ == "(rows, delta_num=None, delta_den=None)"
    assert qv.guess_relation.__text_signature__ == "(constants, precision_bits=664, max_abs_coeff=None)"


def random_basis(rng, n, m, bound):
    while True:
        rows = [[rng.randint(-bound, bound) for _ in range(m)] for _ in range(n)]
        if gram_determinant(rows) != 0:
            return rows


@pytest.mark.parametrize("seed", range(6))
def test_random_bases_reduce_exactly_and_keep_their_lattice(seed):
    rng = random.Random(seed)
    for _ in range(8):
        n = rng.randint(2, 12)
        rows = random_basis(rng, n, n + rng.randint(0, 2), rng.choice([3, 1000, 2**30, 2**40]))
        delta = rng.choice([(3, 4), (99, 100), (51, 100)])
        out = qv.lat_lll_reduce_rows(rows, *delta)
        assert len(out) == n
        assert is_reduced(out, Fraction(*delta)), (seed, rows)
        assert gram_determinant(out) == gram_determinant(rows)


def test_same_lattice_as_flint_reduction():
    flint = pytest.importorskip("flint")
    rng = random.Random(7)
    for _ in range(20):
        n = rng.randint(2, 14)
        rows = random_basis(rng, n, n + rng.randint(0, 2), 2**rng.choice([4, 20, 40]))
        ours = flint.fmpz_mat(qv.lat_lll_reduce_rows(rows))
        reference = flint.fmpz_mat(rows).lll(delta=0.75, eta=0.51)
        assert ours.hnf() == reference.hnf() == flint.fmpz_mat(rows).hnf()


def knapsack(n, bits, seed):
    rng = random.Random(seed)
    return [[rng.getrandbits(bits)] + [int(i == j) for j in range(n)] for i in range(n)]


def test_knapsack_lattice_of_dimension_forty():
    rows = knapsack(40, 62, 3)
    out = qv.lat_lll_reduce_rows(rows)
    assert is_reduced(out)
    assert gram_determinant(out) == gram_determinant(rows)


# --- guess_relation ----------------------------------------------------------------------------


def relation_error(fn, code):
    err = raised(qv.PslqError, fn)
    assert type(err) is qv.PslqError and isinstance(err, qv.QuorvaneError)
    assert (err.code, err.span) == (code, None)
    assert str(err) == str(err).split("\nRemediation: ")[0] + "\nRemediation: " + err.remediation
    return err


def test_small_relations():
    assert qv.guess_relation([1.0, 2.0]) == [-2, 1]
    assert qv.guess_relation([1.0, 2.0], max_abs_coeff=1) is None
    assert qv.guess_relation([1.0, 2.0], max_abs_coeff=0) is None
    assert qv.guess_relation([1.0, 2.0], 100000) == [-2, 1]
    assert qv.guess_relation([1, "  2.0\t"], precision_bits=64) == [-2, 1]
    assert qv.guess_relation([1.0, 2.0], max_abs_coeff=2**128 - 1) == [-2, 1]


def test_relation_errors():
    err = relation_error(lambda: qv.guess_relation([1.0]), "E-PSLQ-001")
    assert err.remediation == "pass [x\u2080,\u2026,x_{n\u22121}] with n \u2265 2"
    assert str(err).startswith("guess_integer_relation needs at least two floating scalars\n")
    relation_error(lambda: qv.guess_relation([1.0], precision_bits=10), "E-PSLQ-001")
    relation_error(lambda: qv.guess_relation([1.0], precision_bits=0), "E-PSLQ-001")
    relation_error(lambda: qv.guess_relation([], precision_bits=0), "E-PSLQ-001")
    err = relation_error(lambda: qv.guess_relation([0.0, 0.0]), "E-PSLQ-002")
    assert err.remediation == "use higher-precision inputs (strings or MPFR literals)"
    relation_error(lambda: qv.guess_relation([float("nan"), 0.0]), "E-PSLQ-002")
    relation_error(lambda: qv.guess_relation([float("inf"), 1.0]), "E-PSLQ-002")
    for bits in (32, 0, 63):
        err = relation_error(lambda: qv.guess_relation([1.0, 2.0], precision_bits=bits), "E-PSLQ-003")
        assert str(err).split("\n")[0] == f"precision_bits ({bits}); require \u226564 MPFR bits"
        assert err.remediation == "raise precision_bits \u2014 \u2248664 bits \u2248 200 decimal digits"


def test_relation_argument_conversion():
    assert str(raised(TypeError, lambda: qv.guess_relation((1.0, 2.0)))) == "constants must be a list"
    assert str(raised(TypeError, lambda: qv.guess_relation([1.0, None]))) == \
        "each constant must be a float or decimal string"
    assert str(raised(TypeError, lambda: qv.guess_relation([1.0, 10**400]))) == \
        "each constant must be a float or decimal string"
    assert str(raised(ValueError, lambda: qv.guess_relation([1.0, "abc"]))) == \
        "could not parse decimal string as floating constant"
    # precision_bits is read before the constants are looked at.
    assert str(raised(TypeError, lambda: qv.guess_relation((1.0,), "64"))).startswith("argument 'precision_bits': ")
    raised(OverflowError, lambda: qv.guess_relation([1.0, 2.0], 2**32))
    raised(OverflowError, lambda: qv.guess_relation([1.0, 2.0], -1))
    assert str(raised(TypeError, lambda: qv.guess_relation([1.0, 2.0], 664, "1"))).startswith(
        "argument 'max_abs_coeff': ")
    raised(OverflowError, lambda: qv.guess_relation([1.0, 2.0], max_abs_coeff=-1))
    raised(OverflowError, lambda: qv.guess_relation([1.0, 2.0], max_abs_coeff=2**128))

    class Constants(list):
        pass

    assert qv.guess_relation(Constants([1.0, 2.0])) == [-2, 1]


def test_more_constants_than_the_cap_are_refused():
    ramp = [float(i + 1) for i in range(129)]
    assert qv.guess_relation(ramp[:128], 64) is not None
    err = relation_error(lambda: qv.guess_relation(ramp, 64), "E-LAT-004")
    assert str(err).split("\n")[0] == "integer-relation search takes at most 128 constants; 129 were given"
    assert err.remediation == "look for a relation among at most 128 constants at a time"
    # Argument and magnitude errors come first.
    relation_error(lambda: qv.guess_relation(ramp, 63), "E-PSLQ-003")
    relation_error(lambda: qv.guess_relation([0.0] * 129), "E-PSLQ-002")
    assert str(raised(TypeError, lambda: qv.guess_relation(ramp + [None]))) == \
        "each constant must be a float or decimal string"


def test_precision_past_31_bits_is_answered_at_the_working_cap():
    # The search rounds its constants to 16384 bits whatever precision_bits
    # says: 2^31 and the largest 32-bit value answer (they used to end in the
    # internal-contract exception), decimal strings and floats alike.
    for bits in (2**31, 2**32 - 1):
        assert qv.guess_relation([1.0, 2.0], precision_bits=bits) == [-2, 1]
        texts = ["1.25", "0.75", "1"]
        relation = qv.guess_relation(texts, precision_bits=bits)
        assert any(relation) and sum(c * Fraction(t) for c, t in zip(relation, texts)) == 0
    relation_error(lambda: qv.guess_relation([], precision_bits=2**31), "E-PSLQ-001")
    with pytest.raises(OverflowError, match=r"^precision_bits must be between 0 and 4294967295 bits, got 4294967296$"):
        qv.guess_relation(["3.14159", "1"], precision_bits=2**32)


@pytest.mark.parametrize("text, ok", [
    ("1", True), ("-1.5", True), ("+.5", True), ("5.", True), ("1e10", True), ("1.5E-3", True), ("  2 ", True),
    ("007", True), ("", False), (".", False), ("e5", False), ("1e", False), ("inf", False), ("nan", False),
    ("0x10", False), ("1_000", False), ("1.2.3", False), ("--1", False), ("1 2", False), ("1e+-2", False),
    ("1\x00", False), ("\ud800", False), ("1\udc00", False), ("\uff11", False),
])
def test_decimal_string_grammar(text, ok):
    if ok:
        # The text parses to the value Python reads: twice it is related by (-2, 1).
        assert qv.guess_relation([text, repr(2 * float(text))]) == [-2, 1]
    else:
        err = raised(ValueError, lambda: qv.guess_relation(["1", text]))
        assert type(err) is ValueError and str(err) == "could not parse decimal string as floating constant"


def digits(x, dps):
    return mpmath.nstr(x, dps, min_fixed=-mpmath.inf, max_fixed=mpmath.inf)


def check_at_higher_precision(relation, constants, dps):
    """sum a_i x_i vanishes to far more digits than the relation was found at."""
    with mpmath.workdps(dps):
        values = [c() for c in constants]
        residual = abs(mpmath.fsum(a * v for a, v in zip(relation, values)))
        assert residual < mpmath.mpf(10) ** (-(dps - 20)) * max(abs(v) for v in values)


@needs_mpmath
def test_pi_log2_and_a_combination():
    constants = [lambda: mpmath.pi, lambda: mpmath.log(2), lambda: 3 * mpmath.pi - 7 * mpmath.log(2)]
    with mpmath.workdps(210):
        text = [digits(c(), 205) for c in constants]
    relation = qv.guess_relation(text)
    assert relation in ([-3, 7, 1], [3, -7, -1])
    check_at_higher_precision(relation, constants, 600)


@needs_mpmath
def test_machins_formula():
    constants = [lambda: mpmath.pi, lambda: mpmath.atan(mpmath.mpf(1) / 5), lambda: mpmath.atan(mpmath.mpf(1) / 239)]
    with mpmath.workdps(120):
        text = [digits(c(), 110) for c in constants]
    relation = qv.guess_relation(text, precision_bits=360)
    assert relation in ([1, -16, 4], [-1, 16, -4])
    check_at_higher_precision(relation, constants, 500)


ALGEBRAIC = [
    ("sqrt(2)", lambda: mpmath.sqrt(2), [-2, 0, 1]),
    ("golden ratio", lambda: (1 + mpmath.sqrt(5)) / 2, [-1, -1, 1]),
    ("cbrt(2) + sqrt(3)", lambda: mpmath.cbrt(2) + mpmath.sqrt(3), [-23, -36, 27, -4, -9, 0, 1]),
    ("2 cos(2 pi / 7)", lambda: 2 * mpmath.cos(2 * mpmath.pi / 7), [-1, -2, 1, 1]),
    ("sqrt(2) + sqrt(3) + sqrt(5)", lambda: mpmath.sqrt(2) + mpmath.sqrt(3) + mpmath.sqrt(5),
     [576, 0, -960, 0, 352, 0, -40, 0, 1]),
]


@needs_mpmath
@pytest.mark.parametrize("name, alpha, minimal", ALGEBRAIC, ids=[a[0] for a in ALGEBRAIC])
def test_minimal_polynomials_of_algebraic_numbers(name, alpha, minimal):
    degree = len(minimal) - 1
    powers = [lambda k=k: alpha() ** k for k in range(degree + 1)]
    with mpmath.workdps(210):
        text = [digits(p(), 205) for p in powers]
    relation = qv.guess_relation(text)
    assert relation in (minimal, [-c for c in minimal])
    check_at_higher_precision(relation, powers, 800)
    # mpmath's PSLQ, an independent method, finds the same relation.
    with mpmath.workdps(210):
        theirs = mpmath.pslq([p() for p in powers], maxcoeff=10**6, maxsteps=10**5)
    assert theirs in (minimal, [-c for c in minimal])


@needs_mpmath
def test_constants_without_small_relation_give_none():
    with mpmath.workdps(210):
        text = [digits(v, 205) for v in (mpmath.mpf(1), mpmath.pi, mpmath.e, mpmath.euler)]
    assert qv.guess_relation(text) is None
