"""Exact LLL and integer-relation finding against FLINT, fplll and mpmath.

Workloads:
  * LLL (delta = 3/4) of knapsack-type lattices, row i = (a_i, e_i) with a
    random 62-bit a_i (the widest the Python API takes), of dimension 20, 40
    and 60; peers: FLINT's fmpz_lll through python-flint (eta = 0.51, floating
    point, no exactness guarantee) and fplll's command-line tool (Debian's
    fplll-tools, its process start-up subtracted). The bit sizes beyond 64 are
    in bench/cpp/bench_lattice.cpp, against FLINT called directly.
  * the minimal polynomial of three algebraic numbers of degree 8 from their
    powers 1, a, .., a^8 at 200 digits (664 bits); peers: mpmath.pslq on the
    same numbers, and the same scaled lattice reduced by python-flint.

With --caps it also times the largest inputs the two functions take, the
worst cases behind their size caps (256 basis rows, 128 constants): one call
each, minutes rather than milliseconds, and checks that one more is refused.

Every answer is checked before it is timed: our reduced bases exactly (LLL
conditions in integer arithmetic, same Gram determinant), the relations
against the known minimal polynomials. Timings are medians. A peer that is
not installed is skipped. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/lattice.py
"""
import random
import shutil
import statistics
import subprocess
import sys
import time
from fractions import Fraction

import quorvane as qv
from timing import median_time

try:
    import flint
except ImportError:  # the peers are optional
    flint = None
try:
    import mpmath
except ImportError:
    mpmath = None
FPLLL = shutil.which("fplll")


def fmt(seconds):
    return f"{seconds * 1e3:10.3f} ms"


# --- checks --------------------------------------------------------------------------------


def integral_gram_schmidt(rows):
    """d[0..n] and lambda[i][j] (Cohen's integral Gram-Schmidt), Python ints."""
    n = len(rows)
    d = [1] + [0] * n
    lam = [[0] * n for _ in range(n)]
    for k in range(n):
        for j in range(k + 1):
            u = sum(a * b for a, b in zip(rows[k], rows[j]))
            for i in range(j):
                u = (d[i + 1] * u - lam[k][i] * lam[j][i]) // d[i]
            if j < k:
                lam[k][j] = u
            else:
                d[k + 1] = u
        assert d[k + 1] != 0, "rows are dependent"
    return d, lam


def check_reduced(rows, original, delta=Fraction(3, 4), eta=Fraction(1, 2)):
    """The LLL conditions for (delta, eta), exactly, and the same lattice volume."""
    assert len(rows) == len(original)
    d, lam = integral_gram_schmidt(rows)
    for k in range(1, len(rows)):
        assert all(abs(lam[k][j]) * eta.denominator <= eta.numerator * d[j + 1] for j in range(k)), "size condition"
        lhs = (d[k + 1] * d[k - 1] + lam[k][k - 1] ** 2) * delta.denominator
        assert lhs >= delta.numerator * d[k] ** 2, "Lovasz condition"
    assert d[-1] == integral_gram_schmidt(original)[0][-1], "Gram determinant changed"


# --- LLL peers -------------------------------------------------------------------------------


def knapsack(dim, bits, seed=7):
    rng = random.Random(seed)
    return [[rng.getrandbits(bits)] + [int(i == j) for j in range(dim)] for i in range(dim)]


def fplll_seconds(rows, repeats=5):
    """Median wall time of `fplll -a lll` on the rows, minus a 1x1 run."""
    def run(text):
        start = time.perf_counter()
        done = subprocess.run([FPLLL, "-a", "lll", "-d", "0.75", "-e", "0.51"], input=text, capture_output=True,
                              text=True, check=True)
        return time.perf_counter() - start, done.stdout

    text = "[" + "\n".join("[" + " ".join(map(str, r)) + "]" for r in rows) + "]\n"
    out = run(text)[1]
    reduced = [[int(v) for v in line.strip().strip("[]").split()] for line in out.splitlines()
               if line.strip().strip("[]").strip()]
    check_reduced(reduced, rows, Fraction(3, 4), Fraction(51, 100))  # floating point: eta above 1/2
    base = statistics.median(run("[[1]]\n")[0] for _ in range(repeats))
    return max(statistics.median(run(text)[0] for _ in range(repeats)) - base, 1e-6)


# --- relations -------------------------------------------------------------------------------

ALGEBRAIC = [
    ("sqrt2 + sqrt3 + sqrt5", lambda: mpmath.sqrt(2) + mpmath.sqrt(3) + mpmath.sqrt(5),
     [576, 0, -960, 0, 352, 0, -40, 0, 1]),
    ("2 cos(2 pi / 17)", lambda: 2 * mpmath.cos(2 * mpmath.pi / 17), [1, -4, -10, 10, 15, -6, -7, 1, 1]),
    ("2^(1/8) + 1", lambda: mpmath.root(2, 8) + 1, [-1, -8, 28, -56, 70, -56, 28, -8, 1]),
]


def same_up_to_sign(got, expected):
    return got is not None and (list(got) == expected or [-c for c in got] == expected)


