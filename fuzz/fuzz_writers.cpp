// Each writer fed from a fuzzed fax: the first byte chooses the writer and
// whether a page or the whole file is written. A failure must leave no file.
#include "export/writers.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    kfx::fuzz::MemFile file(data + 2, size - 2);
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    const std::string out = kfx::fuzz::outputDir() + "/out.img";
    const unsigned page = 1 + data[1] % 3;
    const bool whole = data[0] & 0x10;
    int result = 0;
    switch (data[0] % 4) {
    case 0: result = whole ? upUnpackFileToBmp(*u, file.path(), out.c_str()) : upUnpackPageToBmp(*u, file.path(), out.c_str(), page); break;
    case 1: result = whole ? upUnpackFileToPcx(*u, file.path(), out.c_str()) : upUnpackPageToPcx(*u, file.path(), out.c_str(), page); break;
    case 2: result = whole ? upUnpackFileToDcx(*u, file.path(), out.c_str()) : upUnpackPageToDcx(*u, file.path(), out.c_str(), page); break;
    default: result = whole ? upUnpackFileToTiff(*u, file.path(), out.c_str()) : upUnpackPageToTiff(*u, file.path(), out.c_str(), page); break;
    }
    struct stat st {};
    const bool exists = ::stat(out.c_str(), &st) == 0;
    if (result != 0 && exists)
        std::abort(); // a failed conversion left its file
    if (u->StoreBits() != nullptr)
        std::abort(); // the store was not released
    ::unlink(out.c_str());
    return 0;
}
