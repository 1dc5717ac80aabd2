"""Calls whose inputs ask for more memory than there is, under an address
limit of 2 GiB (RLIMIT_AS, in a subprocess): each raises a Python exception
(its area's error, ValueError for a size cap, or MemoryError) before GMP or
FLINT would allocate the memory, and the interpreter goes on. GMP and FLINT
stop the process when an allocation of theirs fails, so what user input sizes
is checked before it reaches them; their allocators are not replaced."""
import subprocess
import sys
import textwrap

import pytest

resource = pytest.importorskip("resource")

LIMIT = 2 * 2**30

# Each call of CALLS must raise; the script prints one line per call.
SCRIPT = textwrap.dedent("""
    import resource, sys, time
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_LIMIT, ADDRESS_LIMIT))
    import quorvane as qv
    p = qv.ExprPool()
    x, I = p.symbol("x"), p.integer
    big = I(2) ** I(10**9)  # a billion bits, within the caps
    CALLS = [
        # a determinant and an inverse of such entries: values of billions of bits
        lambda: qv.Matrix([[big + I(1), big + I(2), big + I(5)], [big + I(3), big, I(7)],
                           [I(1), big + I(9), big + I(4)]]).det(),
        lambda: qv.Matrix([[big + I(1), I(2)], [I(3), big + I(4)]]).inverse(),
        # every exact elimination over Q of such a matrix: quotients of its minors
        *[lambda op=op: getattr(qv.Matrix([[big + I(1), I(2)], [I(3), big + I(4)]]), op)()
          for op in ("rank", "nullspace", "lu", "qr", "eigenvals", "rational_canonical_form")],
        # conversions past the coefficient and degree caps
        lambda: qv.UniPoly.from_symbolic((big + x) ** I(4), x),
        lambda: qv.UniPoly.from_symbolic((x + 1) ** I(2**31), x),
        lambda: qv.horner(x ** I(10**9) + 1, x),
        lambda: qv.real_roots(x ** I(10**6) - 2, x),
        lambda: qv.UniPoly.from_symbolic(x ** I(10**7) - 1, x).factor_z(),
        # numbers past the number-theory caps
        lambda: qv.nt_totient(2**(10**6) - 1),
        # orders and sizes past the caps of series and lattices
        lambda: qv.series(qv.exp(x), x, I(0), 10**9),
        lambda: qv.lat_lll_reduce_rows([[int(i == j) for j in range(300)] for i in range(300)]),
        # subresultants and series coefficients of billion-bit numbers
        lambda: qv.subresultant_prs(x ** I(2) + big, x + big, x),
        lambda: qv.series(qv.exp(big * x), x, I(0), 40),
        lambda: qv.UniPoly.from_symbolic(x ** I(3) + big, x).gcd(qv.UniPoly.from_symbolic(x ** I(2) + big + I(1), x)),
    ]
    for i, call in enumerate(CALLS):
        started = time.perf_counter()
        try:
            call()
        except (ValueError, MemoryError) as e:  # area errors derive from ValueError
            print(i, "raised", type(e).__name__, round(time.perf_counter() - started, 1), flush=True)
        except BaseException as e:
            print(i, "other", type(e).__name__, e, flush=True)
        else:
            print(i, "returned", flush=True)
    print("survived", qv.ExprPool().symbol("y") + 1, flush=True)
""").replace("ADDRESS_LIMIT", str(LIMIT))


def test_calls_past_memory_raise_and_the_interpreter_survives():
    out = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, (out.returncode, out.stdout, out.stderr[-2000:])
    lines = out.stdout.splitlines()
    assert lines[-1] == "survived (y + 1)", out.stdout
    outcomes = lines[:-1]
    assert len(outcomes) == 19, out.stdout
    for line in outcomes:
        assert " raised " in line, out.stdout


# Fraction-free eliminations of symbolic matrices: the last step multiplies
# two minors of order n - 1 (two 7x7 minors of 64 symbols: 25 million term
# pairs, eight exponent words a term) before its exact division. Where the
# memory left cannot hold the product or the sum after it, the call raises
# MemoryError naming both sizes; where it can, it answers, and the answer is
# the determinant at a random integer point (Bareiss over Fractions).
ELIMINATION_SCRIPT = textwrap.dedent("""
    import random, resource, sys
    from fractions import Fraction
    limit = int(sys.argv[1]) << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    import quorvane as qv
    p = qv.ExprPool()
    op, n = sys.argv[2], int(sys.argv[3])

    def exact_det(rows):
        a = [[Fraction(v) for v in row] for row in rows]
        d = Fraction(1)
        for k in range(n):
            pivot = next(i for i in range(k, n) if a[i][k] != 0)
            if pivot != k:
                a[k], a[pivot], d = a[pivot], a[k], -d
            d *= a[k][k]
            for i in range(k + 1, n):
                f = a[i][k] / a[k][k]
                a[i] = [u - f * v for u, v in zip(a[i], a[k])]
        return d

    try:
        if op == "det":
            s = [p.symbol("s%d" % k) for k in range(n * n)]
            value = qv.Matrix([[s[i * n + j] for j in range(n)] for i in range(n)]).det()
            rng = random.Random(n)
            point = [rng.randint(-9, 9) for _ in range(n * n)]
            at = qv.eval_expr(value, {s[k]: float(point[k]) for k in range(n * n)})
            want = exact_det([point[i * n:(i + 1) * n] for i in range(n)])
            print("answered", at == want)
        else:
            qv.Matrix([[qv.tan(p.rational(i * n + j + 1, 7)) for j in range(n)] for i in range(n)]).inverse()
            print("answered")
    except MemoryError as e:
        print("MemoryError", e)
    print("survived", qv.ExprPool().symbol("y") + 1)
""")


@pytest.mark.parametrize("limit_gib, op, n, outcome", [
    (2, "det", 8, "MemoryError"),      # aborted in FLINT
    (5, "det", 8, "MemoryError"),      # aborted in FLINT (an allocation of 1.3 GB)
    (2, "inverse", 10, "MemoryError"),  # aborted in FLINT
    (2, "det", 7, "answered True"),
    (12, "det", 8, "answered True"),   # 5.6 GB at its peak: no fixed cap refuses it
])
def test_symbolic_eliminations_past_the_memory_left_raise_memory_error(limit_gib, op, n, outcome):
    out = subprocess.run([sys.executable, "-c", ELIMINATION_SCRIPT, str(limit_gib), op, str(n)],
                         capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, (out.returncode, out.stdout, out.stderr[-2000:])
    lines = out.stdout.splitlines()
    assert lines[-1] == "survived (y + 1)", out.stdout
    assert lines[0].startswith(outcome), out.stdout
    if outcome == "MemoryError":
        assert "MiB of memory" in lines[0] and "allocate about" in lines[0], out.stdout
