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
