"""Text recognition through the module: the text as the command prints it,
words where Ghostscript drew them, pages' turns, searchable PDFs, and what
is missing said with the package to install."""
import shutil
import subprocess

import pytest

import kestrixfax

SENTENCE = "Quarterly invoice for the harbour office"


def test_text_is_the_commands(known_text, cli):
    with kestrixfax.open(known_text.path) as fax:
        text = fax.text()
        first = fax[0].text()
    command = subprocess.run([str(cli), "text", str(known_text.path)], capture_output=True, check=True)
    assert text == command.stdout.decode()
    assert text.startswith(SENTENCE + "\n") and text.count("\f") == 2, text
    assert first == text.split("\f")[0] + "\f"


def test_words_lie_where_they_were_drawn(known_text):
    with kestrixfax.open(known_text.path) as fax:
        words = fax.words(1)
    assert words[0].text == "Quarterly" and isinstance(words[0], kestrixfax.Word)
    assert all(0 <= w.confidence <= 100 for w in words)
    misplaced = [text for text, *box in known_text.boxes
                 if not any(w.text == text and all(abs(have - want) <= 4 for have, want in zip(w[1:5], box))
                            for w in words)]
    assert misplaced == [], [tuple(w) for w in words]


def test_orientation_of_upright_and_upside_down_pages(known_text):
    with kestrixfax.open(known_text.path) as fax:
        assert [page.orientation for page in fax] == [0, 180]


def test_searchable_pdf_in_memory(known_text, tmp_path):
    if shutil.which("pdftotext") is None:
        pytest.skip("needs pdftotext")
    with kestrixfax.open(known_text.path) as fax:
        pdf = tmp_path / "searchable.pdf"
        pdf.write_bytes(fax.to_bytes("pdf", ocr=True, auto_rotate=True, languages=["eng"]))
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
    assert text.count(SENTENCE) == 2, text  # the upside-down page read upright


FAILURES = [
    ("missing language", lambda fax: fax.text(1, languages="zzz"), kestrixfax.Error, kestrixfax.Status.NO_LANGUAGE,
     "the text recognition data of language 'zzz' is not installed: install the package tesseract-ocr-zzz"),
    ("one of two missing", lambda fax: fax.words(1, languages=["eng", "zzz_old"]), kestrixfax.Error,
     kestrixfax.Status.NO_LANGUAGE, "install the package tesseract-ocr-zzz-old"),
    ("converting, missing language", lambda fax: fax.to_bytes("pdf", ocr=True, languages="zzz"), kestrixfax.Error,
     kestrixfax.Status.NO_LANGUAGE, "install the package tesseract-ocr-zzz"),
    ("no language list", lambda fax: fax.text(languages="../etc"), kestrixfax.ArgumentError,
     kestrixfax.Status.ARGUMENT, "'../etc' is not a list of languages"),
    ("text layer of a PNG", lambda fax: fax.to_bytes("png", page=1, ocr=True), kestrixfax.ArgumentError,
     kestrixfax.Status.ARGUMENT, "--ocr goes with PDF outputs"),
    ("no such page", lambda fax: fax.text(3), kestrixfax.Error, kestrixfax.Status.NO_PAGE,
     "page 3 requested, the fax has 2 pages"),
]


@pytest.mark.parametrize("call,error,code,words", [f[1:] for f in FAILURES], ids=[f[0] for f in FAILURES])
def test_recognition_failures(known_text, call, error, code, words):
    with kestrixfax.open(known_text.path) as fax:
        with pytest.raises(error) as caught:
            call(fax)
    assert caught.value.code == code
    assert words in str(caught.value)
