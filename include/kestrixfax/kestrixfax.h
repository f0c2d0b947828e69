/*
 * kestrixfax.h: the C interface of libkestrixfax, which reads APF fax files
 * (pages coded with the one-dimensional Modified Huffman code of ITU-T T.4),
 * decodes their pages and converts them to image and document formats.
 *
 * Build with: cc prog.c $(pkg-config --cflags --libs kestrixfax)
 *
 * In short:
 *
 *     kfx_fax *fax;
 *     if (kfx_open_path(&fax, "in.apf") != KFX_OK) {
 *         fprintf(stderr, "%s\n", kfx_message(NULL)); (the open's message)
 *         return 1;
 *     }
 *     kfx_bitmap bm = {.struct_size = sizeof bm};
 *     if (kfx_decode_page(fax, 1, &bm) == KFX_OK) {
 *         ... bm.bits, bm.stride, bm.width, bm.height ...
 *         kfx_free(bm.bits);
 *     } else
 *         fprintf(stderr, "%s\n", kfx_message(fax));
 *     kfx_close(fax);
 *
 * Conventions
 *  - Every function that can fail returns an int: KFX_OK (0) or one of the
 *    negative kfx_status codes. kfx_strerror() names a code; kfx_message()
 *    gives the full text of the last failure, naming the file and the page.
 *  - No function throws, aborts or exits: every failure inside the library,
 *    running out of memory included, comes back as a code.
 *  - Pages are numbered from 1.
 *  - The structs a caller passes in start with `struct_size`, which the
 *    caller sets to sizeof the struct it was compiled with. The library
 *    fills in (or reads) only the fields that fit in that size, so a later
 *    version can add fields at the end without breaking programs built
 *    against this one. A struct_size smaller than the first version's is
 *    refused with KFX_ERR_ARGUMENT.
 *  - Memory the library hands out (bitmaps, runs, converted files) is freed
 *    with kfx_free(), and with nothing else; recognised text (one block
 *    holding its words) with kfx_free_page_text().
 *
 * Threads
 *  - Different handles may be used on different threads at the same time,
 *    also when they read the same file.
 *  - One handle is used by one thread at a time: calls on a handle are not
 *    serialised by the library. A handle may move from one thread to another
 *    between calls.
 *  - kfx_strerror(), kfx_version() and the open functions may be called from
 *    any thread at any time. kfx_message(NULL) is per thread.
 *  - A conversion may decode pages ahead on a few threads of its own; they
 *    are done before the call returns. So are the recogniser processes
 *    (and a thread each) that text recognition starts.
 *  - The library installs no signal handlers. A process killed while a
 *    conversion is written may leave a temporary file (".NAME.kfx-XXXXXX.tmp")
 *    beside the output; the output itself is never left half written.
 */
#ifndef KESTRIXFAX_KESTRIXFAX_H
#define KESTRIXFAX_KESTRIXFAX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's functions; the rest of it is hidden. */
#if defined(__GNUC__)
#define KFX_API __attribute__((visibility("default")))
#else
#define KFX_API
#endif

/* A fax opened for reading. Opaque: made by the kfx_open functions, ended by
 * kfx_close. */
typedef struct kfx_fax kfx_fax;

/* ---- Version ------------------------------------------------------------ */

#define KFX_VERSION_MAJOR 0
#define KFX_VERSION_MINOR 1
#define KFX_VERSION_PATCH 0
#define KFX_VERSION_STRING "0.1.0"
/* The version as one number, to compare with kfx_version(). */
#define KFX_VERSION_NUMBER (KFX_VERSION_MAJOR * 10000 + KFX_VERSION_MINOR * 100 + KFX_VERSION_PATCH)

/* The version of the library loaded, as KFX_VERSION_NUMBER (major * 10000 +
 * minor * 100 + patch). A program may check that it is at least the
 * KFX_VERSION_NUMBER it was built with: the major version is the one in the
 * library's soname, and a newer minor version only adds. */
KFX_API int kfx_version(void);
/* The same as text, "0.1.0". */
KFX_API const char *kfx_version_string(void);

/* ---- Errors ------------------------------------------------------------- */

