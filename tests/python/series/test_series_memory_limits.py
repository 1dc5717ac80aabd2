"""series at points of millions of bits under an address-space limit a little
above what the process maps (ulimit -v, a container's limit). Each
coefficient holds powers of the point: every product, quotient and gcd of
them past a million bits checks the memory it takes before it runs, and is
refused with MemoryError where that does not fit, never left to GMP, which
ends the process ("GNU MP: Cannot allocate memory"). The coefficients are
rationals (1/(x^2 + 1)) or rational functions of the values at the point
(sin(x)/x over sin(a) and cos(a)). One child per call lowers its soft limit
to each margin above what it maps in turn; every margin gives an answer or a
MemoryError, after which a small series still answers."""
import subprocess
import sys

import pytest

CHILD = """
import resource
import quorvane as qv
p = qv.ExprPool()
x = p.symbol("x")
e = {expr}
a = {point}
for margin in {margins}:
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
    resource.setrlimit(resource.RLIMIT_AS, (mapped + margin * 2**20, resource.RLIM_INFINITY))
    try:
        qv.series(e, x, a, {order})
        verdict = "answered"
    except MemoryError as err:
        verdict = "MemoryError " + str(err)
    print(margin, verdict, str(qv.series(qv.sin(x) / x, x, p.integer(3), 2)).count("O("), flush=True)
"""

TEN_MILLION_BITS = "p.integer(2**(10**7) + 1)"
A_MILLION_BITS = "p.integer(2**(10**6) + 1)"
QUOTIENT_OF_A_MILLION_BITS = "p.rational(2**(10**6) + 1, 2**(10**6) - 1)"
EVERY_MARGIN = (32, 64, 128, 160, 256)

# (expression, point, order, margins). Each aborted the interpreter at the
# first margin (most at the second too); at 10^7 bits every margin is
# refused within a fraction of a second.
CASES = {
    "sin(x)/x at 2^(10^7) + 1": ("qv.sin(x) / x", TEN_MILLION_BITS, 6, EVERY_MARGIN),
    "exp(x)/(x - 1) at 2^(10^7) + 81027": ("qv.exp(x) / (x - 1)", "p.integer(2**(10**7) + 81027)", 5, (32, 64)),
    "sin(x)/x at 2^(10^6) + 1": ("qv.sin(x) / x", A_MILLION_BITS, 6, (32, 64)),
    "1/(x^2 + 1) at 2^(10^6) + 1": ("1 / (x**2 + 1)", A_MILLION_BITS, 6, (32, 64)),
    "atan(x) at 2^(10^6) + 1": ("qv.atan(x)", A_MILLION_BITS, 6, (32, 64)),
    "log(x)*sqrt(x) at a quotient of 10^6 bits": ("qv.log(x) * qv.sqrt(x)", QUOTIENT_OF_A_MILLION_BITS, 6, (32, 64)),
    "cos(x)/(x^2 + 1) at a quotient of 10^6 bits": ("qv.cos(x) / (x**2 + 1)", QUOTIENT_OF_A_MILLION_BITS, 6,
                                                     (32, 64)),
}


@pytest.mark.parametrize("name", list(CASES))
def test_a_series_at_a_huge_point_is_refused_not_aborted(name):
    expr, point, order, margins = CASES[name]
    script = CHILD.format(expr=expr, point=point, order=order, margins=margins)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    lines = done.stdout.strip().splitlines()
    assert [int(line.split()[0]) for line in lines] == list(margins), done.stdout
    for line in lines:
        margin, verdict = line.split()[:2]
        assert verdict == "answered" or (verdict == "MemoryError" and "would need about" in line), line
        assert line.endswith(" 1"), line


# A child per margin, fresh: the first helper thread's mappings are counted
# only until one has run, so each margin must meet them as a first call does.
FRESH_CHILD = """
import resource
import quorvane as qv
p = qv.ExprPool()
x = p.symbol("x")
e = {expr}
a = {point}
mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + {margin} * 2**20, resource.RLIM_INFINITY))
try:
    print("answered", str(qv.series(e, x, a, {order})).count("O("))
except MemoryError as err:
    print("MemoryError", err)
"""

# (expression, point, order): each holds at its peak well under the margins
# (8 to 45 MiB above what the process maps), and answered under each before
# the room of its operations counted a helper thread's 96 MiB whatever
# their size. Under 64 MiB the helper's mappings do not fit: their large
# operations run in place, each brief (sin(x)/x at 2^(10^6) + 1 up to
# 3·10^7 bit operations of rational functions, a few tenths of a second),
# where an operation too long to run deaf is refused.
FITTING = {
    "sin(x)/x at 2^(10^5) + 1": ("qv.sin(x) / x", "p.integer(2**(10**5) + 1)", 8),
    "1/(x - 3) at 2^(10^6) + 1": ("1 / (x - 3)", A_MILLION_BITS, 6),
    "log(x) at 2^(10^6) + 1": ("qv.log(x)", A_MILLION_BITS, 6),
    "sin(x)/x at 2^(10^6) + 1": ("qv.sin(x) / x", A_MILLION_BITS, 6),
    "tan(x)/(x - 1) at 2^(10^5) + 9": ("qv.tan(x) / (x - 1)", "p.integer(2**(10**5) + 9)", 6),
}


@pytest.mark.parametrize("margin", (64, 160))
@pytest.mark.parametrize("name", list(FITTING))
def test_a_series_that_fits_the_margin_answers(name, margin):
    expr, point, order = FITTING[name]
    script = FRESH_CHILD.format(expr=expr, point=point, order=order, margin=margin)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    assert done.stdout.strip() == "answered 1", done.stdout


# A sum over constant denominators, a sextic over a 6·10^6-bit integer and a
# cubic over a 10^6-bit one, was counted by the pairs of terms its products
# form (87 MiB) where they hold a few MiB: under 128 MiB it was refused.
# Counted by the products' results it answers, with the value it has
# without the limit.
SAME_VALUE_CHILD = """
import resource
import quorvane as qv

def value():
    p = qv.ExprPool()
    x = p.symbol("x")
    return str(qv.series({expr}, x, {point}, {order}))

mapped = [int(line.split()[1]) for line in open('/proc/self/status') if line.startswith('VmSize')][0] * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + {margin} * 2**20, resource.RLIM_INFINITY))
try:
    capped = value()
except MemoryError as err:
    print("MemoryError", err)
    raise SystemExit
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print("answered", capped == value(), capped.count("O("))
"""


@pytest.mark.parametrize("margin", (128, 192))
def test_a_series_over_constant_denominators_answers_as_uncapped(margin):
    script = SAME_VALUE_CHILD.format(expr="qv.tan(x) / (x - 1)", point=A_MILLION_BITS, order=6,
                                     margin=margin)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-300:])
    assert done.stdout.strip() == "answered True 1", done.stdout
