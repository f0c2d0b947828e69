"""What the Python module costs over the C library, and what it saves over
the command's files.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_decode.py [RUNS] [BUILD]

1. A page decoded through the module (fax.page(n).decode(), and to_numpy
   packed, the library's memory shared) against kfx_decode_page called
   straight on the same library (ctypes; its call costs a microsecond or
   two against a decode's milliseconds): the 45 sample pages, the median of
   RUNS rounds, the two taking turns page by page. Target: at most 1.1.
2. The 45-page fax to NumPy arrays (bool, True black) through the module,
   against `kestrixfax convert -f png` into files and reading them back
   with Pillow into the same arrays. Target: at least 5 times faster.
3. Two faxes decoded on two threads against one after the other (the
   interpreter's lock is released while the library decodes).
"""

import ctypes
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy
from PIL import Image

import kestrixfax
from kestrixfax import _kestrixfax

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 11
build = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else os.environ.get("KFX_BENCH_BUILD", "build"))
cli = build / "cli" / "kestrixfax"


class Bitmap(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("bits", ctypes.c_void_p), ("stride", ctypes.c_size_t),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("x_dpi", ctypes.c_uint32), ("y_dpi", ctypes.c_uint32)]


def library():
    """The libkestrixfax.so.0 the extension loaded, by its path in the
    process's maps: the same code both sides time."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            if line.rstrip().endswith("libkestrixfax.so.0") or "/libkestrixfax.so.0." in line:
                return ctypes.CDLL(line.split()[-1])
    raise SystemExit("libkestrixfax.so.0 is not loaded")


def ms(seconds):
    return f"{seconds * 1e3:8.2f} ms"


with tempfile.TemporaryDirectory() as work:
    work = pathlib.Path(work)
    sample = work / "text45.apf"
    subprocess.run([str(build / "samples" / "kestrixfax-make-sample"), str(sample), "45"], check=True,
                   stdout=subprocess.DEVNULL)
    lib = library()
    lib.kfx_open_path.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p]
    lib.kfx_decode_page.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(Bitmap)]
    lib.kfx_free.argtypes = [ctypes.c_void_p]
    lib.kfx_close.argtypes = [ctypes.c_void_p]
    handle = ctypes.c_void_p()
    assert lib.kfx_open_path(ctypes.byref(handle), bytes(sample)) == 0

    def c_decode(n):
        bm = Bitmap(struct_size=ctypes.sizeof(Bitmap))
        start = time.perf_counter()
        status = lib.kfx_decode_page(handle, n, ctypes.byref(bm))
        elapsed = time.perf_counter() - start
        assert status == 0
        lib.kfx_free(bm.bits)
        return elapsed

    fax = kestrixfax.open(sample)

    def py_decode(n):
        start = time.perf_counter()
        fax.page(n).decode()
        return time.perf_counter() - start

    def py_packed(n):
        start = time.perf_counter()
        fax.page(n).to_numpy(packed=True)
        return time.perf_counter() - start

    totals = {"c": [], "py": [], "packed": []}
    for _ in range(runs):
        round_ = {"c": 0.0, "py": 0.0, "packed": 0.0}
        for n in range(1, 46):
            round_["c"] += c_decode(n)
            round_["py"] += py_decode(n)
            round_["packed"] += py_packed(n)
        for k, v in round_.items():
            totals[k].append(v)
    c, py, packed = (statistics.median(totals[k]) for k in ("c", "py", "packed"))
    print(f"45 fine pages decoded, median of {runs} rounds (library {_kestrixfax.version()[1]}):")
    print(f"  kfx_decode_page (ctypes)          {ms(c)}")
    print(f"  page.decode() through the module  {ms(py)}   ratio {py / c:.3f} (target 1.1)")
    print(f"  page.to_numpy(packed=True)        {ms(packed)}   ratio {packed / c:.3f} (target 1.1)")
    lib.kfx_close(handle)

    def module_arrays():
        with kestrixfax.open(sample) as f:
            return [page.to_numpy() for page in f]

    def module_packed():
        with kestrixfax.open(sample) as f:
            return [page.to_numpy(packed=True) for page in f]

    def fresh_memory():
        # What 45 bool pages cost before a pixel is unpacked: memory that
        # has never been touched, which some machines hand out slowly.
        return [numpy.ones((2200, 1728), dtype=bool) for _ in range(45)]

    def command_arrays():
        out = work / "png"
        out.mkdir(exist_ok=True)
        for old in out.iterdir():
            old.unlink()
        subprocess.run([str(cli), "convert", "-q", "-f", "png", "--autoscale", "none", str(sample),
                        str(out / "page.png")], check=True)
        arrays = []
        for png in sorted(out.iterdir()):
            with Image.open(png) as image:
                arrays.append(~numpy.asarray(image.convert("1")))
        return arrays

    a, b = module_arrays(), command_arrays()
    assert len(a) == len(b) == 45
    assert all(numpy.array_equal(x[:, :y.shape[1]], y) for x, y in zip(a, b))
    bodies = {"module": module_arrays, "packed": module_packed, "command": command_arrays, "memory": fresh_memory}
    times = {name: [] for name in bodies}
    for _ in range(max(3, runs // 2)):
        for name, body in bodies.items():
            start = time.perf_counter()
            kept = body()  # kept while timed: 45 pages held at once, as a caller holds them
            times[name].append(time.perf_counter() - start)
            del kept
    m, p, k, f = (statistics.median(times[name]) for name in ("module", "packed", "command", "memory"))
    print("The 45-page fax to NumPy arrays, every page held, wall time, median:")
    print(f"  convert -f png + Pillow read      {ms(k)}")
    print(f"  module, bool                      {ms(m)}   the command's route takes {k / m:.1f} times as long (target 5)")
    print(f"  module, packed (no copy)          {ms(p)}   the command's route takes {k / p:.1f} times as long (target 5)")
    print(f"  (fresh memory for 45 bool pages   {ms(f)}, of the bool figure)")

    second = work / "copy.apf"
    second.write_bytes(sample.read_bytes())

    def decode_all(path):
        with kestrixfax.open(path) as f:
            for page in f:
                page.decode()

    serial, parallel, busy = [], [], []
    for _ in range(max(5, runs)):
        start = time.perf_counter()
        decode_all(sample)
        decode_all(second)
        serial.append(time.perf_counter() - start)
        threads = [threading.Thread(target=decode_all, args=(p,)) for p in (sample, second)]
        start, cpu = time.perf_counter(), time.process_time()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        parallel.append(time.perf_counter() - start)
        busy.append((time.process_time() - cpu) / parallel[-1])
    s, p = statistics.median(serial), statistics.median(parallel)
    print(f"Two 45-page faxes decoded, {len(os.sched_getaffinity(0))} processors, wall time, median:")
    print(f"  one after the other               {ms(s)}")
    print(f"  on two threads                    {ms(p)}   {s / p:.2f} times as fast; processor time / wall "
          f"{statistics.median(busy):.2f} (above 1: both threads decoding at once)")
