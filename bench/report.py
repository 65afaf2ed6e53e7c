#!/usr/bin/env python3
"""Turns one Google Benchmark JSON run of bench_integral into a Markdown
table of times and ratios, and a data file for the scaling plot.

    report.py run.json table.md scaling.dat
"""
import json
import sys


def main(run_path, table_path, data_path):
    with open(run_path) as f:
        run = json.load(f)
    times = {}  # (kind, n) -> seconds per call
    for b in run["benchmarks"]:
        # The fastest of the repetitions where there are several.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "min":
            continue
        name = b.get("run_name", b["name"])  # run_path/avx2/2048
        name = name.split("/repeats:")[0]
        if name.count("/") != 2:
            continue
        family, kind, n = name.split("/")
        kind = ("floor_" if family == "run_floor" else "") + kind
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        key = (kind, int(n))
        if b.get("run_type") == "aggregate" or key not in times:
            times[key] = b["real_time"] * scale
    sizes = sorted({n for kind, n in times if kind in ("literal", "avx2", "sse2", "portable")})

    def t(kind, n):
        return times.get((kind, n))

    def ms(x):
        return "" if x is None else f"{x * 1e3:.3f}"

    def ratio(a, b):
        return "" if a is None or b is None else f"{a / b:.2f}"

    def per_pair(kind, n):
        x = t(kind, n)
        return "" if x is None else f"{x / (n * n) * 1e12:.0f}"

    lines = [
        "| n | literal ms | avx2 ms | sse2 ms | floor (avx2) ms | literal / avx2 | avx2 / floor | sse2 / avx2 | avx2 signed / avx2 | avx2 ps per pair | sse2 ps per pair |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for n in sizes:
        lines.append(
            f"| {n} | {ms(t('literal', n))} | {ms(t('avx2', n))} | {ms(t('sse2', n))} | "
            f"{ms(t('floor_avx2', n))} | {ratio(t('literal', n), t('avx2', n))} | "
            f"{ratio(t('avx2', n), t('floor_avx2', n))} | {ratio(t('sse2', n), t('avx2', n))} | "
            f"{ratio(t('avx2_signed_weights', n), t('avx2', n))} | "
            f"{per_pair('avx2', n)} | {per_pair('sse2', n)} |")
    base = t("avx2", 2048)
    if base is not None:
        for n in sizes:
            if n > 2048 and t("avx2", n) is not None:
                growth = (t("avx2", n) / (n * n)) / (base / (2048 * 2048))
                lines.append("")
                lines.append(f"Per-pair cost at n = {n} over n = 2048 (avx2): {growth:.2f}")
    with open(table_path, "w") as f:
        f.write("\n".join(lines) + "\n")

    kinds = ["literal", "avx2", "sse2", "portable", "floor_avx2"]
    with open(data_path, "w") as f:
        f.write("# n " + " ".join(kinds) + "  (seconds per call; - where not run)\n")
        for n in sizes:
            row = [t(k, n) for k in kinds]
            f.write(f"{n} " + " ".join("-" if x is None else f"{x:.6e}" for x in row) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
