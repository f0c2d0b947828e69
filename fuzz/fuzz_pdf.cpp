// The PDF writer fed from a fuzzed fax (fuzzWholeFileWriter).
#include "export/writers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kfx::fuzz::fuzzWholeFileWriter(data, size, upUnpackFileToPdf, "out.pdf", {"%PDF-"});
}
