"""Read APF fax files: their headers, their pages as Pillow images or NumPy
arrays, conversions to PDF, TIFF, PNG, BMP, PCX and DCX, and the text of
their pages (with the text recogniser, the package kestrixfax-ocr).

    import kestrixfax
    with kestrixfax.open("fax.apf") as fax:
        print(fax.page_count, fax.date, fax.station_id)
        for page in fax:
            page.to_pil().save(f"page-{page.number}.png")

A module over libkestrixfax (its C interface): every failure is a
kestrixfax.Error, an OSError, whose message is the library's and names the
file and the page ("in.apf: page 3 is damaged (its data ends early)").

Threads: decoding and converting release the interpreter's lock, so threads
working on different faxes run at once. A Fax may be shared by threads, but
its calls take turns (the library uses a handle on one thread at a time, and
each Fax holds a lock for that); open a Fax per thread to decode one file on
several threads at once. Pages, images and arrays handed out belong to no
handle and may go anywhere.

Importing the module registers the Pillow plugin: Image.open("fax.apf").
"""

import collections
import enum
import io
import os

from . import _kestrixfax

__all__ = [
    "open", "Fax", "Page", "Damage", "Word", "Status", "Error", "NotAPFError", "DamagedPageError",
    "OutputExistsError", "ArgumentError", "FORMATS", "library_version",
]


class Status(enum.IntEnum):
    """The library's status codes (kfx_status)."""
    OK = 0
    ARGUMENT = -1
    NO_MEMORY = -2
    OPEN = -3
    NOT_APF = -4
    NO_PAGE = -5
    TRUNCATED = -6
    DAMAGED = -7
    OUTPUT = -8
    OUTPUT_EXISTS = -9
    OUTPUT_IS_INPUT = -10
    TOO_LARGE = -11
    INTERNAL = -12
    NO_RECOGNISER = -13  # text recognition is not installed (kestrixfax-ocr)
    NO_LANGUAGE = -14    # a language's recognition data is not installed


class Error(OSError):
    """A failure of the library. str() is its message, naming the file and
    the page; .code is the Status, .reason its short description, .page the
    page number (from 1) when a page's call failed, else None."""

    def __init__(self, message, code=Status.INTERNAL, page=None):
        super().__init__(message)
        self.code = Status(code) if code in Status._value2member_map_ else code
        self.reason = _kestrixfax.strerror(int(code))
        self.page = page

    def __str__(self):
        return self.args[0]

    def __reduce__(self):
        # Whole across processes (a multiprocessing pool's worker raising it).
        return type(self), (self.args[0], int(self.code), self.page)


class NotAPFError(Error):
    """The file is no APF fax (empty, or without the APF signature)."""


class DamagedPageError(Error):
    """A page's header or data cannot be read: the fax is cut short before
    its end, or its data cannot be decoded."""


class OutputExistsError(Error, FileExistsError):
    """The output exists and no_clobber keeps it."""


class ArgumentError(Error, ValueError):
    """An option the library refuses (a format that makes a file a page into
    memory, an extension naming another format, ...)."""


_ERRORS = {
    Status.NOT_APF: NotAPFError,
    Status.TRUNCATED: DamagedPageError,
    Status.DAMAGED: DamagedPageError,
    Status.OUTPUT_EXISTS: OutputExistsError,
    Status.ARGUMENT: ArgumentError,
}


def _make_error(code, message, page):
    return _ERRORS.get(code, Error)(message, code, page)


_kestrixfax._set_error_factory(_make_error)


def library_version():
    """The loaded library's version as (number, text): (100, "0.1.0")."""
    return _kestrixfax.version()


# Format names, as the kestrixfax command spells them, and their extensions.
FORMATS = {
    "pdf": _kestrixfax.FORMAT_PDF,
    "tif": _kestrixfax.FORMAT_TIFF,
    "tiff": _kestrixfax.FORMAT_TIFF,
    "faxtiff": _kestrixfax.FORMAT_FAX_TIFF,
    "bmp": _kestrixfax.FORMAT_BMP,
    "pcx": _kestrixfax.FORMAT_PCX,
    "png": _kestrixfax.FORMAT_PNG,
    "dcx": _kestrixfax.FORMAT_DCX,
}
_COMPRESSIONS = {None: 0, "g3": 1, "g4": 2, "packbits": 3}
_PROPORTIONS = {"double-height": 0, None: 0, "none": 1, "half-width": 2}


def _format_number(format, path=None):
    if format is None:
        suffix = os.path.splitext(os.fsdecode(path))[1].lower().lstrip(".") if path is not None else ""
        format = suffix if suffix in FORMATS else "pdf"
    try:
        return FORMATS[format.lower()]
    except (KeyError, AttributeError):
        raise ValueError(f"unknown format {format!r} (one of {', '.join(FORMATS)})") from None


