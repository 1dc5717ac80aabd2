"""What the benchmark scripts share: timing and optional peers."""
import importlib
import multiprocessing
import statistics
import time


def optional_import(name):
    """The module, or None when this peer is not installed."""
    try:
        return importlib.import_module(name)
    except ImportError:
        return None


def median_time(fn, repeats=5, min_total=0.2, long_call=None, clock=time.perf_counter):
    """Median seconds per call; calls are batched so each sample lasts a while.

    A first call longer than `long_call` seconds is taken as the answer alone.
    `clock` is wall time by default; time.process_time measures CPU time, which
    other work on a shared machine does not inflate."""
    start = clock()
    fn()
    once = clock() - start
    if long_call is not None and once > long_call:
        return once
    batch = max(1, int(min_total / max(once, 1e-9) / repeats))
    samples = []
    for _ in range(repeats):
        start = clock()
        for _ in range(batch):
            fn()
        samples.append((clock() - start) / batch)
    return statistics.median(samples)


def _put_result(queue, fn, args):
    queue.put(fn(*args))


def run_in_child(fn, args, limit_s):
    """fn(*args) in a forked child process: its (picklable) result, or None
    when it runs past limit_s seconds (the child is then killed) or dies. For
    peers that take minutes where we take milliseconds."""
    ctx = multiprocessing.get_context("fork")
    queue = ctx.Queue()
    child = ctx.Process(target=_put_result, args=(queue, fn, args))
    child.start()
    child.join(limit_s)
    if child.is_alive():
        child.kill()
        child.join()
        return None
    if child.exitcode != 0:
        return None  # the peer crashed (a deep recursion's stack gave out)
    return queue.get()


def mpmath_value(mpmath, e, z, funcs=None):
    """The value of a quorvane expression at its variable = z, by mpmath's
    principal branches: a function by its name in `funcs`, else mpmath's own
    of that name; an integer power as a power (a negative base stays real)."""
    n = e.node()
    kind = n[0]
    if kind == "symbol":
        return z
    if kind == "integer":
        return mpmath.mpf(int(n[1]))
    if kind == "rational":
        return mpmath.mpf(int(n[1])) / int(n[2])
    if kind == "add":
        return mpmath.fsum(mpmath_value(mpmath, c, z, funcs) for c in n[1])
    if kind == "mul":
        return mpmath.fprod(mpmath_value(mpmath, c, z, funcs) for c in n[1])
    if kind == "pow":
        p = n[2].node()
        if p[0] == "integer":
            return mpmath_value(mpmath, n[1], z, funcs) ** int(p[1])
        return mpmath.power(mpmath_value(mpmath, n[1], z, funcs), mpmath_value(mpmath, n[2], z, funcs))
    f = (funcs or {}).get(n[1]) or getattr(mpmath, n[1])
    return f(*(mpmath_value(mpmath, c, z, funcs) for c in n[2]))
