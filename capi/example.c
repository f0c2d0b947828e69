/* What a fax holds, page by page, and the whole fax as a PDF file.
 *     cc example.c $(pkg-config --cflags --libs kestrixfax)
 *     ./a.out fax.apf fax.pdf */
#include <kestrixfax/kestrixfax.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    kfx_fax *fax;
    if (argc != 3) {
        fprintf(stderr, "usage: %s FAX.apf OUT.pdf\n", argv[0]);
        return 2;
    }
    if (kfx_open_path(&fax, argv[1]) != KFX_OK) {
        fprintf(stderr, "%s\n", kfx_message(NULL)); /* the open's failure */
        return 1;
    }
    kfx_fax_info info = {.struct_size = sizeof info};
    kfx_get_fax_info(fax, &info);
    for (uint32_t page = 1; page <= info.page_count; page++) {
        kfx_bitmap bm = {.struct_size = sizeof bm};
        if (kfx_decode_page(fax, page, &bm) != KFX_OK) {
            fprintf(stderr, "%s\n", kfx_message(fax)); /* names the file and page */
            continue;
        }
        printf("page %u: %u x %u pixels, %u x %u dpi\n", page, bm.width, bm.height, bm.x_dpi, bm.y_dpi);
        kfx_free(bm.bits);
    }
    kfx_convert_options options;
    kfx_convert_options_init(&options); /* a PDF of the whole fax */
    int status = kfx_convert_to_file(fax, &options, argv[2]);
    if (status != KFX_OK)
        fprintf(stderr, "%s\n", kfx_message(fax));
    kfx_close(fax);
    return status == KFX_OK ? 0 : 1;
}
