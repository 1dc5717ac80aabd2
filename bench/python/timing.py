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
