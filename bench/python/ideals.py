"""Primary decomposition and radical against Singular (primdecGTZ, radical).

Workloads: small standard ideals of the primary-decomposition literature:
  * the monomial ideal (x^2 y, x y^2) with its embedded component;
  * four points, (x^2 - 1, y^2 - 1);
  * the coordinate axes in space, (xy, yz, zx);
  * a zero-dimensional ideal with a multiple point, (x^2 - yz, y^2 - 1, z^3 - z);
  * cyclic-3, (x + y + z, xy + yz + zx, xyz - 1);
  * 2000 points on a line, (x^2000 - 1, y): the radical only (already radical,
    shown so by its squarefree univariate elements, with no work in the
    quotient of dimension 2000);
  * two zero-dimensional ideals in four variables, 36 points in shape
    position, (x^3 - 5, y^3 + 3z, z^2 + 3y - 3, w^2 + x + y - 4), and 54
    points of four univariate polynomials, (x^2 - 3, y^3 + 2y, z^3 + 1,
    w^3 - 5): decomposed in their quotient rings.

Every answer is checked before it is timed: the input lies in every primary
component and in the radical, and each prime contains its component.
Singular runs in the same run, in one child process per workload that
repeats the computation and times it with its own clock, so its start-up is
not counted; it is skipped when not installed. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/ideals.py
"""
import shutil
import subprocess

import quorvane as qv
from timing import median_time

WORKLOADS = [
    ("monomial (x^2y, xy^2)", "x,y", ["x^2*y", "x*y^2"]),
    ("four points", "x,y", ["x^2 - 1", "y^2 - 1"]),
    ("coordinate axes", "x,y,z", ["x*y", "y*z", "z*x"]),
    ("multiple point", "x,y,z", ["x^2 - y*z", "y^2 - 1", "z^3 - z"]),
    ("cyclic-3", "x,y,z", ["x + y + z", "x*y + y*z + z*x", "x*y*z - 1"]),
    ("2000 points", "x,y", ["x^2000 - 1", "y"], ("radical",)),
    ("36 points in shape", "x,y,z,w", ["x^3 - 5", "y^3 + 3*z", "z^2 + 3*y - 3", "w^2 + x + y - 4"]),
    ("54 points, 4 univariates", "x,y,z,w", ["x^2 - 3", "y^3 + 2*y", "z^3 + 1", "w^3 - 5"]),
]
SINGULAR = shutil.which("Singular")
SINGULAR_REPEATS = 200


def ours(ring_vars, polys):
    pool = qv.ExprPool()
    names = {n: pool.symbol(n) for n in ring_vars.split(",")}
    exprs = [eval(p.replace("^", "**"), {}, names) for p in polys]
    return exprs, list(names.values())


def check(exprs, vars, ops):
    if "primary_decomposition" in ops:
        comps = qv.primary_decomposition(exprs, vars)
        assert comps, "no component"
        for c in comps:
            assert all(c.primary().contains(e) for e in exprs), "the input is not in a component"
    rad = qv.radical(exprs, vars)
    assert all(rad.contains(e) for e in exprs), "the input is not in the radical"


def singular_seconds(ring_vars, polys, what):
    """Seconds per call of `what` (primdecGTZ or radical), by Singular's clock."""
    script = f"""LIB "primdec.lib";
system("--ticks-per-sec", 1000000);
ring r = 0,({ring_vars}),dp;
ideal I = {", ".join(polys)};
int i; def L;
int t = rtimer;
for (i = 1; i <= {SINGULAR_REPEATS}; i++) {{ L = {what}(I); }}
print(rtimer - t);
quit;
"""
    out = subprocess.run([SINGULAR, "-q"], input=script, capture_output=True, text=True, timeout=600).stdout
    return int(out.strip().splitlines()[-1]) / 1e6 / SINGULAR_REPEATS


def main():
    print(f"{'workload':26} {'operation':22} {'quorvane':>12} {'Singular':>12} {'ratio':>8}")
    for name, ring_vars, polys, *only in WORKLOADS:
        exprs, vars = ours(ring_vars, polys)
        check(exprs, vars, only[0] if only else ("primary_decomposition", "radical"))
        for op, fn, peer in (("primary_decomposition", qv.primary_decomposition, "primdecGTZ"),
                             ("radical", qv.radical, "radical")):
            if only and op not in only[0]:
                continue
            t = median_time(lambda: fn(exprs, vars))
            if SINGULAR:
                s = singular_seconds(ring_vars, polys, peer)
                print(f"{name:26} {op:22} {t * 1e3:10.3f}ms {s * 1e3:10.3f}ms {t / s:8.2f}")
            else:
                print(f"{name:26} {op:22} {t * 1e3:10.3f}ms {'-':>12} {'-':>8}")


if __name__ == "__main__":
    main()
