"""Constants in a rational integrand: those the zero test proves rational are
read as those rationals at any size the reading's balls resolve (every
answer checked by its derivative against mpmath); a constant that is not
read is named as the cause of the refusal, or its size where the reading
ran at its cap; a Float is never read by rational integration, while a
radicand reads it at its binary value as it always did."""
import os
import random
import re
import signal
import subprocess
import sys
import textwrap

import pytest

import quorvane as qv
from conftest import integration_refusal as refusal, mp_value

mpmath = pytest.importorskip("mpmath")

READ_AS = "rational integration takes rational numbers, and constants the zero test proves equal to one"
RULE_TABLE = "where base or exp is non-trivial"


def assert_antiderivative(F, f, seed, dps):
    rng = random.Random(seed)
    with mpmath.workdps(dps):
        for _ in range(3):
            t = mpmath.mpf(rng.uniform(-3, 3))
            want = mp_value(f, {"x": t}, mpmath)
            got = mpmath.diff(lambda s: mp_value(F, {"x": s}, mpmath), t)
            assert abs(got - want) <= mpmath.mpf(10) ** -(dps // 2) * abs(want), (str(F)[:200], t)


E, L = qv.exp, qv.log
# Constants the reading at 128 bits and denominators below 2^64 missed.
READ = [
    lambda p: E(L(p.rational(1, 2**70))),
    lambda p: E(L(p.rational(1, 10**30))) ** 3,
    lambda p: p.rational(1, 10**40) + qv.sin(p.integer(2)) ** 2 + qv.cos(p.integer(2)) ** 2,
    lambda p: 3 * (E(L(p.integer(2))) + p.rational(1, 10**20)),
    lambda p: E(L(p.rational(3**200, 7**199))),
    lambda p: E(L(p.integer(10**3000))),
    lambda p: E(L(p.rational(1, 10**3000))),
    # Flattened, it is already rational: sqrt(7^2) is 7.
    lambda p: qv.sqrt(p.integer(7) ** 2),
]


@pytest.mark.parametrize("build", READ)
@pytest.mark.parametrize("shape", ["1/(x^2 + c)", "(x + c)/((x^2 + c)*(x - 1))"])
def test_a_rational_constant_of_any_size_the_balls_resolve_is_read(pool, x, build, shape):
    c = build(pool)
    f = 1 / (x**2 + c) if shape == "1/(x^2 + c)" else (x + c) / ((x**2 + c) * (x - 1))
    F = qv.integrate(f, x).value
    digits = max(len(str(n)) for n in re.findall(r"\d+", str(c)))
    assert_antiderivative(F, f, digits, 2 * digits + 100)


# Named by the constant, not by the rule table's power or product; the rule
# table's text stays where a parameter is the cause.
NAMED = [
    (lambda p, x: 1 / (x**2 + 4 * qv.atan(p.integer(1))), "the constant (atan(1) * 4), which is not proven equal"
     " to a rational number, is not taken by rational integration, which reads rational coefficients"),
    (lambda p, x: (x + qv.sqrt(p.integer(2))) / (x**2 + 1) ** 3, "the constant sqrt(2), which is not proven equal"),
    (lambda p, x: x / (x**3 + 2 + E(p.integer(1))), "the constant exp(1), which"),
    # Near a rational, at any precision: 2 + exp(-1000) is not 2.
    (lambda p, x: 1 / (x**2 + 2 + E(p.integer(-1000))), "the constant exp(-1000), which"),
]


@pytest.mark.parametrize("build, named", NAMED)
def test_an_unread_constant_is_named_as_the_cause(pool, x, build, named):
    text = refusal(build(pool, x), x)
    assert named in text and READ_AS in text, text
    assert RULE_TABLE not in text and "irreducible product" not in text, text


def test_a_constant_past_the_reading_s_balls_is_named_by_its_size(pool, x):
    text = refusal(1 / (x**2 + E(L(pool.integer(10**100000)))), x)
    assert re.search(r"could need 33219\d bits, more than the 32736 the reading's 65536-bit balls resolve", text), text[-400:]


def test_a_constant_near_a_rational_is_not_blamed_on_its_size(pool, x):
    """Its numbers add up to more bits than the cap reads, but the ball at
    the cap offers 1000, which the zero test does not prove: that is the
    cause, not the size."""
    tiny = E(pool.integer(-100000))
    for n in (300, 1000):
        c = pool.add([qv.sin(pool.integer(k)) ** 2 + qv.cos(pool.integer(k)) ** 2 for k in range(1, n + 1)] + [tiny])
        text = refusal(1 / (x**2 + c), x)
        assert "which is not proven equal to a rational number, is not taken" in text, text[-400:]
        assert "balls resolve" not in text, text[-400:]


def sum_of_ones(p, n):
    return p.add([qv.sin(p.integer(k)) ** 2 + qv.cos(p.integer(k)) ** 2 for k in range(1, n + 1)])


@pytest.mark.parametrize("n", [1, 300, 1000])
def test_a_long_sum_of_disguised_ones_is_read(pool, x, n):
    """Each sin(k)^2 + cos(k)^2 is read on its own, so the reading's work
    grows with the terms, not with their square times the generators."""
    f = 1 / (x**2 + sum_of_ones(pool, n))
    F = qv.integrate(f, x).value
    assert F == qv.integrate(1 / (x**2 + n), x).value
    assert_antiderivative(F, f, n, 30)


# Sums whose operands read apart, and whose rest reads only whole (log(6) −
# log(2) − log(3), across operands that share nothing): the reading by parts moves no
# answer.
@pytest.mark.parametrize("build, value", [
    (lambda p: E(L(p.integer(2))) + qv.cosh(L(p.integer(2))) + qv.sin(p.integer(3)) ** 2
     + qv.cos(p.integer(3)) ** 2, (17, 4)),
    (lambda p: (qv.sqrt(p.integer(2)) + qv.sqrt(p.integer(3))) ** 2 - 2 * qv.sqrt(p.integer(6))
     + sum_of_ones(p, 20), (25, 1)),
    (lambda p: qv.log(p.integer(6)) - qv.log(p.integer(2)) - qv.log(p.integer(3)) + sum_of_ones(p, 20), (20, 1)),
])
def test_a_sum_read_by_parts_and_whole(pool, x, build, value):
    f = 1 / (x**2 + build(pool))
    F = qv.integrate(f, x).value
    assert F == qv.integrate(1 / (x**2 + pool.rational(*value)), x).value
    assert_antiderivative(F, f, 7, 30)


def test_a_long_sum_of_disguised_ones_is_read_in_bounded_time():
    """3000 terms: seconds before the reading by parts, past two minutes;
    a fraction of a second now. The child's timeout is a guard, not a
    speed target."""
    child = "import quorvane as qv; p = qv.ExprPool(); x = p.symbol('x'); c = p.add([qv.sin(p.integer(k)) ** 2 " \
            "+ qv.cos(p.integer(k)) ** 2 for k in range(1, 3001)]); print(qv.integrate(1 / (x**2 + c), x).value)"
    out = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=60)
    assert "atan" in out.stdout, (out.stdout + out.stderr)[-2000:]


