"""Python binding of the quorvel library, through ctypes.

    import quorvel
    out = quorvel.integral(position, bound, weight, scale_a, fraction,
                           scale_b, coefficient)
    out.result, out.weight, out.coefficient

`integral` leaves its arguments alone and returns new arrays: numpy arrays
when any argument is a numpy array, array.array('d') otherwise.
`integral_inplace` works as the C routine does: it rescales `weight` and
`coefficient` in the caller's buffers and writes into `result`.

Arguments are any contiguous one-dimensional buffers of float64 (numpy
float64 arrays, array.array('d'), memoryviews of format 'd'), passed without
a copy; `integral` also takes lists and tuples of numbers. The library is
the file given as `library=`, else quorvel.so (quorvel.dll, quorvel.dylib)
beside this module. Only the standard library is needed.
"""
import array
import collections
import ctypes
import os
import sys

__all__ = ["Integral", "integral", "integral_inplace", "MAX_COUNT"]

# integral() takes the element count as a signed 32-bit integer.
MAX_COUNT = 2**31 - 1

Integral = collections.namedtuple("Integral", "result weight coefficient")

_NAMES = ("position", "bound", "weight", "scale_a", "fraction", "scale_b",
          "coefficient")
# Buffer formats of a native float64.
_FLOAT64_FORMATS = {"d", "@d", "=d", "<d" if sys.byteorder == "little" else ">d"}
# The arrays the routine writes.
_WRITTEN = ("weight", "coefficient", "result")
_loaded = {}


def _default_library():
    if sys.platform == "win32":
        name = "quorvel.dll"
    elif sys.platform == "darwin":
        name = "quorvel.dylib"
    else:
        name = "quorvel.so"
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), name)


def _integral_function(library):
    path = os.fspath(library) if library is not None else _default_library()
    fn = _loaded.get(path)
    if fn is None:
        try:
            lib = ctypes.CDLL(path)
        except OSError as e:
            raise OSError(f"cannot load the quorvel library {path}: {e}") from e
        try:
            fn = lib.integral
        except AttributeError:
            raise OSError(f"the library {path} has no symbol 'integral'") from None
        double_p = ctypes.POINTER(ctypes.c_double)
        fn.argtypes = [ctypes.POINTER(ctypes.c_int32)] + [double_p] * 8
        fn.restype = None
        _loaded[path] = fn
    return fn


def _is_numpy(x):
    numpy = sys.modules.get("numpy")
    return numpy is not None and isinstance(x, numpy.ndarray)


def _count(args):
    """The common length of the arrays, checked before anything is read."""
    lengths = []
    for name, x in args:
        try:
            lengths.append(len(x))
        except TypeError:
            raise TypeError(f"{name}: expected a sequence of float64 values, "
                            f"got {type(x).__name__}") from None
    if len(set(lengths)) > 1:
        shown = ", ".join(f"{name}={n}" for (name, _), n in zip(args, lengths))
        raise ValueError(f"the arrays differ in length: {shown}")
    n = lengths[0]
    if n > MAX_COUNT:
        raise ValueError(f"{n} elements: integral takes at most {MAX_COUNT} "
                         "(a signed 32-bit count)")
    return n


def _float64_view(name, x):
    """A memoryview of x when x is a buffer, else None; checks the format."""
    try:
        view = memoryview(x)
    except TypeError:
        return None
    if view.format not in _FLOAT64_FORMATS:
        raise TypeError(f"{name}: expected float64 elements (buffer format 'd'), "
                        f"got format {view.format!r}")
    if view.ndim != 1:
        raise ValueError(f"{name}: expected a one-dimensional array, "
                         f"got {view.ndim} dimensions")
    return view


def _pointer(name, view, n, writable):
    """A ctypes array over the buffer (no copy); read-only buffers that the
    routine only reads are copied."""
    if not view.c_contiguous:
        raise ValueError(f"{name}: the buffer is not contiguous")
    if view.readonly:
        if writable:
            raise ValueError(f"{name}: the buffer is read-only, and "
                             "integral_inplace writes into it")
        view = memoryview(_copy(view, None))
    if n == 0:
        return None
    return (ctypes.c_double * n).from_buffer(view)


def _call(fn, n, pointers):
    count = ctypes.c_int32(n)
    fn(ctypes.byref(count), *pointers)


def integral_inplace(position, bound, weight, scale_a, fraction, scale_b,
                     coefficient, result, library=None):
    """Calls the routine on the caller's buffers: weight and coefficient are
    rescaled in place and result is filled. Every argument is a contiguous
    one-dimensional float64 buffer of the same length; weight, coefficient
    and result must be writable."""
    args = list(zip(_NAMES + ("result",), (position, bound, weight, scale_a,
                                            fraction, scale_b, coefficient,
                                            result)))
    n = _count(args)
    pointers = []
    for name, x in args:
        view = _float64_view(name, x)
        if view is None:
            raise TypeError(f"{name}: integral_inplace needs a float64 buffer "
                            f"(numpy array, array.array('d'), memoryview), "
                            f"got {type(x).__name__}")
        pointers.append(_pointer(name, view, n, name in _WRITTEN))
    _call(_integral_function(library), n, pointers)


def integral(position, bound, weight, scale_a, fraction, scale_b, coefficient,
             library=None):
    """Returns Integral(result, weight, coefficient): the results and the
    rescaled weight and coefficient as new arrays, leaving the arguments as
    they were."""
    given = (position, bound, weight, scale_a, fraction, scale_b, coefficient)
    args = list(zip(_NAMES, given))
    n = _count(args)
    numpy = sys.modules.get("numpy") if any(_is_numpy(x) for x in given) else None

    views = []
    for name, x in args:
        view = _float64_view(name, x)
        if view is None:
            try:
                view = memoryview(array.array("d", x))
            except TypeError as e:
                raise TypeError(f"{name}: expected real numbers: {e}") from None
            if name in _WRITTEN and numpy is not None:
                view = memoryview(_copy(view, numpy))
        elif name in _WRITTEN or not view.c_contiguous:
            # The routine writes weight and coefficient: work on copies.
            view = memoryview(_copy(view, numpy))
        views.append(view)
    views.append(memoryview(numpy.zeros(n) if numpy is not None
                            else array.array("d", bytes(8 * n))))

    pointers = [_pointer(name, view, n, name in _WRITTEN)
                for name, view in zip(_NAMES + ("result",), views)]
    _call(_integral_function(library), n, pointers)
    return Integral(views[7].obj, views[2].obj, views[6].obj)


def _copy(view, numpy):
    """A new contiguous float64 array (numpy's when `numpy` is the numpy
    module, else array.array('d')) holding the elements of a float64 view."""
    if numpy is not None:
        return numpy.array(view, dtype=numpy.float64, copy=True)
    if view.c_contiguous:
        out = array.array("d")
        out.frombytes(view.cast("B"))
        return out
    return array.array("d", view.tolist())