typedef enum kfx_status {
    KFX_OK = 0,
    KFX_ERR_ARGUMENT = -1,     /* a null pointer, a bad option, a struct_size too small */
    KFX_ERR_NO_MEMORY = -2,    /* memory ran out */
    KFX_ERR_OPEN = -3,         /* the file cannot be opened or read (missing, no access) */
    KFX_ERR_NOT_APF = -4,      /* not an APF fax file (empty, no APF signature) */
    KFX_ERR_NO_PAGE = -5,      /* a page number the fax does not have */
    KFX_ERR_TRUNCATED = -6,    /* the fax is cut short before the page's end */
    KFX_ERR_DAMAGED = -7,      /* the page's header or data cannot be decoded */
    KFX_ERR_OUTPUT = -8,       /* the output cannot be written (a missing folder, a full disk, no access) */
    KFX_ERR_OUTPUT_EXISTS = -9,   /* the output exists and no_clobber keeps it */
    KFX_ERR_OUTPUT_IS_INPUT = -10, /* the output is the fax being read */
    KFX_ERR_TOO_LARGE = -11,   /* the output format cannot hold the page (e.g. BMP's rows) */
    KFX_ERR_INTERNAL = -12,    /* anything else; the message says what */
    KFX_ERR_NO_RECOGNISER = -13, /* text recognition is not installed (package kestrixfax-ocr) */
    KFX_ERR_NO_LANGUAGE = -14  /* a language's recognition data is not installed (its package named) */
} kfx_status;

/* A short, constant description of a status code ("not an APF fax file").
 * Never NULL; an unknown code gives "unknown error". */
KFX_API const char *kfx_strerror(int code);

/* The full message of the last call on `fax` that failed, in the words of
 * the kestrixfax command: "in.apf: page 3 is damaged (its data ends early)".
 * With NULL: the last failure of any call on this thread (a failed open has
 * no handle to keep its message). Empty ("") when nothing failed. Valid until
 * the next call on the handle (or, for NULL, on the thread). */
KFX_API const char *kfx_message(const kfx_fax *fax);

/* ---- Opening and closing ------------------------------------------------- */

/* Each open function sets *fax to a new handle and returns KFX_OK, or sets
 * *fax to NULL and returns a code; kfx_message(NULL) then says why. A file
 * that is not an APF fax is refused here (KFX_ERR_NOT_APF); a damaged page
 * is found only when that page is read. */

/* Opens the file at `path`. The handle keeps the file open: it reads the
 * same file for its whole life, even when the name is removed or replaced. */
KFX_API int kfx_open_path(kfx_fax **fax, const char *path);

/* Opens the file behind the file descriptor `fd`, which the library
 * duplicates: the caller keeps `fd` and may close it at once. A regular file
 * is read in place from its start, whatever fd's position. Anything else (a
 * pipe, a socket, a terminal) is read to its end now and its bytes kept in
 * memory. Messages name the fax `name`, or "file descriptor N" when NULL. */
KFX_API int kfx_open_fd(kfx_fax **fax, int fd, const char *name);

/* Opens a fax held in memory: the `size` bytes at `data` are copied, so the
 * buffer may be freed or changed as soon as the call returns. Messages name
 * the fax `name`, or "memory" when NULL. */
KFX_API int kfx_open_memory(kfx_fax **fax, const void *data, size_t size, const char *name);

/* Ends the handle and frees all it holds. NULL is a no-op. Memory handed
 * out earlier (bitmaps, runs, converted files) stays valid until kfx_free. */
KFX_API void kfx_close(kfx_fax *fax);

/* Frees memory the library handed out: kfx_bitmap.bits, kfx_runs.changes
 * and .row_start, the bytes of kfx_convert_to_memory. NULL is a no-op. */
KFX_API void kfx_free(void *memory);

/* ---- What a fax holds ----------------------------------------------------- */

/* The file header, as stored: nothing is decoded. */
typedef struct kfx_fax_info {
    size_t struct_size;     /* in: sizeof(kfx_fax_info) */
    uint32_t page_count;    /* the pages the header announces */
    /* The date and time the header carries, "2026-12-15T12:00:00"; "" when
     * it has none or one that names no day. */
    char date[20];
    /* The sender's station identifier, its padding dropped; "" for none.
     * Anyone's bytes: not necessarily printable or UTF-8. */
    char station_id[21];
} kfx_fax_info;

KFX_API int kfx_get_fax_info(kfx_fax *fax, kfx_fax_info *info);

/* A page's header, as stored: nothing is decoded. */
typedef struct kfx_page_info {
    size_t struct_size;     /* in: sizeof(kfx_page_info) */
    uint32_t page;          /* from 1 */
    int fine;               /* 1 fine resolution (196 lines an inch), 0 normal (98) */
    uint32_t width;         /* pixels a line: 1728, or 2048 for a wide page */
    int chunked;            /* 1 when the data is stored in length-prefixed chunks */
    int64_t coded_bytes;    /* the page's coded data, as its header gives it */
    uint32_t x_dpi, y_dpi;  /* 204 x 196 (fine) or 204 x 98 (normal) */
} kfx_page_info;

