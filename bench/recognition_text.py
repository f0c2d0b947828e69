"""Known text for bench/recognition.sh: lays a text out as PostScript pages
(and keeps each page's words), and scores recognised text against it.

  recognition_text.py layout SOURCE PAGES DIR   -> DIR/doc.ps, DIR/known-N.txt
  recognition_text.py score DIR PAGES TEXT      -> word accuracy in percent

TEXT holds the recognised pages separated by form feeds. The accuracy is
the share of the known words found, in order, in the recognised ones (an
alignment of the two word sequences, page by page)."""
import difflib
import sys
import textwrap

LINES_PER_PAGE = 48
COLUMNS = 84


def layout(source, pages, folder):
    words = open(source, encoding="utf-8").read().split()
    lines = textwrap.wrap(" ".join(words), COLUMNS)
    # A short text is laid out again after itself, until the pages are full.
    while len(lines) < pages * LINES_PER_PAGE:
        lines += textwrap.wrap(" ".join(words), COLUMNS)
    ps = ["%!PS", "/Times-Roman findfont 11 scalefont setfont"]
    for page in range(pages):
        chunk = lines[page * LINES_PER_PAGE:(page + 1) * LINES_PER_PAGE]
        if not chunk:
            break
        with open(f"{folder}/known-{page + 1}.txt", "w", encoding="utf-8") as out:
            out.write("\n".join(chunk) + "\n")
        for i, line in enumerate(chunk):
            escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
            ps.append(f"72 {740 - 13 * i} moveto ({escaped}) show")
        ps.append("showpage")
    with open(f"{folder}/doc.ps", "w", encoding="utf-8") as out:
        out.write("\n".join(ps) + "\n")


def score(folder, pages, recognised):
    read = open(recognised, encoding="utf-8", errors="replace").read().split("\f")
    known_total = matched = 0
    for page in range(pages):
        known = open(f"{folder}/known-{page + 1}.txt", encoding="utf-8").read().split()
        got = read[page].split() if page < len(read) else []
        blocks = difflib.SequenceMatcher(None, known, got, autojunk=False).get_matching_blocks()
        matched += sum(b.size for b in blocks)
        known_total += len(known)
    print(f"{100.0 * matched / max(1, known_total):.2f}")


if __name__ == "__main__":
    if sys.argv[1] == "layout":
        layout(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        score(sys.argv[2], int(sys.argv[3]), sys.argv[4])
