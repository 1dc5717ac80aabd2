"""Substituting values and then evaluating equals evaluating with bindings."""
import math
import random

import quorvane as qv

UNARY = [qv.sin, qv.cos, qv.exp, qv.tan]


def random_expr(rng, leaves, depth):
    if depth == 0 or rng.random() < 0.25:
        return rng.choice(leaves)
    kind = rng.randrange(5)
    a = random_expr(rng, leaves, depth - 1)
    if kind == 0:
        return a + random_expr(rng, leaves, depth - 1)
    if kind == 1:
        return a * random_expr(rng, leaves, depth - 1)
    if kind == 2:
        return a - random_expr(rng, leaves, depth - 1)
    if kind == 3:
        return a ** rng.randrange(0, 4)
    return rng.choice(UNARY)(a)


def close(a, b):
    if a is None or b is None:
        return a is b
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b or abs(a - b) <= 1e-12 * max(1.0, abs(a), abs(b))


def test_subs_then_eval_equals_eval_with_bindings():
    rng = random.Random(20261214)
    p = qv.ExprPool()
    x, y = p.symbol("x"), p.symbol("y")
    leaves = [x, y, p.integer(2), p.integer(-3), p.rational(1, 3)]
    for _ in range(300):
        e = random_expr(rng, leaves, 5)
        a, b = rng.uniform(-2, 2), rng.uniform(-2, 2)
        direct = qv.eval_expr(e, {x: a, y: b})
        substituted = qv.eval_expr(qv.subs(e, {x: p.float(a), y: p.float(b)}), {})
        assert close(direct, substituted), (str(e), a, b, direct, substituted)
