"""Matrix determinant and inverse against SymPy and python-flint's fmpq_mat.

Workloads:
  * random 30x30 matrices of rationals p/q (|p| <= 99, 1 <= q <= 9): det and
    inverse, against fmpq_mat (FLINT) and SymPy's Matrix (det by Bareiss,
    inverse by Gauss-Jordan);
  * the characteristic polynomial of rational matrices from 10x10 to 60x60
    and of matrices with long entries (integers of orders 1 to 16, from 10^7
    bits at order 1 to 500 at order 16; fractions of orders 1 to 5 over long
    and short denominators) against python-flint's fmpq_mat and fmpz_mat
    charpoly;
  * rank, null space and column space of integer matrices from 20x20 to
    100x100 (full rank, and rank n - 5), against python-flint's fmpz_mat
    rank and nullspace and fmpq_mat rref;
  * 8x8 matrices whose entries are random small polynomials in x and y
    (a + b*x + c*y + d*x*y): det and inverse, against SymPy.
  * the symbolic determinant from order 3 to 8, which times the switch from
    the cofactor expansion to fraction-free elimination (kCofactorMaxOrder).
  * rank and null space of symbolic matrices (the generic 5x5 matrix of
    distinct symbols; an 8x8 matrix of polynomials in x and y of rank 5, the
    product of 8x5 and 5x8 ones), against SymPy's rank and null space over
    the fraction field of its polynomial ring (DomainMatrix: its Matrix.rank
    and Matrix.nullspace take minutes on the generic 5x5);
  * ranks proven exactly at speed: 6x6 products A*B of rank 3, 4 and 5
    whose entries hold exp(x), exp(-x), sin y, cos y and sqrt z (singular
    only through exp(x)*exp(-x) = 1, sin^2 + cos^2 = 1, sqrt(z)^2 = z),
    against SymPy's Matrix.rank in a child process; and (a_i + b_j)^4 of
    orders 6 and 8 (rank 5), against SymPy's rank over the fraction field (in
    a child process too);
  * eigen-structure of small integer matrices (orders 4 and 6, similar to
    block triangular ones, so every characteristic factor has degree at most
    2, with repeated eigenvalues and Jordan blocks): characteristic
    polynomial, eigenvalues and Jordan form, against SymPy's charpoly,
    eigenvals and jordan_form;
  * the rank of a 3x3 of 10^8-bit fractions written as quotients under an
    address-space limit 192 to 512 MiB above what a fresh process maps: the
    seconds to its MemoryError, or to a SIGINT sent 2 s in and heard, each
    in a child (target: under a second past the signal, under a second for a
    refusal where the first product cannot run on the helper thread); and
    of a 2x2 of 10^7-bit ones under 64 to 128 MiB, a SIGINT sent 0.3 s in,
    during its first products of fractions, brief gcds run in place (target:
    heard within half a second; they take about one).
    `--limited` runs these alone.

Every answer is checked before it is timed: rational results equal
fmpq_mat's (or SymPy's), symbolic determinants equal SymPy's after
expansion, and the symbolic inverse times the matrix is the identity at a
random rational point. Timings are medians; a peer that is not installed is
skipped. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/matrix.py
"""
import random
import sys
from fractions import Fraction

import quorvane as qv
from timing import median_time, optional_import

flint = optional_import("flint")
sympy = optional_import("sympy")

SYMPY_LIMIT_S = 60.0


def random_rational_rows(seed, n):
    rng = random.Random(seed)
    return [[Fraction(rng.randint(-99, 99), rng.randint(1, 9)) for _ in range(n)] for _ in range(n)]


def random_poly_rows(seed, n):
    rng = random.Random(seed)
    return [[tuple(rng.randint(-3, 3) for _ in range(4)) for _ in range(n)] for _ in range(n)]


def to_fraction(text):
    return Fraction(text)


def report(name, ours, peers):
    line = f"{name:<34} quorvane {ours * 1e3:9.2f} ms"
    for peer, t in peers:
        if t is not None:
            line += f" | {peer} {t * 1e3:9.2f} ms (ratio {t / ours:7.2f}x)"
    print(line)
    sys.stdout.flush()


