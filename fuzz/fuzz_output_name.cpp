// The output-name rule on arbitrary names: the result keeps the given name
// when it has an extension and otherwise ends in the default extension.
#include "export/writers.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\0');
    const std::string out = all.substr(0, cut);
    const std::string in = cut == std::string::npos ? std::string() : all.substr(cut + 1);
    const std::string name = upOutputName(out, in, "BMP");
    const bool kept = !out.empty() && name == out;
    if (!kept && (name.size() < 4 || name.compare(name.size() - 4, 4, ".BMP") != 0))
        std::abort();
    return 0;
}
