"""Building expressions from Python: quorvane beside SymPy and SymEngine.

Workloads (every answer is checked against the peers' before its time counts):
  pair_add    N independent binary sums  x_i + y_i
  pair_mul    N independent binary products  x_i * y_i
  int_add     N sums  e_i = t_i + i  with a Python int operand (conversion path)
  chain_add   s = s + x_i, accumulated over n symbols
  chain_mul   p = p * x_i, accumulated over n symbols
  poly        sum of c_k * x**k for k = 0..D, written out term by term

The peers flatten sums and products on every operation, so a chain of n
operations costs them O(n^2); they run the chains on fewer symbols than
quorvane (the per-operation figure printed is then in their favour). Times are
medians of REPEAT runs, per operation, in microseconds; "ratio" is the peer's
time over quorvane's. Every
repeat starts from fresh symbols (for quorvane a fresh pool), so quorvane's
figures include interning every node for the first time.

Run: PYTHONPATH=build/dev/python python3 bench/python/build_exprs.py [N]
"""
import random
import statistics
import sys
import time
from fractions import Fraction

import quorvane as qv

PEERS = {}
for _name in ("sympy", "symengine"):
    try:
        PEERS[_name] = __import__(_name)
    except ImportError:
        print(f"# {_name} is not importable: skipped")

N = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
CHAIN_N = {"quorvane": N, "sympy": 2_000, "symengine": 10_000}
DEGREE = 1_000
REPEAT = 3
SEED = 20261214


# --- one interface over the three libraries ---------------------------------------

class Quorvane:
    name = "quorvane"

    def __init__(self):
        self.pool = qv.ExprPool()

    def symbols(self, prefix, n):
        return [self.pool.symbol(f"{prefix}{i}") for i in range(n)]

    def integer(self, v):
        return self.pool.integer(v)


class Peer:
    def __init__(self, module):
        self.m = module
        self.name = module.__name__

    def symbols(self, prefix, n):
        return [self.m.Symbol(f"{prefix}{i}") for i in range(n)]

    def integer(self, v):
        return self.m.Integer(v)


# --- the workloads (only the loops are timed) --------------------------------------

def pair_add(xs, ys):
    return [a + b for a, b in zip(xs, ys)]


def pair_mul(xs, ys):
    return [a * b for a, b in zip(xs, ys)]


def int_add(xs):
    return [t + i for i, t in enumerate(xs)]


def chain_add(xs):
    s = xs[0]
    for v in xs[1:]:
        s = s + v
    return s


def chain_mul(xs):
    p = xs[0]
    for v in xs[1:]:
        p = p * v
    return p


def poly(lib, x, coeffs):
    # The constant term is a node of the library, so every later + stays in it.
    e = lib.integer(coeffs[0])
    for k in range(1, len(coeffs)):
        e = e + coeffs[k] * x**k
    return e


# --- checks -------------------------------------------------------------------------

def q_flatten(e, tag):
    """Leaves of nested `tag` nodes of a quorvane expression, iteratively."""
    out, stack = [], [e]
    while stack:
        n = stack.pop()
        view = n.node()
        if view[0] == tag:
            stack.extend(view[1])
        else:
            out.append(n)
    return out


def q_value(e, x_value):
    """Exact value of a quorvane polynomial expression at x = x_value."""
    memo = {}
    stack = [(e, False)]
    while stack:
        n, ready = stack.pop()
        if n in memo:
            continue
        view = n.node()
        kind = view[0]
        kids = view[1] if kind in ("add", "mul") else view[1:] if kind == "pow" else []
        if not ready and kids:
            stack.append((n, True))
            stack.extend((k, False) for k in kids)
            continue
        if kind == "symbol":
            memo[n] = Fraction(x_value)
        elif kind == "integer":
            memo[n] = Fraction(int(view[1]))
        elif kind == "add":
            memo[n] = sum((memo[k] for k in kids), Fraction(0))
        elif kind == "mul":
            v = Fraction(1)
            for k in kids:
                v *= memo[k]
            memo[n] = v
        elif kind == "pow":
            memo[n] = memo[kids[0]] ** int(memo[kids[1]])
        else:
            raise ValueError(f"unexpected node {kind}")
    return memo[e]


def peer_args(e):
    return sorted(str(a) for a in e.args)