def rational_workload():
    n = 30
    rows = random_rational_rows(2026, n)
    pool = qv.ExprPool()
    m = qv.Matrix([[pool.rational(v.numerator, v.denominator) for v in row] for row in rows])
    det = to_fraction(str(m.det()))
    inv = m.inverse()
    inv_rows = [[to_fraction(str(e)) for e in row] for row in inv.to_list()]
    peers_det, peers_inv = [], []
    if flint is not None:
        ref = flint.fmpq_mat(n, n, [flint.fmpq(v.numerator, v.denominator) for row in rows for v in row])
        d = ref.det()
        assert det == Fraction(int(d.p), int(d.q)), "determinant differs from fmpq_mat"
        ri = ref.inv()
        assert inv_rows == [[Fraction(int(ri[i, j].p), int(ri[i, j].q)) for j in range(n)] for i in range(n)], \
            "inverse differs from fmpq_mat"
        peers_det.append(("fmpq_mat", median_time(ref.det)))
        peers_inv.append(("fmpq_mat", median_time(ref.inv)))
    if sympy is not None:
        sm = sympy.Matrix([[sympy.Rational(v.numerator, v.denominator) for v in row] for row in rows])
        assert det == Fraction(str(sm.det(method="bareiss"))), "determinant differs from SymPy"
        peers_det.append(("SymPy", median_time(lambda: sm.det(method="bareiss"), repeats=3, long_call=2.0)))
        peers_inv.append(("SymPy", median_time(lambda: sm.inv(method="GE"), repeats=3, long_call=2.0)))
    report("det 30x30 rational", median_time(m.det), peers_det)
    report("inverse 30x30 rational", median_time(m.inverse), peers_inv)


def exact_rank_workload():
    # Integer matrices of entries below 100 in absolute value, of full rank
    # and of rank n - 5 (products of n x (n-5) and (n-5) x n factors), from
    # 20x20 to 100x100: rank, column space and null space against
    # python-flint's rank and nullspace of fmpz_mat and its rref of fmpq_mat.
    # The column space is the input's pivot columns, read off the reduced
    # form; python-flint links its own FLINT (3.x), this module the system's.
    for n in (20, 40, 80, 100):
        rng = random.Random(7200 + n)
        full = [[rng.randint(-99, 99) for _ in range(n)] for _ in range(n)]
        left = [[rng.randint(-9, 9) for _ in range(n - 5)] for _ in range(n)]
        right = [[rng.randint(-9, 9) for _ in range(n)] for _ in range(n - 5)]
        deficient = [[sum(left[i][t] * right[t][j] for t in range(n - 5)) for j in range(n)] for i in range(n)]
        for label, rows in (("full rank", full), ("rank n-5", deficient)):
            pool = qv.ExprPool()
            m = qv.Matrix([[pool.integer(v) for v in row] for row in rows])
            rank, null = m.rank(), m.nullspace()
            peers_rank, peers_null, peers_cols = [], [], []
            if flint is not None:
                z = flint.fmpz_mat(rows)
                q = flint.fmpq_mat(z)
                assert rank == z.rank(), "rank differs from fmpz_mat"
                basis, nullity = z.nullspace()
                assert len(null) == nullity, "nullity differs from fmpz_mat"
                assert len(m.column_space()) == q.rref()[1], "column space differs from fmpq_mat's rref"
                peers_rank.append(("fmpz_mat.rank", median_time(z.rank)))
                peers_null.append(("fmpz_mat.nullspace", median_time(z.nullspace)))
                peers_cols.append(("fmpq_mat.rref", median_time(q.rref)))
            report(f"rank {n}x{n} {label}", median_time(m.rank), peers_rank)
            report(f"nullspace {n}x{n} {label}", median_time(m.nullspace), peers_null)
            report(f"column_space {n}x{n} {label}", median_time(m.column_space), peers_cols)


