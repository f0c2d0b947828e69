#include "export/page_files.h"

#include "engine/decode_ahead.h"
#include "export/writers.h"
#include "platform/output_set.h"

#include <sys/stat.h>

#include <memory>

namespace kfx::exporting {

namespace {

constexpr unsigned kMaxDigits = 5; // 65535 pages

std::string padded(unsigned n, std::size_t digits)
{
    std::string number = std::to_string(n);
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return number;
}

// "out" and ".png" of "out.png"; "out" and "." + ext of "out".
std::pair<std::string, std::string> stemAndSuffix(const std::string& out, const std::string& ext)
{
    const std::size_t dot = out.find_last_of("./");
    if (dot == std::string::npos || out[dot] != '.' || dot + 1 == out.size())
        return {out, "." + ext};
    return {out.substr(0, dot), out.substr(dot)};
}

// The record's settings of a set's pages, for the time of the set.
class PageFileSettings {
public:
    PageFileSettings(TUnpackFax& r, platform::OutputSet& set)
        : r_(r), outputs_(r.Outputs), fullWidth_(r.StoreFullWidth), held_(r)
    {
        r.Outputs = &set;
        // Scaled pages keep the width scaling gives them.
        r.StoreFullWidth = !upScalingInForce(r);
    }
    ~PageFileSettings()
    {
        r_.Outputs = outputs_;
        r_.StoreFullWidth = fullWidth_;
    }
    PageFileSettings(const PageFileSettings&) = delete;
    PageFileSettings& operator=(const PageFileSettings&) = delete;

private:
    TUnpackFax& r_;
    platform::OutputSet* outputs_;
    bool fullWidth_;
    InputHold held_; // page after page of one file: opened once
};

} // namespace

std::string pageFileName(const std::string& out, const std::string& ext, unsigned page, unsigned count)
{
    const auto [stem, suffix] = stemAndSuffix(out, ext);
    return stem + "-" + padded(page, std::to_string(count).size()) + suffix;
}

std::vector<std::string> earlierPageFiles(const std::string& out, const std::string& ext, unsigned count)
{
    const auto [stem, suffix] = stemAndSuffix(out, ext);
    const std::size_t ownDigits = std::to_string(count).size();
    std::vector<std::string> files;
    for (std::size_t digits = 1; digits <= kMaxDigits; ++digits) {
        unsigned last = 1;
        for (std::size_t d = 0; d < digits; ++d)
            last *= 10;
        // The new set's own names are its own: look past them.
        for (unsigned n = digits == ownDigits ? count + 1 : 1; n < last; ++n) {
            const std::string name = stem + "-" + padded(n, digits) + suffix;
            struct stat st {};
            if (::lstat(name.c_str(), &st) != 0)
                break;
            if (!(digits == ownDigits && n <= count))
                files.push_back(name);
        }
    }
    return files;
}

int upUnpackFileToPageFiles(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                            PageFileFormat Format, const std::string& Ext,
                            const std::function<void(unsigned, unsigned)>& pageDone)
{
    if (const int e = upGetFaxHeader(&Unpack, InFileName, Unpack.FaxHeader))
        return e;
    const unsigned count = Unpack.FaxHeader.PageCount;
    if (count == 0)
        return ecNoPages;
    // The name the files are named after is not the fax either.
    if (platform::sameFile(InFileName, OutFileName))
        return ecOutputIsInput;
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned p = 1; p <= count; ++p)
        names.push_back(pageFileName(OutFileName, Ext, p, count));
    // The page index in one walk of the chain: no hop per page.
    if (const int e = upTotalsPass(Unpack, InFileName))
        return e;
    platform::OutputSet set;
    if (const int e = set.begin(names, earlierPageFiles(OutFileName, Ext, count),
                                {InFileName, Unpack.KeepExistingOutput}))
        return -e;
    {
        const PageFileSettings settings(Unpack, set);
        const auto writePage = [&](TUnpackFax& r, const char* fileName, unsigned p) {
            const char* name = names[p - 1].c_str();
            switch (Format) {
            case PageFileFormat::Bmp: return upUnpackPageToBmp(r, fileName, name, p);
            case PageFileFormat::Pcx: return upUnpackPageToPcx(r, fileName, name, p);
            case PageFileFormat::Png: return upUnpackPageToPng(r, fileName, name, p);
            }
            return static_cast<int>(ecBadArgument);
        };
        // Pages are written ahead on other threads when nothing watches the
        // record byte by byte; the files are the same, and so is the first
        // failure in page order (the set goes with it either way).
        const std::unique_ptr<DecodeAhead> ahead = DecodeAhead::startFor(
            Unpack, InFileName, [&writePage](TUnpackFax& w, const char* file, unsigned page, DecodeAhead::PageBytes&) {
                return writePage(w, file, page);
            });
        DecodeAhead::PageBytes none;
        for (unsigned p = 1; p <= count; ++p) {
            if (const int e = ahead ? ahead->next(Unpack, none) : writePage(Unpack, InFileName, p))
                return e; // the set goes with it
            if (pageDone)
                pageDone(p, count);
        }
    }
    if (const int e = set.commit())
        return -e;
    return ecOK;
}

} // namespace kfx::exporting
