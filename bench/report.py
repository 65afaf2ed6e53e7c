#!/usr/bin/env python3
"""Turns one Google Benchmark JSON run of bench_integral into Markdown
tables of times and ratios, and a data file for the scaling plot.

    report.py run.json table.md scaling.dat [compiler] [cpu]

Every time is the fastest of the repetitions. The data kinds, in their
order and with what each is, come from the run's context, where
bench_integral's table of kinds puts them. Columns:
  <path> ms          milliseconds per call (rescaling and accumulation)
  floor ms           the avx2 floor: one compare-and-add pass over n x n
                     (threshold, element) pairs, on the random data
  literal / avx2     how many times faster the library is than the
                     step-by-step evaluation
  <path> / floor     the path's time in avx2 floors at the same n
  sse2 / avx2        the baseline path against AVX2
  portable / sse2    the portable path against the baseline
  ps per pair        picoseconds per (row, term) pair, time / n^2
and, where the run has the avx512 path (a CPU with AVX-512F), each kind in
avx512 floors (one compare into a mask and masked add per vector, 8 chains
of 8 lanes, on the random data) and against avx2 on the same data.
"""
import json
import sys

# The line of the table page after which it is written by hand.
HAND_WRITTEN = "<!-- Written by hand from here on; bench/report.py keeps it. -->"


def data_kinds(ctx, times):
    """The data kinds in the benchmark's order, each with its summary, from
    the run's context; for a run without them, the kinds its names hold."""
    names = ctx.get("data_kinds", "").split()
    if not names:
        found = {kind for path, kind, n in times if kind != "floor"}
        names = sorted(found, key=lambda k: (k != "random", k))
    return [(k, ctx.get(f"data_kind:{k}", "")) for k in names]


