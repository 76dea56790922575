"""The benchmark runs through, with tiny counts, against the driver on a private Derby.

    python3 smoke.py LIBRARY BENCHMARK

Its figures mean nothing at these counts; what is checked is that every work runs, that the rows
come back as they went in, and that the table is printed whole.
"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "clients"))
import harness  # noqa: E402

WORK = ["fetch", "the same", "array insert", "chained insert", "column-wise insert", "exchanges",
        "CPU a query", "peak MiB", "threads", "1 INTEGER", "6 mixed", "50 columns",
        "VARCHAR(1000)", "SQLGetData", "single-row insert", "KiB pieces", "SQLTables",
        "SQLColumns", "scrolled fetch"]


# Each part that `--only` runs alone, and the lines it prints.
PARTS = {"catalog": ["SQLTables", "SQLColumns"], "scroll": ["scrolled fetch", "peak MiB"],
         "threads": ["threads"]}


def main(library, program):
    setup = harness.Setup(library)
    counts = ["--rows", "1500", "--inserts", "1000", "--big", "3000", "--small", "1500",
              "--queries", "20", "--threads", "2", "--repeats", "1", "--lob", "100000", "--wide",
              "500", "--singles", "500", "--stream", "300000", "--catalog", "2", "--scrolls", "20"]
    runs = [([], WORK)] + [(["--only", part], lines) for part, lines in PARTS.items()]
    failures = []
    try:
        for options, lines in runs:
            done = subprocess.run([program, *counts, *options, setup.by_driver()],
                                  capture_output=True, text=True, timeout=120)
            print(done.stdout, done.stderr)
            missing = [work for work in lines if work not in done.stdout]
            if done.returncode != 0 or missing:
                what = " ".join(options) or "the whole run"
                failures.append(f"{what}: status {done.returncode}, missing {missing}")
    finally:
        setup.close()
    if failures:
        sys.exit(f"the benchmark failed ({'; '.join(failures)})")


if __name__ == "__main__":
    main(*sys.argv[1:])
