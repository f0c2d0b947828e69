"""The Python module and its Pillow plugin against the kestrixfax command:
the same pixels, counts and messages, from every kind of source, on
several threads at once."""

import gzip
import io
import json
import os
import pathlib
import pickle
import subprocess
import threading

import numpy
import pytest
from PIL import Image

import kestrixfax


def fax_path(request, which):
    """A case's fax: a session fixture's name, or a file of the bad corpus."""
    if which in ("sample", "normal_wide"):
        return request.getfixturevalue(which)
    return request.getfixturevalue("bad_dir") / which


def command_pngs(cli, path, pages, page_count, folder):
    """The command's PNG files of `pages`, lines as stored, as bool arrays
    (True black) with their dpi: the whole fax in one run when it asks for
    every page (a file a page), else a run a page."""
    convert = [str(cli), "convert", "-q", "-f", "png", "--autoscale", "none"]
    if list(pages) == list(range(1, page_count + 1)) and page_count > 1:
        subprocess.run([*convert, str(path), str(folder / "page.png")], check=True)
        files = sorted(folder.glob("page-*.png"))
    else:
        files = [folder / f"page-{n}.png" for n in pages]
        for n, out in zip(pages, files):
            subprocess.run([*convert, "-p", str(n), str(path), str(out)], check=True)
    assert len(files) == len(pages)
    for out in files:
        with Image.open(out) as image:
            yield ~numpy.asarray(image.convert("1")), image.info.get("dpi")


# (fax, pages): every page of the sample, both resolutions and widths, and
# damaged pages that still decode (bad codes, dropped lines, no lines).
PIXEL_CASES = [
    ("sample", range(1, 46)),
    ("normal_wide", [1, 2]),
    ("random-bit-flips.apf", [1]),
    ("checkerboard.apf", [1]),
    ("chunk-length-0.apf", [1]),
    ("chunk-length-4097.apf", [1]),
    ("lines-4096-pixels.apf", [1]),
    ("runs-before-any-eol.apf", [1]),
    ("pagecount-65535.apf", [1]),
]


@pytest.mark.parametrize("which,pages", PIXEL_CASES, ids=[c[0] for c in PIXEL_CASES])
def test_pages_equal_the_commands_png(request, cli, tmp_path, which, pages):
    path = fax_path(request, which)
    with kestrixfax.open(path) as fax:
        for number, (want, want_dpi) in zip(pages, command_pngs(cli, path, pages, len(fax), tmp_path)):
            page = fax.page(number)
            have = page.to_numpy()
            image = page.to_pil()
            assert image.mode == "1" and image.size == (have.shape[1], have.shape[0])
            assert image.info["dpi"] == ((204, 196) if page.fine else (204, 98)) == page.resolution
            assert want_dpi is not None and tuple(round(d) for d in want_dpi) == image.info["dpi"]
            assert numpy.array_equal(~numpy.asarray(image), have), f"page {number}: to_pil and to_numpy differ"
            packed = page.to_numpy(packed=True)
            assert not packed.flags.owndata and not packed.flags.writeable
            assert numpy.array_equal(numpy.unpackbits(packed, axis=1, count=have.shape[1]).view(bool), have)
            # The command's images are as wide as the page's lines; the
            # library's bitmap is at least the header's width, white beyond
            # the lines.
            assert want.shape[0] == have.shape[0] and want.shape[1] <= have.shape[1], \
                f"page {number}: command {want.shape}, module {have.shape}"
            assert numpy.array_equal(have[:, :want.shape[1]], want), f"page {number}: pixels differ"
            assert not have[:, want.shape[1]:].any(), f"page {number}: black past the command's width"
            assert have.shape[1] >= page.width
            # The runs paint the same page.
            row_start, changes = page.runs()
            assert len(row_start) == have.shape[0] + 1 and row_start[-1] == len(changes)
            rows = numpy.repeat(numpy.arange(have.shape[0]), numpy.diff(row_start))
            black_starts = (numpy.arange(len(changes)) - row_start[rows]) % 2 == 0
            steps = numpy.zeros((have.shape[0], have.shape[1] + 1), dtype=numpy.int32)
            numpy.add.at(steps, (rows, changes.astype(numpy.intp)), numpy.where(black_starts, 1, -1))
            painted = numpy.cumsum(steps, axis=1)[:, :-1] > 0
            assert numpy.array_equal(painted, have), f"page {number}: the runs paint another page"


