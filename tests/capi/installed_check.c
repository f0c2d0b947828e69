/* A program built against the installed library only: its header and
 * pkg-config file, no build tree. Decodes every page of each fax given and
 * converts each to a PDF in memory. The first fax must be whole; the others
 * may be damaged, but every failure must be a code whose message names the
 * fax. Prints a line a fax; exits 1 on anything unexpected. */
#include <kestrixfax/kestrixfax.h>

#include <stdio.h>
#include <string.h>

static int failures;

static void unexpected(const char *fax, const char *what)
{
    fprintf(stderr, "%s: %s\n", fax, what);
    failures++;
}

/* A failure must say what and where. */
static void checkMessage(const char *fax, const char *message)
{
    if (strstr(message, fax) == NULL)
        unexpected(fax, "a failure's message does not name the fax");
}

static void check(const char *path, int whole)
{
    kfx_fax *fax = NULL;
    int status = kfx_open_path(&fax, path);
    if (status != KFX_OK) {
        if (whole || fax != NULL)
            unexpected(path, kfx_message(NULL));
        checkMessage(path, kfx_message(NULL));
        printf("%s: not opened (%s)\n", path, kfx_strerror(status));
        return;
    }
    kfx_fax_info info = {.struct_size = sizeof info};
    if (kfx_get_fax_info(fax, &info) != KFX_OK)
        unexpected(path, kfx_message(fax));
    uint32_t pages = info.page_count, decoded = 0;
    unsigned long black = 0;
    for (uint32_t page = 1; page <= pages; page++) {
        kfx_bitmap bm = {.struct_size = sizeof bm};
        status = kfx_decode_page(fax, page, &bm);
        if (status != KFX_OK) {
            if (whole || bm.bits != NULL)
                unexpected(path, kfx_message(fax));
            checkMessage(path, kfx_message(fax));
            continue;
        }
        if (bm.stride < (bm.width + 7) / 8 || bm.height == 0 || (bm.y_dpi != 196 && bm.y_dpi != 98))
            unexpected(path, "a bitmap of no sensible shape");
        for (size_t i = 0; i < bm.stride * bm.height; i++)
            black += bm.bits[i] != 0;
        kfx_free(bm.bits);
        decoded++;
    }
    kfx_convert_options options;
    kfx_convert_options_init(&options);
    unsigned char *pdf = NULL;
    size_t size = 0;
    status = kfx_convert_to_memory(fax, &options, &pdf, &size);
    if (status == KFX_OK && (size < 5 || memcmp(pdf, "%PDF-", 5) != 0))
        unexpected(path, "the PDF in memory is no PDF");
    if (status != KFX_OK) {
        if (whole)
            unexpected(path, kfx_message(fax));
        checkMessage(path, kfx_message(fax));
    }
    if (whole && black == 0)
        unexpected(path, "every page is white");
    printf("%s: %u of %u pages decoded, PDF %s (%lu bytes)\n", path, (unsigned)decoded, (unsigned)pages,
           status == KFX_OK ? "made" : kfx_strerror(status), (unsigned long)size);
    kfx_free(pdf);
    kfx_close(fax);
}

int main(int argc, char **argv)
{
    if (kfx_version() / 10000 != KFX_VERSION_MAJOR || kfx_version() < KFX_VERSION_NUMBER) {
        fprintf(stderr, "library %s, header %s\n", kfx_version_string(), KFX_VERSION_STRING);
        return 1;
    }
    for (int i = 1; i < argc; i++)
        check(argv[i], i == 1);
    return failures != 0;
}
