"""Exact elimination on entries of 10^8 bits under an address-space limit a
little above what the process maps (ulimit -v, a container's limit): each
large product, quotient and gcd is estimated before it runs and refused with
MemoryError where it does not fit, never left to GMP, which ends the process
("GNU MP: Cannot allocate memory"); so is the copy of such entries with the
first product after it. Entries just below 2^20 bits go to FLINT's single
calls (determinant, inverse) and to LU over Q, whose whole elimination is
estimated first. Each case runs in a child process with its own limit."""
import re
import signal
import subprocess
import sys

import pytest

CHILD = """
import random, resource
import quorvane as qv
p, rng = qv.ExprPool(), random.Random(5)
def entry():
    if {fractions}:
        return p.integer(rng.getrandbits({bits}) | 1) / p.integer(rng.getrandbits({bits}) | 1)
    return p.integer(rng.getrandbits({bits}) | 1)
m = qv.Matrix([[entry() for _ in range({n})] for _ in range({n})])
mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
limit = mapped + {margin} * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    m.{op}()
    print('answered')
except MemoryError as e:
    print('MemoryError', e)
"""

CASES = {
    "rank of 10^8-bit fractions, +128 MiB": (True, 3, 10**8, "rank", 128),
    "lu of 10^8-bit integers, +256 MiB": (False, 3, 10**8, "lu", 256),
}


@pytest.mark.parametrize("name", list(CASES))
def test_elimination_on_huge_entries_is_refused_not_aborted(name):
    fractions, n, bits, op, margin = CASES[name]
    script = CHILD.format(fractions=fractions, n=n, bits=bits, op=op, margin=margin)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stderr[-300:])
    out = done.stdout.strip()
    assert out == "answered" or (out.startswith("MemoryError ") and "would need about" in out), out



# A 3x3 of 10^8-bit fractions written as quotients: reading each entry is a
# product of fractions, a gcd of two 10^8-bit numbers that takes half a
# minute or more. Under 192 to 320 MiB above what the process maps it fits
# but not beside the first helper thread's mappings: it ran in place, deaf
# to Ctrl-C, and MemoryError came after 30 to 160 s. Under 192 and 256 MiB
# it is refused at once; from 320 MiB on it runs on the helper, and a SIGINT
# sent two seconds in ends it within a poll (KeyboardInterrupt). The child
# leaves with os._exit, not joining the operation left to the helper.
HEARD_CHILD = """
import os, random, resource, signal
import quorvane as qv
# Python's own handler, which a child started with SIGINT ignored (a
# background job of a shell) would lack.
signal.signal(signal.SIGINT, signal.default_int_handler)
p, r = qv.ExprPool(), random.Random(12)
m = qv.Matrix([[p.integer(r.getrandbits(10**8) | 1) / p.integer(r.getrandbits(10**8) | 1) for _ in range(3)]
               for _ in range(3)])
mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + {margin} * 2**20, resource.RLIM_INFINITY))
print('ready', flush=True)
try:
    m.rank()
    print('answered', flush=True)
except MemoryError as e:
    print('MemoryError', e, flush=True)
except KeyboardInterrupt:
    print('interrupted', flush=True)
os._exit(0)
"""


