/*
 * Explains a failed fax decode in words by looking at the file again: whether it still exists,
 * what kind of file it is, whether its header and the failing page's header can be read, and
 * whether that page's data runs past the file's end. findDamage decodes a range of pages with an
 * unpacker whose line callback drops every line, records each failure through pageDecodeOf, and
 * stops where a page header can no longer be reached. copyFirstPages copies the bytes up to the
 * end of a chosen page and rewrites the page count in the copied header, and pagesNamed joins page
 * numbers for a message.
 */
#include "export/fax_damage.h"

#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "platform/error_codes.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace kfx::exporting {

namespace {

enum class Kind { Missing, Unreadable, Empty, NoSignature, Apf };

Kind kindOf(const std::string& fileName)
{
    if (!kfx::platform::fileExists(fileName.c_str()))
        return Kind::Missing;
    switch (awApfFileKind(fileName.c_str())) {
    case ApfFileKind::Unreadable: return Kind::Unreadable;
    case ApfFileKind::Empty: return Kind::Empty;
    case ApfFileKind::NoSignature: return Kind::NoSignature;
    case ApfFileKind::Apf: break;
    }
    return Kind::Apf;
}

// Line callback for decodes that only check the data: every line is dropped and 0 returned.
std::int32_t noLine(TUnpackFax&, std::uint16_t, const std::uint8_t*, unsigned, unsigned)
{
    return 0;
}

} // namespace

std::string faxProblem(const std::string& fileName, int code, unsigned page)
{
    // Memory and bitmap failures are reported by their message alone, without opening the file.
    if (code == ecOutOfMemory || code == ecCantMakeBitmap)
        return ErrorMsg(code);
    const std::string pageText = "page " + std::to_string(page);
    switch (kindOf(fileName)) {
    case Kind::Missing: return page > 0 ? "the file was removed" : ErrorMsg(ecFileNotFound);
    case Kind::Unreadable: return ErrorMsg(code);
    case Kind::Empty: return "not an APF fax file (the file is empty)";
    case Kind::NoSignature: return "not an APF fax file (no APF signature)";
    case Kind::Apf: break;
    }
    if (code == ecNoPages)
        return "the fax has no pages";
    TFaxHeaderRec fax{};
    if (upGetFaxHeader(nullptr, fileName.c_str(), fax) < 0)
        return "the fax is cut short in its header";
    if (fax.PageCount == 0)
        return "the fax has no pages";
    // With no page to look at, the engine's message is all there is to give.
    if (page == 0)
        return ErrorMsg(code);
    TPageHeaderRec header{};
    std::unique_ptr<TUnpackFax> unpack;
    if (upInitFaxUnpacker(unpack, nullptr, noLine) < 0)
        return ErrorMsg(code);
    // A read failure on the page header means the file ends before that page.
    if (const int e = upGetPageHeader(unpack.get(), fileName.c_str(), page, header); e < 0)
        return e == ecDeviceRead ? "the fax is cut short at " + pageText
                                 : pageText + " is damaged (its page header is not valid)";
    // A page whose header gives more data than the file holds was cut.
    const std::int64_t end = unpack->PageOffsets.offsets.at(page - 1) +
                             static_cast<std::int64_t>(sizeof header) + header.DataLength;
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    // Example: a page offset of 1000 and a DataLength of 5000 give an end of 1000 + header size +
    // 5000, and a file shorter than that ends early. If the size cannot be read, only a read-error
    // code leads here.
    if (code == ecDeviceRead || (!ec && end > static_cast<std::int64_t>(size)))
        return pageText + " is damaged (its data ends early)";
    if (code == ecFaxBadFormat)
        return pageText + " is damaged (its data is not fax data)";
    return pageText + " is damaged (" + ErrorMsg(code) + ")";
}

PageDecode decodePage(TUnpackFax& unpack, const std::string& fileName, unsigned page)
{
    return pageDecodeOf(unpack, fileName, page, upUnpackPage(unpack, fileName.c_str(), page));
}

PageDecode pageDecodeOf(TUnpackFax& unpack, const std::string& fileName, unsigned page, int code)
{
    PageDecode result;
    result.code = code;
    // A success keeps problem empty and chainEnds false.
    if (result.code >= 0)
        return result;
    result.problem = faxProblem(fileName, result.code, page);
    TPageHeaderRec header{};
    // The page header is read again with the caller's unpacker. If that fails, no later page can
    // be reached either.
    result.chainEnds = upGetPageHeader(&unpack, fileName.c_str(), page, header) < 0;
    return result;
}

