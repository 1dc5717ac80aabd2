"""Ctrl-C during long computations: a SIGINT that arrives while a long
simplification or conversion runs stops it with KeyboardInterrupt at the next
poll of its budget, long before the call would end, and the pool stays usable
afterwards.

The signal comes from another process, as a terminal's Ctrl-C does: a calling
thread holds the interpreter lock for the whole call, so no Python thread of
this process could run to send it before the call returned."""
import array
import contextlib
import itertools
import os
import random
import signal
import struct
import subprocess
import sys
import tempfile
import time

import pytest

import quorvane as qv


@pytest.fixture(autouse=True)
def python_sigint_handler():
    """Python's own SIGINT handler for each test, as the child processes below
    install it: a process started with SIGINT ignored (a background job of a
    non-interactive shell) has none, and Ctrl-C would not reach a call."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def sum_of_new_symbols(pool, n):
    """x + y0 + y1 + ... as the + operator nests it."""
    e = pool.symbol("x")
    for i in range(n):
        e = e + pool.symbol(f"y{i}")
    return e


def shared_wide_product(pool, n):
    """q*z0 + q*z1 + ... with q = x*y0*...*y(n-1): the one product q is a
    factor of n products, and the flat form puts its n factors into each
    (n*n factors however it is reached). A chain of shared products (the sum
    of the partial products x*y0, x*y0*y1, ...) is kept nested instead."""
    q = pool.mul([pool.symbol("x")] + [pool.symbol(f"y{i}") for i in range(n)])
    return pool.add([q * pool.symbol(f"z{i}") for i in range(n)])


def product_chain(pool, n):
    """(...((x + 1)(x + 1) + 1)(x + 1) ...) + 1 to degree n: converting it
    multiplies a polynomial of growing degree and coefficient size by x + 1
    at every level (a Horner chain, multiplied by x alone, converts in
    linear time)."""
    x = pool.symbol("x")
    factor = x + pool.integer(1)
    e = factor
    for _ in range(n):
        e = e * factor + pool.integer(1)
    return e


def cyclic_equations(pool, n):
    """The cyclic-n system in c0 ... c(n-1): its grevlex basis over Q takes
    seconds for n = 7."""
    c = [pool.symbol(f"c{i}") for i in range(n)]
    eqs = []
    for d in range(1, n):
        terms = []
        for i in range(n):
            t = c[i]
            for k in range(1, d):
                t = t * c[(i + k) % n]
            terms.append(t)
        eqs.append(pool.add(terms))
    prod = c[0]
    for v in c[1:]:
        prod = prod * v
    eqs.append(prod - 1)
    return eqs, c


def folding_chain(pool, n):
    """(...((2 + 1) + 1) ...) + 1, each 1 written as 1 * (0 + 1): unbounded
    constant folding takes one iteration per level, each matching every level."""
    pool.symbol("x")  # interned first, as in the other inputs
    e = pool.integer(2)
    for _ in range(n):
        e = pool.add([e, pool.mul([pool.integer(1), pool.add([pool.integer(0), pool.integer(1)])])])
    return e


def circle_dae(pool, circle):
    """x^2 + y^2 = 1 with x' = x y: its prolongations make Groebner bases whose
    coefficients grow past any patience from the seventh round on."""
    x, y, t = pool.symbol("x"), pool.symbol("y"), pool.symbol("t")
    dx, dy = pool.symbol("dx/dt"), pool.symbol("dy/dt")
    return qv.DAE.new([circle, dx - x * y], [x, y], [dx, dy], t)

def five_variable(pool, e, degree):
    """e**degree as a MultiPoly in a, b, c, d, e: C(degree + 5, 5) terms."""
    return qv.MultiPoly.from_symbolic(e ** pool.integer(degree), [pool.symbol(c) for c in "abcde"])


def sparse_five_variable(pool, rng, degree=18, density=0.3):
    """A MultiPoly in a, b, c, d, e whose monomials of degree up to `degree`
    are each kept with probability `density`, coefficients 1 to 99 (about
    10^4 terms at the defaults)."""
    v = [pool.symbol(c) for c in "abcde"]
    terms = [pool.integer(rng.randint(1, 99)) * pool.mul([v[i] for i in m]) for d in range(degree + 1)
             for m in itertools.combinations_with_replacement(range(5), d) if rng.random() < density]
    return qv.MultiPoly.from_symbolic(pool.add(terms), v)


def katsura_equations(pool, n):
    """The katsura-n system in u0 ... un and its variables."""
    pool.symbol("x")  # interned first, as in the other inputs
    u = [pool.symbol(f"u{i}") for i in range(n + 1)]
    at = lambda i: u[abs(i)] if abs(i) <= n else pool.integer(0)  # noqa: E731
    eqs = [pool.add([at(i) for i in range(-n, n + 1)]) - 1]
    for m in range(n):
        eqs.append(pool.add([at(i) * at(m - i) for i in range(-n, n + 1)]) - at(m))
    return eqs, u


def sin_chain(pool, depth):
    """sin(... sin(sin(x) + x) ...) + x, `depth` levels."""
    x = pool.symbol("x")
    e = x
    for _ in range(depth):
        e = qv.sin(e) + x
    return e


def pendulum_dae(pool):
    """x' = u, y' = v, u' = l x, v' = l y - 9, x^2 + y^2 = 1, and its constraint."""
    x, y, u, v, lam = (pool.symbol(c) for c in "xyuvl")
    t = pool.symbol("t")
    dx, dy, du, dv, dlam = (pool.symbol(f"d{c}/dt") for c in "xyuvl")
    constraint = x**2 + y**2 - 1
    equations = [dx - u, dy - v, du - lam * x, dv - lam * y + 9, constraint]
    return qv.DAE.new(equations, [x, y, u, v, lam], [dx, dy, du, dv, dlam], t), constraint


def dense_bidegree(pool, d, seed):
    """A polynomial with every monomial x^i y^j, i, j <= d: two of them make
    a system of 2 d^2 solutions, which homotopy continuation tracks for many
    seconds at d = 30."""
    rng = random.Random(seed)
    x, y = pool.symbol("x"), pool.symbol("y")
    return pool.add([pool.integer(rng.randint(1, 999)) * x**i * y**j for i in range(d + 1) for j in range(d + 1)])


def symbol_matrix(pool, n):
    """The n x n matrix of distinct symbols: its determinant has n! terms, and
    the last elimination step multiplies minors of (n - 1)! terms."""
    return qv.Matrix([[pool.symbol(f"a{i}_{j}") for j in range(n)] for i in range(n)])


def random_univariate(pool, degree, seed):
    """A polynomial in x of the given degree with 64-bit coefficients."""
    rng = random.Random(seed)
    x = pool.symbol("x")
    return pool.add([pool.integer(rng.getrandbits(64) | 1) * x ** pool.integer(i) for i in range(degree + 1)])


def random_rows(n, bits=62, seed=5):
    """An n x n basis of random `bits`-bit entries: its exact LLL reduction
    takes time growing like n^5 (bench/python/lattice.py)."""
    rng = random.Random(seed)
    return [[rng.getrandbits(bits) for _ in range(n)] for _ in range(n)]


def random_constants(n, digits, seed=6):
    """n unrelated decimal constants: the relation search reduces an n-row
    lattice of entries near 2^(3 prec / 4)."""
    rng = random.Random(seed)
    return ["0." + "".join(f"{rng.randrange(10**18):018d}" for _ in range(digits // 18 + 1))[:digits]
            for _ in range(n)]


def pow_chain_pool_file(n):
    """A pool file of n + 2 records written directly: the Integers 0 and 1,
    then Pow(i − 1, 0) for each i: about 2 s to load at n = 6,000,000 (9 bytes
    a record). Returns its path."""
    path = os.path.join(tempfile.mkdtemp(prefix="qv-interrupt-"), "chain.qrvp")
    body = bytearray(9 * n)
    body[0::9] = b"\x06" * n  # the Pow tag; the exponent ids stay 0
    bases = array.array("I", range(1, n + 1))
    if sys.byteorder == "big":
        bases.byteswap()
    bases = bases.tobytes()
    for k in range(4):
        body[1 + k::9] = bases[k::4]
    with open(path, "wb") as f:
        f.write(b"QRVP" + struct.pack("<IIQ", 5, 0, n + 2))
        f.write(b"\x01" + struct.pack("<I", 1) + b"0" + b"\x01" + struct.pack("<I", 1) + b"1")
        f.write(body)
    return path


def load_pool_file_built_with(p, n):
    """The input of the load_from case: the file is made here, before the
    signal, and its path kept for the call."""
    load_pool_file_built_with.path = pow_chain_pool_file(n)
    return sum_of_new_symbols(p, 1)


def load_pool_file_and_remove_it():
    path = load_pool_file_built_with.path
    try:
        return qv.ExprPool.load_from(path)
    finally:
        os.remove(path)
        os.rmdir(os.path.dirname(path))


# Inputs made before any signal is on its way: a signal that arrived while
# Python built them would pass for an interrupted call.
LLL_ROWS = random_rows(200)
RELATION_CONSTANTS = random_constants(100, 5000)


# (name, the binding it runs, build the input, the long call). Every binding
# whose signature declares a long cost (the module's __long_calls__) has at
# least one; operators, which have no signature, name None. Uninterrupted,
# each call runs for many seconds on a development machine; building its
# input takes a tenth of a second.
LONG_CALLS = [
    ("simplify", "simplify", lambda p: shared_wide_product(p, 20_000), lambda p, e: qv.simplify(e)),
    ("diff", "diff", lambda p: shared_wide_product(p, 20_000) * p.symbol("x") + p.symbol("x"),
     lambda p, e: qv.diff(e, p.symbol("x"))),
    ("UniPoly.from_symbolic", "UniPoly.from_symbolic", lambda p: product_chain(p, 20_000),
     lambda p, e: qv.UniPoly.from_symbolic(e, p.symbol("x"))),
    ("GroebnerBasis.compute", "GroebnerBasis.compute", lambda p: cyclic_equations(p, 7)[0][0],
     lambda p, e: qv.GroebnerBasis.compute(*cyclic_equations(p, 7), "grevlex")),
    ("simplify_egraph_with", "simplify_egraph_with", lambda p: folding_chain(p, 30_000),
     lambda p, e: qv.simplify_egraph_with(e, qv.EgraphConfig(const_fold_iters=2**64 - 1))),
    ("rosenfeld_groebner", "rosenfeld_groebner", lambda p: p.symbol("x") ** 2 + p.symbol("y") ** 2 - 1,
     lambda p, e: qv.rosenfeld_groebner(circle_dae(p, e), None, 8)),
    # Calls whose loops took no budget before: the interrupt budget reaches
    # every binding through the module state.
    ("MultiPoly.from_symbolic", "MultiPoly.from_symbolic", lambda p: product_chain(p, 20_000),
     lambda p, e: qv.MultiPoly.from_symbolic(e, [p.symbol("x")])),
    ("resultant", "resultant", lambda p: product_chain(p, 20_000),
     lambda p, e: qv.resultant(e, p.symbol("x") + 1, p.symbol("x"))),
    ("lat_lll_reduce_rows", "lat_lll_reduce_rows", lambda p: sum_of_new_symbols(p, 1),
     lambda p, e: qv.lat_lll_reduce_rows(LLL_ROWS)),
    ("guess_relation", "guess_relation", lambda p: sum_of_new_symbols(p, 1),
     lambda p, e: qv.guess_relation(RELATION_CONSTANTS, 16384)),
    # 40,000 instructions at each of 10^6 points.
    ("CompiledFn.call_batch_raw", "CompiledFn.call_batch_raw", lambda p: product_chain(p, 20_000),
     lambda p, e: qv.CompileCache().compile(e, [p.symbol("x")]).call_batch_raw([0.5] * 1_000_000, 1, 1_000_000)),
    # sin nested 200 deep at 3 * 10^6 points: the one-argument kernels run in
    # loops of their own, a block at a time, between the polls.
    ("CompiledFn.call_batch_raw of sin", "CompiledFn.call_batch_raw", lambda p: sin_chain(p, 200),
     lambda p, e: qv.CompileCache().compile(e, [p.symbol("x")]).call_batch_raw([0.5] * 3_000_000, 1, 3_000_000)),
    # Twenty-four trinomials x^40 + x + k: a sum over the roots of each factor.
    ("integrate", "integrate", lambda p: p.add([1 / (p.symbol("x") ** 40 + p.symbol("x") + k) for k in range(1, 25)]),
     lambda p, e: qv.integrate(e, p.symbol("x"))),
    # Coefficients of growing size, each a Cauchy product over all before it.
    ("series", "series", lambda p: qv.exp(qv.sin(p.symbol("x"))) + p.symbol("x"),
     lambda p, e: qv.series(e, p.symbol("x"), p.integer(0), 5000)),
    # A wide power to order 1,000: its coefficients run to a million bits,
    # past what one uninterruptible FLINT call may be handed.
    ("series of a wide power", "series",
     lambda p: (p.rational(7, 3) + p.rational(3, 7) * p.symbol("x") + p.rational(5, 11) * p.symbol("x") ** 2)
     ** -60000 + p.symbol("x"),
     lambda p, e: qv.series(e, p.symbol("x"), p.integer(0), 1000)),
    # A resultant of two univariate polynomials of degree 2,000: thousands of
    # word primes, one resultant modulo each.
    ("resultant (univariate)", "resultant", lambda p: random_univariate(p, 2000, 7),
     lambda p, e: qv.resultant(e, random_univariate(p, 1999, 8), p.symbol("x"))),
    # A resultant in x of two dense polynomials of bidegree (26, 26) in x and
    # y: some 16 s of subresultant steps over Z[y].
    ("resultant (multivariate)", "resultant", lambda p: dense_bidegree(p, 26, 1),
     lambda p, e: qv.resultant(e, dense_bidegree(p, 26, 2), p.symbol("x"))),
    # Taylor shifts of degree 12,000 near the roots ±2^(1/12000), a large
    # FLINT call each (under 1 s apiece, so a loaded machine still sees the
    # stop well within the limit; the whole call takes several seconds).
    ("real_roots", "real_roots", lambda p: sum_of_new_symbols(p, 1),
     lambda p, e: qv.real_roots(p.symbol("x") ** p.integer(12_000) - 2, p.symbol("x"))),
    # Hundreds of candidates of 20,000 bits, one BPSW test each.
    ("nt_nextprime", "nt_nextprime", lambda p: sum_of_new_symbols(p, 1),
     lambda p, e: qv.nt_nextprime(2**20_000 + 7, proved=False)),
    # The limit's first simplification flattens the shared product into every term.
    ("limit", "limit", lambda p: shared_wide_product(p, 20_000),
     lambda p, e: qv.limit(e, p.symbol("x"), p.pos_infinity())),
    # Products of 33,649 terms by 33,649 (sixteen seconds whole): FLINT's
    # product runs in slices with a poll between them.
    ("MultiPoly product", None, lambda p: p.add([p.symbol(c) for c in "abcde"]) + 1,
     lambda p, e: five_variable(p, e, 18) * five_variable(p, e + 1, 18)),
    ("solve_numerical", "solve_numerical", lambda p: dense_bidegree(p, 30, 1),
     lambda p, e: qv.solve_numerical([e, dense_bidegree(p, 30, 2)], [p.symbol("x"), p.symbol("y")])),
    # The lex phase (FGLM) of katsura-6, after a grevlex basis of a second.
    ("GroebnerBasis.compute (lex)", "GroebnerBasis.compute", lambda p: katsura_equations(p, 6)[0][0],
     lambda p, e: qv.GroebnerBasis.compute(*katsura_equations(p, 6), "lex")),
    # The Cartesian pendulum: its third round reduces coefficients of
    # millions of bits, each step charged by its size.
    ("rosenfeld_groebner (pendulum)", "rosenfeld_groebner", lambda p: pendulum_dae(p)[1],
     lambda p, e: qv.rosenfeld_groebner(pendulum_dae(p)[0])),
    # Katsura-6: its lex basis and the search for solutions run for seconds.
    ("solve", "solve", lambda p: katsura_equations(p, 6)[0][0], lambda p, e: qv.solve(*katsura_equations(p, 6))),
    ("triangularize", "triangularize", lambda p: katsura_equations(p, 5)[0][0],
     lambda p, e: qv.triangularize(*katsura_equations(p, 5))),
    # Katsura-6: its components are split in a quotient ring of dimension 64.
    ("primary_decomposition", "primary_decomposition", lambda p: katsura_equations(p, 6)[0][0],
     lambda p, e: qv.primary_decomposition(*katsura_equations(p, 6))),
    # Fifteen seconds, nearly all in the last step's products of 5040-term minors.
    ("Matrix.det", "Matrix.det", lambda p: sum_of_new_symbols(p, 1), lambda p, e: symbol_matrix(p, 8).det()),
    # A 2000-deep chain at 10^6 points: one evaluation walk per point.
    ("plot_svg", "plot_svg", lambda p: sin_chain(p, 2000),
     lambda p, e: qv.plot_svg(e, p.symbol("x"), -1.0, 1.0, n_pts=1_000_000)),
    # A square of degree 6,000 plus 1: its roots are isolated before the
    # sentence is decided.
    ("decide", "decide", lambda p: random_univariate(p, 3000, 9),
     lambda p, e: qv.decide(qv.Forall(p.symbol("x"), p.gt(e * e + 1, p.integer(0))))),
    # A 2000-deep chain of sines of an exact ball of 2^18 bits: a tenth of a
    # second per sine, the walk polled at every node.
    ("interval_eval", "interval_eval", lambda p: sin_chain(p, 2000),
     lambda p, e: qv.interval_eval(e, {p.symbol("x"): qv.ArbBall(0.5, 0.0, 2**18)}, prec=2**18)),
    # Six million small records: about two seconds of reading and interning.
    ("ExprPool.load_from", "ExprPool.load_from", lambda p: load_pool_file_built_with(p, 6_000_000),
     lambda p, e: load_pool_file_and_remove_it()),
]
# An interrupted call ends this soon after it starts (the signal comes 0.1 s
# in; polls follow each other within a tenth of a second).
STOPS_WITHIN_SECONDS = 5.0

# Waits for a byte on the pipe (the call is about to start), then the delay
# it is given, then sends SIGINT to the test's process and writes the moment
# it sent it (time.monotonic, one clock for every process) on its second pipe.
SENDER = (
    "import os, signal, sys, time\n"
    "os.read(int(sys.argv[2]), 1)\n"
    "time.sleep(float(sys.argv[3]))\n"
    "sent = time.monotonic()\n"
    "os.kill(int(sys.argv[1]), signal.SIGINT)\n"
    "os.write(int(sys.argv[4]), repr(sent).encode())\n"
)


def test_every_binding_declared_long_has_a_long_call_here():
    declared = set(qv.__long_calls__)
    covered = {binding for _, binding, _, _ in LONG_CALLS if binding is not None}
    assert declared - covered == set(), "declared long, with no Ctrl-C workload in LONG_CALLS"
    assert covered - declared == set(), "a workload names a binding whose signature does not declare it long"


def call_until_sigint(name, call, delay=0.1):
    """Runs call() while another process sends SIGINT `delay` seconds after
    it starts: (its result, whether it was interrupted, seconds it took,
    seconds from the signal's sending to the call's end). The last is
    measured from when the signal was sent, so a sender that a loaded
    machine starts late does not count against the call."""
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    read_end, write_end = os.pipe()
    sent_read, sent_write = os.pipe()
    sender = subprocess.Popen(
        [sys.executable, "-c", SENDER, str(os.getpid()), str(read_end), str(delay), str(sent_write)],
        pass_fds=(read_end, sent_write),
    )
    os.close(read_end)
    os.close(sent_write)
    result = None
    interrupted = False
    try:
        os.write(write_end, b"!")
        started = time.perf_counter()
        try:
            result = call()
        except KeyboardInterrupt:
            interrupted = True
        took = time.perf_counter() - started
        ended = time.monotonic()
        sender.wait(timeout=60)
        time.sleep(0.05)  # a signal still pending is raised here, not in pytest
    except KeyboardInterrupt:
        pytest.fail(f"the signal reached {name} only after it had returned")
    finally:
        os.close(write_end)
        if sender.poll() is None:
            sender.kill()
            sender.wait()
        sent = os.read(sent_read, 64)
        os.close(sent_read)
    lag = ended - float(sent) if sent else float("inf")
    return result, interrupted, took, lag


@pytest.mark.parametrize("name, binding, build, call", LONG_CALLS, ids=[c[0] for c in LONG_CALLS])
def test_sigint_stops_a_long_call_inside_it_and_the_pool_still_works(name, binding, build, call):
    pool = qv.ExprPool()
    expr = build(pool)
    result, interrupted, took, _ = call_until_sigint(name, lambda: call(pool, expr))
    assert interrupted and result is None, f"{name} was not interrupted"
    assert took < STOPS_WITHIN_SECONDS, f"{name} ran on for {took:.1f} s instead of stopping at the signal"
    # The pool kept what it had and still works: old nodes read back, equal
    # nodes intern to one, and small computations run to their end.
    assert expr.node()[0] == "add"
    assert pool.add(expr.node()[1]) == expr
    x = pool.symbol("x")
    assert str(x + pool.integer(0)) == "(x + 0)"
    assert str(qv.simplify(x * pool.integer(1) + pool.integer(0)).value) == "x"
    assert qv.UniPoly.from_symbolic(x * x + pool.integer(1), x).degree() == 2


# Rational integration polls between its steps: a sum over the roots of each
# of many trinomials, and Hermite reduction of a high power whose logarithmic
# part is a sum over the roots of a degree-40 factor (each runs for seconds
# past the last signal). The signal comes
# at several moments of each, and the call stops soon after it at every one,
# not at the end of a long step that does not poll (the target is a tenth of
# the limit; the margin is for a loaded machine).
RATIONAL_INTEGRANDS = {
    "roots of 24 trinomials": lambda p, x: p.add([1 / (x**30 + x + k) for k in range(1, 25)]),
    "hermite then roots": lambda p, x: 1 / (x**40 + x + 1) ** 12,
}
INTEGRATION_STOPS_WITHIN_SECONDS = 1.0


@pytest.mark.parametrize("delay", [1.0, 4.0])
def test_sigint_stops_a_symbolic_determinant_inside_its_last_step(delay):
    # The last elimination step of the 8 x 8 symbol matrix is two products of
    # 5040-term minors, a difference and an exact division, each seconds
    # long: the products run in slices with a poll between them, so the
    # signal is heard within one of them, not after the whole step (about ten
    # seconds before). The difference and the division are one FLINT call
    # each and cannot be split (about 3 s together unloaded, docs/limits.md
    # says): the limit leaves room for them on a loaded machine.
    pool = qv.ExprPool()
    m = symbol_matrix(pool, 8)
    _, interrupted, _, lag = call_until_sigint("Matrix.det", m.det, delay)
    assert interrupted, f"the determinant finished before the signal at {delay} s"
    assert lag < 8.0, f"the determinant ran on for {lag:.1f} s after the signal"
    assert str(symbol_matrix(pool, 2).det()) == "((a0_0 * a1_1) + (a0_1 * a1_0 * -1))"


# The product rule of one product of n factors builds n products of n − 1
# factors (the terms whose factor's derivative is 0 stay until the
# simplification): 20,000 factors took 4.4 s in one node of the walk, with
# no poll. It polls as it builds its terms.
def test_sigint_stops_the_product_rule_of_a_wide_product():
    pool = qv.ExprPool()
    x = pool.symbol("x")
    q = pool.mul([x] + [pool.symbol(f"y{i}") for i in range(20_000)])
    _, interrupted, _, lag = call_until_sigint("diff", lambda: qv.diff(q, x), 0.2)
    assert interrupted, "the derivative finished before the signal"
    assert lag < 1.0, f"the product rule ran on for {lag:.1f} s after the signal"


# A product of wide coefficients (40 digits and up): a pair of them costs
# FLINT some twenty times a pair of one-word ones, so a slice of 2^26 pairs
# ran 2.5 s between two polls (1.5·2^26 pairs here). Slices hold fewer pairs
# the more words their coefficients take, a few tenths of a second each.
@pytest.mark.parametrize("delay", [0.1, 0.6])
def test_sigint_stops_a_product_of_wide_coefficients_within_a_slice(delay):
    pool = qv.ExprPool()
    e = pool.add([pool.symbol(c) for c in "abcde"]) + pool.integer(10**38)
    a, b = five_variable(pool, e, 13), five_variable(pool, e + 1, 14)
    _, interrupted, _, lag = call_until_sigint("MultiPoly product", lambda: a * b, delay)
    assert interrupted, f"the product finished before the signal at {delay} s"
    assert lag < 1.0, f"the product ran on for {lag:.1f} s after the signal"


# Sparse operands: FLINT's heap spends some 50 ns on a pair of these (10^4
# terms each, 10^8 pairs, 750,000 terms out), against about 8 on a pair of
# the powers above, so slices of 2^26 pairs ran over 3 s between two polls
# (11 s on a loaded machine). Slices are sized by the time the last one took.
@pytest.mark.parametrize("delay", [0.5, 1.0])
def test_sigint_stops_a_product_of_sparse_operands_within_a_slice(delay):
    pool, rng = qv.ExprPool(), random.Random(177)
    a, b = sparse_five_variable(pool, rng), sparse_five_variable(pool, rng)
    _, interrupted, _, lag = call_until_sigint("MultiPoly product", lambda: a * b, delay)
    assert interrupted, f"the product finished before the signal at {delay} s"
    assert lag < 1.0, f"the product ran on for {lag:.1f} s after the signal"



# Sparse operands of a few thousand terms: FLINT's heap runs their product
# whole on a helper thread while the caller polls, up to a few seconds of it
# (20 million pairs here, as many terms out); the stop is heard at once and
# the helper finishes the product alone. A second product after the stop
# waits for that one, polling, and is heard as soon.
@pytest.mark.parametrize("delay", [0.3, 1.0])
def test_sigint_stops_a_sparse_product_run_whole_on_a_helper(delay):
    pool, rng = qv.ExprPool(), random.Random(20)
    v = [pool.symbol(c) for c in "abcde"]

    def sparse(n):
        monomials = set()
        while len(monomials) < n:
            monomials.add(tuple(rng.randrange(30) for _ in v))
        return qv.MultiPoly.from_symbolic(pool.add([pool.integer(rng.randint(1, 10**6)) * pool.mul(
            [s ** pool.integer(k) for s, k in zip(v, m)]) for m in monomials]), v)

    a, b = sparse(4400), sparse(4500)
    for attempt in range(2):
        _, interrupted, _, lag = call_until_sigint("MultiPoly product", lambda: a * b, delay)
        assert interrupted, f"the product finished before the signal at {delay} s (attempt {attempt})"
        assert lag < 0.5, f"the product ran on for {lag:.2f} s after the signal (attempt {attempt})"

def dense_three_variable(pool, rng, degree, density, bits):
    """A MultiPoly in x, y, z whose monomials of total degree up to `degree`
    are each kept with probability `density`, coefficients of `bits` bits of
    either sign."""
    v = [pool.symbol(c) for c in "xyz"]
    terms = [pool.integer(rng.choice((-1, 1)) * (rng.getrandbits(bits) | 1)) * pool.mul([v[i] for i in m])
             for d in range(degree + 1) for m in itertools.combinations_with_replacement(range(3), d)
             if rng.random() < density]
    return qv.MultiPoly.from_symbolic(pool.add(terms), v)


# Dense operands in few variables: FLINT's array method, run here output
# chunk by output chunk with polls between runs of pairs (10,700 by 10,800
# terms of 128 bits, three seconds), and its dense method where it takes a
# tenth of the array's time (27,000 by 27,000 terms: 1.5 s in one FLINT
# call, on a helper thread while the caller polls). Sliced, the first lost a
# third of its time to merging its slices, the second took 20 s.
@pytest.mark.parametrize("density,delay", [(0.3, 0.3), (0.3, 1.5), (0.76, 0.3)])
def test_sigint_stops_a_dense_product_in_few_variables(density, delay):
    pool, rng = qv.ExprPool(), random.Random(58)
    a, b = dense_three_variable(pool, rng, 58, density, 128), dense_three_variable(pool, rng, 58, density, 128)
    _, interrupted, _, lag = call_until_sigint("MultiPoly product", lambda: a * b, delay)
    assert interrupted, f"the product finished before the signal at {delay} s"
    assert lag < 0.5, f"the product ran on for {lag:.2f} s after the signal"


# Dense operands past the bounds of FLINT's array method (1,201 output degrees
# of the main variable; one variable): FLINT's dense method, which has no
# such bounds, in one call on a helper thread while the caller polls (a
# second and three seconds here). Sliced, each slice took FLINT's heap.
@pytest.mark.parametrize("degrees,bits", [((600, 60), 1000), ((60_000,), 3000)])
def test_sigint_stops_a_dense_product_past_the_arrays_bounds(degrees, bits):
    pool, rng = qv.ExprPool(), random.Random(601)
    v = [pool.symbol(f"v{i}") for i in range(len(degrees))]

    def box():
        return qv.MultiPoly.from_symbolic(pool.add([
            pool.integer(rng.choice((-1, 1)) * (rng.getrandbits(bits) | 1)) * pool.mul([s ** k for s, k in zip(v, e) if k])
            for e in itertools.product(*(range(d + 1) for d in degrees))]), v)

    a, b = box(), box()
    _, interrupted, _, lag = call_until_sigint("MultiPoly product", lambda: a * b, 0.3)
    assert interrupted, "the product finished before the signal"
    assert lag < 0.5, f"the product ran on for {lag:.2f} s after the signal"


# Few terms of very wide coefficients: 12 by 12 terms of 4,000,000 bits are
# 144 pairs, too few to slice by the pairs' count, yet 2 s of GMP products
# (heard 1.7 s late, 3.6 s beside a busy process). A pair's weight grows
# faster than its words, so such a product runs in slices of a term or so.
def test_sigint_stops_a_product_of_few_very_wide_terms():
    pool, rng = qv.ExprPool(), random.Random(2)
    a, b = pool.symbol("a"), pool.symbol("b")

    def wide():
        terms = [pool.integer(rng.getrandbits(4_000_000) | 1) * a ** pool.integer(i) for i in range(12)]
        return qv.MultiPoly.from_symbolic(pool.add(terms), [a, b])

    p, q = wide(), wide()
    _, interrupted, _, lag = call_until_sigint("MultiPoly product", lambda: p * q, 0.3)
    assert interrupted, "the product finished before the signal"
    assert lag < 1.0, f"the product ran on for {lag:.1f} s after the signal"


# Symbolic matrices whose pivots the zero test reads as quotients of
# polynomials: single FLINT gcds of such readings ran for 14 s and more (the
# QR below answered after 143 s, deaf to Ctrl-C; the rank took 8 s, deaf for
# 6). Each runs in a process of its own, which gets SIGINT a second in if it
# is still busy, and ends soon after: answered, refused or interrupted.
ZERO_TEST_MATRICES = {
    "rank of an 8x8 of (x + iy + jz + 1)^6": (
        "x, y, z = p.symbol('x'), p.symbol('y'), p.symbol('z')\n"
        "print(qv.Matrix([[(x + i*y + j*z + 1)**6 for j in range(8)] for i in range(8)]).rank())"),
    "rank of (a_i + b_j)^5 of order 9": (
        "a = [p.symbol(f'a{i}') for i in range(9)]\n"
        "b = [p.symbol(f'b{j}') for j in range(9)]\n"
        "qv.Matrix([[(a[i] + b[j])**5 for j in range(9)] for i in range(9)]).rank()\n"
        "print('answered')"),
    "qr of a 4x4 with square roots": (
        "x, y, I = p.symbol('x'), p.symbol('y'), p.integer\n"
        "s2, s3, s6, h = qv.sqrt(I(2)), qv.sqrt(I(3)), qv.sqrt(I(6)), p.rational(1, 2)\n"
        "r2 = I(2) ** h\n"
        "m = qv.Matrix([[1/x, r2 + s6, qv.exp(x), s2 + s2*s3], [qv.exp(x), I(2), x, h + qv.sqrt(x)],\n"
        "               [s2, 1 + r2, x, s3], [s2, qv.cos(y), s3, s3 + s3]])\n"
        "m.qr()\n"
        "print('answered')"),
}
ZERO_TEST_CHILD = (
    "import quorvane as qv\n"
    "p = qv.ExprPool()\n"
    "try:\n"
    "{body}\n"
    "except (qv.LinearAlgebraError, qv.ConversionError) as e:\n"
    "    print(e.code)\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


@pytest.mark.parametrize("name", list(ZERO_TEST_MATRICES))
def test_the_zero_test_of_a_symbolic_matrix_hears_sigint(name):
    body = "\n".join("    " + line for line in ZERO_TEST_MATRICES[name].splitlines())
    out = child_output_past_sigint(name, ZERO_TEST_CHILD.format(body=body))
    assert out.strip() in {"7", "answered", "E-LINALG-010", "E-POLY-004", "interrupted"}, out


# Eliminations over Q of entries of millions of bits (below the size cap):
# one operation on them takes milliseconds to seconds, and a charge of one
# unit per operation let minutes pass between two polls (the 6x6 LU ran 80 s
# after the signal).
LARGE_RATIONAL_ELIMINATIONS = {
    "lu of a 6x6 of 2e7 bits": (6, 6, 20_000_000, "lu"),
    "qr of a 6x6 of 2e7 bits": (6, 6, 20_000_000, "qr"),
    "rank of a 3x200 of 2e6 bits": (3, 200, 2_000_000, "rank"),
    "nullspace of a 4x4 of 2e7 bits": (4, 4, 20_000_000, "nullspace"),
    # Determinant and inverse were single FLINT calls on such entries.
    "det of a 4x4 of 1e8 bits": (4, 4, 100_000_000, "det"),
    "inverse of a 4x4 of 2e7 bits": (4, 4, 20_000_000, "inverse"),
    # So was the characteristic polynomial over Q under the eigenvalues.
    "eigenvals of a 3x3 of 1e8 bits": (3, 3, 100_000_000, "eigenvals"),
}
LARGE_RATIONAL_CHILD = (
    "import quorvane as qv\n"
    "p = qv.ExprPool()\n"
    "B = p.integer(2) ** p.integer({bits})\n"
    "m = qv.Matrix([[B + p.integer((i * {cols} + j) ** 2 + (i == j)) for j in range({cols})] for i in range({rows})])\n"
    "try:\n"
    "    m.{op}()\n"
    "    print('answered')\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


@pytest.mark.parametrize("name", list(LARGE_RATIONAL_ELIMINATIONS))
def test_an_elimination_over_q_of_large_entries_hears_sigint(name):
    rows, cols, bits, op = LARGE_RATIONAL_ELIMINATIONS[name]
    out = child_output_past_sigint(name, LARGE_RATIONAL_CHILD.format(rows=rows, cols=cols, bits=bits, op=op))
    assert out.strip() in {"answered", "interrupted"}, out


# Entries without structure (random digits) make every gcd of their
# fractions a full one: half a minute at 10^8 bits, in one GMP call. LU and
# rank eliminate fraction-free over Z past 2^20 bits, the gcds of LU's
# canonical L and U left to the end; the characteristic polynomial's
# simplification polls between two operations on such fractions (it was
# deaf for 8 s at 3·10^6 bits, 40 s at 10^7). The signal comes a second
# after the matrix is built.
RANDOM_ENTRY_ELIMINATIONS = {
    "lu of a 3x3 of random 1e8-bit integers": ("lu", "integer", 100_000_000, 3),
    "rank of a 3x3 of random 1e8-bit integers": ("rank", "integer", 100_000_000, 3),
    "charpoly of a 3x3 of random 3e6-bit fractions": ("characteristic_polynomial_lambda_minus_m", "fraction", 3_000_000, 3),
    # Quotients a/b of integers, read as canonical fractions: each was a gcd
    # deaf to Ctrl-C (the inverse heard it after 35 to 45 s), then the
    # cleared rows' lcms and the fraction-free products, each seconds long.
    "inverse of a 3x3 of quotients of 1e7-bit integers": ("inverse", "quotient", 10_000_000, 3),
    "rank of a 4x4 of quotients of 2e7-bit integers": ("rank", "quotient", 20_000_000, 4),
    # The null space eliminated over Q without polling the gcds of its
    # fractions: heard 43.7 s after the signal. FLINT's minimal polynomial
    # was one call of 42 s at 2^20 bits; the characteristic polynomial
    # answers it here.
    "nullspace of a 3x3 of random 1e8-bit integers": ("nullspace", "integer", 100_000_000, 3),
    "minimal polynomial of a 3x3 of random 2^20-bit integers": ("minimal_polynomial", "integer", 2 ** 20, 3),
}
RANDOM_ENTRY_CHILD = (
    "import random, signal\n"
    "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
    "import quorvane as qv\n"
    "p, rng = qv.ExprPool(), random.Random(5)\n"
    "def entry():\n"
    "    if '{kind}' == 'integer':\n"
    "        return p.integer(rng.getrandbits({bits}) | 1)\n"
    "    if '{kind}' == 'quotient':\n"
    "        return p.integer(rng.getrandbits({bits}) | 1) / p.integer(rng.getrandbits({bits}) | 1)\n"
    "    return p.rational(rng.getrandbits({bits}) | 1, rng.getrandbits({bits}) | 1)\n"
    "m = qv.Matrix([[entry() for _ in range({n})] for _ in range({n})])\n"
    "print('ready', flush=True)\n"
    "try:\n"
    "    m.{op}()\n"
    "    print('answered')\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


@pytest.mark.parametrize("name", list(RANDOM_ENTRY_ELIMINATIONS))
def test_an_elimination_of_random_large_entries_hears_sigint(name):
    op, kind, bits, n = RANDOM_ENTRY_ELIMINATIONS[name]
    child = subprocess.Popen([sys.executable, "-c", RANDOM_ENTRY_CHILD.format(op=op, kind=kind, bits=bits, n=n)],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        try:
            child.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=5.0)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail(f"{name} ran on for 5 s after SIGINT")
    assert out.strip() in {"answered", "interrupted"}, out


# 0.05 s: inside the first factorisation, of the product of the 24
# trinomials as one polynomial of degree 720 before it was split.
@pytest.mark.parametrize("delay", [0.05, 0.2, 0.7, 1.5])
@pytest.mark.parametrize("name", list(RATIONAL_INTEGRANDS))
def test_sigint_stops_rational_integration_soon_after_it_comes(name, delay):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    f = RATIONAL_INTEGRANDS[name](pool, x)
    _, interrupted, _, lag = call_until_sigint(name, lambda: qv.integrate(f, x), delay)
    assert interrupted, f"{name} finished before the signal at {delay} s"
    assert lag < INTEGRATION_STOPS_WITHIN_SECONDS, f"{name} ran on for {lag:.1f} s after the signal"
    assert str(qv.integrate(x, x).value) == "(x^2 * 2^-1)"


def test_sigint_stops_the_factorisation_of_many_written_denominators():
    # The logarithmic part's denominator is the product of the 24 trinomials;
    # factored whole (degree 720) FLINT ran half a second unloaded without a
    # poll. Factored piece by piece along the written denominators, it stops
    # within milliseconds; the limit is a hundred times that.
    pool = qv.ExprPool()
    x = pool.symbol("x")
    f = RATIONAL_INTEGRANDS["roots of 24 trinomials"](pool, x)
    _, interrupted, _, lag = call_until_sigint("roots of 24 trinomials", lambda: qv.integrate(f, x), 0.05)
    assert interrupted
    assert lag < 0.4, f"the factorisation ran on for {lag:.2f} s after the signal"


# The lex phase of katsura-7 (FGLM over a quotient of dimension 128, its
# coefficients of thousands of bits) runs for seconds after the grevlex
# basis; its linear algebra and normal forms poll as they go.
@pytest.mark.parametrize("delay", [2.0, 4.0])
def test_sigint_stops_the_lex_phase_of_a_groebner_basis(delay):
    pool = qv.ExprPool()
    eqs, u = katsura_equations(pool, 7)
    _, interrupted, _, lag = call_until_sigint("GroebnerBasis.compute (lex)",
                                               lambda: qv.GroebnerBasis.compute(eqs, u, "lex"), delay)
    assert interrupted, f"the lex basis finished before the signal at {delay} s"
    assert lag < 2.0, f"the lex phase ran on for {lag:.1f} s after the signal"


def child_output_past_sigint(name, script):
    """The output of `script` in a process of its own, which gets SIGINT a
    second in if it is still busy and must end within 5 s of it."""
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        child.wait(timeout=1.0)
    except subprocess.TimeoutExpired:
        child.send_signal(signal.SIGINT)
    try:
        out, _ = child.communicate(timeout=5.0)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail(f"{name} ran on for 5 s after SIGINT")
    return out


# Thousands of generators: the signature-based run queued a pair for every
# two of them before it polled (10000 copies of x heard Ctrl-C after 10 s),
# and Buchberger's chain criterion, past the run's work limit, compares
# every two candidate pairs of each new element. Each runs in a process of
# its own with 2 GiB of address space (the pairs of 12000 generators took
# gigabytes), which gets SIGINT a second in if it is still busy.
MANY_GENERATORS = {
    "compute_f5 of 10000 copies of x": "[x] * 10000",
    "compute_f5 of 12000 distinct generators": "[x**(1 + k // 100) * y**(k % 100) + k for k in range(12000)]",
}
MANY_GENERATORS_CHILD = (
    "import resource\n"
    "resource.setrlimit(resource.RLIMIT_AS, (2 * 2**30, 2 * 2**30))\n"
    "import quorvane as qv\n"
    "p = qv.ExprPool()\n"
    "x, y = p.symbol('x'), p.symbol('y')\n"
    "try:\n"
    "    qv.GroebnerBasis.compute_f5({generators}, [x, y])\n"
    "    print('answered')\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


@pytest.mark.parametrize("name", list(MANY_GENERATORS))
def test_a_groebner_basis_of_thousands_of_generators_hears_sigint(name):
    out = child_output_past_sigint(name, MANY_GENERATORS_CHILD.format(generators=MANY_GENERATORS[name]))
    assert out.strip() in {"answered", "interrupted"}, out


# Parts of these numbers past the factoriser's reach were searched by ECM
# (and tested for primality) in single FLINT calls for 15 s and more before
# they were refused, deaf to Ctrl-C: now they are refused at once, or a
# Ctrl-C that comes first is answered within one ECM curve. Each runs in a
# process of its own, which gets SIGINT a second in if it is still busy.
FACTORISATIONS_PAST_THE_CAP = {
    "factorint 2^8192 - 1": "qv.nt_factorint(2**8192 - 1)",
    "totient 2^65536 - 1": "qv.nt_totient(2**65536 - 1)",
    # Past 65536 bits a part is not even tested for being a perfect power
    # (one FLINT call of minutes at 2^20 bits).
    "factorint 2^1000000 + 1": "qv.nt_factorint(2**1000000 + 1)",
}
CAPPED_CHILD = (
    "import sys\n"
    "import quorvane as qv\n"
    "try:\n"
    "    {call}\n"
    "except qv.NumberTheoryError as e:\n"
    "    print(e.code, str(e).split(chr(10))[0])\n"
    "    print(e.remediation)\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


@pytest.mark.parametrize("name", list(FACTORISATIONS_PAST_THE_CAP))
def test_factorisation_past_its_cap_is_refused_at_once(name):
    out = child_output_past_sigint(name, CAPPED_CHILD.format(call=FACTORISATIONS_PAST_THE_CAP[name]))
    lines = out.splitlines()
    assert lines and (lines[0] == "interrupted" or lines[0].startswith("E-NT-002 factorisation is capped: ")), out
    if lines[0] != "interrupted":
        assert "8192 bits" in lines[1] and "about 8 seconds of CPU time" in lines[1], out


@pytest.mark.parametrize("delay", [0.2, 0.8])
def test_sigint_stops_a_sum_whose_term_reads_to_a_high_degree(delay):
    # (e + 1)·k nested 4000 times is a polynomial of degree 4001, under the
    # cap a sum is read at: the ratio's shift k -> k + 1 takes seconds, one
    # product per step, each charged; before, the shift and then the
    # factorisation of the ratio ran out of Ctrl-C's reach.
    pool = qv.ExprPool()
    k = pool.symbol("k")
    e = k
    for _ in range(4000):
        e = (e + 1) * k
    _, interrupted, _, lag = call_until_sigint("sum_definite", lambda: qv.sum_definite(e, k, pool.integer(0),
                                                                                     pool.integer(3)), delay)
    assert interrupted, f"the sum finished before the signal at {delay} s"
    assert lag < 1.0, f"the sum ran on for {lag:.1f} s after the signal"


# A limit at a sum of 10^5 symbols: every zero test on its way drew sample
# values for all of them, past the few tens of thousands there are, without
# a poll (3 to 5 s unheard after the signal).
@pytest.mark.parametrize("delay", [0.1, 0.3])
def test_sigint_stops_a_limit_at_a_sum_of_many_symbols(delay):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    point = pool.add([pool.symbol(f"s{i}") for i in range(100_000)])
    _, interrupted, _, lag = call_until_sigint("limit", lambda: qv.limit(qv.sin(x) / x, x, point), delay)
    assert interrupted, f"the limit finished before the signal at {delay} s"
    assert lag < 1.0, f"the limit ran on for {lag:.1f} s after the signal"


# A series at a point of ten million bits keeps its coefficients in a field
# of rational functions whose every operation normalises contents of powers
# of the point (gcds and exact divisions of tens of millions of bits, about a
# second each): one poll per coefficient left Ctrl-C unheard for 50 s, and a
# poll before each step of a normalisation for the length of one gcd. Each
# such operation runs on the polled helper.
@pytest.mark.parametrize("delay", [0.5, 3.0])
def test_sigint_stops_a_series_at_a_point_of_ten_million_bits(delay):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    point = pool.integer(2 ** (10**7) + 1)
    _, interrupted, _, lag = call_until_sigint(
        "series", lambda: qv.series(qv.sin(x) / x, x, point, 6), delay)
    assert interrupted, f"the series finished before the signal at {delay} s"
    assert lag < 1.0, f"the series ran on for {lag:.1f} s after the signal"
    assert "O(x^2)" in str(qv.series(qv.sin(x) / x, x, pool.integer(0), 2))


# exp(x)/(x - 1) at a point of 10^7 bits: each coefficient is a sum of
# quotients by powers of the point, whose gcd (one GMP call) ran on the
# caller's thread between two polls: heard 0.6 to 3.2 s late on a loaded
# machine, and at a point of 3·10^7 bits 1 to 2 s late on a busy core. The
# child reports when the KeyboardInterrupt reached it; the abandoned gcd
# would keep it alive past that, so it is ended then.
HUGE_POINT_SERIES_CHILD = (
    "import signal, time\n"
    "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
    "import quorvane as qv\n"
    "p = qv.ExprPool()\n"
    "x = p.symbol('x')\n"
    "a = p.integer(2**({bits}) + 81027)\n"
    "print('ready', flush=True)\n"
    "try:\n"
    "    qv.series(qv.exp(x) / (x - 1), x, a, 5)\n"
    "    print('answered', flush=True)\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted', time.monotonic(), flush=True)\n"
)


@pytest.mark.parametrize("bits, delay, cpu_hog", [
    ("10**7", 1.0, False), ("10**7", 1.0, True), ("10**7", 2.0, True), ("3 * 10**7", 2.0, True)])
def test_sigint_stops_a_series_at_a_huge_point_within_one_gcd(bits, delay, cpu_hog):
    child = subprocess.Popen([sys.executable, "-c", HUGE_POINT_SERIES_CHILD.format(bits=bits)],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        with busy_core(child.pid, cpu_hog):
            time.sleep(delay)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            verdict = child.stdout.readline().split()
    finally:
        child.kill()
        child.communicate()
    assert verdict and verdict[0] == "interrupted", f"the series finished before the signal at {delay} s"
    lag = float(verdict[1]) - sent
    assert lag < 1.0, f"the series ran on for {lag:.1f} s after the signal"


# Entries a/b of 10^7-bit integers: the null space read them as canonical
# fractions, a gcd each, without a poll (26 to 30 s after the signal).
# Gamma at 300,000 bits is one Arb call of half a minute, its Bernoulli
# numbers.
DEAF_READINGS = {
    "nullspace of a 3x3 of quotients of 1e7-bit integers": (
        "import random\n"
        "rng = random.Random(5)\n"
        "def entry():\n"
        "    return p.integer(rng.getrandbits(10**7) | 1) / p.integer(rng.getrandbits(10**7) | 1)\n"
        "m = qv.Matrix([[entry() for _ in range(3)] for _ in range(3)])\n",
        "m.nullspace()"),
    # The 2x2 closed form decided singularity by the simplifier's a*d - b*c,
    # deaf for 13 s on fractions of this size.
    "nullspace of a 2x2 of 1e7-bit fractions": (
        "import random\n"
        "rng = random.Random(5)\n"
        "def entry():\n"
        "    return p.rational(rng.getrandbits(10**7) | 1, rng.getrandbits(10**7) | 1)\n"
        "m = qv.Matrix([[entry() for _ in range(2)] for _ in range(2)])\n",
        "m.nullspace()"),
    "interval_eval at 300,000 bits": (
        "x = p.symbol('x')\n"
        "e = qv.exp(qv.sin(x) * qv.gamma(x + p.rational(1, 3)))\n"
        "b = qv.ArbBall(0.7, 0.0, 300000)\n",
        "qv.interval_eval(e, {x: b}, 300000)"),
    # FLINT's determinant and inverse, single calls on entries below 2^20
    # bits: the first ran 125 s past the signal, the second minutes.
    "det of a 20x20 of random 200,000-bit integers": (
        "import random\n"
        "rng = random.Random(7)\n"
        "m = qv.Matrix([[p.integer(rng.getrandbits(200000)) for _ in range(20)] for _ in range(20)])\n",
        "m.det()"),
    "inverse of a 30x30 of random 100,000-bit integers": (
        "import random\n"
        "rng = random.Random(7)\n"
        "m = qv.Matrix([[p.integer(rng.getrandbits(100000)) for _ in range(30)] for _ in range(30)])\n",
        "m.inverse()"),
    # FLINT's characteristic polynomial by images modulo word primes, one
    # call: heard 10 s after the signal.
    "characteristic polynomial of a 16x16 of random 50,000-bit integers": (
        "import random\n"
        "rng = random.Random(7)\n"
        "m = qv.Matrix([[p.integer(rng.getrandbits(50000)) for _ in range(16)] for _ in range(16)])\n",
        "m.characteristic_polynomial_lambda_minus_m()"),
    # A repeated block: no word prime proves the minimal polynomial the
    # characteristic one, and FLINT's runs for 18 s on the helper.
    "minimal polynomial of a repeated 2x2 block of random 2^20-bit integers": (
        "import random\n"
        "rng = random.Random(7)\n"
        "b = [[p.integer(rng.getrandbits(2**20)) for _ in range(2)] for _ in range(2)]\n"
        "z = p.integer(0)\n"
        "m = qv.Matrix([b[0] + [z, z], b[1] + [z, z], [z, z] + b[0], [z, z] + b[1]])\n",
        "m.minimal_polynomial()"),
}
DEAF_CHILD = (
    "import signal, time\n"
    "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
    "import quorvane as qv\n"
    "p = qv.ExprPool()\n"
    "{build}"
    "print('ready', flush=True)\n"
    "try:\n"
    "    {call}\n"
    "    print('answered')\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


@contextlib.contextmanager
def busy_core(pid, cpu_hog=True):
    """With `cpu_hog`, a busy process on the core of process `pid` for the
    block: the polls of a loaded machine come late, where a step that polls
    only before its operation leaves seconds between two."""
    if not cpu_hog:
        yield
        return
    cpu = min(os.sched_getaffinity(pid))
    os.sched_setaffinity(pid, {cpu})
    hog = subprocess.Popen([sys.executable, "-c", "while True: pass"])
    try:
        os.sched_setaffinity(hog.pid, {cpu})
        yield
    finally:
        hog.kill()
        hog.wait()


def run_ready_child(name, script, delay=1.0, limit=5.0, cpu_hog=False):
    """The output of `script`, which prints 'ready' before its long call and
    gets SIGINT `delay` seconds later; it must end within `limit` s of it."""
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        with busy_core(child.pid, cpu_hog):
            try:
                child.wait(timeout=delay)
            except subprocess.TimeoutExpired:
                child.send_signal(signal.SIGINT)
            out, _ = child.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail(f"{name} ran on for {limit} s after SIGINT")
    return out


@pytest.mark.parametrize("name", list(DEAF_READINGS))
def test_a_long_reading_or_library_call_hears_sigint(name):
    build, call = DEAF_READINGS[name]
    out = run_ready_child(name, DEAF_CHILD.format(build=build, call=call))
    assert out.strip() in {"answered", "interrupted"}, out


def test_the_null_space_of_long_fractions_hears_sigint_during_its_operations():
    # Gauss–Jordan over Q did not poll inside its gcds: on entries a/(a + 1)
    # of 10^7 bits (pool.rational, each built by one Euclidean step) the
    # signal was heard 4 to 8 s late. Each operation now runs on the helper.
    build = ("import random\n"
             "rng = random.Random(5)\n"
             "def entry():\n"
             "    a = rng.getrandbits(10**7) | 1\n"
             "    return p.rational(a, a + 1)\n"
             "m = qv.Matrix([[entry() for _ in range(3)] for _ in range(3)])\n")
    out = run_ready_child("nullspace", DEAF_CHILD.format(build=build, call="m.nullspace()"), limit=2.5)
    assert out.strip() in {"answered", "interrupted"}, out


# 5/2·log((a + b·y)/(a − b·y)) with generic a, b beside 3/2·log((y − s)/(y + s))
# over rational places: the reading of its logarithm on the curve's model
# ran 20 s in small exact operations (products of rational functions in the
# function field, GMP gcds) none of which polled, and a Ctrl-C sent a
# second in was heard 6 to 12 s late. Its steps poll now, and the reading
# answers within a tenth of a second.
GENUS1_CONJUGATE_LOG = (
    "x = p.symbol('x')\n"
    "y = qv.sqrt(6*x**4 - 48*x**3 + 469*x**2 + 2848*x + 3565)\n"
    "f = (5*(-72*x**5 + 702*x**4 - 4674*x**3 + 2636*x**2 + 9635*x - 53425)\n"
    "     / (y*(24*x**6 - 312*x**5 + 2986*x**4 + 812*x**3 - 30984*x**2 - 70*x + 89100))\n"
    "     - 3*(20*x**4 - 457*x**3 - 4248*x**2 - 6337*x + 1902) / ((x**4 + 12*x**3 - 157*x**2 - 948*x - 1188)*y))\n"
)


@pytest.mark.parametrize("delay", [1.0, 3.0])
def test_a_genus1_log_over_conjugate_places_hears_sigint(delay):
    script = DEAF_CHILD.format(build=GENUS1_CONJUGATE_LOG, call="qv.integrate(f, x)")
    out = run_ready_child("integrate", script, delay=delay, limit=INTEGRATION_STOPS_WITHIN_SECONDS)
    assert out.strip() in {"answered", "interrupted"}, out


# eval_expr of Π(n; 400 | 0) at n = −10^4000 climbs to thousands of bits,
# where one Arb call of the incomplete integral takes seconds: the value
# took 8 s deaf, and a sum of twenty such terms ran 90 s past the signal.
ELLIPTIC_PAST_THE_RANGE = {
    "one term": "e = qv.elliptic_pi(p.integer(-10**4000), p.integer(400), p.integer(0))\n",
    "a sum of twenty": (
        "e = p.add([qv.elliptic_pi(p.integer(-10**4000 - k), p.integer(400), p.integer(0)) for k in range(20)])\n"),
}


@pytest.mark.parametrize("name", list(ELLIPTIC_PAST_THE_RANGE))
def test_eval_expr_of_an_elliptic_integral_past_the_double_range_hears_sigint(name):
    script = DEAF_CHILD.format(build=ELLIPTIC_PAST_THE_RANGE[name], call="qv.eval_expr(e, {})")
    out = run_ready_child(name, script, delay=0.5, limit=1.5)
    assert out.strip() in {"answered", "interrupted"}, out


@pytest.mark.parametrize("delay", [1.0, 3.0, 6.0])
def test_qr_of_large_fractions_hears_sigint_on_a_busy_core(delay):
    # Gram–Schmidt over Q divided and multiplied fractions of tens of
    # millions of bits after a poll, not during: on a core shared with
    # another process one such step ran 5 s past the signal.
    build = ("B = p.integer(2) ** p.integer(20000000)\n"
             "m = qv.Matrix([[B + p.integer((i * 6 + j) ** 2 + (i == j)) for j in range(6)] for i in range(6)])\n")
    out = run_ready_child("qr", DEAF_CHILD.format(build=build, call="m.qr()"), delay=delay, limit=4.0, cpu_hog=True)
    assert out.strip() in {"answered", "interrupted"}, out


# The sparse product above beside a busy process on its core: a slice's
# product takes a fifth of a second of its CPU, so the signal still ends it
# well within a second and a half.
def test_sigint_stops_a_product_of_sparse_operands_on_a_busy_core():
    build = ("import itertools, random\n"
             "rng, v = random.Random(177), [p.symbol(c) for c in 'abcde']\n"
             "def sparse():\n"
             "    terms = [p.integer(rng.randint(1, 99)) * p.mul([v[i] for i in m]) for d in range(19)\n"
             "             for m in itertools.combinations_with_replacement(range(5), d) if rng.random() < 0.3]\n"
             "    return qv.MultiPoly.from_symbolic(p.add(terms), v)\n"
             "a, b = sparse(), sparse()\n")
    out = run_ready_child("sparse product", DEAF_CHILD.format(build=build, call="a * b"), delay=1.0, limit=1.5,
                          cpu_hog=True)
    assert out.strip() == "interrupted", out


# A sum of 10,000 terms x^j*exp(j*x) at -oo took the change of variable
# first: its value at t = 0 holds a pole exp(-j/0) in every term, each a
# generator of the zero test's reading (a polynomial in 10,000 variables a
# term, polled once per node read), and went unheard for more than 30 s.
# -oo takes the steps of +oo after x -> -x: the sum is read off the nodes in
# one walk, and with a term no such reading takes (sin(x)*exp(x)) the Gruntz
# algorithm runs before the change of variable, as at +oo (the change of
# variable first left 3,000 terms unheard for 1 to 5 s).
SUMS_AT_MINUS_INFINITY = {
    "10,000 terms x^j*exp(j*x)": "s = p.add([qv.exp(p.integer(j) * x) * x**j for j in range(1, 10001)])\n",
    "3,000 terms and sin(x)*exp(x)": (
        "s = p.add([qv.exp(p.integer(j) * x) * x**j for j in range(1, 3001)]) + qv.sin(x) * qv.exp(x)\n"),
}


@pytest.mark.parametrize("loaded", [False, True])
@pytest.mark.parametrize("name", list(SUMS_AT_MINUS_INFINITY))
def test_a_long_sum_of_exponentials_at_minus_infinity_hears_sigint(name, loaded):
    build = "x = p.symbol('x')\n" + SUMS_AT_MINUS_INFINITY[name]
    script = DEAF_CHILD.format(build=build, call="qv.limit(s, x, -p.pos_infinity())")
    out = run_ready_child(name, script, delay=1.0, limit=2.5, cpu_hog=loaded)
    assert out.strip() in {"answered", "interrupted"}, out


def test_stops_leave_at_most_one_helper_thread_running():
    # Each stop of a polled library call left its helper thread running the
    # abandoned operation to its end, uncounted: eight stops, eight threads.
    # The module keeps at most one; a later large call waits for it. One
    # product of the rank's elimination on 10^8-bit integers takes seconds.
    script = (
        "import os, random, subprocess, time\n"
        "import quorvane as qv\n"
        "p, rng = qv.ExprPool(), random.Random(5)\n"
        "m = qv.Matrix([[p.integer(rng.getrandbits(10**8) | 1) for _ in range(3)] for _ in range(3)])\n"
        "peak = 0\n"
        "for k in range(3):\n"
        # From another process: this one holds the interpreter lock.
        "    killer = subprocess.Popen(['sh', '-c', 'sleep 0.5; kill -INT %d' % os.getpid()])\n"
        "    try:\n"
        "        m.rank()\n"
        "    except KeyboardInterrupt:\n"
        "        pass\n"
        "    killer.wait()\n"
        "    time.sleep(0.1)\n"
        "    peak = max(peak, len(os.listdir('/proc/self/task')))\n"
        "print(peak)\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300).stdout
    # The interpreter's own thread and one helper.
    assert int(out.strip()) <= 2, out


def test_a_second_stop_is_heard_while_the_first_call_runs_on():
    # After a stop the helper finishes the abandoned call alone (Gamma at
    # 300,000 bits: half a minute). The same call made again ran in place
    # beside it, deaf to a second Ctrl-C until its own end; it now waits for
    # the helper, polling.
    script = (
        "import os, signal, subprocess, time\n"
        "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "import quorvane as qv\n"
        "p = qv.ExprPool()\n"
        "x = p.symbol('x')\n"
        "e = qv.exp(qv.sin(x) * qv.gamma(x + p.rational(1, 3)))\n"
        "b = qv.ArbBall(0.7, 0.0, 300000)\n"
        "for k in range(2):\n"
        # From another process: this one holds the interpreter lock.
        "    killer = subprocess.Popen(['sh', '-c', 'sleep 1; kill -INT %d' % os.getpid()])\n"
        "    try:\n"
        "        qv.interval_eval(e, {x: b}, 300000)\n"
        "        print('answered', flush=True)\n"
        "    except KeyboardInterrupt:\n"
        "        print('interrupted', flush=True)\n"
        "    killer.wait()\n"
    )
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        # Two calls of a second each before their signals, then the stops:
        # 20 s leaves room for a loaded machine, not for the call's 30 s.
        out, _ = child.communicate(timeout=20.0)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("the second stop went unheard for 20 s")
    assert out.split() == ["interrupted", "interrupted"], out
