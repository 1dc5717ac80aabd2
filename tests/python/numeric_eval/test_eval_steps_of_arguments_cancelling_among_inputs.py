"""eval_expr of a step function whose argument's terms or factors, read at
distinct inputs, cancel: by an identity of functions that grow (sinh(x) -
cosh(y) at x = y = 45 is -e^-45, 2^-130 of either term) or by an integer
relation among the inputs (log x + log y + log z - log u - log v where
x*y*z - u*v = -3 lies 2^-157 below 0). A ball of the argument alone at 128
bits holds the step and the exact value together; the step must still be
told exactly, as reading the whole value up to 2048 bits told it. The cases
are those whose double walk's argument lies on a step (off every step, with
no bound on its rounding, the double walk's value stands: docs/limits.md).
Each value against mpmath at high precision on the exact doubles."""
import math
import random

import mpmath

import quorvane as qv
from conftest import call, double_walk

mp = mpmath


def exact_step(name, t):
    """The step function at an mpmath value that lies off its steps, a 0
    with the argument's sign as C's floor, ceil and round give it."""
    if name == "sign":
        return float(mp.sign(t))
    half_away = lambda s: mp.sign(s) * mp.floor(abs(s) + mp.mpf(1) / 2)
    value = {"floor": mp.floor, "ceil": mp.ceil, "round": half_away}[name](t)
    return math.copysign(float(value), float(t)) if value == 0 else float(value)


def on_a_step(name, a):
    """Whether the double walk's argument `a` lies on a step of the function."""
    if name == "sign":
        return a == 0
    return a - math.floor(a) == 0.5 if name == "round" else a == math.floor(a)


def wrong_values(pool, cases, dps, least):
    """Each (step name, argument, mpmath argument, bindings) whose double
    walk's argument lies on a step, at least `least` of them: the cases whose
    eval_expr differs from the step of the exact argument, which must lie off
    every step at `dps` digits (the case is a near miss, not a hit)."""
    wrong, taken = [], 0
    with mp.workdps(dps):
        for name, arg, exact, bindings in cases:
            if not on_a_step(name, double_walk(arg, bindings)):
                continue
            taken += 1
            t = exact({str(s): mp.mpf(v) for s, v in bindings.items()})
            nearest = mp.floor(t) + mp.mpf(1) / 2 if name == "round" else mp.nint(t) if name != "sign" else 0
            assert abs(t - nearest) > mp.mpf(10) ** (30 - dps), (name, str(arg), bindings)
            want = exact_step(name, t)
            got = qv.eval_expr(call(pool, name, arg), bindings)
            if got != want or math.copysign(1, got) != math.copysign(1, want):
                wrong.append((name, str(arg), {str(s): v for s, v in bindings.items()}, got, want))
    assert taken >= least, taken
    return wrong


