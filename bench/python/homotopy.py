"""solve_numerical (homotopy continuation with certificates) beside the exact
route to the same real solutions, and numpy.roots for a univariate system.

Workloads (the field's standard ones): katsura-5 and katsura-6 (32 and 64
paths, every one to a solution), cyclic-5 (120 paths, 70 solutions) and
cyclic-6 (720 paths, 156 solutions, 24 real: Singular's count) by the
projective total-degree start; two random dense equations of degree 30 in each of two
variables by the polyhedral start (1800 solutions); x^N - 2 for N = 100 and
1000 (two real roots).

The exact peer is this module's own exact route: for the two equations of
degree 30 their resultant and the isolation of its real roots (the
eliminant of degree 1800, whose lex basis is out of reach), for x^N - 2
real_roots itself, and for katsura and cyclic the lex Groebner basis
(grevlex then FGLM) alone, the step before back substitution (which `solve`
refuses above degree 2): a lower bound on an exact solver's time.
numpy.roots (eigenvalues of the companion matrix, in doubles, uncertified)
runs beside x^N - 2 where numpy is installed.

Every answer is checked before it is timed: each returned solution's
residual is small, the solutions are distinct, and their number is the real
roots of the resultant for the dense pair (generically one real solution
each), real_roots' count for x^N - 2 (numpy's real eigenvalues are shown
beside it), and for
katsura-5, katsura-6 and cyclic-5 the real solutions of their exact lex
bases (16, 32 and 10, from SymPy's), for cyclic-6 Singular's 24. Ratios are the peer's time over ours: above 1 quorvane is
faster. The exact route of the dense pair runs in a child process with a
time limit.

Figures (median ms, a loaded 8-core machine; before = affine tracking,
after = projective tracking with the endgame and a small system's exact
count and settled roots):
    katsura-5         before    21.8   after   109.8   exact lex basis  18-33
    cyclic-5          before   150.5   after   631.7   exact lex basis  4-12
    dense degree 30   before 51365     after 50970     exact > 120 s
    x^100 - 2         before  16.7-79  after  29-59    real_roots 0.3-1.0,
                      numpy.roots 13-32
    x^1000 - 2        before   455.5   after   352.6   real_roots 43-61
Small systems (at most 64 paths) pay for their exact count and for Newton
with exact residuals at each end: that is where katsura-5 and cyclic-5
lost their speed.
Then (CPU ms, the least of five runs, a machine loaded about threefold;
before = the build before the cached ball powers and the counted larger
systems, after = with them; first = affine tracking, the auditor's CPU
figures):
                      first   before   after
    katsura-5           20      74       56
    katsura-6           60     212      165
    cyclic-5           110     271      118
    cyclic-6           860   failed    1305   (E-HOMOTOPY-004 after 50 s)
    dense 2x2 deg 8     20     170       75   (perf script's random pair)
    x^100 - 2            -      12.5     12.1
    x^1000 - 2           -     216      187
One equation in one variable now has its real roots isolated exactly and
certified at their nearest doubles (no path is tracked up to degree 1000);
CPU ms, least of five, main before → after, the other workloads unchanged
(katsura-5 55.5 → 55.5, katsura-6 195 → 196, cyclic-5 149 → 149):
    x^100 - 2            18.1  →  11.9
    x^1000 - 2          261    → 187
    Wilkinson's degree 12  refused (E-HOMOTOPY-004) → 8.3
cyclic-6's count (a Grevlex basis of 4·10^6 units of work, 0.09 s) shows
its regular ends are all its finite solutions, so its 564 paths to
infinity need no endgame; Singular's std and solve.lib take 0.34 s for it.
The distinct count a small system's clusters must match is the rank of the
quotient's trace form, between two bounds modulo a prime, instead of the
radical (wall s, one call each, the older build → now): squares of eight
lines (64 paths, 16 roots of multiplicity 4) refused after 32–37 s →
answered in 8–9 s; products of planes with a squared factor (64 paths)
past 60 s → 1.2–1.7 s; the workloads above unchanged (CPU ms, least of
five: katsura-5 56.5, katsura-6 198, cyclic-5 152, cyclic-6 1554, x^100 − 2
12.0; the older build 56.6, 198, 152, 1537, 18.4).
The height-1000 family (50 systems past 64 paths, coefficients up to
1000; some lose a real root in every run and answer by the exact count)
joined when the exact steps after the runs were bounded by the runs' work
and the completeness check's traces became integer dot products (CPU ms,
the build before → after, one busy machine):
    height 1000 x50 total  20526 → 13855   (slowest, #14: 4269 → 2208)
    katsura-5 / -6 / -7    77 / 281 / 615 → 71 / 254 / 524
    cyclic-5 / -6          190 / 2230 → 195 / 2246
    dense degree 30        35895 → 35647   (least of one, run alone)
    x^100 - 2, x^1000 - 2  38 / 395 → 21 / 299
One certificate, alpha in Arb balls at every end (the ends off the real
line included, where a polydisc test in doubles stood), with the ball
evaluation grouped variable by variable (CPU ms, least of five, two
interleaved rounds on a busy machine, before → after): katsura-5 128 → 93,
katsura-6 460 → 366, katsura-7 1081 → 843, cyclic-5 306 → 285, cyclic-6
3749 → 3601; the dense pair of degree 15 under callgrind 28.01 → 27.68
billion instructions (the first ungrouped ball evaluation: 29.15).
Mignotte's x^d - 2(a x - 1)^2 (two real roots about 1/a far closer than a
double, one point for both) once two isolating intervals that only touch
at an end that is no root were no longer halved down to the roots'
separation (CPU ms, median of three, the build before -> after, real_roots
beside): d=50 a=1e5 103 -> 21 (real_roots 14), d=100 a=1e6 3537 -> 106
(111), d=150 a=1e7 37402 -> 406 (399), d=200 a=1e8 221447 -> 1306 (1113).
Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/homotopy.py
"""
import math
import random
import time
from fractions import Fraction

