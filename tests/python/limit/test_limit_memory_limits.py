"""A limit of a chain e <- 1/(e + x), 10^5 levels, at 0 under an
address-space limit a little above what the process maps: the zero tests on
its way evaluate the whole chain in balls up to 4096 bits (about 120 MiB
kept) and read its value at the point as a quotient of polynomials (a
frame and a value a level, about 150 MiB), and either ended the process
where the limit fell inside them ("GNU MP: Cannot allocate memory",
FLINT's abort). Each grows in steps that ask for room first, so every
margin gives an answer or MemoryError. Each margin runs in a child process
of its own, as the first call of a fresh interpreter. A MemoryError says the
room left, even where an allocation too small to be estimated first (an
expression pool's segment, a walk's memo) met the limit."""
import subprocess
import sys

import pytest

CHILD = """
import resource
import quorvane as qv
p = qv.ExprPool()
x = p.symbol("x")
e = x
for _ in range({depth}):
    e = 1 / (e + x)
mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + {margin} * 2**20, resource.RLIM_INFINITY))
try:
    print('answered', qv.limit(e, x, p.integer(0), "+"))
except MemoryError as err:
    print('MemoryError', err)
"""


@pytest.mark.parametrize("margin", [32, 64, 88, 128, 160, 256])
def test_a_deep_chain_under_an_address_limit_answers_or_raises_memory_error(margin):
    done = subprocess.run([sys.executable, "-c", CHILD.format(depth=100_000, margin=margin)], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, (margin, done.returncode, done.stderr[-300:])
    out = done.stdout.strip()
    assert out == "answered 0" or (out.startswith("MemoryError ") and "can allocate about" in out), out
