// The unpacker record and its operations: options, whitespace compression,
// line completion and output, and the callback-mode page and file decodes.
#include "engine/unpacker.h"
#include "engine/decode_tree.h"
#include "engine/unpack_steps.h"
#include "platform/message_pump.h"

#include <algorithm>
#include <limits>
#include <new>

using kfx::platform::InputFile;

namespace kfx {

namespace {

// Double height and half width apply only to normal-resolution pages, meaning a page header
// without the pfHighResolution flag.
bool isNormalResolution(const TUnpackFax& r)
{
    return (r.PageHeader.PageFlags & pfHighResolution) == 0;
}

// Squeezes a line to half its width in place: each output pixel merges two
// neighbouring input pixels so that black wins, whichever bit stands for
// black (1 as decoded, 0 once inverted).
void squeezeLine(std::uint8_t* line, unsigned len, bool inverted)
{
    // Output byte k is built from input bytes 2k and 2k+1, read as one 16-bit value; each bit
    // pair, from the top, becomes one output bit that is set when either bit of the pair is black.
    // Example: bytes 0xC0 0x01 give 0xC001, whose top pair is 3 and bottom pair is 1, so the
    // output is 0x81. For an odd len, the last byte is dropped.
    for (unsigned k = 0; k < len / 2; ++k) {
        unsigned pair = (static_cast<unsigned>(line[2 * k]) << 8) | line[2 * k + 1];
        // When inverted, XOR makes black read as 1, so the test below still means black. The
        // result is inverted back when it is stored.
        if (inverted)
            pair ^= 0xFFFF;
        unsigned out = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((pair >> (14 - 2 * i)) & 3)
                out |= 0x80u >> i;
        line[k] = static_cast<std::uint8_t>(inverted ? ~out : out);
    }
}

// Without a callback, lines are dropped and 0 is returned. The callback always gets the record's
// line buffer and CurPage.
int callOutput(TUnpackFax& r, std::uint16_t flags, unsigned len)
{
    if (r.OutputLine == nullptr)
        return 0;
    return r.OutputLine(r, flags, r.LineBuffer.data(), len, r.CurPage);
}

// Line output for a line of `len` bytes in LineBuffer (0 for a blank line
// emitted by whitespace compression).
int outputLine(TUnpackFax& r, unsigned len)
{
    // Inversion happens in place, before any squeezing. This is why squeezeLine is told that black
    // is now 0.
    if (r.Invert)
        for (unsigned i = 0; i < len; ++i)
            r.LineBuffer[i] = static_cast<std::uint8_t>(~r.LineBuffer[i]);
    if (isNormalResolution(r)) {
        // Double height hands the same line over twice: once here and once at the end. A callback
        // error stops the second call.
        if ((r.Flags & ufDoubleHeight) && r.OutputLine != nullptr) {
            if (const int e = callOutput(r, 0, len); e < 0)
                return e;
        } else if ((r.Flags & ufHalfWidth) && len != 0) {
            squeezeLine(r.LineBuffer.data(), len, r.Invert);
            len /= 2;
        }
    }
    return callOutput(r, 0, len);
}

// Emits the blank lines held back: WhitespaceTo of them for a long run, all
// of them for a short one.
int emitBlankRun(TUnpackFax& r, LineTarget& line)
{
    // Example with From=4 and To=2: a run of 6 blank lines emits 2 and a run of 3 emits all 3.
    // Each emitted line counts in PageLines, and the first failing output ends the run.
    const unsigned count = r.BlankRun >= r.WhitespaceFrom ? r.WhitespaceTo : r.BlankRun;
    r.BlankRun = 0;
    for (unsigned i = 0; i < count; ++i) {
        ++r.PageLines;
        if (const int e = line.output(0); e < 0)
            return e;
    }
    return 0;
}

// upSetWhitespaceCompression keeps WhitespaceTo no greater than WhitespaceFrom, so a long run
// never grows.
bool compressionOn(const TUnpackFax& r)
{
    return r.WhitespaceFrom != 0 && r.WhitespaceTo != 0;
}

// The record's own line: its line buffer, handed to the output-line callback.
class BufferLine final : public LineTarget {
public:
    explicit BufferLine(TUnpackFax& r) : r_(r) {}
    bool blank(unsigned len) const override
    {
        // Zero bytes are white as decoded. Inversion only happens later, in outputLine.
        return std::all_of(r_.LineBuffer.begin(), r_.LineBuffer.begin() + len, [](std::uint8_t b) { return b == 0; });
    }
    int output(unsigned len) override { return outputLine(r_, len); }
    void reset() override { resetLine(r_); }

private:
    TUnpackFax& r_;
};

} // namespace

// LineByte is how far the current line was decoded. With compression on, a blank line is only
// counted in BlankRun and cleared. A non-blank line first releases the held blanks, so the order
// of lines is kept. The line is reset and counted even when output fails, and output's result is
// returned.
int completeLine(TUnpackFax& r, LineTarget& line)
{
    const unsigned len = r.LineByte;
    if (compressionOn(r)) {
        if (line.blank(len)) {
            ++r.BlankRun;
            line.reset();
            ++r.PageLines;
            return 0;
        }
        if (const int e = emitBlankRun(r, line); e < 0)
            return e;
    }
    const int result = line.output(len);
    line.reset();
    ++r.PageLines;
    return result;
}

int completeLine(TUnpackFax& r)
{
    BufferLine line(r);
    return completeLine(r, line);
}

// Called at page end for lines still held. Example with From=4 and To=2: a final run of 3 gives 3
// lines and a run of 5 gives 2.
int flushBlankLines(TUnpackFax& r, LineTarget& line)
{
    // With equal thresholds, blank lines at the end of a page are dropped.
    if (r.BlankRun == 0 || r.WhitespaceFrom == r.WhitespaceTo) {
        r.BlankRun = 0;
        return 0;
    }
    return emitBlankRun(r, line);
}

int flushBlankLines(TUnpackFax& r)
{
    BufferLine line(r);
    return flushBlankLines(r, line);
}

int outputControl(TUnpackFax& r, std::uint16_t flag)
{
    // Starting and Ending calls pass the control flag with the current LineByte and the line
    // buffer.
    return callOutput(r, flag, r.LineByte);
}

void reportStatus(TUnpackFax& r, const char* fileName)
{
    // BytesUnpacked is capped at BytesToUnpack, so the status never exceeds its total.
    if (r.StatusFunc != nullptr)
        r.StatusFunc(r, fileName, r.CurPage, std::min(r.BytesUnpacked, r.BytesToUnpack),
                     r.BytesToUnpack);
}

bool afterInputByte(TUnpackFax& r, const char* fileName, int& result)
{
    // On abort, `result` is left as the caller set it.
    if (r.Flags & ufAbort)
        return true;
    // A message is pumped only while PageLines is a multiple of 16, which keeps pumping
    // infrequent. A quit message ends the page with ecGotQuitMsg.
    if ((r.Flags & ufYield) && r.PageLines % 16 == 0 &&
        platform::pumpOneMessage() == platform::PumpResult::Quit) {
        result = ecGotQuitMsg;
        return true;
    }
    reportStatus(r, fileName);
    return false;
}

} // namespace kfx

