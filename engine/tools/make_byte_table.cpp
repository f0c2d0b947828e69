// Writes the decoder's tables, made from the bit walk over the code tables'
// trees, as raw bytes for the engine to embed:
//   kfx-make-byte-table DIR
// makes DIR/byte_table.bin, DIR/fast_table.bin, DIR/lead_table.bin,
// DIR/copy_table.bin and DIR/code_end_table.bin.
#include "engine/decode_step.h"
#include "engine/decode_tree.h"

#include <cstdio>
#include <string>

namespace {

// Written under a temporary name and renamed, so that a failed run leaves no
// table behind for the next build to trust.
template <typename T>
bool writeTable(const std::string& out, const std::vector<T>& table)
{
    const std::string tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok)
        ok = std::fwrite(table.data(), sizeof(T), table.size(), f) == table.size();
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    TTreeArray white{}, black{};
    if (!kfx::buildDecodeTrees(white, black)) {
        std::fprintf(stderr, "%s: the code tables do not make trees\n", argv[0]);
        return 1;
    }
    const std::vector<kfx::ByteStep> table = kfx::makeByteTable(white, black);
    const std::string dir = argv[1];
    const std::vector<std::uint32_t> fast = kfx::makeFastTable(table);
    const std::vector<std::uint64_t> lead = kfx::makeLeadTable(table);
    const bool ok = writeTable(dir + "/byte_table.bin", table) && writeTable(dir + "/fast_table.bin", fast) &&
                    writeTable(dir + "/lead_table.bin", lead) &&
                    writeTable(dir + "/copy_table.bin", kfx::makeCopyTable(white, black)) &&
                    writeTable(dir + "/code_end_table.bin", kfx::makeCodeEndTable(white, black));
    return ok ? 0 : 1;
}
