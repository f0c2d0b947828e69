"""What the Python module's tests share: the programs and faxes they compare
with, named by the environment ctest sets (tests/python/CMakeLists.txt)."""

import os
import pathlib
import subprocess

import pytest


def _env_path(name):
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set: run these tests through ctest", returncode=2)
    return pathlib.Path(value).resolve()


@pytest.fixture(scope="session")
def cli():
    """The kestrixfax command."""
    return _env_path("KFX_CLI")


@pytest.fixture(scope="session")
def bad_dir():
    """The committed damaged and hostile faxes."""
    return _env_path("KFX_BAD_CORPUS")


@pytest.fixture(scope="session")
def source_dir():
    return _env_path("KFX_SOURCE_DIR")


@pytest.fixture(scope="session")
def sample(tmp_path_factory):
    """The 45-page sample fax (fine text pages)."""
    path = tmp_path_factory.mktemp("sample") / "sample45.apf"
    subprocess.run([str(_env_path("KFX_MAKE_SAMPLE")), str(path), "45"], check=True, stdout=subprocess.DEVNULL)
    return path


@pytest.fixture(scope="session")
def normal_wide(tmp_path_factory, cli):
    """A normal-resolution wide fax of two pages, packed from PBM images by
    the command: the other resolution and width than the sample's."""
    import numpy
    folder = tmp_path_factory.mktemp("normal")
    pbms = []
    rng = numpy.random.default_rng(7)
    for n, (width, height) in enumerate([(2048, 60), (300, 41)]):
        pixels = rng.random((height, width)) < 0.3
        pbm = folder / f"p{n}.pbm"
        pbm.write_bytes(b"P4\n%d %d\n" % (width, height) + numpy.packbits(pixels, axis=1).tobytes())
        pbms.append(str(pbm))
    path = folder / "normal-wide.apf"
    subprocess.run([str(cli), "pack", "--normal", "--wide", *pbms, str(path)], check=True)
    return path


# PostScript that draws lines of words and prints each word's ink box; page
# 1 upright, page 2 the same paragraph upside down.
_KNOWN_TEXT_PS = r"""%!PS
/pr { 32 string cvs print ( ) print } def
/word { /w exch def
  gsave currentpoint newpath moveto w true charpath flattenpath pathbbox grestore
  /ury exch def /urx exch def /lly exch def /llx exch def
  (BOX ) print llx pr lly pr urx pr ury pr w print (\n) print
  w show ( ) show } def
/line { exch 72 exch moveto { word } forall } def
/Times-Roman findfont 16 scalefont setfont
/paragraph {
  700 [(Quarterly) (invoice) (for) (the) (harbour) (office)] line
  670 [(Payment) (reached) (us) (on) (Tuesday) (morning)] line
  640 [(Please) (keep) (this) (receipt) (with) (your) (records)] line
} def
paragraph showpage
/word { show ( ) show } def
gsave 306 396 translate 180 rotate -306 -396 translate paragraph grestore showpage
"""


@pytest.fixture(scope="session")
def known_text(tmp_path_factory, cli):
    """A fax of two fine pages of known text that Ghostscript drew, page 1
    upright and page 2 the same upside down, and where each word of page 1
    was drawn: (text, left, top, right, bottom), its ink's box in the
    page's pixels. Skips without the recogniser or Ghostscript."""
    import shutil
    import types
    recogniser = os.environ.get("KFX_OCR")
    if not recogniser or not os.access(recogniser, os.X_OK):
        pytest.skip("the text recogniser is not built (Tesseract's library missing)")
    if shutil.which("gs") is None:
        pytest.skip("needs Ghostscript (gs)")
    folder = tmp_path_factory.mktemp("known-text")
    (folder / "pages.ps").write_text(_KNOWN_TEXT_PS)
    drawn = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw", "-r204x196",
                            "-g1728x2156", "-sOutputFile=page-%d.pbm", "pages.ps"],
                           cwd=folder, capture_output=True, text=True, check=True).stdout
    boxes = []
    for line in drawn.splitlines():
        tag, x0, y0, x1, y1, text = line.split()
        if tag == "BOX":
            # Points from the page's foot (792 high) to pixels from its top.
            boxes.append((text, float(x0) * 204 / 72, (792 - float(y1)) * 196 / 72, float(x1) * 204 / 72,
                          (792 - float(y0)) * 196 / 72))
    path = folder / "known-text.apf"
    subprocess.run([str(cli), "pack", str(folder / "page-1.pbm"), str(folder / "page-2.pbm"), str(path)], check=True)
    return types.SimpleNamespace(path=path, boxes=boxes)
