// Steps shared by the page decoder and the unpacker operations; internal to
// the engine.
#pragma once

#include "engine/fax_records.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kfx {

// Reads page headers along the chain of an open file: where they lie close
// together, one block read serves several, else each is one read where it
// lies. The file's read position is left alone.
class ChainReader {
public:
    explicit ChainReader(platform::InputFile& file) : file_(file) {}
    // 0, or a negative code (-100 when the file ends within the header).
    int read(std::int64_t pos, TPageHeaderRec& header);

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    platform::InputFile& file_;
    std::vector<std::uint8_t> block_;
    std::int64_t start_ = 0;
    std::size_t len_ = 0;
    std::int64_t last_ = -1;
};

// Opens the file and reads its header; 0, or a negative code (-2 for a
// missing or empty name, a negated file error, -8001 for a bad signature).
int openFaxFile(platform::InputFile& file, const char* fileName, TFaxHeaderRec& header);
// The record's input: `local` opened as openFaxFile does, or, while the
// record holds its input, the file it holds (opened once). `file` names the
// one to read.
int openRecordInput(TUnpackFax& r, const char* fileName, platform::InputFile& local, platform::InputFile*& file,
                    TFaxHeaderRec& header);

// Walks the page chain of an open file to page `page` (from 1, at most
// PageCount), reading each page header into `header`; leaves the file just
// after page `page`'s header.
int seekPageHeader(platform::InputFile& file, const TFaxHeaderRec& faxHeader, unsigned page,
                   TPageHeaderRec& header);

// The header of page `page` (at most PageCount) of the open fax `file`,
// read through the page index, which is started afresh when it describes
// another file or this one as it was, and walked on as far as the page when
// it ends before it; the file is left at the page's data. `held`: the file
// is the record's held input, whose index openRecordInput checked.
int findPageHeader(platform::InputFile& file, const TFaxHeaderRec& faxHeader,
                   TUnpackFax::PageIndex& index, const char* fileName, unsigned page,
                   TPageHeaderRec& header, bool held);

// The header of page `page`, found through the record's page index. Results
// as upGetPageHeader, but a fax without pages gives -8106.
int pageHeaderOf(TUnpackFax& r, const char* fileName, unsigned page, TPageHeaderRec& header);

// The record set up for decoding page `page` on its own: the current page,
// and progress from 0 to the page's data length, its header found.
int beginPage(TUnpackFax& r, const char* fileName, unsigned page);

// Whether anything watches the decode byte by byte: the abort test, yield
// or a status callback.
inline bool watchedByteByByte(const TUnpackFax& r)
{
    return (r.Flags & (ufAbort | ufYield)) != 0 || r.StatusFunc != nullptr;
}

// Decodes one page into line completion. The caller has set CurPage.
int decodePage(TUnpackFax& r, const char* fileName, unsigned page);

// Decodes pages 1 to PageCount of FaxHeader in turn, setting CurPage; the
// first failure ends the loop.
int decodeAllPages(TUnpackFax& r, const char* fileName);

// The callback-mode decode when scaling is in force: the page (or, for page
// 0, the whole file) goes through the page store, whose rows are then handed
// to the output-line callback.
int unpackScaled(TUnpackFax& r, const char* fileName, unsigned page);

// Clears the part of LineBuffer the last line touched and starts a new line.
void resetLine(TUnpackFax& r);

// What line completion works on: the line being decoded, and where lines
// go. The record's line buffer and output-line callback are one; a page
// decoded into runs is another.
class LineTarget {
public:
    // No black pixel among the line's first `len` bytes.
    virtual bool blank(unsigned len) const = 0;
    // Hands on the line's first `len` bytes as a line (0 for a blank line
    // of whitespace compression); 0 or a negative code.
    virtual int output(unsigned len) = 0;
    // Clears the line and starts a new one at position 0.
    virtual void reset() = 0;

protected:
    ~LineTarget() = default;
};

// A decoded line of 216 or 256 bytes: whitespace compression, then output,
// to the record's line buffer and output-line callback or to `line`.
int completeLine(TUnpackFax& r);
int completeLine(TUnpackFax& r, LineTarget& line);

// Emits the blank lines held back at the end of a page.
int flushBlankLines(TUnpackFax& r);
int flushBlankLines(TUnpackFax& r, LineTarget& line);

// The Starting or Ending call of an operation.
int outputControl(TUnpackFax& r, std::uint16_t flag);

// Called after every input byte: abort test, yield, status. Returns true when
// the page must stop; `result` then holds 0 (abort) or -1003 (quit).
bool afterInputByte(TUnpackFax& r, const char* fileName, int& result);

void reportStatus(TUnpackFax& r, const char* fileName);

// Adds n to a progress counter without overflowing it.
inline void addProgress(std::int32_t& counter, std::int64_t n)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    counter = static_cast<std::int32_t>(std::clamp<std::int64_t>(counter + n, kMin, kMax));
}

} // namespace kfx