import groebner as groebner_bench
import quorvane as qv
from timing import median_time, optional_import, run_in_child

numpy = optional_import("numpy")
EXACT_LIMIT_S = 120.0


def as_expressions(pool, system, prefix):
    """A system of groebner.py's (dicts of exponents to coefficients) as
    expressions in prefix0, prefix1, ..."""
    nvars, polys = system
    v = [pool.symbol(f"{prefix}{i}") for i in range(nvars)]
    eqs = []
    for p in polys:
        terms = []
        for e, c in p.items():
            t = pool.integer(c.numerator) / pool.integer(c.denominator)
            for i, k in enumerate(e):
                if k:
                    t = t * v[i] ** k
            terms.append(t)
        eqs.append(pool.add(terms))
    return eqs, v


def katsura(pool, n):
    return as_expressions(pool, groebner_bench.katsura(n), "u")


def cyclic(pool, n):
    return as_expressions(pool, groebner_bench.cyclic(n), "c")


def dense_pair(pool, degree, seed):
    rng = random.Random(seed)
    x, y = pool.symbol("x"), pool.symbol("y")
    eqs = []
    for _ in range(2):
        terms = [pool.integer(rng.randint(-1000, 1000)) * x**i * y**j
                 for i in range(degree + 1) for j in range(degree + 1)]
        eqs.append(pool.add(terms))
    return eqs, [x, y]


def shared_tops(pool):
    """Two cubics whose parts of top degree are proportional, with simple
    roots at (-3750, -31250) and (14800, 24400): most paths go to infinity
    beside them."""
    x, y = pool.symbol("x"), pool.symbol("y")
    i = pool.integer
    f = -96 * x**3 + 72 * x**2 * y - i(696016) * x**2 + i(270012) * x * y - i(1260116006) * x + i(45002) * y - i(209960000)
    g = -48 * x**3 + 36 * x**2 * y - i(348000) * x**2 + i(135000) * x * y - i(630000003) * x + y + i(20000)
    return [f, g], [x, y]


def cubes_of_lines(pool):
    """The cubes of two products of three lines: 81 paths, eight real roots
    (two lines of each meet at (1, 1)), each of multiplicity 9 or 18, which
    the exact route answers."""
    x, y = pool.symbol("x"), pool.symbol("y")
    eqs = []
    for lines in ([(1, 2, -3), (2, -1, 4), (3, 1, 1)], [(1, -3, 2), (2, 3, -5), (1, 1, 7)]):
        product = pool.integer(1)
        for a, b, c in lines:
            product = product * (a * x + b * y + c)
        eqs.append(product**3)
    return eqs, [x, y]