def charpoly_workload():
    # The characteristic polynomial of rational matrices (p/q, |p| <= 9,
    # q <= 30) from 10x10 to 60x60, against python-flint's fmpq_mat.charpoly;
    # entries written with pool.integer where they are whole, so both ways
    # of writing a rational take the one route over Q.
    for n in (10, 20, 40, 60):
        rng = random.Random(9100 + n)
        rows = [[Fraction(rng.randint(-9, 9), rng.choice([1, rng.randint(1, 30)])) for _ in range(n)]
                for _ in range(n)]
        pool = qv.ExprPool()
        m = qv.Matrix([[pool.integer(v.numerator) if v.denominator == 1 else pool.rational(v.numerator, v.denominator)
                        for v in row] for row in rows])
        call = m.characteristic_polynomial_lambda_minus_m
        poly, lam = call()
        peers = []
        if flint is not None:
            ref = flint.fmpq_mat(n, n, [flint.fmpq(v.numerator, v.denominator) for row in rows for v in row])
            coefficients = [Fraction(int(c.p), int(c.q)) for c in ref.charpoly().coeffs()]
            # The same polynomial: equal values at n + 1 points.
            for t in range(n + 1):
                value = qv.simplify(qv.subs(poly, {lam: pool.integer(t)})).value
                assert to_fraction(str(value)) == sum(c * t ** k for k, c in enumerate(coefficients)), "charpoly differs"
            peers.append(("fmpq_mat.charpoly", median_time(ref.charpoly)))
        report(f"charpoly {n}x{n} rational", median_time(call), peers)


def long_entry_charpoly_workload():
    # The characteristic polynomial of integer matrices with long entries
    # (a 4x4 of 10^6-bit integers, a 5x5 of 10^5 bits, and orders 3 to 12
    # between them), against python-flint's fmpz_mat.charpoly. FLINT 2.9's
    # rational characteristic polynomial takes images modulo word primes, each
    # reading every entry: 140 s for the 4x4, where Berkowitz's recurrence
    # takes 0.4 s; these cases time which one is taken.
    # The small orders (1 to 3, 10^4 to 10^7 bits) are a dozen products of
    # the entries at most, each past a millisecond: GMP's product time.
    for n, bits in ((1, 10 ** 7), (2, 10 ** 6), (2, 10 ** 7), (3, 10 ** 4), (3, 10 ** 5), (3, 10 ** 6), (3, 10 ** 7),
                    (4, 10 ** 6), (5, 10 ** 5), (8, 10 ** 4), (12, 2000), (16, 500)):
        rng = random.Random(9300 + n + bits)
        rows = [[rng.getrandbits(bits) - (1 << (bits - 1)) for _ in range(n)] for _ in range(n)]
        pool = qv.ExprPool()
        m = qv.Matrix([[pool.integer(v) for v in row] for row in rows])
        call = m.characteristic_polynomial_lambda_minus_m
        poly, lam = call()
        peers = []
        if flint is not None:
            ref = flint.fmpz_mat(rows)
            terms = [pool.integer(int(c)) * lam ** k if k else pool.integer(int(c))
                     for k, c in enumerate(ref.charpoly().coeffs()) if c]
            assert poly == qv.simplify(pool.add(terms)).value, "charpoly differs from fmpz_mat's"
            peers.append(("fmpz_mat.charpoly", median_time(ref.charpoly, repeats=3, long_call=1.0)))
        report(f"charpoly {n}x{n} of {bits}-bit integers", median_time(call, repeats=3, long_call=1.0), peers)


