// kestrixfax: the command-line side of KestrixFax.
//   kestrixfax info FILE.apf   pages of a fax, each decoded to count its lines
#include "engine/Awfaxcvt.h"
#include "errors/AdExcept.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: kestrixfax info FILE.apf\n"
    "Show the pages of an APF fax file and decode each of them.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

struct PageCount {
    unsigned lines = 0;
};

std::int32_t countLine(TUnpackFax& r, std::uint16_t flags, const std::uint8_t*, unsigned,
                       unsigned)
{
    if (flags == 0)
        ++static_cast<PageCount*>(r.UserData)->lines;
    return 0;
}

std::string describe(int code)
{
    const std::string text = ErrorMsg(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "kestrixfax: %s\n", message.c_str());
    return 1;
}

int info(const char* fileName)
{
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(nullptr, fileName, header))
        return fail(std::string(fileName) + ": " + describe(e));

    PageCount count;
    std::unique_ptr<TUnpackFax> unpack;
    if (const int e = upInitFaxUnpacker(unpack, &count, countLine))
        return fail(describe(e));
    // Report the lines as stored, without doubling normal-resolution pages.
    upOptionsOff(*unpack, ufYield | ufDoubleHeight);

    std::printf("%s: %u page%s\n", fileName, header.PageCount, header.PageCount == 1 ? "" : "s");
    for (unsigned page = 1; page <= header.PageCount; ++page) {
        TPageHeaderRec ph{};
        if (const int e = upGetPageHeader(unpack.get(), fileName, page, ph))
            return fail(std::string(fileName) + ": page " + std::to_string(page) + ": " +
                        describe(e));
        count.lines = 0;
        const unsigned badBefore = unpack->BadCodes;
        if (const int e = upUnpackPage(*unpack, fileName, page))
            return fail(std::string(fileName) + ": page " + std::to_string(page) + ": " +
                        describe(e));
        std::printf("page %u: %s, %u pixels, %s, %d bytes, %u lines", page,
                    (ph.PageFlags & pfHighResolution) ? "fine" : "normal",
                    (ph.PageFlags & pfWide) ? 2048u : 1728u,
                    (ph.PageFlags & pfChunked) ? "chunked" : "plain", ph.DataLength, count.lines);
        if (unpack->BadCodes != badBefore)
            std::printf(", %u bad codes", unpack->BadCodes - badBefore);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("kestrixfax %s\n", KFX_VERSION);
        return 0;
    }
    if (args.size() == 2 && args[0] == "info")
        return info(args[1].c_str());
    std::fputs(kUsage, stderr);
    return 1;
}