def height_1000_system(pool, seed):
    """One of a family past 64 paths with coefficients up to 1000: for an
    even seed three equations in three variables of degrees 4 and 5, for an
    odd one four cubics in four variables; each equation a top-degree
    monomial, four to eight random monomials below it and a constant. Some
    lose a real root in every run and answer by the exact count."""
    rng = random.Random(79000 + seed)
    if seed % 2 == 0:
        n, degrees = 3, [rng.choice([4, 5]) for _ in range(3)]
        if max(degrees) == 4:
            degrees[rng.randrange(3)] = 5
    else:
        n, degrees = 4, [3] * 4
    polys = []
    for d in degrees:
        monomials = set()
        while True:
            e = tuple(rng.randint(0, d) for _ in range(n))
            if sum(e) == d:
                monomials.add(e)
                break
        for _ in range(rng.randint(4, 8)):
            e = [0] * n
            for _ in range(rng.randint(1, d)):
                e[rng.randrange(n)] += 1
            monomials.add(tuple(e))
        monomials.add((0,) * n)
        polys.append({e: Fraction(rng.choice([-1, 1]) * rng.randint(1, 1000)) for e in sorted(monomials)})
    return as_expressions(pool, (n, polys), "h")


def run_height_1000_pair():
    """Two systems of height 1000 past 64 paths (homotopy_height1000.json)
    whose ends at complex roots alpha refused at doubles: each answered by
    the exact solutions after the wider count (17 s and 84 s CPU) before
    Newton in balls proved those ends."""
    import json
    import os
    import re
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "homotopy_height1000.json")) as f:
        cases = json.load(f)
    for i, case in enumerate(cases):
        pool = qv.ExprPool()
        vs = [pool.symbol(v) for v in case["variables"]]
        env = dict(zip(case["variables"], vs))
        eqs = [eval(re.sub(r"(\d+)", r"I(\1)", e), {"I": pool.integer, **env}) for e in case["equations"]]
        solutions = qv.solve_numerical(eqs, vs)
        # Coefficients of 10^20 and more: the residuals are large in
        # absolute terms; the certificates and the count are the check.
        count = len({tuple(s.coordinates) for s in solutions})
        assert count == len(solutions) == case["real_roots"] and all(s.smale_certified for s in solutions), \
            f"pair #{i}: {count}"
        start = time.process_time()
        qv.solve_numerical(eqs, vs)
        print(f"{f'height 1000 pair #{i}':<24} real {count:>4}  quorvane {(time.process_time() - start) * 1e3:9.1f} ms"
              f"  ({case['what']})", flush=True)


def run_height_1000_family(count=50):
    """The whole family's CPU time, and the slowest call's."""
    pool = qv.ExprPool()
    total, slowest = 0.0, (0.0, None)
    for seed in range(count):
        eqs, vars = height_1000_system(pool, seed)
        start = time.process_time()
        solutions = qv.solve_numerical(eqs, vars)
        seconds = time.process_time() - start
        check_solutions(f"height 1000 #{seed}", solutions)
        total += seconds
        slowest = max(slowest, (seconds, seed))
    print(f"{f'height 1000 x{count}':<24} total {total * 1e3:9.1f} ms  slowest #{slowest[1]} "
          f"{slowest[0] * 1e3:9.1f} ms", flush=True)


def check_solutions(name, solutions):
    points = [tuple(s.coordinates) for s in solutions]
    assert len(set(points)) == len(points), f"{name}: a solution twice"
    for s in solutions:
        size = max(1.0, max(abs(c) for c in s.coordinates))
        if s.smale_certified:
            assert s.max_residual < 1e-6 * size ** 8, f"{name}: residual {s.max_residual} at {s.coordinates}"
        else:
            assert all(b.lo <= c <= b.hi for b, c in zip(s.enclosures(), s.coordinates)), f"{name}: {s.coordinates}"
    return len(points)


def resultant_real_roots(eqs, vars):
    start = time.perf_counter()
    r = qv.resultant(eqs[0], eqs[1], vars[1]).value
    roots = qv.real_roots(r, vars[0])
    return time.perf_counter() - start, len(roots)


def numpy_real_roots(n):
    coeffs = [1.0] + [0.0] * (n - 1) + [-2.0]
    start = time.perf_counter()
    roots = numpy.roots(coeffs)
    seconds = time.perf_counter() - start
    return seconds, int(sum(1 for r in roots if abs(r.imag) < 1e-8 * max(1.0, abs(r))))


def run_system(name, eqs, vars, exact, expected=None):
    """`exact` gives (seconds, real solutions or None when it does not count them), or None past its limit."""
    solutions = qv.solve_numerical(eqs, vars)
    count = check_solutions(name, solutions)
    if expected is not None:
        assert count == expected, f"{name}: {count} real solutions, not {expected}"
    ours = median_time(lambda: qv.solve_numerical(eqs, vars), repeats=3, long_call=1.0)
    line = f"{name:<24} real {count:>4}  quorvane {ours * 1e3:9.1f} ms"
    got = exact()
    if got is None:
        line += f"  exact > {EXACT_LIMIT_S:.0f} s"
    else:
        seconds, roots = got
        if roots is not None:
            assert roots == count, f"{name}: {count} real solutions, the exact route has {roots}"
        line += f"  exact {seconds * 1e3:9.1f} ms (ratio {seconds / ours:7.2f})"
    print(line, flush=True)


