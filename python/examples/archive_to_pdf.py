"""An archive of faxes to PDF files on every processor, one fax a task; a
damaged fax is reported and the rest go on.
    python3 archive_to_pdf.py FAX_OR_FOLDER... OUT_FOLDER"""
import multiprocessing
import pathlib
import sys

import kestrixfax


def convert(path, out):
    target = out / path.with_suffix(".pdf").name
    try:
        with kestrixfax.open(path) as fax:
            fax.convert(target, "pdf", threads=1)  # a fax a process
            return path, len(fax), None
    except kestrixfax.Error as e:
        return path, 0, str(e)


if __name__ == "__main__":
    *inputs, out = map(pathlib.Path, sys.argv[1:])
    out.mkdir(parents=True, exist_ok=True)
    faxes = [f for p in inputs for f in (sorted(p.rglob("*.apf")) if p.is_dir() else [p])]
    failed = 0
    with multiprocessing.Pool() as pool:
        for path, pages, error in pool.starmap(convert, [(f, out) for f in faxes]):
            print(f"{path}: {pages} pages" if error is None else f"failed: {error}")
            failed += error is not None
    print(f"{len(faxes) - failed} converted, {failed} failed")
    sys.exit(1 if failed else 0)
