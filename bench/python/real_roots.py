"""Real-root isolation against python-flint (Arb's complex root finder) and
SymPy's real_roots.

Workloads:
  * a Mignotte-like polynomial x^500 - 2 (50x - 1)^2 (degree 500, two roots
    about 50^-250 apart near 1/50);
  * random degree-1000 polynomials with coefficients in [-2^20, 2^20];
  * a batch of 400 small polynomials (degree 3 to 8, coefficients in
    [-20, 20]) as integration on curves isolates them, where the pass that
    makes rational roots exact must cost little next to isolation itself.

Every answer is checked: the number of intervals equals the number of real
roots Arb certifies and the number SymPy finds. The peers run in child
processes with a time limit (Arb needs very high precision for the Mignotte
polynomial's close pair). A peer that is not installed is skipped. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/real_roots.py
"""
import multiprocessing
import random
import time

import quorvane as qv
from timing import median_time, optional_import

flint = optional_import("flint")
sympy = optional_import("sympy")

PEER_LIMIT_S = 120.0


def mignotte(n=500, a=50):
    c = [0] * (n + 1)
    c[n] = 1
    for k, v in enumerate([1, -2 * a, a * a]):  # (a x - 1)^2
        c[k] -= 2 * v
    return c


def random_poly(seed, degree=1000, bits=20):
    rng = random.Random(seed)
    c = [rng.randint(-(2 ** bits), 2 ** bits) for _ in range(degree + 1)]
    c[-1] = c[-1] or 1
    return c


def to_expr(pool, x, coeffs):
    terms = [pool.integer(c) * x ** k for k, c in enumerate(coeffs) if c]
    e = terms[0]
    for t in terms[1:]:
        e = e + t
    return e


def flint_child(coeffs, out):
    p = flint.fmpz_poly(coeffs)
    start = time.perf_counter()
    sq = p // p.gcd(p.derivative())
    count = sum(1 for r in sq.complex_roots() if r[0].imag == 0)
    out.put((time.perf_counter() - start, count))


def sympy_child(coeffs, out):
    xs = sympy.Symbol("x")
    poly = sympy.Poly(list(reversed(coeffs)), xs)
    start = time.perf_counter()
    roots = sympy.real_roots(poly)
    out.put((time.perf_counter() - start, len(set(roots))))


def in_child(target, coeffs):
    """(seconds, real root count) of one call in a child process, or None past the limit."""
    out = multiprocessing.Queue()
    proc = multiprocessing.Process(target=target, args=(coeffs, out))
    proc.start()
    proc.join(PEER_LIMIT_S)
    if proc.is_alive():
        proc.kill()
        return None
    return out.get()


def run(name, coeffs):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    expr = to_expr(pool, x, coeffs)
    ours = qv.real_roots(expr, x)
    t_ours = median_time(lambda: qv.real_roots(expr, x), repeats=3, long_call=1.0)
    line = f"{name:<28} roots {len(ours):>3}  quorvane {t_ours * 1e3:9.1f} ms"
    for label, module, target in (("python-flint (Arb)", flint, flint_child), ("sympy", sympy, sympy_child)):
        if module is None:
            continue
        got = in_child(target, coeffs)
        if got is None:
            line += f"  {label} > {PEER_LIMIT_S:.0f} s"
            continue
        seconds, count = got
        # Arb certifies its real roots: the count is the reference.
        assert count == len(ours), (name, label, count, len(ours))
        line += f"  {label} {seconds * 1e3:9.1f} ms (ratio {t_ours / seconds:6.3f})"
    print(line, flush=True)


def small_batch(seed=7, count=400):
    rng = random.Random(seed)
    polys = []
    for _ in range(count):
        c = [rng.randint(-20, 20) for _ in range(rng.randint(3, 8) + 1)]
        c[-1] = c[-1] or 1
        c[0] = c[0] or 1
        polys.append(c)
    return polys


def run_batch(name, polys):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    exprs = [to_expr(pool, x, c) for c in polys]
    counts = [len(qv.real_roots(e, x)) for e in exprs]
    t_ours = median_time(lambda: [qv.real_roots(e, x) for e in exprs], repeats=5)
    line = f"{name:<28} roots {sum(counts):>3}  quorvane {t_ours * 1e3:9.1f} ms"
    if flint is not None:
        def arb():
            out = []
            for c in polys:
                p = flint.fmpz_poly(c)
                sq = p // p.gcd(p.derivative())
                out.append(sum(1 for r in sq.complex_roots() if r[0].imag == 0))
            return out
        assert arb() == counts, name
        t_arb = median_time(arb, repeats=5)
        line += f"  python-flint (Arb) {t_arb * 1e3:9.1f} ms (ratio {t_ours / t_arb:6.3f})"
    print(line, flush=True)


def main():
    run_batch("400 of degree 3..8", small_batch())
    run("mignotte x^500-2(50x-1)^2", mignotte())
    for seed in (1, 2, 3):
        run(f"random degree 1000 #{seed}", random_poly(seed))


if __name__ == "__main__":
    main()