// Unpack is emptied first, so any failure below leaves it empty. `r` frees a record whose trees
// could not be built.
int upInitFaxUnpacker(std::unique_ptr<TUnpackFax>& Unpack, void* UserData,
                      TUnpackLineCallback OutputLine)
{
    Unpack.reset();
    std::unique_ptr<TUnpackFax> r(new (std::nothrow) TUnpackFax{});
    if (!r)
        return ecOutOfMemory;
    r->UserData = UserData;
    r->Flags = ufYield | ufDoubleHeight;
    if (!kfx::buildDecodeTrees(r->WhiteTree, r->BlackTree))
        return ecOutOfMemory; // the fixed-size tree had no room
    r->OutputLine = OutputLine;
    Unpack = std::move(r);
    return ecOK;
}

void upDoneFaxUnpacker(std::unique_ptr<TUnpackFax>& Unpack)
{
    Unpack.reset();
}

// A request for both exclusive options is ignored. When the request plus the current flags would
// hold both, both are cleared before the request is set. Example: Flags has ufDoubleHeight and
// Options is ufHalfWidth, so only ufHalfWidth stays on.
void upOptionsOn(TUnpackFax& Unpack, std::uint16_t Options)
{
    constexpr std::uint32_t both = ufDoubleHeight | ufHalfWidth;
    if ((Options & both) == both)
        return;
    if (((Unpack.Flags | Options) & both) == both)
        Unpack.Flags &= ~both;
    Unpack.Flags |= Options;
}

void upOptionsOff(TUnpackFax& Unpack, std::uint16_t Options)
{
    Unpack.Flags &= ~static_cast<std::uint32_t>(Options);
}

