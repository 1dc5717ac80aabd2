"""Exact elimination on entries of 10^8 bits under an address-space limit a
little above what the process maps (ulimit -v, a container's limit): each
large product, quotient and gcd is estimated before it runs and refused with
MemoryError where it does not fit, never left to GMP, which ends the process
("GNU MP: Cannot allocate memory"). Each case runs in a child process with
its own limit."""
import subprocess
import sys

import pytest

CHILD = """
import random, resource
import quorvane as qv
p, rng = qv.ExprPool(), random.Random(5)
def entry():
    if {fractions}:
        return p.integer(rng.getrandbits(10**8) | 1) / p.integer(rng.getrandbits(10**8) | 1)
    return p.integer(rng.getrandbits(10**8) | 1)
m = qv.Matrix([[entry() for _ in range(3)] for _ in range(3)])
mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
limit = mapped + {margin} * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    m.{op}()
    print('answered')
except MemoryError as e:
    print('MemoryError', e)
"""

CASES = {
    "rank of 10^8-bit fractions, +128 MiB": (True, "rank", 128),
    "lu of 10^8-bit integers, +256 MiB": (False, "lu", 256),
}


@pytest.mark.parametrize("name", list(CASES))
def test_elimination_on_huge_entries_is_refused_not_aborted(name):
    fractions, op, margin = CASES[name]
    script = CHILD.format(fractions=fractions, op=op, margin=margin)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stderr[-300:])
    out = done.stdout.strip()
    assert out == "answered" or (out.startswith("MemoryError ") and "would need about" in out), out

