"""Every rewrite of the simplifiers holds on the domains of its symbols: for
inputs that make each rule of the rule sets and of the e-graph's rule file
fire, over symbols of every Domain (Complex ones at complex points), both
sides are evaluated with mpmath at random points of those domains; a point is
excused only where a side condition the answer records fails there."""
import random

import pytest

import quorvane as qv
from conftest import mp_value, node_children

DOMAINS = ["real", "complex", "integer", "positive", "nonnegative", "nonzero"]
# u and v over one domain, and each domain beside Complex.
DOMAIN_PAIRS = [(d, d) for d in DOMAINS] + [(d, "complex") for d in DOMAINS if d != "complex"]


def _mp():
    return pytest.importorskip("mpmath")


def sample(rng, mp, domain):
    # Imaginary parts up to 7 pass π, and real ones up to 7 with a logarithm.
    if domain == "integer":
        return mp.mpf(rng.randint(-4, 4))
    if domain == "complex":
        return mp.mpc(rng.uniform(-3, 3), rng.uniform(-7, 7))
    if domain == "positive":
        return mp.mpf(rng.uniform(0.05, 7))
    if domain == "nonnegative":
        return mp.mpf(0) if rng.random() < 0.2 else mp.mpf(rng.uniform(0.05, 7))
    if domain == "nonzero":
        return mp.mpf(rng.choice([-1, 1]) * rng.uniform(0.05, 7))
    return mp.mpf(rng.uniform(-7, 7))


def value(expr, env, mp):
    """The value at env (symbol name -> number), or None where it has none."""
    try:
        v = mp_value(expr, env, mp)
    except (ZeroDivisionError, ValueError):
        return None
    return v if mp.isfinite(v) else None


def holds(condition, subterms, env, mp):
    """Whether a recorded side condition ("e > 0", "e ≠ 0", "e ∈ D") holds at env."""
    for op in (" > 0", " \u2260 0", " \u2208 "):
        if op in condition:
            text, rest = condition.split(op, 1)
            break
    else:
        raise AssertionError(f"unknown side condition {condition!r}")
    v = value(subterms[text], env, mp)
    if v is None:
        return False
    if op == " > 0":
        return mp.im(v) == 0 and mp.re(v) > 0
    if op == " \u2260 0":
        return v != 0
    return rest != "Real" or mp.im(v) == 0


# Inputs that make each rule fire somewhere: the log/exp and trig sets, the
# default arithmetic, expansion, and the e-graph's shrink, explore and
# folding rules; the last rows are the issue's own compositions.
INPUTS = {
    "log(exp(u))": lambda p, u, v: qv.log(qv.exp(u)),
    "log(exp(u*v))": lambda p, u, v: qv.log(qv.exp(u * v)),
    "log(exp(u))^3 of u^2": lambda p, u, v: qv.log(qv.exp(u**2)) ** 3,
    "asin(log(exp(u)))": lambda p, u, v: qv.asin(qv.log(qv.exp(u))),
    "log(exp(4*sqrt(-1)))": lambda p, u, v: qv.log(qv.exp(4 * qv.sqrt(p.integer(-1)))) + u,
    # The e-graph joins exp(u)·1, 0 + exp(u) and exp(u)^1 with exp(u): the
    # log over them then matches log(exp(u)) although none is written so.
    "log(1*exp(u))": lambda p, u, v: qv.log(p.mul([p.integer(1), qv.exp(u)])),
    "log(0 + exp(u))": lambda p, u, v: qv.log(p.add([p.integer(0), qv.exp(u)])),
    "log(exp(u)^1)": lambda p, u, v: qv.log(qv.exp(u) ** p.integer(1)),
    "log(-1*(-1*exp(u)))": lambda p, u, v: qv.log(p.mul([p.integer(-1), p.mul([p.integer(-1), qv.exp(u)])])),
    "log(exp(u)*(v*v^-1))": lambda p, u, v: qv.log(qv.exp(u) * (v * v**-1)),
    "log(exp(u)^(v^0))": lambda p, u, v: qv.log(qv.exp(u) ** (v ** p.integer(0))),
    "exp(log(u))": lambda p, u, v: qv.exp(qv.log(u)),
    "log(u*v)": lambda p, u, v: qv.log(u * v),
    "log(u^v)": lambda p, u, v: qv.log(u**v),
    "log(u^2)": lambda p, u, v: qv.log(u**2),
    "log(u^(1/2))": lambda p, u, v: qv.log(u ** p.rational(1, 2)),
    "sin(-u) + cos(-u)": lambda p, u, v: qv.sin(-u) + qv.cos(-u),
    "tan(u)": lambda p, u, v: qv.tan(u),
    "sin(u)^2 + cos(u)^2 + v": lambda p, u, v: qv.sin(u) ** 2 + qv.cos(u) ** 2 + v,
    "sin(u)*sin(u) + cos(u)*cos(u)": lambda p, u, v: qv.sin(u) * qv.sin(u) + qv.cos(u) * qv.cos(u),
    "u*0 + v*1 + 0": lambda p, u, v: u * 0 + v * 1 + 0,
    "u^0 + v^1": lambda p, u, v: u**0 + v**1,
    "u - u + v*v^-1": lambda p, u, v: u - u + v * v**-1 + u,
    "sqrt(4) * u": lambda p, u, v: qv.sqrt(p.integer(4)) * u,
    "exp(u)^2": lambda p, u, v: qv.exp(u) ** 2,
    "exp(u)*exp(v)": lambda p, u, v: qv.exp(u) * qv.exp(v),
    "u*u*v^2*v": lambda p, u, v: u * u * v**2 * v,
    "u + u + 2*v - v": lambda p, u, v: u + u + 2 * v - v,
    "(u + v)^2": lambda p, u, v: (u + v) ** 2,
    "(u*v)^3": lambda p, u, v: (u * v) ** 3,
    "(u^2)^(1/2)": lambda p, u, v: (u**2) ** p.rational(1, 2),
    "(u^(1/2))^2": lambda p, u, v: (u ** p.rational(1, 2)) ** 2,
    "-1*-1*u": lambda p, u, v: p.mul([p.integer(-1), p.mul([p.integer(-1), u])]),
    "2^3*u + 1/2*2": lambda p, u, v: p.integer(2) ** 3 * u + p.rational(1, 2) * 2,
}


