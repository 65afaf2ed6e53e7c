"""The installed package gives the bits of the definition: against the plain
Python evaluation on seeded random hard cases (sizes across the vector
widths and the 128 elements from which the AVX2 path is taken), against the
calls the C++ test tree records, and against quorvel-run."""
import array
import csv
import io
import os
import random
import subprocess

import pytest

import plain_reference
import quorvel
from plain_reference import NAMES, bits

SIZES = [1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 64, 65, 127, 128, 131]
OUTPUTS = ("result", "weight", "coefficient")


def check_same(out, want, where):
    for name, got, expected in zip(OUTPUTS, out, want):
        assert bits(got) == bits(expected), f"{where}: {name} differs"


@pytest.mark.parametrize("n", SIZES)
def test_random_hard_cases_against_the_plain_definition(n):
    rng = random.Random(20240601 + n)
    # The largest sizes once, with a third of the terms active.
    for round in range(3 if n < 100 else 1):
        args = plain_reference.random_arguments(rng, n, None if n < 100 else 0.3)
        want = plain_reference.integral(**args)
        check_same(quorvel.integral(**args), want, f"n={n}, round {round}")
        inplace = {name: array.array("d", v) for name, v in args.items()}
        result = array.array("d", [7.0] * n)
        quorvel.integral_inplace(**inplace, result=result)
        check_same((result, inplace["weight"], inplace["coefficient"]), want,
                   f"n={n}, round {round}, in place")


def test_random_hard_cases_through_numpy(np):
    rng = random.Random(7)
    for n in (5, 40, 130):
        args = plain_reference.random_arguments(rng, n)
        want = plain_reference.integral(**args)
        check_same(quorvel.integral(**{k: np.array(v) for k, v in args.items()}), want, f"n={n}")


def test_calls_recorded_by_the_cpp_tests(environment_path):
    cases = plain_reference.read_case_file(environment_path("QUORVEL_CASES"))
    assert len(cases) > 10
    for index, (given, expected) in enumerate(cases):
        out = quorvel.integral(**given)
        check_same(out, [expected[name] for name in OUTPUTS],
                   f"case {index} (n={len(given['position'])})")


def large_example(examples):
    path = os.path.join(examples, "large_example.csv")
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return path, {name: [float(r[name]) for r in rows] for name in NAMES}


def test_same_bits_as_quorvel_run_on_the_large_example(environment_path):
    path, columns = large_example(environment_path("QUORVEL_EXAMPLES"))
    text = subprocess.run([environment_path("QUORVEL_RUN"), path], check=True,
                          capture_output=True).stdout.decode()
    rows = list(csv.DictReader(io.StringIO(text, newline="")))
    want = [[float(r[name]) for r in rows] for name in OUTPUTS]
    out = quorvel.integral(**columns)
    assert len(out.result) == 3000
    check_same(out, want, "large_example.csv")
