"""quorvel-run end to end: the worked example, a round trip, each kind of bad
input, and the table forms (header only, TSV, quoted fields).

Environment (set by CTest): QUORVEL_RUN (the program), QUORVEL_EXAMPLES
(the examples folder), QUORVEL_NO_INTEGRAL (a library without `integral`),
QUORVEL_VERSION (the project version).
"""
import csv
import io
import math
import os
import struct
import subprocess
import tempfile
import unittest

RUN = os.environ["QUORVEL_RUN"]
EXAMPLES = os.environ["QUORVEL_EXAMPLES"]
HEADER = "id,position,bound,weight,scale_a,fraction,scale_b,coefficient"
WORKED_OUT = (HEADER + ",result\n"
              "a,1,2.5,1,1,0,1,1,0\n"
              "b,2,3.5,8,2,0.5,1,0,7\n"
              "c,3,1.5,4,1,0,3,6,15\n")


def run(*args, stdin=b""):
    return subprocess.run([RUN, *args], input=stdin, capture_output=True)


def bits(text):
    x = float(text)
    return "nan" if math.isnan(x) else struct.pack("<d", x)


def rows_of(text):
    return list(csv.DictReader(io.StringIO(text, newline="")))


class quorvel_run(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name, contents=None):
        p = os.path.join(self.dir.name, name)
        if contents is not None:
            with open(p, "wb") as f:
                f.write(contents.encode() if isinstance(contents, str) else contents)
        return p

    def ok(self, *args, stdin=b""):
        r = run(*args, stdin=stdin)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(r.stderr, b"", "nothing on a standard error that is not a terminal")
        return r.stdout.decode()

    def test_worked_example(self):
        example = os.path.join(EXAMPLES, "worked_example.csv")
        with open(example, "rb") as f:
            text = f.read()
        self.assertEqual(self.ok(example), WORKED_OUT)
        self.assertEqual(self.ok("-", stdin=text), WORKED_OUT)
        self.assertEqual(self.ok(stdin=text), WORKED_OUT)
        library = os.path.join(os.path.dirname(RUN), "quorvel.so")
        self.assertEqual(self.ok("--library", library, example), WORKED_OUT)
        out = self.path("out.csv", "old contents\n")
        self.assertEqual(self.ok(example, "-o", out), "")
        with open(out) as f:
            self.assertEqual(f.read(), WORKED_OUT)
        self.assertEqual(os.listdir(self.dir.name), ["out.csv"])

    def test_round_trip_reads_back_the_same_bits(self):
        first = self.ok(os.path.join(EXAMPLES, "large_example.csv"))
        second = self.ok(stdin=first.encode())
        a, b = rows_of(first), rows_of(second)
        self.assertEqual(len(a), 3000)
        self.assertEqual(len(b), 3000)
        for x, y in zip(a, b):
            # Written text is a fixed point: it reads back to the same bits
            # and is written the same way again.
            for name in ("id", "label", "position", "bound", "scale_a", "fraction", "scale_b"):
                self.assertEqual(x[name], y[name], name)
            # The second run rescales the first run's output once more.
            w, f = float(x["weight"]), float(x["fraction"])
            self.assertEqual(bits(y["weight"]), bits(repr(w / ((1.0 - f) * (1.0 - f)) if w != 0 else w)))
            c = float(x["coefficient"])
            scale = float(x["scale_a"]) * float(x["scale_b"])
            self.assertEqual(bits(y["coefficient"]), bits(repr(scale * c if c != 0 else c)))
            self.assertEqual(list(y), list(x), "same columns, result filled in place")

    def test_bad_input_names_line_and_column_and_writes_nothing(self):
        header = HEADER + "\n"
        good = "a,1,2,3,4,0.5,6,7\n"
        cases = [
            ("missing column", "id,position,bound,weight,scale_a,fraction,coefficient\n" + good,
             [], r'in\.csv:1: column "scale_b" is missing from the header'),
            ("duplicated column", "bound," + header + "9," + good, [],
             r'in\.csv:1: column "bound" appears twice \(fields 1 and 4\)'),
            ("not a number", header + good + good + "b,1,2,3,4,0.5,6,7\r\nc,1,2,abc,4,5,6,7\n", [],
             r'in\.csv:5: column "weight": "abc" is not a number'),
            ("out of range", header + "a,1,2,3,4,5,6,-1e999\n", [],
             r'in\.csv:2: column "coefficient": "-1e999" is out of the range'),
            ("too few fields", header + good + "b,1,2\n", [],
             r'in\.csv:3: 3 fields where the header has 8 \(no field for column "weight"\)'),
            ("too many fields", header + "b,1,2,3,4,5,6,7,8\n", [],
             r'in\.csv:2: 9 fields where the header has 8 \(an extra field after column "coefficient"\)'),
            ("unclosed quote", header + good + '"open,1,2,3,4,5,6,7\n', [],
             r"in\.csv:3: a quoted field is not closed"),
            ("empty input", "", [], r"in\.csv:1: the input is empty"),
            ("unreadable input", None, [], r"cannot open .*in\.csv: No such file"),
            ("library cannot be loaded", header + good, ["--library", self.path("nothing.so")],
             r"cannot load the library .*nothing\.so"),
            ("library without integral", header + good, ["--library", os.environ["QUORVEL_NO_INTEGRAL"]],
             r'has no symbol "integral"'),
        ]
        for name, text, options, message in cases:
            with self.subTest(name):
                source = self.path("in.csv", text) if text is not None else self.path("in.csv")
                if text is None and os.path.exists(source):
                    os.remove(source)
                out = self.path("out.csv", "keep me\n")
                r = run(*options, source, "-o", out)
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(r.stdout, b"")
                stderr = r.stderr.decode()
                self.assertRegex(stderr, r"\Aquorvel-run: .*" + message)
                self.assertEqual(stderr.count("\n"), 1, stderr)
                with open(out) as f:
                    self.assertEqual(f.read(), "keep me\n")
                self.assertEqual(sorted(os.listdir(self.dir.name)),
                                 sorted(["out.csv"] + (["in.csv"] if text is not None else [])),
                                 "no temporary left behind")
                # To standard output: nothing written either.
                r = run(*options, source)
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(r.stdout, b"")

    def test_header_only(self):
        self.assertEqual(self.ok(stdin=(HEADER + "\r\n").encode()), HEADER + ",result\n")

    def test_tsv(self):
        tsv = HEADER.replace(",", "\t") + "\n" + "x\ty\t1\t2.5\t1\t1\t0\t1\t1\n".replace("x\ty", '"x\ty"')
        want = HEADER.replace(",", "\t") + "\tresult\n" + '"x\ty"\t1\t2.5\t1\t1\t0\t1\t1\t0\n'
        self.assertEqual(self.ok("--tsv", stdin=tsv.encode()), want)
        self.assertEqual(self.ok(self.path("in.tsv", tsv)), want)

    def test_quoted_fields_and_pass_through_columns(self):
        text = ('note,position,bound,weight,scale_a,fraction,scale_b,coefficient,"odd ""name"", here"\r\n'
                '"with, comma",1,2.5,1,1,0,1,1,  as is  \r\n'
                '"say ""hi""\r\nover two lines",+2,3.5,2,2,0.5,1,0,\r\n'
                'plain,3,1.5,4,1,0,3,2,"x"\r\n')
        want = ('note,position,bound,weight,scale_a,fraction,scale_b,coefficient,"odd ""name"", here",result\n'
                '"with, comma",1,2.5,1,1,0,1,1,  as is  ,0\n'
                '"say ""hi""\r\nover two lines",2,3.5,8,2,0.5,1,0,,7\n'
                'plain,3,1.5,4,1,0,3,6,x,15\n')
        self.assertEqual(self.ok(stdin=text.encode()), want)

    def test_special_values_read_and_written(self):
        text = ("position,bound,weight,scale_a,fraction,scale_b,coefficient\n"
                "-0,Infinity,-0,NaN,0,+inf,-0\n"
                "1,-INF,1e-320,1,0,1,5e-324\n")
        self.assertEqual(self.ok(stdin=text.encode()),
                         "position,bound,weight,scale_a,fraction,scale_b,coefficient,result\n"
                         "-0,inf,-0,nan,0,inf,-0,0\n"
                         "1,-inf,1e-320,1,0,1,5e-324,0\n")

    def test_help_version_and_usage_errors(self):
        self.assertIn("Usage: quorvel-run", self.ok("--help"))
        self.assertEqual(self.ok("--version"), "quorvel-run " + os.environ["QUORVEL_VERSION"] + "\n")
        for args in (["--bogus"], ["a.csv", "b.csv"], ["-o"]):
            with self.subTest(args):
                r = run(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertRegex(r.stderr.decode(), r"\Aquorvel-run: ")


if __name__ == "__main__":
    unittest.main(verbosity=2)