def _options(format, page, compression, stacked, proportions, whitespace, scale, no_clobber, threads,
             ocr=False, auto_rotate=False, languages="eng"):
    try:
        compression = _COMPRESSIONS[compression]
        proportions = _PROPORTIONS[proportions]
    except KeyError as e:
        raise ValueError(f"unknown option value {e.args[0]!r}") from None
    ws_from, ws_to = whitespace if whitespace is not None else (0, 0)
    if scale is None:
        scale = ((0, 0), (0, 0))
    elif len(scale) == 2 and not isinstance(scale[0], (tuple, list)):
        scale = (scale, scale)  # one factor for both directions
    (xm, xd), (ym, yd) = scale
    return (format, page, compression, bool(stacked), proportions, ws_from, ws_to, xm, xd, ym, yd,
            bool(no_clobber), threads, bool(ocr), bool(auto_rotate), _languages(languages))


def _languages(languages):
    """A language list as the library takes it: "eng+deu", or a sequence of
    names joined so."""
    if languages is None:
        return None
    if not isinstance(languages, str):
        languages = "+".join(languages)
    return languages


# A word read by the recogniser: its box in the pixels of the page as
# stored (to_numpy's rows: a normal page's are not doubled), right and
# bottom one past its last column and row; confidence from 0 to 100.
Word = collections.namedtuple("Word", "text left top right bottom confidence")


class Damage:
    """What a decode of a page finds, as `kestrixfax info` reports it."""

    __slots__ = ("lines", "dropped_lines", "bad_codes", "end_of_page", "message")

    def __init__(self, lines, dropped_lines, bad_codes, end_of_page, message):
        self.lines = lines                  # lines kept, as stored
        self.dropped_lines = dropped_lines  # lines dropped for a wrong width
        self.bad_codes = bad_codes          # codes that are no valid code
        self.end_of_page = end_of_page      # ended by the end-of-page sequence
        self.message = message              # why the decode stopped early, or None

    @property
    def damaged(self):
        """True when the page could not be decoded to its end."""
        return self.message is not None

    def __repr__(self):
        return (f"Damage(lines={self.lines}, dropped_lines={self.dropped_lines}, bad_codes={self.bad_codes}, "
                f"end_of_page={self.end_of_page}, message={self.message!r})")


