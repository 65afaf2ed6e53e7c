"""Shared set-up of the tests of the installed quorvel package.

Run from outside the source tree, with the package installed (see
python/run_tests.sh). Environment:
  QUORVEL_TEST_NUMPY=block  runs everything with numpy made unimportable;
  QUORVEL_REQUIRE_ALL=1     fails (instead of skipping) what cannot run here:
                            the numpy cases, and the comparisons below;
  QUORVEL_RUN, QUORVEL_EXAMPLES  quorvel-run and the examples folder, to
                            compare bits with the command-line host;
  QUORVEL_CASES             a file of recorded calls written by the C++ test
                            tree (tests/write_cases.cpp), to replay.
"""
import os
import sys

import pytest

if os.environ.get("QUORVEL_TEST_NUMPY") == "block":
    sys.modules["numpy"] = None  # import numpy now raises ImportError

REQUIRE_ALL = os.environ.get("QUORVEL_REQUIRE_ALL") == "1"


def unavailable(why):
    """Fails under QUORVEL_REQUIRE_ALL=1, skips otherwise."""
    if REQUIRE_ALL:
        pytest.fail(why + " (QUORVEL_REQUIRE_ALL=1)")
    pytest.skip(why)


@pytest.fixture
def np():
    """numpy, for the cases that need it."""
    if os.environ.get("QUORVEL_TEST_NUMPY") == "block":
        pytest.skip("numpy is blocked in this run")
    try:
        import numpy
    except ImportError:
        unavailable(f"numpy cannot be imported by {sys.executable}")
    return numpy


@pytest.fixture
def environment_path():
    """The path an environment variable names, for the comparisons."""
    def get(name):
        value = os.environ.get(name)
        if not value or not os.path.exists(value):
            unavailable(f"{name} does not name an existing path")
        return value
    return get
