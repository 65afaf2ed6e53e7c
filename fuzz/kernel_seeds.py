#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz_kernel into a directory.

The byte layout is the one fuzz_kernel.cpp decodes: a head byte (count
class, nonnegative, overlapping), the count, then one encoded value per
entry, array by array. The committed corpus (fuzz/corpus/kernel) is these
seeds plus what a short fuzzer run reached beyond them, merged in by edge
coverage:

    python3 fuzz/kernel_seeds.py fuzz/corpus/kernel
    build/fuzz/fuzz/fuzz_kernel -entropic_scale_per_exec_time=1 -max_total_time=240 \
        /tmp/run fuzz/corpus/kernel
    build/fuzz/fuzz/fuzz_kernel -merge=1 -use_counters=0 -use_cmp=0 fuzz/corpus/kernel /tmp/run
"""
import math
import os
import re
import struct
import sys


def kernel_limits():
    """The named limits of src/kernel_limits.h, by name: the sizes below
    sit on the kernel's boundaries and one either side."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src",
                        "kernel_limits.h")
    limits = {}
    with open(path) as f:
        for name, expr in re.findall(r"^constexpr (?:std::int64_t|int) (\w+) = ([^;]+);", f.read(), re.M):
            expr = re.sub(r"std::int64_t\{(\d+)\}", r"\1", expr)
            # integers, * and << of names defined above it
            limits[name] = eval(expr, {"__builtins__": {}}, dict(limits))
    return limits


LIMITS = kernel_limits()

NAN = float("nan")
INF = float("inf")
HARD = [  # the table hard_values of fuzz_kernel.cpp, by index
    "nan", "-nan", "snan", INF, -INF, 0.0, -0.0, 5e-324, -5e-324,
    2.2250738585072014e-308, -2.2250738585072014e-308, 2.225073858507201e-308,
    1.7976931348623157e308, -1.7976931348623157e308, 1e16, -1e16, 1.0, -1.0, 0.5, 2.0,
    1.0 + 2.0**-52, 1.0 - 2.0**-53, 1e300, -1e300, 1e-300, -1e-300,
    2.0**53, 2.0**53 + 2.0, 0.1, 2.0**-537, 2.0**511, 1e308]


def same(a, b):
    if isinstance(a, str) or isinstance(b, str):
        return a == b
    return struct.pack("<d", a) == struct.pack("<d", b)


def value(x):
    """The bytes of one value: a small integer, a hard value, a scaled
    signed byte, or raw bits."""
    for i, h in enumerate(HARD):
        if same(x, h):
            return bytes([0x40 + i])
    if isinstance(x, str):
        raise ValueError(x)
    if x == int(x) and -32 <= x <= 31 and not same(x, -0.0):
        return bytes([int(x) + 32])
    if x != 0 and math.isfinite(x):
        m, e = math.frexp(x)  # x = m * 2^e, 0.5 <= |m| < 1
        for shift in range(8):
            mant = m * 2.0**shift
            if mant == int(mant) and -128 <= mant <= 127 and -60 <= e - shift <= 35:
                return bytes([0xa0 + e - shift + 60, int(mant) & 0xff])
    return b"\x80" + struct.pack("<d", x)


def copy(variant, pick):
    """A copy of another entry (see next_value): for a bound, variant 0 is
    position[pick] exactly, 1 and 2 one step below and above it."""
    return bytes([0x60 | variant]) + struct.pack("<H", pick)


def block(head, n, arrays, environment=None):
    """head byte, the environment byte if one is given (rounding mode in
    bits 0-1, FTZ bit 2, DAZ bit 3, traps bit 4), count, then the eight
    arrays (each a list of values or of ready bytes)."""
    out = bytearray([head | (0x80 if environment is not None else 0)])
    if environment is not None:
        out.append(environment)
    if head & 16 or head & 7 <= 5:
        out.append(n)
    elif head & 7 == 6 or head & 0x60 != 0x60:
        out += struct.pack("<H", n - 33)
    else:
        out += struct.pack("<H", large_draw(n))
    for a in arrays:
        for v in a:
            out += v if isinstance(v, bytes) else value(v)
    return bytes(out)