class Page:
    """A page of a Fax, numbered from 1 (fax[0] is page 1). Its header is
    read when first asked for; its pixels are decoded once, when first
    needed (height, to_pil, to_numpy), and kept while the Page lives."""

    def __init__(self, fax, number):
        self._fax = fax
        self.number = number
        self._header = None
        self._bitmap = None

    def __repr__(self):
        return f"<kestrixfax.Page {self.number} of {self._fax.name!r}>"

    def _info(self):
        if self._header is None:
            self._header = self._fax._handle().page_info(self.number)
        return self._header

    @property
    def fine(self):
        """True for fine resolution (196 lines an inch), False for normal (98)."""
        return self._info()[0]

    @property
    def resolution(self):
        """(x, y) in dots an inch: (204, 196) fine, (204, 98) normal."""
        return self._info()[4:6]

    @property
    def width(self):
        """Pixels a line as the header gives it: 1728, or 2048 for a wide page."""
        return self._info()[1]

    @property
    def layout(self):
        """How the data is stored: "chunked" (length-prefixed chunks) or "plain"."""
        return "chunked" if self._info()[2] else "plain"

    @property
    def data_size(self):
        """Bytes of coded data, as the header gives them."""
        return self._info()[3]

    def decode(self):
        """The decoded page as the library hands it over (see to_numpy);
        decoded once and kept."""
        if self._bitmap is None:
            self._bitmap = self._fax._handle().decode(self.number)
        return self._bitmap

    @property
    def height(self):
        """Lines as stored (a normal page is not doubled); the header does
        not hold it, so this decodes the page."""
        return self.decode().height

    @property
    def size(self):
        """(width, height) of the decoded page; the width is the header's
        unless a line is wider."""
        bitmap = self.decode()
        return bitmap.width, bitmap.height

    @property
    def damage(self):
        """The page's Damage. The first call on a Fax decodes the whole fax
        once (on a few threads) and keeps every page's counts."""
        return Damage(*self._fax._handle().page_damage(self.number))

    def to_numpy(self, packed=False):
        """The page as a NumPy array, rows as stored (a normal page is not
        doubled).

        packed=False: a bool array of shape (height, width), True black.
        packed=True: the library's own memory, not copied: a read-only
        uint8 array of shape (height, (width + 7) // 8), a row's bits packed,
        the leftmost pixel in the most significant bit (0x80), a 1 bit black,
        bits past the width 0; np.unpackbits(a, axis=1, count=width) gives
        the pixels."""
        import numpy
        bitmap = self.decode()
        packed_rows = numpy.asarray(bitmap)
        if packed:
            return packed_rows
        # Unpacked as one run of bytes: NumPy's unpackbits along an axis is
        # a hundred times slower than over a flat array.
        pixels = numpy.unpackbits(packed_rows.reshape(-1)).reshape(bitmap.height, -1).view(bool)
        if pixels.shape[1] != bitmap.width:
            pixels = numpy.ascontiguousarray(pixels[:, :bitmap.width])
        return pixels

    def runs(self):
        """The page as runs, no pixel painted: (row_start, changes), two
        uint32 NumPy arrays. Row y's changing elements, the positions where
        the colour changes starting from white at 0, are
        changes[row_start[y]:row_start[y + 1]]: where a black run starts,
        where it ends, and so on; an odd count is black to the row's end.
        Rows, width and resolution are those of to_numpy()."""
        import numpy
        changes, row_start = self._fax._handle().decode_runs(self.number)[:2]
        return numpy.frombuffer(row_start, dtype=numpy.uint32), numpy.frombuffer(changes, dtype=numpy.uint32)

    def to_pil(self):
        """The page as a Pillow image in mode "1" (0 black, 255 white, as
        Pillow holds it), lines as stored, with info["dpi"] (204, 196) for a
        fine page or (204, 98) for a normal one."""
        from PIL import Image
        bitmap = self.decode()
        # "1;I": a 1 bit is black, as the library packs them.
        image = Image.frombytes("1", (bitmap.width, bitmap.height), bitmap, "raw", "1;I", bitmap.stride)
        image.info["dpi"] = (bitmap.x_dpi, bitmap.y_dpi)
        return image

    def convert(self, path, format=None, **options):
        """This page alone into the file `path`; see Fax.convert."""
        self._fax.convert(path, format, page=self.number, **options)

    def to_bytes(self, format="png", **options):
        """This page alone as the bytes of a file; see Fax.to_bytes."""
        return self._fax.to_bytes(format, page=self.number, **options)

    def text(self, languages="eng"):
        """This page's text; see Fax.text."""
        return self._fax.text(self.number, languages)

    def words(self, languages="eng"):
        """This page's words; see Fax.words."""
        return self._fax.words(self.number, languages)

    @property
    def orientation(self):
        """This page's turn; see Fax.orientation."""
        return self._fax.orientation(self.number)