/* KFX_ERR_NO_PAGE for a page above the header's count (or 0); a page whose
 * header cannot be reached gives KFX_ERR_TRUNCATED or KFX_ERR_DAMAGED. */
KFX_API int kfx_get_page_info(kfx_fax *fax, uint32_t page, kfx_page_info *info);

/* What a decode of a page finds, as `kestrixfax info` reports it. */
typedef struct kfx_page_damage {
    size_t struct_size;     /* in: sizeof(kfx_page_damage) */
    uint32_t lines;         /* lines kept, as stored (normal lines not doubled) */
    uint32_t dropped_lines; /* lines dropped for a wrong width */
    uint32_t bad_codes;     /* codes that are no valid code */
    int end_of_page;        /* 1 when the page ends with its end-of-page sequence */
    /* 1 when the page could not be decoded to its end; kfx_message(fax) then
     * says why, as "in.apf: page 3 is damaged (its data ends early)", and the
     * counts are those of the part decoded. */
    int damaged;
} kfx_page_damage;

/* The first call decodes the whole fax once (on a few threads) and keeps the
 * counts of every page. A page the file does not hold (the fax is cut short
 * before it) gives KFX_ERR_TRUNCATED; a damaged page gives KFX_OK with
 * `damaged` set. */
KFX_API int kfx_get_page_damage(kfx_fax *fax, uint32_t page, kfx_page_damage *damage);

/* ---- Decoding -------------------------------------------------------------- */

/* A page as a bilevel bitmap: `height` rows of `stride` bytes, the leftmost
 * pixel of a row in the most significant bit (0x80) of its first byte,
 * a 1 bit black and a 0 bit white. Rows are packed one after another
 * (stride = (width + 7) / 8) and bits past `width` in a row's last byte are
 * 0. Lines are as stored: a normal-resolution page is not doubled in height
 * (y_dpi says 98). The width is the page's (1728 or 2048), or its widest
 * line when a line is wider. A page without lines is one white row. */
typedef struct kfx_bitmap {
    size_t struct_size;     /* in: sizeof(kfx_bitmap) */
    unsigned char *bits;    /* out: the rows; the caller frees it with kfx_free */
    size_t stride;          /* bytes a row */
    uint32_t width, height; /* pixels */
    uint32_t x_dpi, y_dpi;  /* 204 x 196 (fine) or 204 x 98 (normal) */
} kfx_bitmap;

/* Decodes page `page` into a bitmap the library allocates, released with
 * kfx_free(bitmap->bits) (the memory is the caller's: kfx_close does not
 * free it). On failure bitmap->bits is NULL. A page with bad codes decodes
 * (they are counted, see kfx_get_page_damage); a page whose data ends early
 * or cannot be read fails with KFX_ERR_TRUNCATED or KFX_ERR_DAMAGED. */
KFX_API int kfx_decode_page(kfx_fax *fax, uint32_t page, kfx_bitmap *bitmap);

/* A page as runs: for each row, its changing elements, the pixel positions
 * where the colour changes, starting from white at position 0. Row y's list
 * is changes[row_start[y]] .. changes[row_start[y + 1] - 1]: the first entry
 * is where the first black run starts, the second where it ends, and so on;
 * an odd count means a black run to the end of the row, and an empty list a
 * white row. The rows, width and resolution are those of kfx_decode_page. */
typedef struct kfx_runs {
    size_t struct_size;     /* in: sizeof(kfx_runs) */
    uint32_t *changes;      /* out: freed with kfx_free */
    uint32_t *row_start;    /* out: height + 1 offsets into changes; freed with kfx_free */
    size_t change_count;    /* entries in changes */
    uint32_t width, height;
    uint32_t x_dpi, y_dpi;
} kfx_runs;

/* Decodes page `page` into runs, no pixel painted. On failure both arrays
 * are NULL. */
KFX_API int kfx_decode_page_runs(kfx_fax *fax, uint32_t page, kfx_runs *runs);

/* ---- Converting ------------------------------------------------------------- */