bool upOptionsAreOn(const TUnpackFax& Unpack, std::uint16_t Options)
{
    // True only when every requested bit is set; Options 0 gives true.
    return (Unpack.Flags & Options) == Options;
}

void upSetStatusCallback(TUnpackFax& Unpack, TUnpackStatusCallback Callback)
{
    Unpack.StatusFunc = Callback;
}

int upSetWhitespaceCompression(TUnpackFax& Unpack, unsigned FromLines, unsigned ToLines)
{
    // Equal values are allowed; flushBlankLines then drops blank lines at page end.
    if (ToLines > FromLines)
        return ecBadArgument;
    Unpack.WhitespaceFrom = FromLines;
    Unpack.WhitespaceTo = ToLines;
    return ecOK;
}

void upSetScaling(TUnpackFax& Unpack, unsigned HorizMult, unsigned HorizDiv, unsigned VertMult,
                  unsigned VertDiv)
{
    Unpack.HorizMult = HorizMult;
    Unpack.HorizDiv = HorizDiv;
    Unpack.VertMult = VertMult;
    Unpack.VertDiv = VertDiv;
}

// CurPage is set before either path. Under scaling, page 0 is refused because unpackScaled reads 0
// as the whole file. Any nonzero result of beginPage stops the call. A failure after Starting
// returns without the Ending call.
int upUnpackPage(TUnpackFax& Unpack, const char* FileName, unsigned Page)
{
    Unpack.CurPage = Page;
    if (upScalingInForce(Unpack))
        return Page == 0 ? ecBadArgument : kfx::unpackScaled(Unpack, FileName, Page);
    if (const int e = kfx::beginPage(Unpack, FileName, Page))
        return e;
    if (const int e = kfx::outputControl(Unpack, lfStarting); e < 0)
        return e;
    if (const int e = kfx::decodePage(Unpack, FileName, Page); e < 0)
        return e;
    return kfx::outputControl(Unpack, lfEnding);
}

// A bad signature is tolerated, since the header bytes were still read. Each page's offset goes
// into a fresh index for this file. A page's successor lies at its offset plus the header size
// plus DataLength. The 64-bit total is clamped into the 32-bit counter by addProgress.
int upTotalsPass(TUnpackFax& Unpack, const char* FileName)
{
    Unpack.BytesUnpacked = 0;
    Unpack.BytesToUnpack = 0;
    InputFile file;
    TFaxHeaderRec header{};
    if (const int e = kfx::openFaxFile(file, FileName, header); e < 0 && e != ecFaxBadFormat)
        return e;
    std::int64_t pos = header.FirstPageOffset;
    std::int64_t total = 0;
    bool wide = false;
    TUnpackFax::PageIndex index{FileName, file.identity(), {}, header.FirstPageOffset};
    kfx::ChainReader chain(file);
    for (unsigned i = 0; i < header.PageCount; ++i) {
        TPageHeaderRec page{};
        if (const int e = chain.read(pos, page))
            return e;
        if (page.DataLength < 0)
            return ecFaxBadFormat; // a chain that turns back would loop
        index.offsets.push_back(pos);
        total += page.DataLength;
        wide = wide || (page.PageFlags & pfWide) != 0;
        pos += static_cast<std::int64_t>(sizeof page) + page.DataLength;
        index.next = pos;
    }
    if (const int e = file.close())
        return -e;
    kfx::addProgress(Unpack.BytesToUnpack, total);
    Unpack.StoreWide = wide;
    Unpack.PageOffsets = std::move(index);
    return ecOK;
}

// Under scaling, the whole file goes through unpackScaled as page 0. Otherwise FaxHeader is read
// first, because decodeAllPages walks its PageCount, and the totals pass lets progress run across
// the pages.
int upUnpackFile(TUnpackFax& Unpack, const char* FileName)
{
    if (upScalingInForce(Unpack))
        return kfx::unpackScaled(Unpack, FileName, 0);
    if (const int e = upGetFaxHeader(&Unpack, FileName, Unpack.FaxHeader))
        return e;
    if (const int e = upTotalsPass(Unpack, FileName))
        return e;
    // No page is current before the first one starts.
    Unpack.CurPage = 0;
    if (const int e = kfx::outputControl(Unpack, lfStarting); e < 0)
        return e;
    if (const int e = kfx::decodeAllPages(Unpack, FileName); e < 0)
        return e;
    return kfx::outputControl(Unpack, lfEnding);
}