def test_a_parameter_keeps_the_rule_table_s_text(pool, x):
    y = pool.symbol("y")
    assert RULE_TABLE in refusal(1 / (x**2 + y + 4 * qv.atan(pool.integer(1))), x)


# A Float is no rational in disguise for rational integration; a radicand
# reads it at its binary value, and a Float factor stays a factor.
def test_a_float_coefficient_is_not_read_as_a_rational(pool, x):
    for f in (1 / (x**2 + 0.1), 1 / (x**2 + 0.5 + E(L(pool.integer(2))))):
        text = refusal(f, x)
        assert "which holds a floating-point number (not read as an exact rational)" in text, text


def test_floats_are_read_where_they_always_were(pool, x):
    tenth = "3602879701896397/36028797018963968"
    assert tenth in str(qv.integrate(1 / qv.sqrt(x**2 + 0.1), x).value)
    F = qv.integrate(0.5 * x / (x**2 + 1), x).value
    assert "e-1" in str(F) and "log" in str(F)


def test_huge_constants_are_read_in_bounded_time(pool, x):
    """exp(exp(20)) has a ball of 700 million bits, whose exact ends are never
    formed; exp(log(2))^(10^20) asks more than the cap and is named by size."""
    assert "the constant exp(exp(20)), which" in refusal(1 / (x**2 + E(E(pool.integer(20)))), x)
    text = refusal(1 / (x**2 + E(L(pool.integer(2))) ** pool.integer(10**20)), x)
    assert "65536-bit balls" in text, text


def test_ctrl_c_stops_the_zero_test_of_a_long_constant():
    """A sum of 3000 sin(k)^2 + cos(k)^2 reads as 3000 at 128 bits, and its
    zero test takes minutes: SIGINT from outside stops it (or the call
    ends first)."""
    child = textwrap.dedent("""
        import os, subprocess, time
        import quorvane as qv
        p = qv.ExprPool(); x = p.symbol("x")
        c = p.add([qv.sin(p.integer(k)) ** 2 + qv.cos(p.integer(k)) ** 2 for k in range(1, 3001)])
        subprocess.Popen(["sh", "-c", f"sleep 1; kill -INT {os.getpid()}"])
        t = time.monotonic()
        try:
            qv.integrate(1 / (x**2 + c), x)
            print("finished", time.monotonic() - t)
        except qv.IntegrationError:
            print("finished", time.monotonic() - t)
        except KeyboardInterrupt:
            print("interrupted", time.monotonic() - t)
    """)
    env = dict(os.environ)
    out = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=120, env=env,
                         preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    word, seconds = out.stdout.split()
    assert word in ("interrupted", "finished") and float(seconds) < 10, (out.stdout + out.stderr)[-2000:]


def test_ctrl_c_stops_the_reading_of_a_long_constant_within_a_second():
    """The terms of sin(k·e^(1/3))^2 + cos(k·e^(1/3))^2 share e^(1/3), so the
    2000 of them are read whole: SIGINT from outside at several moments of
    the reading (the conversion of the long sum to a polynomial in 4000
    generators among them) stops it within a second each time."""
    child = textwrap.dedent("""
        import os, subprocess, time
        import quorvane as qv
        p = qv.ExprPool(); x = p.symbol("x"); q = qv.exp(p.rational(1, 3))
        c = p.add([qv.sin(k * q) ** 2 + qv.cos(k * q) ** 2 for k in range(1, 2001)])
        for i, delay in enumerate((0.6, 0.9, 1.2, 1.5)):
            f = 1 / (x**2 + c + i)  # a new integrand each time
            killer = subprocess.Popen(["sh", "-c", f"sleep {delay}; kill -INT {os.getpid()}"])
            t = time.monotonic()
            try:
                qv.integrate(f, x)
                print("finished", 0)
            except qv.IntegrationError:
                print("finished", 0)
            except KeyboardInterrupt:
                print("interrupted", time.monotonic() - t - delay)
            killer.wait()
    """)
    out = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=120,
                         preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    lines = [line.split() for line in out.stdout.splitlines()]
    assert len(lines) == 4, (out.stdout + out.stderr)[-2000:]
    assert all(float(late) < 1.0 for _, late in lines), out.stdout
