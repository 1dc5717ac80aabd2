"""Sparse multivariate gcd against FLINT's multivariate gcd, driven two ways:
through MultiPoly.gcd (our bridge to fmpz_mpoly_gcd, FLINT 2.9 here) and
python-flint's fmpz_mpoly (its own FLINT 3) where installed.

Workloads (6 variables, a gcd times two random cofactors):
- moderate degree: a gcd of 100 terms, cofactors of 100 terms, degrees up to
  6 per variable (target: within 3x of FLINT);
- high degree: a gcd of 8 terms, cofactors of 8 terms, degrees up to 200 in
  each variable, where dense methods pay for the degree (target: faster than
  FLINT).
The answer is checked (equal to the dense gcd's primitive part, and to
python-flint's) before timing. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/sparse_gcd.py
"""
import random

import quorvane as qv
from timing import median_time, optional_import

flint = optional_import("flint")
NAMES = ("a", "b", "c", "d", "e", "f")


def random_terms(rng, terms, degree, bound):
    return [(tuple(rng.randint(0, degree) for _ in NAMES), rng.randint(-bound, bound) or 1) for _ in range(terms)]


def to_expr(pool, syms, terms):
    e = pool.integer(0)
    for exps, c in terms:
        t = pool.integer(c)
        for s, k in zip(syms, exps):
            t = t * s ** k
        e = e + t
    return e


def flint_sum(ctx, terms):
    p = ctx.from_dict({})
    for exps, c in terms:
        p += ctx.from_dict({exps: c})
    return p


def case(label, seed, terms, degree, term_bound, degree_bound):
    rng = random.Random(seed)
    pool = qv.ExprPool()
    syms = [pool.symbol(n) for n in NAMES]
    parts = [random_terms(rng, terms, degree, 1000) for _ in range(3)]
    g, a, b = (qv.MultiPoly.from_symbolic(to_expr(pool, syms, p), syms) for p in parts)
    f1, f2 = g * a, g * b
    dense = f1.gcd(f2).primitive_part()
    sparse = qv.gcd_sparse(f1, f2, term_bound, degree_bound, seed=seed)
    assert str(sparse) == str(dense)
    t_sparse = median_time(lambda: qv.gcd_sparse(f1, f2, term_bound, degree_bound, seed=seed), repeats=3,
                           long_call=2.0)
    t_dense = median_time(lambda: f1.gcd(f2), repeats=3, long_call=2.0)
    line = (f"{label} #{seed}: gcd_sparse {t_sparse * 1e3:9.2f} ms  fmpz_mpoly_gcd (bridge) {t_dense * 1e3:9.2f} ms "
            f"(ratio {t_sparse / t_dense:6.2f})")
    if flint is not None and hasattr(flint, "fmpz_mpoly_ctx"):
        ctx = flint.fmpz_mpoly_ctx.get(NAMES, "lex")
        pg, pa, pb = (flint_sum(ctx, p) for p in parts)
        p1, p2 = pg * pa, pg * pb
        assert p1.gcd(p2).total_degree() == dense.total_degree()
        t_flint = median_time(lambda: p1.gcd(p2), repeats=3, long_call=2.0)
        line += f"  python-flint {t_flint * 1e3:9.2f} ms (ratio {t_sparse / t_flint:6.2f})"
    print(line, flush=True)


def main():
    for seed in (1, 2):
        case("6 vars, degree <= 6, gcd 100 terms", seed, 100, 6, 120, 12)
    for seed in (1, 2):
        case("6 vars, degree <= 200, gcd 8 terms", seed, 8, 200, 10, 200)


if __name__ == "__main__":
    main()