def run_univariate(n):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    eq = x**n - 2
    solutions = qv.solve_numerical([eq], [x])
    count = check_solutions(f"x^{n} - 2", solutions)
    assert count == 2, f"x^{n} - 2: {count} real roots"
    ours = median_time(lambda: qv.solve_numerical([eq], [x]), repeats=3, long_call=1.0)
    exact = median_time(lambda: qv.real_roots(eq, x), repeats=3)
    assert len(qv.real_roots(eq, x)) == count
    line = (f"{f'x^{n} - 2':<24} real {count:>4}  quorvane {ours * 1e3:9.1f} ms"
            f"  exact {exact * 1e3:9.1f} ms (ratio {exact / ours:7.2f})")
    if numpy is not None:
        _, real = numpy_real_roots(n)
        seconds = median_time(lambda: numpy_real_roots(n), repeats=3)
        line += f"  numpy.roots {seconds * 1e3:9.1f} ms, {real} real (ratio {seconds / ours:7.2f})"
    print(line, flush=True)


def run_mignotte(d, a):
    """x^d - 2(a x - 1)^2: two real roots about 1/a far closer than a double
    (one point there) and one near each of ±1.2-1.6."""
    pool = qv.ExprPool()
    x = pool.symbol("x")
    eq = x**d - 2 * (pool.integer(a) * x - 1) ** 2
    name = f"Mignotte d={d} a=1e{len(str(a)) - 1}"
    solutions = qv.solve_numerical([eq], [x])
    assert len(qv.real_roots(eq, x)) == 4
    # Each point the nearest double of its roots: the signs, exactly, at the
    # points halfway to the neighbouring doubles and at the point itself
    # (at 1/a for the pair, where the polynomial is positive) leave one
    # root on each side of it there, or one root between them.
    assert len(solutions) == 3, f"{name}: {[s.coordinates for s in solutions]}"
    f = lambda t: t**d - 2 * (a * t - 1) ** 2  # noqa: E731
    for s, centre in zip(solutions, (None, Fraction(1, a), None)):
        v = s.coordinates[0]
        lo, hi = ((Fraction(v) + Fraction(math.nextafter(v, w))) / 2 for w in (-math.inf, math.inf))
        if centre is None:
            assert f(lo) * f(hi) < 0, f"{name}: {v}"
        else:
            assert lo < centre < hi and f(lo) < 0 < f(centre) and f(hi) < 0, f"{name}: {v}"
    ours = median_time(lambda: qv.solve_numerical([eq], [x]), repeats=3, long_call=1.0)
    exact = median_time(lambda: qv.real_roots(eq, x), repeats=3)
    print(f"{name:<24} real {len(solutions):>4}  quorvane {ours * 1e3:9.1f} ms"
          f"  exact {exact * 1e3:9.1f} ms (ratio {exact / ours:7.2f})", flush=True)


def main():
    pool = qv.ExprPool()
    run_height_1000_pair()
    run_height_1000_family()
    for name, (eqs, vars), real in (("katsura-5", katsura(pool, 5), 16), ("katsura-6", katsura(pool, 6), 32),
                                    ("katsura-7", katsura(pool, 7), None),
                                    ("cyclic-5", cyclic(pool, 5), 10), ("cyclic-6", cyclic(pool, 6), 24)):
        run_system(name, eqs, vars, lambda: (median_time(lambda: qv.GroebnerBasis.compute(eqs, vars, "lex"), repeats=3), None), real)
    for name, (eqs, vars), real in (("shared tops", shared_tops(pool), 2), ("cubes of lines", cubes_of_lines(pool), 8)):
        run_system(name, eqs, vars, lambda: (median_time(lambda: qv.GroebnerBasis.compute(eqs, vars, "lex"), repeats=3), None), real)
    eqs, vars = dense_pair(pool, 30, 2024)
    run_system("dense degree 30", eqs, vars, lambda: run_in_child(resultant_real_roots, (eqs, vars), EXACT_LIMIT_S))
    for n in (100, 1000):
        run_univariate(n)
    for d, a in ((50, 10**5), (100, 10**6), (150, 10**7), (200, 10**8)):
        run_mignotte(d, a)


if __name__ == "__main__":
    main()
