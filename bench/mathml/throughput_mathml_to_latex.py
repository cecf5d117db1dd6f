"""The same MathML (one formula a line, as mathml_throughput writes it)
repeated to 100,000 formulas through PyPI's mathml-to-latex: formulas per
second, best of three runs, timed after import; the peak resident memory of
the process."""
import resource
import sys
import time

from mathml_to_latex.converter import MathMLToLaTeX

FORMULAS = 100_000


def main() -> None:
    with open(sys.argv[1], encoding="utf-8") as f:
        formulas = [line.rstrip("\n") for line in f if line.strip()]
    converter = MathMLToLaTeX()
    best = 0.0
    failed = 0
    for _ in range(3):
        failed = 0
        t0 = time.perf_counter()
        for i in range(FORMULAS):
            try:
                converter.convert(formulas[i % len(formulas)])
            except Exception:  # noqa: BLE001 - a formula it cannot read still costs its time
                failed += 1
        best = max(best, FORMULAS / (time.perf_counter() - t0))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"mathml-to-latex {best:9.0f} formulas/s  peak {peak:6.1f} MiB  ({failed} formulas failed per run)")


if __name__ == "__main__":
    main()
