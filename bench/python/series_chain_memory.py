"""Peak memory of series of a deep chain linear in x with symbolic levels
(e = x; level i adds s_(i mod 50) or multiplies by i mod 7 + 2), bare and
wrapped in a division or a call: series(e), series(1/(1 + e)), series(sin(e))
and series(e/x), each to order 3 at 0, at 4,000, 16,000 and 40,000 levels;
and the bare chain with rational levels (s_j = j + 1), which FLINT's series
arithmetic takes. The levels' coefficients grow by a few bits a level, so
the time of the bare chain is that of their multiplications (quadratic in
the bits, as FLINT's own polynomials pay for the same levels: 10^5 symbolic
levels about 2 s, where the gcds of every level took 11-18 s; rational
levels 0.4 s and 58 MB, where every level's value was kept, 1.5 GB).

Over a call (e = sin(x) or exp(x) at the bottom) where coefficients past the
order are needed (e/x^5, e^2/x), the expansion runs on the lazy graph, which
keeps every level's coefficients: memory grows as the square of the depth
(10^4 levels about 280 MB, 2·10^4 about 925 MB). Past the room the process
has, it is refused with MemoryError (where FLINT stopped the process at
4·10^4 levels under a 3 GB limit); the last lines print what each case did
under such a limit.

Each case runs in a fresh interpreter; the growth of its peak resident set
size during the call is printed with the time. Target: memory linear in the
depth (the levels' coefficients grow with it, so a few MiB per thousand
levels at most). SymPy is no peer here: it recurses on the depth.
Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/series_chain_memory.py [levels ...]
"""
import subprocess
import sys

CASE = r'''
import resource, time
import quorvane as qv
P = qv.ExprPool()
x = P.symbol("x")
s = [P.integer(i + 1) if {kind!r}.endswith("(rational)") else P.symbol(f"s{{i}}") for i in range(50)]
e = {{"e/x^5 over sin(x)": qv.sin(x), "e^2/x over exp(x)": qv.exp(x)}}.get({kind!r}, x)
for i in range({n}):
    e = e + s[i % 50] if i % 2 == 0 else e * P.integer(i % 7 + 2)
f = {{"bare": e, "1/(1 + e)": 1 / (1 + e), "sin(e)": qv.sin(e), "e/x": e / x, "bare (rational)": e,
      "e/x^5 over sin(x)": e / x**5, "e^2/x over exp(x)": e**2 / x}}[{kind!r}]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
r = qv.series(f, x, P.integer(0), 3)
seconds = time.perf_counter() - start
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(grown // 1024, round(seconds, 3), len(r.expr.node()[1]))
'''

KINDS = ["bare", "1/(1 + e)", "sin(e)", "e/x", "bare (rational)", "e/x^5 over sin(x)", "e^2/x over exp(x)"]
LIMITED = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (3 * 2**30, resource.RLIM_INFINITY))
"""


def run(kind, n, timeout, prefix=""):
    try:
        done = subprocess.run([sys.executable, "-c", prefix + CASE.format(kind=kind, n=n)], capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return f"no answer within {timeout} s"
    if done.returncode != 0:
        return (done.stderr.strip().splitlines() or ["died"])[-1][:60]
    mib, seconds, terms = done.stdout.split()
    return f"{int(mib):9d} {float(seconds):8.3f}  {terms} terms"


def main():
    levels = [int(a) for a in sys.argv[1:]] or [4000, 16000, 40000]
    print(f"{'series of':>16} {'levels':>7} {'MiB grown':>9} {'seconds':>8}")
    for n in levels:
        for kind in KINDS:
            print(f"{kind:>16} {n:>7} {run(kind, n, 300)}", flush=True)
    for kind in KINDS[-2:]:
        print(f"{kind:>16} {40000:>7} under 3 GiB: {run(kind, 40000, 300, LIMITED)}", flush=True)


if __name__ == "__main__":
    main()