def long_fraction_charpoly_workload():
    # The characteristic polynomial of matrices of long fractions (numerators
    # of 10^4 to 2^20 bits over denominators of half as many, or of 8 bits),
    # orders 1 to 5: the sums of principal minors over rows cleared of their
    # own denominators against Berkowitz's recurrence or FLINT on the matrix
    # cleared by one common denominator, whose coefficients carry its powers.
    # The 5x5 cases time the crossover between the two (kPrincipalMinorCharpolyOrders),
    # and the short entries (30 over 15 bits, 100 over 50) that of FLINT's
    # images modulo primes (kPrincipalMinorShortestEntryBits).
    # FLINT's fmpq_mat.charpoly is the check up to order 3 (a 4x4 of these
    # takes it 96 s); above, det(t*I - M) at n + 1 points is (fmpq_mat.det).
    for n, bits, den_bits in ((1, 10 ** 6, 5 * 10 ** 5), (2, 10 ** 5, 5 * 10 ** 4), (2, 10 ** 6, 5 * 10 ** 5),
                              (3, 10 ** 4, 5 * 10 ** 3), (3, 10 ** 5, 5 * 10 ** 4), (3, 2 ** 20, 2 ** 19),
                              (3, 10 ** 6, 8), (4, 10 ** 5, 5 * 10 ** 4), (5, 10 ** 5, 5 * 10 ** 4), (5, 10 ** 5, 8),
                              (3, 30, 15), (5, 30, 15), (5, 100, 50)):
        rng = random.Random(9400 + n + bits + den_bits)
        rows = [[Fraction(rng.getrandbits(bits) - (1 << (bits - 1)), rng.getrandbits(den_bits) | 1) for _ in range(n)]
                for _ in range(n)]
        pool = qv.ExprPool()
        m = qv.Matrix([[pool.rational(v.numerator, v.denominator) for v in row] for row in rows])
        call = m.characteristic_polynomial_lambda_minus_m
        poly, lam = call()
        peers = []
        if flint is not None:
            ref = flint.fmpq_mat(n, n, [flint.fmpq(v.numerator, v.denominator) for row in rows for v in row])
            if n <= 3:
                coefficients = [Fraction(int(c.p), int(c.q)) for c in ref.charpoly().coeffs()]
                terms = [pool.rational(c.numerator, c.denominator) * lam ** k if k else
                         pool.rational(c.numerator, c.denominator) for k, c in enumerate(coefficients) if c]
                assert poly == qv.simplify(pool.add(terms)).value, "charpoly differs from fmpq_mat's"
                peers.append(("fmpq_mat.charpoly", median_time(ref.charpoly, repeats=3, long_call=1.0)))
            else:
                for t in range(n + 1):
                    shifted = flint.fmpq_mat(n, n, [(t if i == j else 0) - rows[i][j].numerator * flint.fmpq(1, rows[i][j].denominator)
                                                    for i in range(n) for j in range(n)])
                    value = qv.simplify(qv.subs(poly, {lam: pool.integer(t)})).value
                    det = shifted.det()
                    assert value == pool.rational(int(det.p), int(det.q)), "charpoly differs from fmpq_mat's det"
        report(f"charpoly {n}x{n} of {bits}/{den_bits}-bit fractions", median_time(call, repeats=3, long_call=1.0),
               peers)


def symbolic_matrix(pool, x, y, rows):
    return qv.Matrix([[pool.integer(a) + pool.integer(b) * x + pool.integer(c) * y + pool.integer(d) * x * y
                       for a, b, c, d in row] for row in rows])


def sympy_matrix(rows, sx, sy):
    return sympy.Matrix([[a + b * sx + c * sy + d * sx * sy for a, b, c, d in row] for row in rows])


def symbolic_workload():
    n = 8
    rows = random_poly_rows(7, n)
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    m = symbolic_matrix(pool, x, y, rows)
    det = m.det()
    inv = m.inverse()
    point = {x: 0.375, y: -1.25}
    product = (m @ inv).to_list()
    for i in range(n):
        for j in range(n):
            value = qv.eval_expr(product[i][j], point)
            assert abs(value - (i == j)) < 1e-6, "inverse times matrix is not the identity"
    peers_det, peers_inv = [], []
    if sympy is not None:
        sx, sy = sympy.symbols("x y")
        ours = sympy.sympify(str(det).replace("^", "**"), locals={"x": sx, "y": sy})
        theirs = sympy_matrix(rows, sx, sy).det(method="bareiss")
        assert sympy.expand(ours - theirs) == 0, "determinant differs from SymPy"
        peers_det.append(("SymPy", sympy_child_time("det")))
        peers_inv.append(("SymPy", sympy_child_time("inv")))
    report("det 8x8 polynomial entries", median_time(m.det, repeats=3, long_call=2.0), peers_det)
    report("inverse 8x8 polynomial entries", median_time(m.inverse, repeats=3, long_call=2.0), peers_inv)