typedef enum kfx_format {
    KFX_FORMAT_PDF = 1,      /* one page a fax page, its codes kept, sized by resolution */
    KFX_FORMAT_TIFF = 2,     /* whole fax: a page a TIFF directory (Group 4 unless asked);
                                stacked or one page: one image, PackBits */
    KFX_FORMAT_FAX_TIFF = 3, /* TIFF in the fax archive form: a directory a page, T.4 coded */
    KFX_FORMAT_BMP = 4,      /* one image, or a file a page (see below) */
    KFX_FORMAT_PCX = 5,      /* one image, or a file a page (see below) */
    KFX_FORMAT_PNG = 6,      /* one image, or a file a page (see below) */
    KFX_FORMAT_DCX = 7       /* a PCX image a page in one file */
} kfx_format;

typedef enum kfx_compression {
    KFX_COMPRESSION_DEFAULT = 0, /* the format's own: Group 4 for PDF and TIFF, T.4 for fax TIFF */
    KFX_COMPRESSION_GROUP3 = 1,  /* one-dimensional (ITU-T T.4) */
    KFX_COMPRESSION_GROUP4 = 2,  /* ITU-T T.6 */
    KFX_COMPRESSION_PACKBITS = 3 /* TIFF only */
} kfx_compression;

typedef enum kfx_proportions {
    KFX_PROPORTIONS_DOUBLE_HEIGHT = 0, /* normal pages' lines doubled (the default) */
    KFX_PROPORTIONS_NONE = 1,          /* lines as stored */
    KFX_PROPORTIONS_HALF_WIDTH = 2     /* normal pages squeezed to half width */
} kfx_proportions;

/* The options of a conversion, as the kestrixfax command's convert takes
 * them. Start from kfx_convert_options_init, then set what differs. */
typedef struct kfx_convert_options {
    size_t struct_size;       /* in: sizeof(kfx_convert_options) */
    int format;               /* a kfx_format */
    uint32_t page;            /* 0: the whole fax; else that page alone */
    int compression;          /* a kfx_compression (PDF, TIFF, fax TIFF) */
    int stacked;              /* 1: a whole fax as one tall image (TIFF, BMP, PCX, PNG) */
    int proportions;          /* a kfx_proportions (the image formats; PDF and fax TIFF keep lines as stored) */
    /* Blank runs of whitespace_from lines or more shrink to whitespace_to
     * lines; off when either is 0. */
    uint32_t whitespace_from, whitespace_to;
    /* Scaling by horizontal and vertical factors mult/div; off when all
     * four are 0. */
    uint32_t scale_x_mult, scale_x_div, scale_y_mult, scale_y_div;
    int no_clobber;           /* 1: an existing output is kept (KFX_ERR_OUTPUT_EXISTS) */
    uint32_t threads;         /* threads a conversion may use; 0 as many as help */
    /* Added in version 0.1 of the interface (KESTRIXFAX_0.1); read only
     * when struct_size covers them, so that a program built with the first
     * layout converts as before. They need the text recogniser (see "Text
     * recognition" below). */
    const char *languages;    /* what ocr and auto_rotate read, "eng+deu"; NULL "eng" */
    int ocr;                  /* 1: a PDF gets a hidden text layer of its words */
    /* 1: each page found on its side or upside down is shown upright: a
     * PDF page gets a turn for viewers, the image formats' pixels are
     * turned (not with stacked). */
    int auto_rotate;
} kfx_convert_options;

/* Sets the defaults (a PDF of the whole fax, no recognition) and
 * struct_size. */
KFX_API void kfx_convert_options_init(kfx_convert_options *options);

/* Converts into the file `out_path`, named as given; an extension that
 * names another format than the one asked for is refused
 * (KFX_ERR_ARGUMENT). The output is
 * written under a
 * temporary name beside it and renamed into place only when complete: a
 * failure leaves no half-written file, and an existing file as it was. The
 * fax's own file is never replaced (KFX_ERR_OUTPUT_IS_INPUT), however the
 * output is spelled. A whole fax of several pages in BMP, PCX or PNG (not
 * stacked) is a file a page, "out-1.png", "out-2.png", ... made as one set:
 * all of them or none. */
KFX_API int kfx_convert_to_file(kfx_fax *fax, const kfx_convert_options *options, const char *out_path);

/* Converts into memory: *data receives the bytes of the file
 * kfx_convert_to_file would write (freed with kfx_free) and *size their
 * count. A conversion that would make a file a page is refused
 * (KFX_ERR_ARGUMENT): ask for one page, or stacked. On failure *data is NULL
 * and *size 0. */
KFX_API int kfx_convert_to_memory(kfx_fax *fax, const kfx_convert_options *options, unsigned char **data,
                          size_t *size);

/* ---- Text recognition -------------------------------------------------------- */

