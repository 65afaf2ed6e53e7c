"""The Python module python/quorvel.py against the built library.

Environment (set by CTest): QUORVEL_PYTHON_DIR (the module's folder),
QUORVEL_LIBRARY (the built library), QUORVEL_NO_INTEGRAL (a library without
the symbol), QUORVEL_RUN and QUORVEL_EXAMPLES (quorvel-run and the examples,
to compare bits), and QUORVEL_TEST_NUMPY: "block" runs with numpy made
unimportable, "require" runs the numpy cases, which fail when numpy is
missing and QUORVEL_REQUIRE_ALL=1, and otherwise skip with exit status 77.
"""
import array
import csv
import importlib.util
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

MODE = os.environ.get("QUORVEL_TEST_NUMPY", "")
if MODE == "block":
    sys.modules["numpy"] = None  # import numpy now raises ImportError

sys.path.insert(0, os.environ["QUORVEL_PYTHON_DIR"])
import quorvel  # noqa: E402

try:
    import numpy
except ImportError:
    numpy = None

LIBRARY = os.environ["QUORVEL_LIBRARY"]
NAMES = ("position", "bound", "weight", "scale_a", "fraction", "scale_b", "coefficient")
WORKED = dict(position=[1, 2, 3], bound=[2.5, 3.5, 1.5], weight=[1, 2, 4],
              scale_a=[1, 2, 1], fraction=[0, 0.5, 0], scale_b=[1, 1, 3],
              coefficient=[1, 0, 2])
WORKED_OUT = dict(result=[0, 7, 15], weight=[1, 8, 4], coefficient=[1, 0, 6])
MISSING = os.path.join(tempfile.gettempdir(), "no-such-dir", "quorvel.so")


def bits(values):
    """The 64 bits of each value; every NaN alike."""
    return [b"nan" if math.isnan(x) else struct.pack("<d", x) for x in values]


def large_example():
    """The columns of examples/large_example.csv as lists of floats."""
    path = os.path.join(os.environ["QUORVEL_EXAMPLES"], "large_example.csv")
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return path, {name: [float(r[name]) for r in rows] for name in NAMES}


def quorvel_run_output(path):
    out = subprocess.run([os.environ["QUORVEL_RUN"], path], check=True,
                         capture_output=True).stdout.decode()
    rows = list(csv.DictReader(io.StringIO(out, newline="")))
    return {name: [float(r[name]) for r in rows] for name in ("result", "weight", "coefficient")}


class Huge:
    """Claims more elements than a 32-bit count holds; has none."""

    def __len__(self):
        return 2**31

    def __getitem__(self, i):
        raise AssertionError("read before the count was checked")