def test_steps_of_growing_functions_at_equal_or_related_inputs(pool):
    # Distinct symbols bound to one value (or to t and t - 1, t and 2t):
    # cosh(x)/sinh(y) is coth(t) = 1 + 2e^-2t, cosh(x)·e^-y is 1/2 + e^-2t/2,
    # cosh(y)/(2 sinh(x)^2) at y = 2x is 1 + 1/(2 sinh(x)^2). Merged with the
    # first reading at 128 bits, every one from t = 44 up gave the step
    # itself (sign 0, ceil of coth 1). Values drawn over several ranges up to
    # the double range's end, where 2048 bits still tell e^-1400.
    x, y = pool.symbol("x"), pool.symbol("y")
    I = pool.integer
    same = [
        (qv.sinh(x) - qv.cosh(y), lambda s: mp.sinh(s["x"]) - mp.cosh(s["y"])),
        (qv.cosh(x) - qv.sinh(y), lambda s: mp.cosh(s["x"]) - mp.sinh(s["y"])),
        (I(2) * qv.cosh(x) - qv.exp(y), lambda s: 2 * mp.cosh(s["x"]) - mp.exp(s["y"])),
        (qv.cosh(x) / qv.sinh(y), lambda s: mp.cosh(s["x"]) / mp.sinh(s["y"])),
        (qv.sinh(x) / qv.cosh(y), lambda s: mp.sinh(s["x"]) / mp.cosh(s["y"])),
        (qv.cosh(x) * qv.exp(-y), lambda s: mp.cosh(s["x"]) * mp.exp(-s["y"])),
        (qv.exp(x) / (I(2) * qv.cosh(y)), lambda s: mp.exp(s["x"]) / (2 * mp.cosh(s["y"]))),
    ]
    shifted = (qv.cosh(x) / (qv.exp(I(1)) * qv.sinh(y)), lambda s: mp.cosh(s["x"]) / (mp.e * mp.sinh(s["y"])))
    doubled = (qv.cosh(y) / (I(2) * qv.sinh(x) ** 2), lambda s: mp.cosh(s["y"]) / (2 * mp.sinh(s["x"]) ** 2))
    rng = random.Random(2207)
    cases = []
    for lo, hi in [(44, 90), (90, 180), (180, 360), (360, 709)]:
        for t in (float(rng.randint(lo, hi)), rng.uniform(lo, hi)):
            for arg, exact in same:
                cases += [(name, arg, exact, {x: t, y: t}) for name in ("floor", "ceil", "round", "sign")]
            cases.append((rng.choice(["floor", "ceil"]), shifted[0], shifted[1], {x: t, y: t - 1}))
            if 2 * t < 709:
                cases.append((rng.choice(["floor", "ceil"]), doubled[0], doubled[1], {x: t, y: 2 * t}))
    # The review's cases: x = y = 45, 60, 80.
    for t in (45.0, 60.0, 80.0):
        cases += [("sign", same[0][0], same[0][1], {x: t, y: t}), ("ceil", same[2][0], same[2][1], {x: t, y: t})]
    wrong = wrong_values(pool, cases, 800, len(cases) // 3)
    assert not wrong, wrong[:10]


# x*y*z - u*v = k exactly, x, y, z, v of 53 bits and u = m*2^53.
RELATIONS = [
    (7717278040182271, 7620794181466543, 3486911866039789, 8183705236531465 * 2 ** 53, 2782054297073399),
    (5678344239749963, 8773495498113277, 7306482410834077, 60749892755187193104059179466752, 5991798535012787),
    (5381389433352771, 5728296821054943, 1793178187538231, 10800612009135235482119749763072, 5117937964664809),
    (4571197777279413, 4953344551982883, 2527725229045441, 42091420197989808007717301780480, 1359768054342878),
]


def test_steps_of_logs_and_roots_whose_inputs_nearly_keep_an_integer_relation(pool):
    # log x + log y + log z - log u - log v is log(1 + k/(u v)), 2^-157 or so
    # from 0, and the product of square roots as near 1: a 128-bit ball of
    # terms near 36 holds 0, as the sum of 265 bits of input may come that
    # near. Scaled by 2^s in x and u alike, the relation holds; the double
    # walk's sum lands on 0 at some scalings only.
    x, y, z, u, v = (pool.symbol(s) for s in "xyzuv")
    logs = (pool.add([qv.log(x), qv.log(y), qv.log(z), -qv.log(u), -qv.log(v)]),
            lambda s: mp.log(s["x"]) + mp.log(s["y"]) + mp.log(s["z"]) - mp.log(s["u"]) - mp.log(s["v"]))
    logs_less_one = (logs[0] - pool.integer(1), lambda s: logs[1](s) - 1)
    roots = (pool.mul([qv.sqrt(x), qv.sqrt(y), qv.sqrt(z), qv.sqrt(u) ** -1, qv.sqrt(v) ** -1]),
             lambda s: mp.sqrt(s["x"] * s["y"] * s["z"] / (s["u"] * s["v"])))
    cases = []
    for X, Y, Z, U, V in RELATIONS:
        assert 0 < abs(X * Y * Z - U * V) <= 5 and all(float(n) == n for n in (X, Y, Z, U, V))
        for shift in range(-40, 41, 3):
            b = {x: X * 2.0 ** shift, y: float(Y), z: float(Z), u: U * 2.0 ** shift, v: float(V)}
            for arg, exact in (logs, logs_less_one, roots):
                cases += [(name, arg, exact, b) for name in ("floor", "ceil", "round", "sign")]
    wrong = wrong_values(pool, cases, 300, 100)
    assert not wrong, wrong[:10]


def test_an_argument_on_its_step_by_an_identity_keeps_the_double_walk(pool):
    # cosh(x)/cosh(y), sinh(x)/sinh(y) and sinh(x) - sinh(y) at x = y lie on
    # their step exactly: up to the top no ball tells them from it, and the
    # double walk's value stands, as after reading the whole value.
    x, y = pool.symbol("x"), pool.symbol("y")
    cases = []
    for t in (3.0, 50.0, 300.0, 700.0):
        for name in ("floor", "ceil", "round"):
            cases += [(call(pool, name, qv.cosh(x) / qv.cosh(y)), {x: t, y: t}),
                      (call(pool, name, qv.sinh(x) / qv.sinh(y)), {x: t, y: t})]
        cases.append((call(pool, "sign", qv.sinh(x) - qv.sinh(y)), {x: t, y: t}))
    wrong = [(str(e), b, qv.eval_expr(e, b)) for e, b in cases if qv.eval_expr(e, b) != double_walk(e, b)]
    assert not wrong, wrong