def flint_relation(values, prec=664):
    """The lattice guess_relation builds, reduced by python-flint."""
    scale = 2 ** (3 * prec // 4)
    largest = max(abs(v) for v in values)
    n = len(values)
    rows = [[int(i == j) for j in range(n)] + [int(mpmath.nint(values[i] / largest * scale))] for i in range(n)]
    reduced = flint.fmpz_mat(rows).lll(delta=0.75, eta=0.51)
    return [int(reduced[0, j]) for j in range(n)]


def square_basis(dim, bits, seed=11):
    rng = random.Random(seed)
    return [[rng.randint(-2**bits, 2**bits) for _ in range(dim)] for _ in range(dim)]


def square_roots(radicands, bits):
    with mpmath.workprec(bits + 20):
        return [mpmath.nstr(mpmath.sqrt(r), int(bits * 0.302) + 5, min_fixed=-mpmath.inf, max_fixed=mpmath.inf)
                for r in radicands]


def primes(count):
    found, k = [], 2
    while len(found) < count:
        if all(k % p for p in found):
            found.append(k)
        k += 1
    return found


def caps():
    """One call at each size cap, and one row or constant more is refused."""
    print("\nsize caps: the largest inputs taken, one call each")
    rows = square_basis(256, 62)
    start = time.perf_counter()
    try:
        reduced = qv.lat_lll_reduce_rows(rows)
    except OverflowError:  # reduced entries beyond 64 bits: the work is done all the same
        reduced = None
    print(f"  lat_lll_reduce_rows, 256 square rows of 62-bit entries  {time.perf_counter() - start:8.1f} s")
    if reduced is not None:
        check_reduced(reduced, rows)
    try:
        qv.lat_lll_reduce_rows(square_basis(257, 62))
        raise AssertionError("257 rows were not refused")
    except qv.LatticeError as err:
        assert err.code == "E-LAT-004"
    if mpmath is None:
        return
    # Square roots of primes have no small relation; those of 1 .. 128 have
    # many (sqrt(8) = 2 sqrt(2)), which makes the reduction work harder.
    for name, radicands in (("sqrt of 128 primes", primes(128)), ("sqrt of 1 .. 128", range(1, 129))):
        constants = square_roots(radicands, 16384)
        start = time.perf_counter()
        qv.guess_relation(constants, 16384)
        print(f"  guess_relation, {name} at 16384 bits{' ' * (22 - len(name))}{time.perf_counter() - start:8.1f} s")
    try:
        qv.guess_relation(square_roots(primes(129), 64), 64)
        raise AssertionError("129 constants were not refused")
    except qv.PslqError as err:
        assert err.code == "E-LAT-004"


def main():
    print(f"python {sys.version.split()[0]}, python-flint {getattr(flint, '__version__', 'missing')}, "
          f"mpmath {getattr(mpmath, '__version__', 'missing')}, fplll {'found' if FPLLL else 'missing'}")
    print("\nLLL, delta = 3/4, knapsack rows (a_i, e_i) with 62-bit a_i")
    for dim in (20, 40, 60):
        rows = knapsack(dim, 62)
        check_reduced(qv.lat_lll_reduce_rows(rows), rows)
        ours = median_time(lambda: qv.lat_lll_reduce_rows(rows))
        print(f"  dimension {dim}")
        print(f"    quorvane (exact)          {fmt(ours)}")
        if flint is not None:
            m = flint.fmpz_mat(rows)
            theirs = median_time(lambda: m.lll(delta=0.75, eta=0.51))
            print(f"    python-flint fmpz_lll     {fmt(theirs)}   quorvane / flint = {ours / theirs:.2f}")
        if FPLLL is not None:
            theirs = fplll_seconds(rows)
            print(f"    fplll (start-up removed)  {fmt(theirs)}   quorvane / fplll = {ours / theirs:.2f}")
    print("\nLLL, delta = 3/4, random square basis 32 x 32 with 60-bit entries")
    rows = square_basis(32, 60)
    check_reduced(qv.lat_lll_reduce_rows(rows), rows)
    ours_samples, flint_samples = [], []
    m = flint.fmpz_mat(rows) if flint is not None else None
    for _ in range(3):  # ours and the peer in turn
        ours_samples.append(median_time(lambda: qv.lat_lll_reduce_rows(rows)))
        if m is not None:
            flint_samples.append(median_time(lambda: m.lll(delta=0.75, eta=0.51)))
    ours = statistics.median(ours_samples)
    print(f"    quorvane (exact)          {fmt(ours)}")
    if flint_samples:
        theirs = statistics.median(flint_samples)
        print(f"    python-flint fmpz_lll     {fmt(theirs)}   quorvane / flint = {ours / theirs:.2f}")
    if mpmath is None:
        print("\nmpmath not installed: relation finding skipped")
        return
    print("\nminimal polynomial of degree-8 algebraic numbers at 200 digits")
    for name, alpha, minimal in ALGEBRAIC:
        with mpmath.workdps(210):
            values = [alpha() ** k for k in range(9)]
            text = [mpmath.nstr(v, 205, min_fixed=-mpmath.inf, max_fixed=mpmath.inf) for v in values]
        assert same_up_to_sign(qv.guess_relation(text), minimal), name
        ours = median_time(lambda: qv.guess_relation(text))
        print(f"  {name}")
        print(f"    quorvane guess_relation   {fmt(ours)}")
        with mpmath.workdps(200):
            assert same_up_to_sign(mpmath.pslq(values, maxcoeff=10**6, maxsteps=10**6), minimal), name
            theirs = median_time(lambda: mpmath.pslq(values, maxcoeff=10**6, maxsteps=10**6), repeats=3)
        print(f"    mpmath pslq               {fmt(theirs)}   mpmath / quorvane = {theirs / ours:.1f}")
        if flint is not None:
            with mpmath.workdps(210):
                assert same_up_to_sign(flint_relation(values), minimal), name
                theirs = median_time(lambda: flint_relation(values))
            print(f"    same lattice, python-flint{fmt(theirs)}   quorvane / flint = {ours / theirs:.2f}")


if __name__ == "__main__":
    main()
    if "--caps" in sys.argv[1:]:
        caps()
