#!/usr/bin/env python3
"""Writes large_example.csv: 3000 rows for quorvel-run, the same every time.

    python3 examples/make_large_example.py > examples/large_example.csv

Positions repeat (ties are where the strict comparisons matter), a third of
the coefficients are zero, and a few entries are negative zeros, subnormal,
tiny or large. The label column has separators, quotes and line ends in it,
to pass through.
"""
import csv
import random
import sys

ROWS = 3000


def main():
    rng = random.Random(20240611)
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["id", "position", "bound", "weight", "scale_a", "fraction",
                  "scale_b", "coefficient", "label"])
    odd = [-0.0, 5e-324, 2.2250738585072014e-308, 1e-310, -1e-300, 123456789.0]
    for i in range(ROWS):
        position = rng.randrange(200) / 4
        bound = rng.uniform(-5, 55)
        weight = rng.choice(odd) if rng.random() < 0.02 else rng.uniform(-1, 3)
        scale_a = rng.uniform(0.5, 2)
        fraction = rng.uniform(-0.5, 0.9)
        scale_b = rng.choice([1.0, 0.1, 3.0, rng.uniform(-2, 2)])
        if rng.random() < 0.33:
            coefficient = 0.0
        elif rng.random() < 0.02:
            coefficient = rng.choice(odd)
        else:
            coefficient = rng.uniform(-10, 10)
        label = rng.choice(["plain", "with, comma", 'with "quotes"', "", "two\nlines"])
        out.writerow([f"e{i:04d}"] + [repr(v) for v in (position, bound, weight, scale_a,
                                                       fraction, scale_b, coefficient)] + [label])


if __name__ == "__main__":
    main()