class without_numpy(unittest.TestCase):
    def check_worked(self, out):
        for name, want in WORKED_OUT.items():
            self.assertEqual(bits(getattr(out, name)), bits(want), name)

    def test_numpy_is_not_needed(self):
        if MODE == "block":
            self.assertIsNone(numpy)
        out = quorvel.integral(**WORKED, library=LIBRARY)
        self.assertIsInstance(out.result, array.array)
        self.check_worked(out)

    def test_copying_form_takes_any_float64_sequence(self):
        kinds = {
            "list": list,
            "tuple": tuple,
            "array": lambda v: array.array("d", v),
            "memoryview": lambda v: memoryview(array.array("d", v)),
            "read-only buffer": lambda v: memoryview(array.array("d", v).tobytes()).cast("d"),
            "strided view": lambda v: memoryview(array.array("d", [x for x in v for _ in (0, 1)]))[::2],
        }
        for kind, make in kinds.items():
            args = {name: make(v) for name, v in WORKED.items()}
            before = {name: bits(v) for name, v in args.items()}
            out = quorvel.integral(**args, library=LIBRARY)
            self.check_worked(out)
            for name, v in args.items():
                self.assertEqual(bits(v), before[name], f"{kind}: {name} was changed")

    def test_inplace_form_writes_into_the_callers_buffers(self):
        args = {name: array.array("d", v) for name, v in WORKED.items()}
        args["position"] = memoryview(bytes(args["position"])).cast("d")  # only read
        result = array.array("d", [9.0, 9.0, 9.0])
        self.assertIsNone(quorvel.integral_inplace(**args, result=result, library=LIBRARY))
        self.assertEqual(bits(result), bits(WORKED_OUT["result"]))
        self.assertEqual(bits(args["weight"]), bits(WORKED_OUT["weight"]))
        self.assertEqual(bits(args["coefficient"]), bits(WORKED_OUT["coefficient"]))

    def test_signed_zeros_and_nan_keep_their_bits(self):
        # weight -0 is not rescaled; a NaN coefficient is nonzero and rescaled.
        out = quorvel.integral([1.0, 2.0], [5.0, 5.0], [1.0, -0.0], [1.0, 1.0],
                               [0.5, 0.5], [-1.0, 1.0], [float("nan"), -0.0],
                               library=LIBRARY)
        self.assertEqual(bits(out.weight), bits([4.0, -0.0]))
        self.assertTrue(math.isnan(out.coefficient[0]))
        self.assertEqual(bits(out.coefficient[1:]), bits([-0.0]))
        self.assertEqual(bits(out.result), bits([0.0, float("nan")]))

    def test_empty_arrays(self):
        out = quorvel.integral(*([[]] * 7), library=LIBRARY)
        self.assertEqual(len(out.result), 0)

    def test_rejects_bad_arguments_before_loading_the_library(self):
        def worked(**changes):
            args = {name: array.array("d", v) for name, v in WORKED.items()}
            args.update(changes)
            return args

        readonly = memoryview(array.array("d", [1, 2, 4]).tobytes()).cast("d")
        strided = memoryview(array.array("d", [1, 0, 2, 0, 4, 0]))[::2]
        square = memoryview(array.array("d", [1, 2, 3, 4])).cast("B").cast("d", (2, 2))
        cases = [
            ("unequal lengths", quorvel.integral, worked(bound=[1.0, 2.0]),
             ValueError, r"differ in length.*bound=2"),
            ("unequal lengths in place", quorvel.integral_inplace,
             worked(result=array.array("d", [0.0])), ValueError, "differ in length"),
            ("float32 buffer", quorvel.integral, worked(fraction=array.array("f", [0, 0, 0])),
             TypeError, r"fraction: expected float64.*'f'"),
            ("int64 buffer in place", quorvel.integral_inplace,
             worked(weight=array.array("q", [1, 2, 4]), result=array.array("d", [0] * 3)),
             TypeError, "weight: expected float64"),
            ("text in a list", quorvel.integral, worked(scale_a=[1.0, "2", 3.0]),
             TypeError, "scale_a: expected real numbers"),
            ("not a sequence", quorvel.integral, worked(scale_b=3.0), TypeError,
             "scale_b: expected a sequence"),
            ("list in place", quorvel.integral_inplace,
             worked(result=[0.0, 0.0, 0.0]), TypeError, "result: integral_inplace needs a float64 buffer"),
            ("read-only weight in place", quorvel.integral_inplace,
             worked(weight=readonly, result=array.array("d", [0] * 3)), ValueError,
             "weight: the buffer is read-only"),
            ("strided coefficient in place", quorvel.integral_inplace,
             worked(coefficient=strided, result=array.array("d", [0] * 3)), ValueError,
             "coefficient: the buffer is not contiguous"),
            ("two dimensions", quorvel.integral, worked(**{n: square for n in NAMES}),
             ValueError, "one-dimensional"),
            ("over 2^31-1 elements", quorvel.integral, {n: Huge() for n in NAMES},
             ValueError, "2147483648 elements: integral takes at most 2147483647"),
            ("over 2^31-1 in place", quorvel.integral_inplace,
             {n: Huge() for n in NAMES + ("result",)}, ValueError, "at most 2147483647"),
        ]
        for name, fn, args, error, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(error, message):
                    fn(**args, library=MISSING)

    def test_library_errors(self):
        with self.assertRaisesRegex(OSError, "cannot load the quorvel library"):
            quorvel.integral(**WORKED, library=MISSING)
        with self.assertRaisesRegex(OSError, "has no symbol 'integral'"):
            quorvel.integral(**WORKED, library=os.environ["QUORVEL_NO_INTEGRAL"])

    def test_finds_the_library_beside_the_module(self):
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(os.path.join(os.environ["QUORVEL_PYTHON_DIR"], "quorvel.py"), d)
            name = {"win32": "quorvel.dll", "darwin": "quorvel.dylib"}.get(sys.platform, "quorvel.so")
            shutil.copy(LIBRARY, os.path.join(d, name))
            found = importlib.util.spec_from_file_location("quorvel_copy", os.path.join(d, "quorvel.py"))
            module = importlib.util.module_from_spec(found)
            found.loader.exec_module(module)
            self.check_worked(module.integral(**WORKED))

    def test_same_bits_as_quorvel_run_on_the_large_example(self):
        path, columns = large_example()
        want = quorvel_run_output(path)
        out = quorvel.integral(**columns, library=LIBRARY)
        self.assertEqual(len(out.result), 3000)
        for name in ("result", "weight", "coefficient"):
            self.assertEqual(bits(getattr(out, name)), bits(want[name]), name)