FaxDamage findDamage(const std::string& fileName, unsigned first, unsigned last)
{
    FaxDamage found;
    first = std::max(first, 1u);
    // first is at least 1, so wholeUpTo starts at first - 1, which is 0 for a walk from page 1.
    found.wholeUpTo = first - 1;
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(nullptr, fileName.c_str(), header); e < 0) {
        found.pages.push_back({first, faxProblem(fileName, e, 0)});
        found.lostFrom = first;
        return found;
    }
    if (last == 0)
        last = header.PageCount;
    std::unique_ptr<TUnpackFax> unpack;
    // Without an unpacker the range is reported as one entry, and lostFrom stays 0.
    if (const int e = upInitFaxUnpacker(unpack, nullptr, noLine); e < 0) {
        found.pages.push_back({first, ErrorMsg(e)});
        return found;
    }
    upOptionsOff(*unpack, ufYield | ufDoubleHeight);
    for (unsigned page = first; page <= last; ++page) {
        if (page > header.PageCount) {
            found.pages.push_back({page, "the fax has " + std::to_string(header.PageCount) +
                                             (header.PageCount == 1 ? " page" : " pages")});
            found.lostFrom = page;
            break;
        }
        const PageDecode decoded = decodePage(*unpack, fileName, page);
        if (!decoded.failed()) {
            // wholeUpTo advances only until the first failure is listed. For example, pages 1 and
            // 2 whole, page 3 failed and page 4 whole give 2.
            if (found.pages.empty())
                found.wholeUpTo = page;
            continue;
        }
        found.pages.push_back({page, decoded.problem});
        if (decoded.chainEnds) {
            found.lostFrom = page;
            break;
        }
    }
    return found;
}

int copyFirstPages(const std::string& fileName, unsigned pages, const std::string& outName)
{
    using namespace kfx::platform;
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(nullptr, fileName.c_str(), header))
        return e;
    // Only 1 to PageCount pages can be kept.
    if (pages == 0 || pages > header.PageCount)
        return ecBadArgument;
    // The bytes up to the end of the last page kept: the chain from the
    // file's header to that page, as it is.
    std::unique_ptr<TUnpackFax> unpack;
    if (const int e = upInitFaxUnpacker(unpack, nullptr, noLine); e < 0)
        return e;
    TPageHeaderRec last{};
    if (const int e = upGetPageHeader(unpack.get(), fileName.c_str(), pages, last))
        return e;
    const std::int64_t end = unpack->PageOffsets.offsets.at(pages - 1) +
                             static_cast<std::int64_t>(sizeof last) + last.DataLength;
    InputFile in;
    // File errors are returned negated.
    if (const int e = in.open(fileName.c_str()))
        return -e;
    OutputFile out;
    OutputRules rules;
    rules.protect = fileName.c_str();
    if (const int e = out.create(outName.c_str(), rules))
        return -e;
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    // Copies in 64 KiB chunks, with a shorter last chunk: an end of 150000 takes 65536, 65536 and
    // 18928 bytes.
    for (std::int64_t done = 0; done < end;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), end - done));
        if (const int e = in.readExact(buffer.data(), n))
            return -e;
        if (done == 0) {
            // The fax header tells how many pages follow.
            header.PageCount = static_cast<std::uint16_t>(pages);
            // Only the first chunk starts with the fax header. The header read earlier, with its
            // page count replaced, is written over it, cut to the chunk's length when the chunk is
            // shorter.
            std::memcpy(buffer.data(), &header, std::min(n, sizeof header));
        }
        if (const int e = out.write(buffer.data(), n))
            return -e;
        done += static_cast<std::int64_t>(n);
    }
    if (const int e = out.close())
        return -e;
    return 0;
}

std::string pagesNamed(const std::vector<DamagedPage>& pages)
{
    // Pages {3, 5, 7} give "pages 3, 5 and 7": a comma goes before each number after the first,
    // and " and " before the last.
    std::string text = pages.size() == 1 ? "page " : "pages ";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            text += i + 1 == pages.size() ? " and " : ", ";
        text += std::to_string(pages[i].page);
    }
    return text;
}

} // namespace kfx::exporting
