"""The formula corpus repeated to 100,000 formulas through PyPI's latex2mathml
(display and inline in turn, as the C++ side does): formulas per second, best
of three runs, timed after import; the peak resident memory of the process."""
import resource
import sys
import time

from latex2mathml.converter import convert

FORMULAS = 100_000


def main() -> None:
    with open(sys.argv[1], encoding="utf-8") as f:
        corpus = [line.rstrip("\n") for line in f if line.strip()]
    best = 0.0
    failed = 0
    for _ in range(3):
        failed = 0
        t0 = time.perf_counter()
        for i in range(FORMULAS):
            try:
                convert(corpus[i % len(corpus)], display="block" if i % 2 == 0 else "inline")
            except Exception:  # noqa: BLE001 - a formula it cannot read still costs its time
                failed += 1
        best = max(best, FORMULAS / (time.perf_counter() - t0))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"latex2mathml   {best:10.0f} formulas/s  peak {peak:6.1f} MiB  ({failed} formulas failed per run)")


if __name__ == "__main__":
    main()
