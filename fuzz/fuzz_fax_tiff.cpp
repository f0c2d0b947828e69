// The multi-page fax TIFF writer fed from a fuzzed fax. The input is the
// fax file whole, so that a fax is its own seed; its last two bytes also
// choose the whitespace compression. A failure must leave no file, a
// success a TIFF.
#include "export/writers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    kfx::fuzz::MemFile file(data, size);
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    upSetWhitespaceCompression(*u, data[size - 2] % 32, data[size - 1] % 32);
    const std::string out = kfx::fuzz::outputDir() + "/out.tif";
    const int result = upUnpackFileToFaxTiff(*u, file.path(), out.c_str());
    kfx::fuzz::checkOutput(result, out, {"II*", "MM\0*"});
    if (u->StoreBits() != nullptr)
        std::abort(); // the store was not released
    return 0;
}