def check(cond, what):
    if not cond:
        raise SystemExit(f"answers disagree: {what}")


# --- driver -------------------------------------------------------------------------

def timed(setup, fn):
    """Median time of fn(*setup()); setup runs untimed before every repeat, so
    each run starts from a fresh pool (quorvane interns every node anew)."""
    times, result = [], None
    for _ in range(REPEAT):
        args = setup()
        t0 = time.perf_counter()
        result = fn(*args)
        times.append(time.perf_counter() - t0)
    return statistics.median(times), result


def main():
    rng = random.Random(SEED)
    coeffs = [rng.randrange(2, 10**12) for _ in range(DEGREE + 1)]
    factories = [Quorvane] + [lambda m=m: Peer(m) for m in PEERS.values()]
    rows = []  # (workload, library, ops, seconds)
    answers = {}

    for factory in factories:
        name_of = factory().name

        def pairs(n=N):
            lib = factory()
            return lib.symbols("x", n), lib.symbols("y", n)

        for name, fn, setup, ops in (
            ("pair_add", pair_add, pairs, N),
            ("pair_mul", pair_mul, pairs, N),
            ("int_add", int_add, lambda: pairs()[:1], N),
        ):
            secs, result = timed(setup, fn)
            rows.append((name, name_of, ops, secs))
            answers[(name, name_of)] = result
        n = CHAIN_N[name_of]
        for name, fn in (("chain_add", chain_add), ("chain_mul", chain_mul)):
            secs, result = timed(lambda: pairs(n)[:1], fn)
            rows.append((name, name_of, n - 1, secs))
            answers[(name, name_of)] = result

        def poly_inputs():
            lib = factory()
            return lib, lib.symbols("x", 1)[0], coeffs

        secs, result = timed(poly_inputs, poly)
        rows.append(("poly", name_of, 3 * DEGREE, secs))
        answers[("poly", name_of)] = result

    # Same answers, compared structurally where the forms agree and by value
    # where the peers fold constants.
    q = {k[0]: v for k, v in answers.items() if k[1] == "quorvane"}
    for peer in PEERS:
        p = {k[0]: v for k, v in answers.items() if k[1] == peer}
        for i in (0, N // 2, N - 1):
            check(sorted(str(a) for a in q_flatten(q["pair_add"][i], "add")) == peer_args(p["pair_add"][i]),
                  f"pair_add[{i}] vs {peer}")
            check(sorted(str(a) for a in q_flatten(q["pair_mul"][i], "mul")) == peer_args(p["pair_mul"][i]),
                  f"pair_mul[{i}] vs {peer}")
            check(q["int_add"][i].node()[0] == "add" and str(p["int_add"][i]) in (f"x{i}", f"{i} + x{i}", f"x{i} + {i}"),
                  f"int_add[{i}] vs {peer}")
        n = CHAIN_N[peer]
        for name, tag in (("chain_add", "add"), ("chain_mul", "mul")):
            leaves = sorted(str(a) for a in q_flatten(q[name], tag))
            check(len(leaves) == N, f"{name} leaf count")
            check(peer_args(p[name]) == sorted(f"x{i}" for i in range(n)), f"{name} vs {peer}")
        for point in (3, -2):
            expected = sum(c * point**k for k, c in enumerate(coeffs))
            check(q_value(q["poly"], point) == expected, "quorvane poly value")
            check(int(p["poly"].subs({PEERS[peer].Symbol("x0"): point})) == expected, f"{peer} poly value")
        check(len(q_flatten(q["poly"], "add")) == len(p["poly"].args), f"poly term count vs {peer}")

    print(f"# N = {N}, chains: {CHAIN_N}, poly degree {DEGREE}, median of {REPEAT}")
    print(f"{'workload':<10} {'library':<10} {'ops':>8} {'us/op':>10} {'ratio':>10}")
    base = {r[0]: r[3] / r[2] for r in rows if r[1] == "quorvane"}
    for workload, lib, ops, secs in rows:
        per_op = secs / ops
        ratio = "" if lib == "quorvane" else f"{per_op / base[workload]:.1f}x"
        print(f"{workload:<10} {lib:<10} {ops:>8} {per_op * 1e6:>10.3f} {ratio:>10}")


if __name__ == "__main__":
    main()
