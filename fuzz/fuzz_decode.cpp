// The whole-file decode into a page store, on arbitrary bytes. The first
// bytes choose the options, whitespace compression and scaling; the rest is
// the file. The byte table and the bit walk must agree on every input.
#include "engine/unpacker.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <vector>

namespace {

struct Outcome {
    int result;
    unsigned badCodes;
    unsigned lines;
    unsigned width;
    std::vector<std::uint8_t> rows;
};

Outcome run(const char* path, std::uint8_t options, std::uint8_t from, std::uint8_t to,
            std::uint8_t scale, bool reference)
{
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, 0xFFFF);
    if (options & 1)
        upOptionsOn(*u, ufDoubleHeight);
    if (options & 2)
        upOptionsOn(*u, ufHalfWidth);
    upSetWhitespaceCompression(*u, from % 32, to % 32);
    static const unsigned kScales[][4] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 1, 1}, {3, 7, 5, 3}};
    const unsigned* s = kScales[scale % 4];
    upSetScaling(*u, s[0], s[1], s[2], s[3]);
    u->ReferenceDecoder = reference;
    Outcome o{upUnpackFileToBuffer(*u, path), u->BadCodes, u->StoreLines, u->StoreWidth, {}};
    if (u->StoreBits())
        o.rows.assign(u->StoreBits(), u->StoreBits() + u->StoreHandle.size());
    upReleaseStore(*u);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    kfx::fuzz::MemFile file(data + 4, size - 4);
    const Outcome table = run(file.path(), data[0], data[1], data[2], data[3], false);
    const Outcome walk = run(file.path(), data[0], data[1], data[2], data[3], true);
    if (table.result != walk.result || table.badCodes != walk.badCodes || table.lines != walk.lines ||
        table.width != walk.width || table.rows != walk.rows)
        std::abort();
    return 0;
}
