"""Timing and printing shared by the Python benchmarks."""

from __future__ import annotations

import gc
import statistics
import time

import generate


def timed(fn) -> float:
    """Seconds for one call; the result is released outside the timing."""
    gc.collect()
    start = time.perf_counter()
    result = fn()
    elapsed = time.perf_counter() - start
    del result
    gc.collect()
    return elapsed


def interleaved(datasets: dict, measurements_of, repeat: int, warmup: int = 0) -> dict:
    """Times of every measurement of every dataset, one round over all of
    them after another, so that a drift of the machine touches each alike.
    The warm-up rounds (for a JIT) are not kept."""
    runs = {key: {} for key in datasets}
    for round_ in range(warmup + repeat):
        for key, data in datasets.items():
            for name, fn in measurements_of(data, key[1]).items():
                elapsed = timed(fn)
                if round_ >= warmup:
                    runs[key].setdefault(name, []).append(elapsed)
    return runs


def print_medians(datasets: dict, runs: dict, labels: dict) -> dict:
    """Prints a table of the medians and minima; gives the medians keyed by
    (size, encoding, measurement)."""
    header = (f"{'file':<30} {'MB':>7}  {'measurement':<29} {'median ms':>10} {'min ms':>10} "
              f"{'MB/s':>8} {'us/doc':>8}")
    print(header)
    print("-" * len(header))
    medians = {}
    for (size, encoding), data in datasets.items():
        name = generate.file_name(size, encoding)
        for m, label in labels.items():
            times = runs[(size, encoding)][m]
            med, low = statistics.median(times), min(times)
            medians[(size, encoding, m)] = med
            print(f"{name:<30} {len(data) / 1e6:>7.1f}  {label:<29} {med * 1e3:>10.2f} {low * 1e3:>10.2f} "
                  f"{len(data) / 1e6 / med:>8.0f} {med * 1e6 / size:>8.2f}")
        print()
    return medians


def target_line(label: str, value: float, target: float | None) -> None:
    verdict = "" if target is None else f"(target <= {target:g}: {'met' if value <= target else 'MISSED'})"
    print(f"  {label:<58} {value:>7.3f}  {verdict}")
