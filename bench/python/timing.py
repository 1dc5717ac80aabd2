"""The timing helper the benchmark scripts share."""
import statistics
import time


def median_time(fn, repeats=5, min_total=0.2):
    """Median seconds per call; calls are batched so each sample lasts a while."""
    start = time.perf_counter()
    fn()
    once = time.perf_counter() - start
    batch = max(1, int(min_total / max(once, 1e-9) / repeats))
    samples = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(batch):
            fn()
        samples.append((time.perf_counter() - start) / batch)
    return statistics.median(samples)