def symbolic_rank_workload():
    pool = qv.ExprPool()
    generic = qv.Matrix([[pool.symbol(f"g{i}_{j}") for j in range(5)] for i in range(5)])
    x, y = pool.symbol("x"), pool.symbol("y")
    left = symbolic_matrix(pool, x, y, [row[:5] for row in random_poly_rows(21, 8)])
    right = symbolic_matrix(pool, x, y, [row for row in random_poly_rows(22, 8)[:5]])
    deficient = left @ right
    for name, m, want in (("generic 5x5", generic, 5), ("8x8 polynomial entries of rank 5", deficient, 5)):
        assert m.rank() == want, f"rank of the {name} matrix"
        null = m.nullspace()
        assert len(null) == len(m.to_list()[0]) - want, f"null space of the {name} matrix"
        point = {s: 0.375 + 0.25 * k for k, s in enumerate(sorted(
            {e for row in m.to_list() for e in row if e.node()[0] == "symbol"} | {x, y}, key=str))}
        for v in null:
            column = [row[0] for row in v.to_list()]
            for row in m.to_list():
                value = sum(qv.eval_expr(a, point) * qv.eval_expr(b, point) for a, b in zip(row, column))
                assert abs(value) < 1e-6, f"M*v is not 0 for the {name} matrix"
        peers_rank, peers_null = [], []
        if sympy is not None:
            from sympy.polys.matrices import DomainMatrix
            table = {}
            sm = sympy.Matrix([[sympy.sympify(str(e).replace("^", "**"), locals=table) for e in row]
                               for row in m.to_list()])
            assert DomainMatrix.from_Matrix(sm).to_field().rank() == want, "rank differs from SymPy"
            peers_rank.append(("SymPy", median_time(lambda: DomainMatrix.from_Matrix(sm).to_field().rank(),
                                                    repeats=3, long_call=2.0)))
            peers_null.append(("SymPy", median_time(lambda: DomainMatrix.from_Matrix(sm).to_field().nullspace(),
                                                    repeats=3, long_call=2.0)))
        report(f"rank {name}", median_time(m.rank, repeats=3, long_call=2.0), peers_rank)
        report(f"nullspace {name}", median_time(m.nullspace, repeats=3, long_call=2.0), peers_null)


def transcendental_product(exp, sin, cos, sqrt, symbols, r):
    """The 6x6 product of a 6xr and an rx6 matrix over exp(x), exp(-x), sin y,
    cos y, sqrt z, w: rank r, built the same way for either library."""
    x, y, z, w = symbols
    atoms = [exp(x), sin(y), sqrt(z), w, cos(y), exp(-x), 1, 2]
    left = [[atoms[(i + 2 * k) % 8] + atoms[(i * k + 3) % 8] + (i - k) for k in range(r)] for i in range(6)]
    right = [[atoms[(3 * k + j) % 8] - j + atoms[(k + j * j) % 8] for j in range(6)] for k in range(r)]
    return left, right


def proven_rank_workload():
    for r in (3, 4, 5):
        pool = qv.ExprPool()
        symbols = [pool.symbol(s) for s in "xyzw"]
        one = pool.integer(1)
        left, right = transcendental_product(qv.exp, qv.sin, qv.cos, qv.sqrt, symbols, r)
        m = qv.Matrix([[e * one for e in row] for row in left]) @ qv.Matrix([[e * one for e in row] for row in right])
        assert m.rank() == r, "rank of the transcendental product"
        peers = [("SymPy", sympy_child_time(f"product{r}"))] if sympy is not None else []
        report(f"rank 6x6 product exp/sin/cos/sqrt r={r}", median_time(m.rank, repeats=3, long_call=2.0), peers)
    for n in (6, 8):
        pool = qv.ExprPool()
        a = [pool.symbol(f"a{i}") for i in range(n)]
        b = [pool.symbol(f"b{j}") for j in range(n)]
        m = qv.Matrix([[(a[i] + b[j]) ** 4 for j in range(n)] for i in range(n)])
        assert m.rank() == 5, "rank of (a_i + b_j)^4"
        peers = [("SymPy", sympy_child_time(f"powers{n}"))] if sympy is not None else []
        report(f"rank {n}x{n} (a_i + b_j)^4", median_time(m.rank, repeats=3, long_call=2.0), peers)