class with_numpy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if numpy is not None:
            return
        if MODE == "require" and os.environ.get("QUORVEL_REQUIRE_ALL") == "1":
            raise AssertionError("numpy cannot be imported by " + sys.executable)
        raise unittest.SkipTest("numpy is not importable here")

    def worked(self):
        return {name: numpy.array(v, dtype=numpy.float64) for name, v in WORKED.items()}

    def test_inplace_writes_into_numpy_arrays(self):
        args = self.worked()
        weight, coefficient = args["weight"], args["coefficient"]
        result = numpy.full(3, 9.0)
        args["bound"].flags.writeable = False  # read-only is fine for what is only read
        quorvel.integral_inplace(**args, result=result, library=LIBRARY)
        self.assertIs(args["weight"], weight)
        self.assertEqual(bits(weight), bits(WORKED_OUT["weight"]))
        self.assertEqual(bits(coefficient), bits(WORKED_OUT["coefficient"]))
        self.assertEqual(bits(result), bits(WORKED_OUT["result"]))

    def test_copying_form_returns_numpy_arrays_and_leaves_inputs(self):
        args = self.worked()
        args["position"] = numpy.array([1.0, 0.0, 2.0, 0.0, 3.0, 0.0])[::2]  # strided
        args["scale_a"] = [1, 2, 1]
        out = quorvel.integral(**args, library=LIBRARY)
        for name, want in WORKED_OUT.items():
            value = getattr(out, name)
            self.assertIsInstance(value, numpy.ndarray, name)
            self.assertEqual(value.dtype, numpy.float64)
            self.assertEqual(bits(value), bits(want), name)
        self.assertEqual(bits(args["weight"]), bits(WORKED["weight"]))
        self.assertEqual(bits(args["coefficient"]), bits(WORKED["coefficient"]))

    def test_rejects_what_inplace_cannot_write(self):
        cases = {
            "strided": (numpy.zeros(6)[::2], ValueError, "not contiguous"),
            "read-only": (numpy.zeros(3), ValueError, "read-only"),
            "int64": (numpy.zeros(3, dtype=numpy.int64), TypeError, "float64"),
            "float32": (numpy.zeros(3, dtype=numpy.float32), TypeError, "float64"),
            "big-endian": (numpy.zeros(3, dtype=">f8" if sys.byteorder == "little" else "<f8"),
                           TypeError, "float64"),
        }
        cases["read-only"][0].flags.writeable = False
        for name, (result, error, message) in cases.items():
            with self.subTest(name):
                with self.assertRaisesRegex(error, message):
                    quorvel.integral_inplace(**self.worked(), result=result, library=MISSING)

    def test_same_bits_as_quorvel_run_on_the_large_example(self):
        path, columns = large_example()
        want = quorvel_run_output(path)
        out = quorvel.integral(**{n: numpy.array(v) for n, v in columns.items()}, library=LIBRARY)
        for name in ("result", "weight", "coefficient"):
            self.assertEqual(bits(getattr(out, name)), bits(want[name]), name)


if __name__ == "__main__":
    outcome = unittest.main(exit=False, verbosity=2).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    if MODE == "require" and numpy is None:
        sys.exit(77)  # CTest reports the numpy cases as skipped
