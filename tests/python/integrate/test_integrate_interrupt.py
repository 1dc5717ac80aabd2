"""Ctrl-C during rational integration: the signal comes from another process
at several moments of a long call (a sum over the roots of each of many
trinomials; Hermite reduction of a high power whose logarithmic part is a
sum over the roots of a degree-40 factor), and the call stops soon after it
at each of them, not at the end of a long step that does not poll."""
import os
import signal
import subprocess
import sys
import time

import pytest

import quorvane as qv

SENDER = (
    "import os, signal, sys, time\n"
    "os.read(int(sys.argv[2]), 1)\n"
    "time.sleep(float(sys.argv[3]))\n"
    "os.kill(int(sys.argv[1]), signal.SIGINT)\n"
)

# The target is a tenth of that; the margin is for a loaded machine.
STOPS_WITHIN_SECONDS = 1.5

INTEGRANDS = {
    "roots of 24 trinomials": lambda p, x: p.add([1 / (x**30 + x + k) for k in range(1, 25)]),
    "hermite then roots": lambda p, x: 1 / (x**40 + x + 1) ** 12,
}


@pytest.mark.parametrize("delay", [0.2, 0.7, 1.5])
@pytest.mark.parametrize("name", list(INTEGRANDS))
def test_sigint_stops_rational_integration_soon_after_it_comes(name, delay):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    f = INTEGRANDS[name](pool, x)
    read_end, write_end = os.pipe()
    sender = subprocess.Popen([sys.executable, "-c", SENDER, str(os.getpid()), str(read_end), str(delay)],
                              pass_fds=(read_end,))
    os.close(read_end)
    interrupted = False
    try:
        os.write(write_end, b"!")
        started = time.perf_counter()
        try:
            qv.integrate(f, x)
        except KeyboardInterrupt:
            interrupted = True
        took = time.perf_counter() - started
        sender.wait(timeout=60)
        time.sleep(0.05)  # a signal still pending is raised here, not in pytest
    except KeyboardInterrupt:
        pytest.fail(f"the signal reached {name} only after it had returned")
    finally:
        os.close(write_end)
        if sender.poll() is None:
            sender.kill()
            sender.wait()
    assert interrupted, f"{name} finished before the signal at {delay} s"
    assert took - delay < STOPS_WITHIN_SECONDS, f"{name} ran on for {took - delay:.1f} s after the signal"
    # The pool still works.
    assert str(qv.integrate(x, x).value) == "(x^2 * 2^-1)"
