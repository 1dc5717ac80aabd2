"""Peak memory of conversions whose input is small but whose packed form was
not: a plain sum of 10^5 symbols through simplify_expanded and resultant, and
a Horner chain of depth 10^4 through UniPoly, MultiPoly and poly_normal.

Each case runs in a fresh interpreter; the peak resident set size of that
process (minus the interpreter's own start, measured the same way) is
printed with the time. Target: memory proportional to the input (a sum of
10^5 symbols is a few MiB). The result or the refusal is printed too.
Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/conversion_memory.py
"""
import subprocess
import sys

CASE = r'''
import resource, time
import quorvane as qv
pool = qv.ExprPool()
kind, n = {kind!r}, {n}
if kind.startswith("sum"):
    e = pool.add([pool.symbol(f"s{{i}}") for i in range(n)])
    x = pool.symbol("s0")
else:
    x = pool.symbol("x")
    e = x + 1
    for _ in range(n - 1):
        e = e * x + 1
start = time.perf_counter()
try:
    if kind == "sum/simplify_expanded":
        out = f"{{len(qv.simplify_expanded(e).value.node()[1])}} terms"
    elif kind == "sum/resultant":
        out = str(qv.resultant(e, x * x - 2, x).value)[:40]
    elif kind == "horner/UniPoly":
        out = f"degree {{qv.UniPoly.from_symbolic(e, x).degree()}}"
    elif kind == "horner/MultiPoly":
        out = f"{{str(qv.MultiPoly.from_symbolic(e, [x])).count('+') + 1}} terms"
    else:
        out = f"{{len(qv.poly_normal(e, [x]).node()[1])}} terms"
except Exception as exc:
    out = f"{{type(exc).__name__}}: {{str(exc).splitlines()[0][:60]}}"
seconds = time.perf_counter() - start
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024, round(seconds, 3), out)
'''

CASES = [("sum/simplify_expanded", 100_000), ("sum/resultant", 100_000), ("horner/UniPoly", 10_000),
         ("horner/MultiPoly", 10_000), ("horner/poly_normal", 10_000)]


def run(kind, n, timeout):
    try:
        done = subprocess.run([sys.executable, "-c", CASE.format(kind=kind, n=n)], capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None, f"no answer within {timeout} s"
    if done.returncode != 0:
        return None, None, (done.stderr.strip().splitlines() or ["died"])[-1][:60]
    mib, seconds, out = done.stdout.split(" ", 2)
    return int(mib), float(seconds), out.strip()


def main():
    timeout = float(sys.argv[1]) if len(sys.argv) > 1 else 120
    base, _, _ = run("horner/UniPoly", 1, timeout)
    print(f"{'case':>22} {'n':>7} {'peak MiB':>9} {'seconds':>8}  result")
    for kind, n in CASES:
        mib, seconds, out = run(kind, n, timeout)
        shown = f"{mib - base:9d}" if mib is not None else f"{'-':>9}"
        secs = f"{seconds:8.3f}" if seconds is not None else f"{'-':>8}"
        print(f"{kind:>22} {n:>7} {shown} {secs}  {out}")


if __name__ == "__main__":
    main()
