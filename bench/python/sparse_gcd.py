"""Sparse multivariate gcd against FLINT's dense multivariate gcd (through
MultiPoly.gcd, which is fmpz_mpoly_gcd) and python-flint's fmpz_mpoly where
available.

Workload: 6 variables, a gcd of 100 terms times two random cofactors of 100
terms each, degrees up to 6 per variable. The answer is checked (equal to the
dense gcd's primitive part) before timing. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/sparse_gcd.py
"""
import random

import quorvane as qv
from timing import median_time


def random_poly(rng, pool, syms, terms, degree, bound):
    e = pool.integer(0)
    for _ in range(terms):
        t = pool.integer(rng.randint(-bound, bound) or 1)
        for s in syms:
            t = t * s ** rng.randint(0, degree)
        e = e + t
    return e


def main():
    for seed in (1, 2):
        rng = random.Random(seed)
        pool = qv.ExprPool()
        syms = [pool.symbol(n) for n in ("a", "b", "c", "d", "e", "f")]
        g = qv.MultiPoly.from_symbolic(random_poly(rng, pool, syms, 100, 6, 1000), syms)
        a = qv.MultiPoly.from_symbolic(random_poly(rng, pool, syms, 100, 6, 1000), syms)
        b = qv.MultiPoly.from_symbolic(random_poly(rng, pool, syms, 100, 6, 1000), syms)
        f1, f2 = g * a, g * b
        dense = f1.gcd(f2).primitive_part()
        sparse = qv.gcd_sparse(f1, f2, 120, 12, seed=seed)
        assert str(sparse) == str(dense)
        t_sparse = median_time(lambda: qv.gcd_sparse(f1, f2, 120, 12, seed=seed), repeats=3, long_call=2.0)
        t_dense = median_time(lambda: f1.gcd(f2), repeats=3, long_call=2.0)
        print(f"6 vars, gcd of {g.total_degree()}-degree 100 terms #{seed}: gcd_sparse {t_sparse * 1e3:9.2f} ms  "
              f"FLINT dense {t_dense * 1e3:9.2f} ms  (ratio {t_sparse / t_dense:6.2f})", flush=True)


if __name__ == "__main__":
    main()
