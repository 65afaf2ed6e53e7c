"""The routine's definition evaluated as written, step by step in Python
floats (binary64, each operation rounded on its own), and a generator of
argument blocks that favours the values where exactness is hard to keep."""
import math
import random
import struct

NAMES = ("position", "bound", "weight", "scale_a", "fraction", "scale_b", "coefficient")


def divide(a, b):
    """a / b with IEEE 754 results where Python raises on a zero divisor."""
    if b != 0 or math.isnan(b):
        return a / b
    if math.isnan(a) or a == 0:
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def integral(position, bound, weight, scale_a, fraction, scale_b, coefficient):
    """(result, weight, coefficient) as lists, by the definition."""
    n = len(position)
    weight, coefficient, result = list(weight), list(coefficient), [0.0] * n
    for i in range(n):
        result[i] = 0.0
        if coefficient[i] != 0:
            coefficient[i] = (scale_a[i] * scale_b[i]) * coefficient[i]
        if weight[i] != 0:
            d = 1.0 - fraction[i]
            weight[i] = divide(weight[i], d * d)
    for i in range(n):
        for j in range(n):
            if coefficient[j] != 0:
                s = 0.0
                for k in range(n):
                    if position[k] < position[i] and position[k] < bound[j]:
                        s = s + weight[k]
                if s != 0:
                    result[i] = (s * coefficient[j]) + result[i]
    return result, weight, coefficient


HARD = (math.nan, math.inf, -math.inf, 0.0, -0.0, 5e-324, -5e-324,
        2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308)


def random_arguments(rng: random.Random, n: int, active=None):
    """A dict of the seven arrays (`active`: the share of nonzero
    coefficients, drawn when None): ties, signed zeros, NaN, infinities,
    subnormal and huge values, fractions of 1 (a division by zero), zero
    coefficients and weights, and sums that cancel; each rare enough that
    most results stay finite and carry bits to compare."""
    # One NaN or infinite weight spoils every sum above it: the larger the
    # call, the rarer the hard values.
    scale_down = min(1.0, 8.0 / n)
    hard = rng.choice((0.0, 0.02, 0.1)) * scale_down
    rare = 0.05 * scale_down
    if active is None:
        active = rng.choice((0.0, 0.3, 1.0))
    pool = [float(rng.randint(-4, 4)) for _ in range(rng.randint(1, 6))]

    def pick(ordinary):
        return rng.choice(HARD) if rng.random() < hard else ordinary()

    def any_magnitude():
        m = math.ldexp(rng.uniform(1.0, 2.0), rng.randint(-1074, 1023))
        return -m if rng.random() < 0.5 else m

    def sometimes(p, rare, usual):
        return rare() if rng.random() < p else usual()

    def place():
        return rng.choice(pool) if rng.random() < 0.7 else rng.uniform(-5, 5)

    def weight():
        return sometimes(rare, any_magnitude, lambda: rng.choice(
            (0.0, -0.0, 1.0, 1e16, -1e16, rng.uniform(-2, 2), rng.uniform(-2, 2))))

    def scale():
        return sometimes(rare, any_magnitude, lambda: rng.choice((1.0, rng.uniform(-3, 3))))

    def fraction():
        return sometimes(rare, lambda: 1.0, lambda: rng.choice((0.0, 0.5, rng.uniform(-1, 1))))

    def coefficient():
        if rng.random() >= active:
            return rng.choice((0.0, -0.0))
        return sometimes(rare, any_magnitude, lambda: rng.uniform(-3, 3))

    return {
        "position": [pick(place) for _ in range(n)],
        "bound": [pick(place) for _ in range(n)],
        "weight": [pick(weight) for _ in range(n)],
        "scale_a": [pick(scale) for _ in range(n)],
        "fraction": [pick(fraction) for _ in range(n)],
        "scale_b": [pick(scale) for _ in range(n)],
        "coefficient": [pick(coefficient) for _ in range(n)],
    }


def bits(values):
    """The 64 bits of each value; every NaN alike."""
    return [b"nan" if math.isnan(x) else struct.pack("<d", x) for x in values]


def read_case_file(path):
    """The calls of a file written by the C++ test tree's write_cases: a list
    of (arguments, expected) dicts, expected holding result, weight and
    coefficient after the call. Every value is a 64-bit pattern in hex."""
    def values(line, name, n):
        words = line.split()
        assert words[0] == name, f"{path}: expected a {name} line, got {words[0]}"
        out = list(struct.unpack(f">{n}d", bytes.fromhex("".join(words[1:]))))
        assert len(out) == n
        return out

    cases = []
    with open(path) as f:
        assert f.readline().rstrip("\n") == "quorvel-cases 1", f"{path}: not a case file"
        for line in f:
            kind, n = line.split()
            assert kind == "case"
            n = int(n)
            given = {name: values(f.readline(), name, n) for name in NAMES + ("result",)}
            expected = {name: values(f.readline(), name + "_after", n)
                        for name in ("weight", "coefficient", "result")}
            del given["result"]
            cases.append((given, expected))
    return cases