/* Recognition runs in a program of its own, kestrixfax-ocr (the package of
 * that name, with the English and orientation data; other languages come
 * with tesseract-ocr-LANG): the library never links the recognition
 * library, and without the program the functions below fail with
 * KFX_ERR_NO_RECOGNISER, their message saying what to install. The program
 * is looked for beside the library (the build tree's ../ocr/), then where
 * the package installs it; never in PATH or the working folder.
 *
 * Each call starts the recognisers it needs and ends them before it
 * returns: a handle holds no process between calls, and the thread rules
 * above hold unchanged. A page takes a recogniser a second or two; the
 * pages of one call are shared among `threads` of them. */

/* A language list is names of Tesseract's language data joined by '+'
 * ("eng", "eng+deu", "chi_sim"): letters, digits and '_'. Anything else is
 * KFX_ERR_ARGUMENT; a language whose data is missing KFX_ERR_NO_LANGUAGE,
 * "the text recognition data of language 'deu' is not installed: install
 * the package tesseract-ocr-deu". */
typedef struct kfx_recognise_options {
    size_t struct_size;     /* in: sizeof(kfx_recognise_options) */
    const char *languages;  /* NULL: "eng" */
    /* Recognisers (processes) reading pages side by side; 0 as many as the
     * processors this process may use. One page takes one. */
    uint32_t threads;
} kfx_recognise_options;

/* Sets the defaults (English, as many recognisers as processors) and
 * struct_size. */
KFX_API void kfx_recognise_options_init(kfx_recognise_options *options);

/* Flags of a kfx_word: where the recogniser's layout starts anew. */
#define KFX_WORD_LINE_START 1u       /* the first word of a line */
#define KFX_WORD_PARAGRAPH_START 2u  /* the first word of a paragraph */
#define KFX_WORD_BLOCK_START 4u      /* the first word of a block of text */

/* A word read. Its box is in the pixels of the page as stored, those of
 * kfx_decode_page (a normal page's rows are not doubled), top left 0,0,
 * `right` and `bottom` one past the word's last column and row. This struct
 * keeps its layout while the soname is libkestrixfax.so.0 (callers index
 * arrays of it); more about words would come as another array. */
typedef struct kfx_word {
    const char *text;        /* UTF-8, no white space; held by its kfx_page_text */
    uint32_t page;           /* from 1 */
    uint32_t left, top, right, bottom;
    uint32_t confidence;     /* 0 to 100 */
    uint32_t flags;          /* KFX_WORD_* */
} kfx_word;

/* What a recognition read, in memory the library allocates and
 * kfx_free_page_text frees whole (the words' texts with it). The library
 * may add fields at the end: it allocates the struct, the caller only reads
 * it. */
typedef struct kfx_page_text {
    uint32_t first_page, page_count; /* the pages read */
    /* The text as `kestrixfax text` prints it: each page's lines and
     * paragraphs (a blank line between paragraphs), then a form feed
     * ('\f') after each page; a page without text is its form feed alone.
     * UTF-8, ended by a NUL that text_size does not count. */
    char *text;
    size_t text_size;
    kfx_word *words;         /* in reading order, page by page */
    size_t word_count;
} kfx_page_text;

/* Recognises page `page` (0: every page) of the fax and sets *text to what
 * it read (NULL on failure). `options` NULL: the defaults. Pages are read
 * as stored: one lying on its side reads as little or nothing (see
 * kfx_page_orientation, and auto_rotate of a conversion). A page that
 * cannot be decoded fails as kfx_decode_page fails; one the recogniser
 * failed on (it crashed or hung) fails with KFX_ERR_INTERNAL naming the
 * page. */
KFX_API int kfx_recognise_page(kfx_fax *fax, uint32_t page, const kfx_recognise_options *options,
                               kfx_page_text **text);

/* Frees what kfx_recognise_page handed out. NULL is a no-op. */
KFX_API void kfx_free_page_text(kfx_page_text *text);

/* The turn of a page whose orientation is not known: too little text. */
#define KFX_ORIENTATION_UNKNOWN (-1)

/* Finds how page `page` lies from the shapes of its letters and sets
 * *degrees to its clockwise turn, as `kestrixfax info --orientation` reports
 * it: 0 upright, 90, 180 (upside down) or 270; KFX_ORIENTATION_UNKNOWN when
 * the page has too little text to tell. A clockwise turn of
 * (360 - degrees) % 360 shows it upright. Needs the orientation data
 * (tesseract-ocr-osd, which kestrixfax-ocr brings). */
KFX_API int kfx_page_orientation(kfx_fax *fax, uint32_t page, int *degrees);

#ifdef __cplusplus
}
#endif

#endif