def info_json(cli, path):
    run = subprocess.run([str(cli), "info", "--json", str(path)], capture_output=True, text=True)
    return json.loads(run.stdout)


@pytest.mark.parametrize("which", ["sample", "normal_wide", "random-bit-flips.apf", "chunked-without-end.apf",
                                  "datalength-past-end.apf", "lines-4096-pixels.apf", "all-ones-data.apf",
                                  "chunk-length-65535.apf", "bomb-dense-page.apf"])
def test_headers_and_damage_as_info_reports_them(request, cli, which):
    path = fax_path(request, which)
    want = info_json(cli, path)
    with kestrixfax.open(path) as fax:
        assert len(fax) == want["pages"]
        assert (fax.date or None) == (want["date"] and want["date"].replace(" ", "T"))
        assert (fax.station_id.decode("latin-1") or None) == want["station_id"]
        for entry in want["page"]:
            page = fax.page(entry["page"])
            assert (page.fine, page.width == 2048, page.layout == "chunked", page.data_size) == \
                (entry["high"], entry["wide"], entry["chunked"], entry["bytes"])
            damage = page.damage
            assert (damage.lines, damage.dropped_lines, damage.bad_codes, damage.end_of_page) == \
                (entry["lines"], entry["dropped_lines"], entry["bad_codes"], entry["end_of_page"])
            if entry["damage"] is None:
                assert damage.message is None
            else:
                assert damage.damaged
                assert damage.message == f"{path}: page {entry['page']} is damaged ({entry['damage']})"


# (fax, page or None for the open, exception, words of the message after
# the fax's name): every failure names the file and, for a page, the page.
ERROR_CASES = [
    ("empty.apf", None, kestrixfax.NotAPFError, "not an APF fax file (the file is empty)"),
    ("signature5.apf", None, kestrixfax.NotAPFError, "not an APF fax file (no APF signature)"),
    ("no-such-file.apf", None, kestrixfax.Error, ""),
    ("chunked-without-end.apf", 1, kestrixfax.DamagedPageError, "page 1 is damaged (its data ends early)"),
    ("random-bit-flips.apf", 2, kestrixfax.DamagedPageError, "page 2 is damaged (its data ends early)"),
    ("negative-datalength.apf", 1, kestrixfax.DamagedPageError, "page 1 is damaged"),
    ("header-only-3-pages.apf", 2, kestrixfax.DamagedPageError, "the fax is cut short at page 2"),
    ("pagecount-65535.apf", 2, kestrixfax.DamagedPageError, "the fax is cut short at page 2"),
]


@pytest.mark.parametrize("which,page,error,words", ERROR_CASES, ids=[f"{c[0]}-{c[1]}" for c in ERROR_CASES])
def test_failures_name_the_file_and_the_page(request, which, page, error, words):
    path = fax_path(request, which)
    with pytest.raises(error) as caught:
        with kestrixfax.open(path) as fax:
            fax.page(page).to_numpy()
    e = caught.value
    assert isinstance(e, OSError)
    again = pickle.loads(pickle.dumps(e))  # as a process pool hands it back
    assert (type(again), str(again), again.code, again.page) == (type(e), str(e), e.code, e.page)
    assert str(e).startswith(f"{path}: {words}"), str(e)
    assert e.page == page
    assert e.reason == kestrixfax._kestrixfax.strerror(e.code)