def main(run_path, table_path, data_path, compiler="(not given)", cpu=""):
    with open(run_path) as f:
        run = json.load(f)
    ctx = run.get("context", {})
    times = {}  # (path, kind, n) -> seconds per call; kind "floor" for floors
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "min":
            continue
        name = b.get("run_name", b["name"]).split("/repeats:")[0]
        parts = name.split("/")
        if parts[0] == "run_path" and len(parts) == 4:
            key = (parts[1], parts[2], int(parts[3]))
        elif parts[0] == "run_floor" and len(parts) == 3:
            key = (parts[1], "floor", int(parts[2]))
        else:
            continue
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        if b.get("run_type") == "aggregate" or key not in times:
            times[key] = b["real_time"] * scale
    sizes = sorted({n for path, kind, n in times if kind == "random" and path == "avx2"})
    kinds = data_kinds(ctx, times)
    kind_names = [k for k, summary in kinds]

    def t(path, kind, n):
        return times.get((path, kind, n))

    def ms(x):
        return "" if x is None else f"{x * 1e3:.3f}"

    def ratio(a, b):
        return "" if a is None or b is None else f"{a / b:.2f}"

    def per_pair(x, n):
        return "" if x is None else f"{x / (n * n) * 1e12:.0f}"

    floor = lambda n: t("avx2", "floor", n)
    lines = ["Measured with `bash bench/run_scaling.sh` (Google Benchmark, every benchmark in one "
             "process, repetitions interleaved, the fastest of five kept) on "
             f"{ctx.get('host_name', '?')}: {ctx.get('num_cpus', '?')} CPUs at "
             f"{ctx.get('mhz_per_cpu', '?')} MHz" + (f" ({cpu})" if cpu else "") +
             f"; compiler {compiler}, Release (-O3).", "",
             "Columns: `<path> ms` per call (rescaling and accumulation); `floor ms` one avx2 "
             "compare-and-add pass over n x n (threshold, element) pairs on the random data; "
             "`a / b` the ratio of two times at the same n; `ps per pair` the time over n^2.", "",
             "Data (scale factors in (0.5, 1.5), fractions in (0, 0.5); each kind as "
             "random but for what it says): " + "; ".join(f"`{k}` {summary}" if summary else f"`{k}`"
                                  for k, summary in kinds) + ".", "",
             "Random data:", "",
             "| n | literal ms | avx2 ms | sse2 ms | portable ms | floor ms | literal / avx2 | "
             "avx2 / floor | sse2 / avx2 | portable / sse2 | avx2 ps per pair |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for n in sizes:
        a, s, p = t("avx2", "random", n), t("sse2", "random", n), t("portable", "random", n)
        lines.append(
            f"| {n} | {ms(t('literal', 'random', n))} | {ms(a)} | {ms(s)} | {ms(p)} | "
            f"{ms(floor(n))} | {ratio(t('literal', 'random', n), a)} | {ratio(a, floor(n))} | "
            f"{ratio(s, a)} | {ratio(p, s)} | {per_pair(a, n)} |")
    lines += ["", "Each data kind in avx2 floors (the random data's floor at the same n), and "
              "sse2 against avx2 on it:", "",
              "| n | " + " | ".join(f"avx2 {k} / floor" for k in kind_names) + " | " +
              " | ".join(f"sse2 / avx2 {k}" for k in kind_names) + " |",
              "|---|" + "---|" * (2 * len(kind_names))]
    for n in sizes:
        cells = [ratio(t("avx2", k, n), floor(n)) for k in kind_names]
        cells += [ratio(t("sse2", k, n), t("avx2", k, n)) for k in kind_names]
        lines.append(f"| {n} | " + " | ".join(cells) + " |")
    floor512 = lambda n: t("avx512", "floor", n)
    sizes512 = [n for n in sizes if t("avx512", "random", n) is not None]
    if sizes512:
        lines += ["", "The avx512 path in avx512 floors (`run_floor/avx512`: a compare into a "
                  "mask and a masked add per vector, 8 chains of 8 lanes, on the random data), "
                  "and against avx2 on the same data:", "",
                  "| n | avx512 floor ms | avx512 random ms | avx512 floor / avx2 floor | " +
                  " | ".join(f"avx512 {k} / avx512 floor" for k in kind_names) + " | " +
                  " | ".join(f"avx512 / avx2 {k}" for k in kind_names) + " |",
                  "|---|---|---|---|" + "---|" * (2 * len(kind_names))]
        for n in sizes512:
            cells = [ms(floor512(n)), ms(t("avx512", "random", n)), ratio(floor512(n), floor(n))]
            cells += [ratio(t("avx512", k, n), floor512(n)) for k in kind_names]
            cells += [ratio(t("avx512", k, n), t("avx2", k, n)) for k in kind_names]
            lines.append(f"| {n} | " + " | ".join(cells) + " |")
    base = t("avx2", "random", 2048)
    if base is not None:
        lines.append("")
        for n in sizes:
            if n > 2048 and t("avx2", "random", n) is not None:
                growth = (t("avx2", "random", n) / (n * n)) / (base / (2048 * 2048))
                lines.append(f"Per-pair cost at n = {n} over n = 2048 (avx2, random): {growth:.2f}  ")
    # What the page holds below HAND_WRITTEN stays as it is.
    kept = ""
    try:
        with open(table_path) as f:
            old = f.read()
        if HAND_WRITTEN in old:
            kept = "\n" + old[old.index(HAND_WRITTEN):]
    except FileNotFoundError:
        pass
    with open(table_path, "w") as f:
        f.write("\n".join(lines) + "\n" + kept)

    columns = [("literal", "random"), ("avx2", "random"), ("sse2", "random"),
               ("portable", "random"), ("avx2", "floor"), ("avx2", "sorted"),
               ("avx2", "distinct64"), ("avx2", "nonnegative"), ("avx512", "random"),
               ("avx512", "floor")]
    with open(data_path, "w") as f:
        f.write("# n " + " ".join(f"{p}_{k}" for p, k in columns) +
                "  (seconds per call; - where not run)\n")
        for n in sizes:
            row = [t(p, k, n) for p, k in columns]
            f.write(f"{n} " + " ".join("-" if x is None else f"{x:.6e}" for x in row) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:6])