def sympy_child_time(op):
    """Seconds of one SymPy call (on the 8x8 polynomial matrix, or a
    transcendental product), run in a child process; SYMPY_LIMIT_S when it
    takes longer (printed as a lower bound)."""
    import subprocess
    try:
        done = subprocess.run([sys.executable, __file__, "--sympy-child", op], capture_output=True, text=True,
                              timeout=SYMPY_LIMIT_S, check=True)
    except subprocess.TimeoutExpired:
        print(f"  (SymPy {op} passed the {SYMPY_LIMIT_S:.0f} s limit: its ratio is a lower bound)")
        return SYMPY_LIMIT_S
    return float(done.stdout.strip().splitlines()[-1])


def sympy_child(op):
    import time
    if op.startswith("product"):
        left, right = transcendental_product(sympy.exp, sympy.sin, sympy.cos, sympy.sqrt, sympy.symbols("x y z w"),
                                             int(op[len("product"):]))
        sm = sympy.Matrix(left) * sympy.Matrix(right)
        start = time.perf_counter()
        sm.rank()
        print(time.perf_counter() - start)
        return
    if op.startswith("powers"):
        from sympy.polys.matrices import DomainMatrix
        n = int(op[len("powers"):])
        sa, sb = sympy.symbols(f"a0:{n}"), sympy.symbols(f"b0:{n}")
        sm = sympy.Matrix([[(sa[i] + sb[j]) ** 4 for j in range(n)] for i in range(n)])
        start = time.perf_counter()
        assert DomainMatrix.from_Matrix(sm).to_field().rank() == 5, "rank differs from SymPy"
        print(time.perf_counter() - start)
        return
    sx, sy = sympy.symbols("x y")
    sm = sympy_matrix(random_poly_rows(7, 8), sx, sy)
    start = time.perf_counter()
    if op == "det":
        sympy.expand(sm.det(method="bareiss"))
    else:
        sm.inv(method="LU")
    print(time.perf_counter() - start)


def cutoff_workload():
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    for n in range(3, 9):
        m = symbolic_matrix(pool, x, y, random_poly_rows(100 + n, n))
        report(f"det {n}x{n} polynomial entries", median_time(m.det, repeats=3, long_call=2.0), [])


def similar_to_block_triangular(seed, n):
    """U*T*U^-1 with T block upper triangular (blocks of order 1 and 2) and U
    unimodular: integer entries, characteristic factors of degree <= 2."""
    rng = random.Random(seed)
    t = [[0] * n for _ in range(n)]
    i = 0
    while i < n:
        if i + 1 < n and rng.random() < 0.4:
            for a in range(2):
                for b in range(2):
                    t[i + a][i + b] = rng.randint(-3, 3)
            i += 2
        else:
            t[i][i] = rng.choice([-1, 2, 2])
            i += 1
    for i in range(n):
        for j in range(i + 1, n):
            if t[j][i] == 0 and t[i][j] == 0 and rng.random() < 0.5:
                t[i][j] = rng.randint(-1, 1)
    for _ in range(2 * n):
        i, j, k = rng.randrange(n), rng.randrange(n), rng.choice([-1, 1])
        if i == j:
            continue
        for c in range(n):
            t[i][c] += k * t[j][c]
        for r in range(n):
            t[r][j] -= k * t[r][i]
    return t


