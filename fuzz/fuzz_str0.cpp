// The STR0 string-table reader on arbitrary bytes.
#include "errors/string_resource.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    kfx::platform::ResourceModule module;
    module.add("T", bytes.data(), bytes.size());
    try {
        TAdStringResource reader(module, "T");
        char ascii[16];
        char16_t wide[16];
        // The ids mix zero, small, large, negative and 65535 values; only EStringResourceError is
        // caught, so any other failure ends the run.
        for (std::int32_t id : {0, 1, 2, 5, 100, 8001, -1, 65535}) {
            (void)reader.GetString(id);
            // Each call is given the 16-unit size of its buffer.
            reader.GetAsciiZ(id, ascii, sizeof ascii);
            reader.GetWideChar(id, wide, 16);
        }
    } catch (const EStringResourceError&) {
    }
    return 0;
}