def test_damaged_page_in_pillow(request, bad_dir):
    path = bad_dir / "random-bit-flips.apf"
    with Image.open(path) as image:
        with pytest.raises(kestrixfax.DamagedPageError, match=r"random-bit-flips\.apf: page 2 is damaged \(its data"):
            image.seek(1)
        assert image.tell() == 0  # as it was
        image.load()
    with pytest.raises(kestrixfax.DamagedPageError, match=r"chunked-without-end\.apf: page 1 is damaged"):
        Image.open(bad_dir / "chunked-without-end.apf")


@pytest.mark.parametrize("which", ["sample", "normal_wide"])
def test_pillow_frames(request, which):
    path = fax_path(request, which)
    with kestrixfax.open(path) as fax, Image.open(path) as image:
        assert (image.format, image.mode, image.n_frames, image.is_animated) == ("APF", "1", len(fax), len(fax) > 1)
        for frame in [0, len(fax) - 1, 1, 0]:
            image.seek(frame)
            assert image.tell() == frame
            want = fax[frame].to_pil()
            assert (image.size, image.mode, image.info["dpi"]) == (want.size, "1", want.info["dpi"])
            assert numpy.array_equal(numpy.asarray(image), numpy.asarray(want))
        with pytest.raises(EOFError):
            image.seek(len(fax))
    # From a file object without a descriptor, as Pillow is often given.
    with Image.open(io.BytesIO(path.read_bytes())) as image:
        assert image.n_frames == len(fax)
        assert numpy.array_equal(numpy.asarray(image), numpy.asarray(Image.open(path)))


def fingerprint(fax):
    """The header and every page's pixels, or its failure."""
    pages = []
    for page in fax:
        try:
            pages.append(page.to_numpy(packed=True).tobytes())
        except kestrixfax.Error as e:
            pages.append(str(e))
    return fax.page_count, fax.date, fax.station_id, pages


def test_every_source_gives_the_same_fax(sample, bad_dir, tmp_path):
    for path in [sample, bad_dir / "random-bit-flips.apf"]:
        with kestrixfax.open(path) as fax:
            want = fingerprint(fax)
        data = path.read_bytes()
        fd = os.open(path, os.O_RDONLY)
        try:
            with open(path, "rb") as file:
                sources = {"str": str(path), "Path": pathlib.Path(path), "bytes": data, "bytearray": bytearray(data),
                           "memoryview": memoryview(data), "descriptor": fd, "file": file, "BytesIO": io.BytesIO(data)}
                for kind, source in sources.items():
                    with kestrixfax.open(source, name=str(path)) as fax:
                        assert fingerprint(fax) == want, kind
            os.fstat(fd)  # still the caller's
        finally:
            os.close(fd)
    # A file object whose descriptor holds other bytes than it reads.
    with gzip.open(tmp_path / "fax.apf.gz", "wb") as packed:
        packed.write(sample.read_bytes())
    with gzip.open(tmp_path / "fax.apf.gz", "rb") as packed, kestrixfax.open(packed) as fax:
        assert len(fax) == 45
    with pytest.raises(kestrixfax.NotAPFError, match=r"^memory: not an APF fax file"):
        kestrixfax.open(b"")
    with pytest.raises(kestrixfax.NotAPFError, match=r"^upload\.apf: "):
        kestrixfax.open(b"APF", name="upload.apf")