class Fax:
    """An open fax (see open()). len(fax) is the page count its header
    announces; fax[i] (from 0, negative from the end) and iteration give
    Pages. A context manager: leaving the block closes the handle."""

    def __init__(self, handle, name):
        self._fax = handle
        self.name = name
        self.page_count, self.date, self.station_id = handle.info()

    def _handle(self):
        return self._fax

    def __repr__(self):
        state = "closed " if self.closed else ""
        return f"<{state}kestrixfax.Fax {self.name!r}, {self.page_count} pages>"

    def __len__(self):
        return self.page_count

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [Page(self, i + 1) for i in range(*index.indices(self.page_count))]
        index = index.__index__()
        if index < 0:
            index += self.page_count
        if not 0 <= index < self.page_count:
            raise IndexError(f"{self.name}: page index {index} out of range (the fax has {self.page_count} pages)")
        return Page(self, index + 1)

    def __iter__(self):
        for number in range(1, self.page_count + 1):
            yield Page(self, number)

    def page(self, number):
        """Page `number`, counted from 1 as the library and the command do."""
        if not 1 <= number <= self.page_count:
            raise IndexError(f"{self.name}: no page {number} (the fax has {self.page_count} pages)")
        return Page(self, number)

    @property
    def closed(self):
        return self._fax.closed

    def close(self):
        """Ends the handle; pages, images and arrays already made stay valid."""
        self._fax.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def convert(self, path, format=None, *, page=None, compression=None, stacked=False, proportions=None,
                whitespace=None, scale=None, no_clobber=False, threads=0, ocr=False, auto_rotate=False,
                languages="eng"):
        """Converts into the file `path`, as `kestrixfax convert` does.

        format: "pdf", "tif", "faxtiff", "bmp", "pcx", "png" or "dcx"; by
        default the one path's extension names, else "pdf". The path is
        used as given; an extension naming another format is refused
        (ArgumentError). A whole fax of several pages as
        BMP, PCX or PNG (not stacked) makes a file a page, PATH-1.png, ...
        page: a page alone (from 1); compression: "g3", "g4" or "packbits";
        stacked: the pages as one tall image; proportions of normal pages:
        "double-height" (default), "none" or "half-width"; whitespace:
        (from, to) blank lines; scale: (mult, div) or ((xm, xd), (ym, yd));
        no_clobber: keep an existing output (OutputExistsError); threads:
        how many the conversion may use (0: as many as help).
        With the text recogniser: ocr, a PDF's hidden text layer of the
        words read in `languages` ("eng", "eng+deu" or a list of names);
        auto_rotate, each page found turned shown upright (a PDF page's
        turn, the image formats' pixels).
        The output is written whole or not at all, never over the fax."""
        number = _format_number(format, path)
        self._fax.convert_to_file(os.fsencode(path), *_options(
            number, page or 0, compression, stacked, proportions, whitespace, scale, no_clobber, threads,
            ocr, auto_rotate, languages))

    def to_bytes(self, format="pdf", *, page=None, compression=None, stacked=False, proportions=None,
                 whitespace=None, scale=None, threads=0, ocr=False, auto_rotate=False, languages="eng"):
        """The bytes of the file convert() would write. A conversion that
        would make a file a page is refused (ArgumentError): ask for a page,
        or stacked."""
        number = _format_number(format)
        return self._fax.convert_to_memory(*_options(
            number, page or 0, compression, stacked, proportions, whitespace, scale, False, threads,
            ocr, auto_rotate, languages))

    # Text recognition runs the recogniser (the package kestrixfax-ocr) as
    # processes of its own for each call, a page a second or two. Without
    # it these raise Error (Status.NO_RECOGNISER), and a language whose data
    # is missing Error (Status.NO_LANGUAGE), each saying what to install; a
    # malformed language list raises ArgumentError.

    def text(self, page=None, languages="eng", threads=0):
        """The text of the fax, or of page `page` (from 1), as `kestrixfax
        text` prints it: each page's lines and paragraphs followed by a form
        feed ("\f"). languages: "eng", "eng+deu" or a list of names;
        threads: recognisers reading pages side by side (0: as many as the
        processors)."""
        return self._fax.recognise(page or 0, _languages(languages), threads)[0]

    def words(self, page, languages="eng"):
        """The words of page `page` (from 1) in reading order, each a Word:
        (text, left, top, right, bottom, confidence)."""
        if not isinstance(page, int) or page < 1:
            raise IndexError(f"{self.name}: no page {page!r} (pages are numbered from 1)")
        return [Word(text, left, top, right, bottom, confidence)
                for text, _, left, top, right, bottom, confidence, _ in
                self._fax.recognise(page, _languages(languages), 1)[3]]

    def orientation(self, page):
        """How page `page` (from 1) lies, as `kestrixfax info --orientation`
        finds it: its clockwise turn, 0 (upright), 90, 180 or 270; None when
        it has too little text to tell."""
        return self._fax.orientation(page)


def open(source, name=None):
    """Opens a fax and returns a Fax.

    source: a path (str or os.PathLike), a file descriptor (int; it
    is duplicated, the caller keeps it), the fax's bytes (bytes, bytearray,
    memoryview or any buffer; copied), or a binary file object (its
    descriptor when it has one, else what read() gives). `name` is how
    messages name the fax when it is no path ("memory", "file descriptor N"
    unless given). A file that is no APF fax raises NotAPFError here; a
    damaged page is found when that page is read."""
    if isinstance(source, (str, os.PathLike)):
        path = os.fsencode(source)
        return Fax(_kestrixfax.open_path(path), name or os.fsdecode(path))
    if isinstance(source, int):
        return Fax(_kestrixfax.open_fd(source, _encoded(name)), name or f"file descriptor {source}")
    if hasattr(source, "read"):
        shown = name or getattr(source, "name", None)
        shown = shown if isinstance(shown, str) else None
        # The descriptor only of a plain file: one under a decompressor or
        # an archive member (gzip, tarfile) holds other bytes than it reads.
        if isinstance(getattr(source, "raw", source), io.FileIO):
            fd = source.fileno()
            return Fax(_kestrixfax.open_fd(fd, _encoded(shown)), shown or f"file descriptor {fd}")
        return Fax(_kestrixfax.open_memory(source.read(), _encoded(shown)), shown or "memory")
    return Fax(_kestrixfax.open_memory(source, _encoded(name)), name or "memory")


def _encoded(name):
    return None if name is None else os.fsencode(name)


try:
    from . import pillow_plugin  # noqa: E402,F401  (registers the plugin; needs the names above)
except ImportError:  # no Pillow: the rest works without it
    pass
