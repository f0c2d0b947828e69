// Writes the coded data of every page of an APF fax as a raw G3 file
// (PREFIX001.g3, ...), for the tools the comparison script measures.
#include "engine/unpacker.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Splits an APF fax into one raw G3 file per page by reading the whole file into memory and
// walking its pages in order. The fax header gives where the first page starts and how many pages
// there are, and each page header gives the length of that page's data. Chunked pages are stored
// as pieces, each led by a two-byte length, and the pieces are joined without those lengths. Other
// pages are copied as they stand.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: kfx_export_g3 IN.apf PREFIX\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), {});
    TFaxHeaderRec header{};
    if (upGetFaxHeader(nullptr, argv[1], header) != 0)
        return 1;
    std::size_t pos = static_cast<std::size_t>(header.FirstPageOffset);
    for (unsigned page = 1; page <= header.PageCount; ++page) {
        TPageHeaderRec ph{};
        if (upGetPageHeader(nullptr, argv[1], page, ph) != 0)
            return 1;
        // The page's data is taken to follow its header directly, so the header's struct size is
        // skipped.
        pos += sizeof ph;
        const std::size_t end = pos + static_cast<std::size_t>(ph.DataLength);
        std::vector<unsigned char> stream;
        if (ph.PageFlags & pfChunked) {
            for (std::size_t p = pos; p + 2 <= end;) {
                // The length is little-endian: bytes 0x10 0x01 give 16 + 256 = 272 data bytes
                // after the prefix.
                const std::size_t n = file[p] | (file[p + 1] << 8);
                stream.insert(stream.end(), file.begin() + static_cast<long>(p + 2),
                              file.begin() + static_cast<long>(p + 2 + n));
                p += 2 + n;
            }
        } else {
            stream.assign(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(end));
        }
        char name[64];
        // Page 7 with prefix "out/p" is written to "out/p007.g3".
        std::snprintf(name, sizeof name, "%03u.g3", page);
        std::ofstream out(std::string(argv[2]) + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        // The next page's header is taken to start where this page's data ends.
        pos = end;
    }
    return 0;
}