def large_draw(n):
    """The two bytes whose count is n in the large class (large_count of
    fuzz_kernel.cpp: 301 + span * (u / 2^16)^3)."""
    span = LIMITS["kept_term_chunk"] + 200 - 300
    for u in range(65536):
        if 301 + ((u * u * u * span) >> 48) == n:
            return u
    raise ValueError(f"no large draw gives {n}")


def around(limit):
    """A limit and the counts either side of it."""
    return (limit - 1, limit, limit + 1)


def seeds():
    yield "worked_example", block(0, 3, [
        [1, 2, 3], [2.5, 3.5, 1.5], [1, 2, 4], [1, 2, 1], [0, 0.5, 0], [1, 1, 3],
        [1, 0, 2], [9, 9, 9]])
    # 1e16 + 1 - 1e16 in every order, with ties between positions and bounds.
    yield "cancellation", block(0, 6, [
        [0, 1, 2, 3, 3, 4], [copy(0, 3), copy(1, 3), copy(2, 3), 4, 5, INF],
        [1e16, 1, -1e16, 1, -1e16, 1e16], [1] * 6, [0] * 6, [1] * 6, [1, -1, 1, 2, 3, 0.5],
        [0] * 6])
    yield "hard_values", block(0, 8, [
        ["nan", INF, -INF, 0.0, -0.0, 5e-324, -5e-324, 1.7976931348623157e308],
        [copy(0, i) for i in range(8)],
        [5e-324, -0.0, 1e300, "nan", -1e300, 2.0**-537, INF, 1],
        [0.0, -0.0, INF, "nan", 5e-324, 1e-300, -1, 2.0**511],
        [1, 2, 1.0 + 2.0**-52, 1.0 - 2.0**-53, "nan", -INF, INF, 1e308],
        [2.0**511, -0.0, 1e-300, 1, 1, "snan", 0.1, 1],
        [1, 1.7976931348623157e308, -0.0, "nan", INF, 5e-324, 1e300, -1],
        ["nan", -0.0, INF, 9, 9, 9, 9, 9]])
    # Only ties: one position for all, bounds at, below and above it.
    yield "all_ties", block(0, 10, [
        [3] * 10, [copy(i % 3, 0) for i in range(10)], [1, -1, 2, 0.5, -0.0, 0, 1, 1, 1, 1],
        [1] * 10, [0] * 10, [1] * 10, [1] * 10, [0] * 10])
    for n in (1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 32):
        yield f"small_{n}", block(0, n, [])
    for n in (33, 64, 65, 100, 300):
        yield f"medium_{n}", block(6, n, [])
        yield f"medium_{n}_nonnegative", block(6 | 8, n, [])
    for n in around(LIMITS["avx2_min_count"]) + around(LIMITS["small_frame_rows"]) + (300,):
        yield f"medium_{n}_every_term", block(0x66, n, [])
        yield f"medium_{n}_every_term_nonnegative", block(0x66 | 8, n, [])
    for n in (around(LIMITS["frame_merge_rows"]) + around(LIMITS["frame_rows"]) +
              (4096, 4100) + around(LIMITS["kept_term_chunk"])):
        yield f"large_{n}", block(0x67, n, [])
        yield f"large_{n}_nonnegative", block(0x67 | 8, n, [])
    for n in (1, 3, 8, 40, 64):
        yield f"overlapping_{n}", block(16, n, [])
    # Two terms whose contributions cancel to a subnormal in row 2, which
    # flush-to-zero makes -0.0, and a term that adds nothing after them.
    cancelling = [[0, 1, 10, 20], [5, 5, 0, 1000], [1, 1, 0, -1], [1] * 4, [0] * 4, [1] * 4,
                  [2.0**-1020, -(2.0**-1020 + 2.0**-1024), 1, 0], [9] * 4]
    for env, name in ((4, "ftz"), (8, "daz"), (12, "ftz_daz"), (2 | 4, "downward_ftz")):
        yield f"subnormal_row_{name}", block(0, 4, cancelling, env)
    # The smallest call, under traps for invalid, divide-by-zero and overflow.
    yield "one_element_traps", block(0, 1, [[0], [1], [1], [1], [0], [1], [1], [0]], 16)
    # Every rounding mode and flushing, with the traps, at a few sizes.
    for env in range(16):
        yield f"small_9_environment_{env}", block(0, 9, [], 16 | env)
        yield f"medium_150_environment_{env}", block(6, 150, [], 16 | env)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "seeds"
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