@pytest.mark.parametrize("margin", (192, 256, 320, 384, 512))
def test_huge_fractions_under_a_limit_are_refused_at_once_or_heard(margin):
    child = subprocess.Popen([sys.executable, "-c", HEARD_CHILD.format(margin=margin)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()[-300:]
        try:
            out, err = child.communicate(timeout=2)
        except subprocess.TimeoutExpired:
            child.send_signal(signal.SIGINT)
            # Generous beside a poll: a deaf gcd of this size takes 30 s or more.
            out, err = child.communicate(timeout=20)
    finally:
        child.kill()
        child.wait()
    out = out.strip()
    refused = out.startswith("MemoryError ") and "would need about" in out
    assert refused if margin <= 256 else (refused or out == "interrupted"), (out, err[-300:])


# 3x3s of 3·10^6- and 8·10^6-bit fractions written as quotients: their
# eliminations' products and exact quotients reach 6·10^7 and 1.2·10^8
# bits, each under a second, and run in place where the first helper
# thread's mappings do not fit beside them, so the ranks answer as they did.
@pytest.mark.parametrize("bits, margin", [("3 * 10**6", 64), ("3 * 10**6", 128), ("8 * 10**6", 128)])
def test_huge_fractions_under_a_limit_answer_where_they_fit(bits, margin):
    script = HEARD_CHILD.format(margin=margin).replace("10**8", bits)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.stdout.split() == ["ready", "answered"], (done.stdout, done.stderr[-300:])


# Each aborted the interpreter: its elimination needs far more than the
# margin (the determinant about 800 MiB, the inverse gigabytes).
BELOW_THE_LARGE_ENTRIES = {
    "det of a 20x20 of 900,000-bit integers, +64 MiB": (False, 20, 900_000, "det", 64),
    "det of a 20x20 of 900,000-bit integers, +256 MiB": (False, 20, 900_000, "det", 256),
    "inverse of a 20x20 of 900,000-bit integers, +64 MiB": (False, 20, 900_000, "inverse", 64),
    "lu of an 8x8 of 900,000-bit integers, +64 MiB": (False, 8, 900_000, "lu", 64),
}


@pytest.mark.parametrize("name", list(BELOW_THE_LARGE_ENTRIES))
def test_a_single_library_elimination_is_estimated_before_it_runs(name):
    fractions, n, bits, op, margin = BELOW_THE_LARGE_ENTRIES[name]
    script = CHILD.format(fractions=fractions, n=n, bits=bits, op=op, margin=margin)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, (done.returncode, done.stderr[-300:])
    out = done.stdout.strip()
    assert out.startswith("MemoryError ") and "would need about" in out, out


def test_a_library_determinant_that_fits_is_not_refused():
    # About 15 MiB of elimination and the helper thread's 96 MiB, under a
    # margin of 256 MiB: the estimate bites near the limit only.
    script = CHILD.format(fractions=False, n=12, bits=50_000, op="det", margin=256)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert (done.returncode, done.stdout.strip()) == (0, "answered"), done.stderr[-300:]


# A 3x3 of 10^8-bit integers (12 MB an entry): their copies were made before
# any estimate (rank, LU, QR and the spaces aborted at +32 and +64 MiB, the
# rational canonical form up to +256 MiB),
# the characteristic polynomial's products and FLINT's minimal polynomial
# were never estimated (aborts up to +256 MiB), nor was the null space's
# elimination over Q. One child per method lowers its soft limit to each
# margin above what it maps in turn; every margin gives an answer or a
# MemoryError raised before the copies, whose text shows the whole margin
# still free.
INTEGER_METHODS = ["rank", "lu", "characteristic_polynomial_lambda_minus_m", "eigenvals", "minimal_polynomial",
                   "nullspace", "qr", "column_space", "row_space", "rational_canonical_form"]
MARGINS_CHILD = """
import random, resource
import quorvane as qv
p, rng = qv.ExprPool(), random.Random(5)
m = qv.Matrix([[p.integer(rng.getrandbits(10**8) | 1) for _ in range(3)] for _ in range(3)])
for margin in (32, 64, 128, 256):
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
    resource.setrlimit(resource.RLIMIT_AS, (mapped + margin * 2**20, resource.RLIM_INFINITY))
    try:
        m.{op}()
        print(margin, 'answered', flush=True)
    except MemoryError as e:
        print(margin, 'MemoryError', e, flush=True)
"""


@pytest.mark.parametrize("op", INTEGER_METHODS)
def test_exact_work_on_huge_integers_is_refused_before_its_copies(op):
    done = subprocess.run([sys.executable, "-c", MARGINS_CHILD.format(op=op)], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    lines = done.stdout.strip().splitlines()
    assert [int(line.split()[0]) for line in lines] == [32, 64, 128, 256], done.stdout
    for line in lines:
        margin, verdict = line.split()[:2]
        if verdict == "answered":
            continue
        assert verdict == "MemoryError" and "would need about" in line, line
        free = int(re.search(r"can allocate about (\d+) MiB more", line).group(1))
        assert free >= int(margin) - 8, line


def test_cholesky_refuses_a_matrix_that_is_not_symmetric_before_asking_room_for_its_copies():
    # Symmetry is read in place, so such a matrix is refused for what it is
    # under any limit, not with MemoryError for copies it would never need.
    script = MARGINS_CHILD.format(op="cholesky").replace(
        "    except MemoryError as e:", "    except qv.LinearAlgebraError as e:\n        print(margin, e.code, flush=True)\n"
                                       "    except MemoryError as e:")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    assert done.stdout.split() == ["32", "E-LINALG-003", "64", "E-LINALG-003", "128", "E-LINALG-003",
                                   "256", "E-LINALG-003"], done.stdout


# Fraction-free elimination of matrices of symbols runs on FLINT polynomials:
# each step's products, difference and exact division are single FLINT calls
# of tens of megabytes (64 symbols take eight exponent words a term), each
# estimated and checked against the room left. Only those past 64 MiB were:
# a difference of 53 MiB aborted the 8x8 determinant at +128 and +160 MiB,
# smaller ones the 7x7 at +32 to +128 MiB ("Unable to allocate memory"). One
# child per matrix lowers its limit to each margin above what it maps in
# turn: every margin gives the determinant or a MemoryError naming its sizes,
# and a determinant that answers is right at a random integer point.
SYMBOLIC_CHILD = """
import random, resource
import quorvane as qv
p, n = qv.ExprPool(), {n}
s = [[p.symbol(f"m{{i}}_{{j}}") for j in range(n)] for i in range(n)]
m = qv.Matrix(s)
for margin in {margins}:
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
    resource.setrlimit(resource.RLIMIT_AS, (mapped + margin * 2**20, resource.RLIM_INFINITY))
    try:
        value = m.det()
    except MemoryError as e:
        print(margin, 'MemoryError', e, flush=True)
        continue
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    # At an integer point the polynomial (at most 8! terms of 9^8) is exact
    # in doubles, and the determinant of the integers comes by another route.
    rng = random.Random(margin)
    point = [[rng.randint(-9, 9) for _ in range(n)] for _ in range(n)]
    at = qv.eval_expr(value, {{s[i][j]: float(point[i][j]) for i in range(n) for j in range(n)}})
    want = qv.Matrix([[p.integer(v) for v in row] for row in point]).det()
    print(margin, 'answered', at == float(str(want)), flush=True)
"""

SYMBOLIC_DETERMINANTS = {
    "7x7 of symbols": (7, [32, 64, 128, 160]),
    "8x8 of symbols": (8, [128, 160]),
}


@pytest.mark.parametrize("name", list(SYMBOLIC_DETERMINANTS))
def test_a_symbolic_determinant_under_a_tight_limit_answers_or_raises_memory_error(name):
    n, margins = SYMBOLIC_DETERMINANTS[name]
    done = subprocess.run([sys.executable, "-c", SYMBOLIC_CHILD.format(n=n, margins=margins)], capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    lines = done.stdout.strip().splitlines()
    assert [int(line.split()[0]) for line in lines] == margins, done.stdout
    for line in lines:
        verdict = line.split()[1]
        assert line.endswith("answered True") or (verdict == "MemoryError" and "would need about" in line), line