def simplifiers():
    plain = qv.EgraphConfig(disjoint_schedule=False)
    return {
        "simplify": qv.simplify,
        "simplify_expanded": qv.simplify_expanded,
        "simplify_trig": qv.simplify_trig,
        "simplify_log_exp": qv.simplify_log_exp,
        "simplify_egraph": qv.simplify_egraph,
        "simplify_egraph_with plain schedule": lambda e: qv.simplify_egraph_with(e, plain),
    }


def subterms_by_text(expr):
    out = {}
    stack = [expr]
    while stack:
        e = stack.pop()
        if str(e) in out:
            continue
        out[str(e)] = e
        stack.extend(node_children(e.node()))
    return out


@pytest.mark.parametrize("du, dv", DOMAIN_PAIRS, ids=[f"{a}-{b}" for a, b in DOMAIN_PAIRS])
def test_every_rewrite_holds_on_the_domains_of_its_symbols(du, dv):
    mp = _mp()
    mp.mp.dps = 40
    rng = random.Random(f"{du}-{dv}")
    pool = qv.ExprPool()
    u, v = pool.symbol("u", du), pool.symbol("v", dv)
    failures = []
    for name, build in INPUTS.items():
        e = build(pool, u, v)
        for how, simplify in simplifiers().items():
            r = simplify(e)
            conditions = [c for s in r.steps for c in s["side_conditions"]]
            subterms = subterms_by_text(e)
            subterms.update(subterms_by_text(r.value))
            for _ in range(3):
                env = {"u": sample(rng, mp, du), "v": sample(rng, mp, dv)}
                before = value(e, env, mp)
                if before is None or not all(holds(c, subterms, env, mp) for c in conditions):
                    continue
                after = value(r.value, env, mp)
                if after is None or abs(after - before) > mp.mpf(10) ** -25 * max(1, abs(before)):
                    failures.append(f"{how}({name}) = {r.value} at {env}: {before} vs {after}, "
                                    f"steps {[s['rule'] for s in r.steps]}")
                    break
    assert not failures, "\n".join(failures)


def test_log_of_exp_fires_only_on_a_proven_real_argument():
    pool = qv.ExprPool()
    x = pool.symbol("x")  # Real
    z = pool.symbol("z", "complex")
    q = pool.symbol("q", "nonnegative")
    for simplify in simplifiers().values():
        if simplify is qv.simplify or simplify is qv.simplify_trig or simplify is qv.simplify_expanded:
            continue
        assert simplify(qv.log(qv.exp(x))).value == x
        assert "log" not in str(simplify(qv.log(qv.exp(x * x + 1))).value)
        for kept in (qv.log(qv.exp(z)), qv.log(qv.exp(4 * qv.sqrt(pool.integer(-1)))),
                     qv.log(qv.exp(pool.func("EllipticE", [q, q])))):
            assert "log(exp(" in str(simplify(kept).value)
    # log_of_pow needs a real exponent as well as a positive base.
    w = pool.symbol("w", "positive")
    assert str(qv.simplify_log_exp(qv.log(w**x)).value) == str(qv.simplify(x * qv.log(w)).value)
    assert qv.simplify_log_exp(qv.log(w**z)).value == qv.log(w**z)


def test_a_deep_chain_of_logs_of_exponentials_is_judged_real_once_per_node():
    # Judging every log(exp(u)) afresh walks all of u each time: at this depth
    # that is minutes (and deaf to Ctrl-C); one judgement per node is a moment.
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    depth = 40000
    chain = x
    for _ in range(depth):
        chain = qv.log(qv.exp(chain + y))
    assert qv.simplify(qv.simplify_log_exp(chain).value).value == qv.simplify(x + depth * y).value
    tower = x
    for _ in range(depth):
        tower = qv.exp(tower + 1)
    assert "log" not in str(qv.simplify_egraph(qv.log(tower)).value)
