"""Radicands that are squares up to a small offset, (p·x + q)² ± 10^-k for
k = 1 … 16, under the square root to the powers 1, −1 and 3, times 1,
1/(x − 4) or 1/(x + 2): a seeded table of 128. Each is integrated, and
every answer's derivative (mpmath at 50 digits, independent of the module)
is the integrand at real points where it is real, away from the near-double
root and the pole. Beside a near-double root doubles cancel in the answer
(x + sqrt(x² − 10^-12) is 0 at x = −120) and in the expanded radicand; the
check of the answer must judge such points in balls, not refuse."""
import random

import pytest

import quorvane as qv
from conftest import mp_value

mpmath = pytest.importorskip("mpmath")


def table(seed=81):
    rng = random.Random(seed)
    out = []
    for k in range(1, 17):
        for _ in range(8):
            out.append((k, rng.randint(1, 6), rng.randint(-5, 5), rng.choice((1, -1)), rng.choice((None, 4, -2)),
                        rng.choice((1, -1, 3))))
    return out


def integrand(pool, x, case):
    k, p, q, sign, pole, power = case
    root = qv.sqrt((pool.integer(p) * x + q) ** 2 + pool.rational(sign, 10**k))
    f = root if power == 1 else root**power
    return f if pole is None else f / (x - pool.integer(pole))


@pytest.mark.parametrize("k", range(1, 17))
def test_near_square_radicands_are_integrated(pool, x, k):
    rng = random.Random(k)
    for case in [c for c in table() if c[0] == k]:
        _, p, q, _, pole, _ = case
        f = integrand(pool, x, case)
        F = qv.integrate(f, x).value
        checked = 0
        with mpmath.workdps(50):
            for t in [mpmath.mpf(rng.randint(-800, 800)) / 97 for _ in range(8)]:
                if abs(t + mpmath.mpf(q) / p) < 0.1 or (pole is not None and abs(t - pole) < 0.1):
                    continue
                want = mp_value(f, {"x": t}, mpmath)
                got = mpmath.diff(lambda s: mp_value(F, {"x": s}, mpmath), t)
                assert abs(got - want) <= mpmath.mpf(10) ** -30 * (1 + abs(want)), (case, str(F), t)
                checked += 1
        assert checked >= 4, case