def test_threads_decode_as_one_thread_does(sample, normal_wide, bad_dir):
    paths = [sample, normal_wide, bad_dir / "random-bit-flips.apf", bad_dir / "checkerboard.apf"]
    want = {}
    for path in paths:
        with kestrixfax.open(path) as fax:
            want[path] = fingerprint(fax)
    jobs = [(p, None) for p in paths for _ in range(2)]
    shared = kestrixfax.open(sample)  # one fax shared by four threads, which take turns
    jobs += [(sample, shared)] * 4
    have = [None] * len(jobs)

    def decode(i, path, fax):
        try:
            if fax is None:
                with kestrixfax.open(path) as own:
                    have[i] = fingerprint(own)
            else:
                have[i] = fingerprint(fax)
        except BaseException as e:  # kept for the check below, not lost in the thread
            have[i] = e

    threads = [threading.Thread(target=decode, args=(i, *job)) for i, job in enumerate(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shared.close()
    for (path, _), result in zip(jobs, have):
        assert result == want[path], path


FORMAT_CASES = [("pdf", {}), ("tif", {}), ("faxtiff", {}), ("dcx", {}), ("png", {"page": 2}),
                ("bmp", {"page": 1, "proportions": "none"}), ("pcx", {"stacked": True}),
                ("tif", {"compression": "packbits", "scale": (1, 2)})]


@pytest.mark.parametrize("format,options", FORMAT_CASES, ids=[f"{f}-{o}" for f, o in FORMAT_CASES])
def test_conversions_are_the_commands(normal_wide, cli, tmp_path, format, options):
    with kestrixfax.open(normal_wide) as fax:
        data = fax.to_bytes(format, **options)
        ext = "tif" if format == "faxtiff" else format
        fax.convert(tmp_path / f"module.{ext}", format, **options)
        assert (tmp_path / f"module.{ext}").read_bytes() == data
    args = {"page": ["-p", str(options.get("page"))], "stacked": ["--stacked"],
            "proportions": ["--autoscale", options.get("proportions")],
            "compression": ["--compression", options.get("compression")], "scale": ["--scale", "1/2"]}
    flags = [flag for name in options for flag in args[name]]
    subprocess.run([str(cli), "convert", "-q", "-f", format, *flags, str(normal_wide), str(tmp_path / f"cmd.{ext}")],
                   check=True)
    assert (tmp_path / f"cmd.{ext}").read_bytes() == data


def test_conversion_failures(sample, tmp_path):
    with kestrixfax.open(sample) as fax:
        out = tmp_path / "kept.pdf"
        out.write_bytes(b"mine")
        with pytest.raises(kestrixfax.OutputExistsError, match="kept.pdf") as caught:
            fax.convert(out, no_clobber=True)
        assert isinstance(caught.value, FileExistsError) and out.read_bytes() == b"mine"
        with pytest.raises(kestrixfax.ArgumentError, match="45 pages"):
            fax.to_bytes("png")  # a file a page cannot go into one buffer
        with pytest.raises(kestrixfax.Error, match="page 46"):
            fax.to_bytes("png", page=46)
        with pytest.raises(kestrixfax.Error):
            fax.convert(sample, "pdf")  # never over the fax itself
        assert sample.read_bytes().startswith(b"APF10")
        fax.convert(tmp_path / "pages.png", proportions="none")
        assert len(list(tmp_path.glob("pages-*.png"))) == 45
    with pytest.raises(ValueError, match="closed"):
        fax[0].to_numpy()


def test_readme_examples_run(source_dir, sample, tmp_path):
    """The README's Python examples are python/examples/*.py as they are,
    and they run."""
    readme = (source_dir / "README.md").read_text()
    examples = sorted((source_dir / "python" / "examples").glob("*.py"))
    assert examples
    for example in examples:
        marker = f"<!-- python/examples/{example.name} -->\n```python\n"
        assert marker in readme, f"the README does not show {example.name}"
        shown = readme.split(marker, 1)[1].split("```\n", 1)[0]
        assert shown == example.read_text(), f"the README's {example.name} differs from the file"
        run = subprocess.run([os.environ.get("KFX_PYTHON", "/usr/bin/python3"), str(example), str(sample),
                              str(tmp_path / example.stem)], capture_output=True, text=True, cwd=tmp_path)
        assert run.returncode == 0, f"{example.name}: {run.stderr}"
