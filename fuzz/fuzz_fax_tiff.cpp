// The multi-page fax TIFF writer fed from a fuzzed fax (fuzzWholeFileWriter).
#include "export/writers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kfx::fuzz::fuzzWholeFileWriter(data, size, upUnpackFileToFaxTiff, "out.tif", {"II*", "MM\0*"});
}