def eigen_workload():
    for n, seed in ((4, 11), (6, 12)):
        rows = similar_to_block_triangular(seed, n)
        pool = qv.ExprPool()
        m = qv.Matrix([[pool.integer(v) for v in row] for row in rows])
        poly, lam = m.characteristic_polynomial_lambda_minus_m()
        values = m.eigenvals()
        p, j = m.jordan_form()
        peers_cp, peers_ev, peers_jf = [], [], []
        if sympy is not None:
            sm = sympy.Matrix(rows)
            t = sympy.Symbol("t")
            ours = sympy.sympify(str(poly).replace("^", "**")).subs(sympy.Symbol(str(lam)), t)
            assert sympy.expand(ours - sm.charpoly(t).as_expr()) == 0, "characteristic polynomial differs from SymPy"
            theirs = sm.eigenvals()
            for value, count in values.items():
                v = sympy.sympify(str(value).replace("^", "**"))
                match = [k for k in theirs if abs(complex(sympy.N(k - v, 30))) < 1e-20]
                assert len(match) == 1 and theirs[match[0]] == count, "eigenvalues differ from SymPy"
            sp = sympy.Matrix([[sympy.sympify(str(e).replace("^", "**")) for e in row] for row in p.to_list()])
            sj = sympy.Matrix([[sympy.sympify(str(e).replace("^", "**")) for e in row] for row in j.to_list()])
            residual = sm * sp - sp * sj
            assert all(abs(complex(sympy.N(r, 30))) < 1e-20 for r in residual), "A*P != P*J"
            assert abs(complex(sympy.N(sp.det(), 30))) > 1e-10, "P is singular"
            # A fresh SymPy matrix per call: a matrix keeps what it computed.
            peers_cp.append(("SymPy", median_time(lambda: sympy.Matrix(rows).charpoly(t), repeats=3, long_call=2.0)))
            peers_ev.append(("SymPy", median_time(lambda: sympy.Matrix(rows).eigenvals(), repeats=3, long_call=2.0)))
            peers_jf.append(("SymPy", median_time(lambda: sympy.Matrix(rows).jordan_form(), repeats=3,
                                                  long_call=2.0)))
        report(f"charpoly {n}x{n} integer", median_time(m.characteristic_polynomial_lambda_minus_m), peers_cp)
        report(f"eigenvals {n}x{n} integer", median_time(m.eigenvals), peers_ev)
        report(f"jordan_form {n}x{n} integer", median_time(m.jordan_form, repeats=3, long_call=2.0), peers_jf)


LIMITED_RANK_CHILD = r"""
import os, random, resource, signal, quorvane as qv
signal.signal(signal.SIGINT, signal.default_int_handler)
r, p = random.Random({seed}), qv.ExprPool()
big = lambda: p.integer(r.getrandbits({bits}) | 1)
m = qv.Matrix([[big() / big() for _ in range({n})] for _ in range({n})])
size = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + {margin} * 2**20, resource.RLIM_INFINITY))
print('ready', flush=True)
verdict = 'answered'
try:
    m.rank()
except (MemoryError, KeyboardInterrupt) as e:
    verdict = type(e).__name__
print(verdict, flush=True)
os._exit(0)
"""


LIMITED_RANKS = [
    # label, seed, bits, order, margins in MiB, seconds to the signal
    ("rank of 10^8-bit quotients", 12, "10**8", 3, (192, 256, 320, 384, 512), 2.0),
    ("rank of a 2x2 of 10^7-bit quotients", 3, "10**7", 2, (64, 96, 128), 0.3),
]


def limited_rank_workload():
    import signal
    import subprocess
    import time
    for label, seed, bits, n, margins, signal_at in LIMITED_RANKS:
        for margin in margins:
            script = LIMITED_RANK_CHILD.format(margin=margin, seed=seed, bits=bits, n=n)
            child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
            child.stdout.readline()
            start = time.perf_counter()
            try:
                out, _ = child.communicate(timeout=signal_at)
                line = f"{out.strip()} after {time.perf_counter() - start:.2f} s"
            except subprocess.TimeoutExpired:
                sent = time.perf_counter()
                child.send_signal(signal.SIGINT)
                try:
                    out, _ = child.communicate(timeout=300)
                    line = f"{out.strip()} {time.perf_counter() - sent:.2f} s after the signal"
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
                    line = "no answer 300 s after the signal"
            print(f"{label}, +{margin} MiB: {line}")
            sys.stdout.flush()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--sympy-child"]:
        sympy_child(sys.argv[2])
        sys.exit(0)
    if sys.argv[1:2] == ["--limited"]:
        limited_rank_workload()
        sys.exit(0)
    rational_workload()
    exact_rank_workload()
    charpoly_workload()
    long_entry_charpoly_workload()
    long_fraction_charpoly_workload()
    symbolic_workload()
    symbolic_rank_workload()
    proven_rank_workload()
    cutoff_workload()
    eigen_workload()
    limited_rank_workload()
