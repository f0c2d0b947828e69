#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

constexpr std::uint16_t kFine = pfHighResolution;

struct Decoded {
    int result;
    std::vector<Bytes> lines;
    unsigned badCodes;
};

// Decodes page 1 of a one-page file holding `data`.
Decoded decode(const Bytes& data, std::uint16_t flags = kFine, std::int32_t dataLength = -1)
{
    TempDir dir;
    const std::string f = dir.write("p.apf", apfFile({{flags, data, dataLength}}));
    Unpacker u;
    const int result = upUnpackPage(*u, f.c_str(), 1);
    return {result, u.rec.lines(), u->BadCodes};
}

Bytes lineWithBlack(unsigned bytes, unsigned from, unsigned to)
{
    RasterPage row(bytes * 8, 1);
    row.fillRect(from, 0, to - from, 1);
    return Bytes(row.bits.begin(), row.bits.end());
}

TEST(PageDecoder, OneWhiteLine)
{
    // EOL, make-up 1728 + terminating 0, then the end of the page.
    const Decoded d = decode(StreamBuilder().eol().white(1728).eol().eol().eol().take());
    EXPECT_EQ(d.result, 0);
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0], blankLine());
}

TEST(PageDecoder, ElevenOrMoreZerosThenAOneAreAnEol)
{
    struct Case {
        unsigned zeros;
        bool eol;
    } cases[] = {{10, false}, {11, true}, {12, true}, {40, true}};
    for (const Case& c : cases) {
        StreamBuilder s;
        s.eol().white(1728).zeros(c.zeros).bits("1");
        for (int i = 0; i < 8; ++i)
            s.eol();
        const Decoded d = decode(s.take());
        EXPECT_EQ(d.result, 0) << c.zeros << " zeros";
        if (c.eol) {
            EXPECT_EQ(d.lines, std::vector<Bytes>{blankLine()}) << c.zeros << " zeros";
            EXPECT_EQ(d.badCodes, 0u) << c.zeros << " zeros";
        } else {
            // Not an EOL: the walk dead-ends two bits later.
            EXPECT_GT(d.badCodes, 0u) << c.zeros << " zeros";
        }
    }
}

TEST(PageDecoder, ThreeEolsInARowEndThePage)
{
    const Bytes a = lineWithBlack(216, 0, 8);
    // Fill bits between the EOLs do not break the sequence.
    Decoded d = decode(StreamBuilder()
                           .eol().white(0).black(8).white(1720)
                           .eol().zeros(5).eol().zeros(7).eol()
                           .white(1728).eol().eol().eol().take());
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.lines, std::vector<Bytes>{a});

    // A run code between two EOLs starts the count again.
    d = decode(StreamBuilder()
                   .eol().white(0).black(8).white(1720)
                   .eol().eol().white(0).eol()
                   .white(1728).eol().eol().eol().take());
    EXPECT_EQ(d.lines, (std::vector<Bytes>{a, blankLine()}));
}

TEST(PageDecoder, KeepsOnlyLinesOfWholeKnownWidths)
{
    struct Case {
        unsigned pixels;
        std::size_t wantBytes; // 0: dropped
    } cases[] = {{1727, 0}, {1728, 216}, {1735, 216}, {1736, 0},
                 {2047, 0}, {2048, 256}, {2055, 256}, {2056, 0}};
    for (const Case& c : cases) {
        // Black at both ends shows that nothing past the whole bytes leaks.
        const Decoded d = decode(StreamBuilder()
                                     .eol().white(0).black(3).white(c.pixels - 6).black(3)
                                     .eol().eol().eol().take());
        if (c.wantBytes == 0) {
            EXPECT_TRUE(d.lines.empty()) << c.pixels;
            continue;
        }
        ASSERT_EQ(d.lines.size(), 1u) << c.pixels;
        const unsigned width = c.wantBytes * 8;
        Bytes want = lineWithBlack(c.wantBytes, 0, 3);
        const Bytes right = lineWithBlack(c.wantBytes, std::min(c.pixels - 3, width),
                                          std::min(c.pixels, width));
        for (std::size_t i = 0; i < want.size(); ++i)
            want[i] |= right[i];
        EXPECT_EQ(d.lines[0], want) << c.pixels;
    }
}

TEST(PageDecoder, RunsBeforeTheFirstEolAreIgnored)
{
    Decoded d = decode(StreamBuilder().white(0).black(1728).eol().eol().eol().take());
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.lines.empty());

    d = decode(StreamBuilder()
                   .white(0).black(1728).eol()
                   .white(1728).eol().eol().eol().take());
    EXPECT_EQ(d.lines, std::vector<Bytes>{blankLine()});
}

TEST(PageDecoder, MakeupCodesAddUpAndZeroRunsSwitchColour)
{
    // White 1024 + 640 (two make-up codes, no colour change) + 0, black 64.
    Decoded d = decode(StreamBuilder()
                           .eol().bits("011010101").bits("01100111").white(0).black(64)
                           .eol().eol().eol().take());
    EXPECT_EQ(d.lines, std::vector<Bytes>{lineWithBlack(216, 1664, 1728)});

    // White 0, black 8, white 0, black 8: sixteen black pixels.
    d = decode(StreamBuilder()
                   .eol().white(0).black(8).white(0).black(8).white(1712)
                   .eol().eol().eol().take());
    EXPECT_EQ(d.lines, std::vector<Bytes>{lineWithBlack(216, 0, 16)});
}

TEST(PageDecoder, ANewLineStartsWhiteAfterAPartlyFilledByte)
{
    // 1728 white + 2 black leaves bits in byte 216; the next, wide line must
    // not see them.
    const Decoded d = decode(StreamBuilder()
                                 .eol().white(1728).black(2)
                                 .eol().white(2048)
                                 .eol().eol().eol().take());
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[1], blankLine(256));
}

TEST(PageDecoder, ResynchronisesAfterACorruptCode)
{
    // Eight 0 bits and a 1 start no code: the walk dead-ends after 13 bits,
    // then skips 1 bits and restarts at the next 0 bit, still in white.
    const Decoded d = decode(StreamBuilder()
                                 .eol().white(100).black(28)
                                 .bits("000000001" "0000" "1111111")
                                 .white(1600)
                                 .eol().eol().eol().take());
    EXPECT_EQ(d.badCodes, 1u);
    EXPECT_EQ(d.lines, std::vector<Bytes>{lineWithBlack(216, 100, 128)});
}

TEST(PageDecoder, RunsPastTheBufferAreIgnored)
{
    // 4090 white pixels, then black runs that would pass the 4096-pixel
    // buffer: the line is dropped, the next line comes out clean.
    const Decoded d = decode(StreamBuilder()
                                 .eol().white(4090).black(7).white(0).black(2560).black(0)
                                 .eol().white(2048)
                                 .eol().eol().eol().take());
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.lines, std::vector<Bytes>{blankLine(256)});
}

Bytes threeLines()
{
    RasterPage page(1728, 3);
    page.fillRect(10, 0, 100, 3);
    page.fillRect(1700, 1, 28, 1);
    return StreamBuilder().eol().rows(page).eol().eol().take();
}

TEST(PageDecoder, ChunkBordersCarryNoMeaning)
{
    const Bytes stream = threeLines();
    const Decoded whole = decode(chunked(stream, 4096), kFine | pfChunked);
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(whole.lines.size(), 3u);
    EXPECT_EQ(decode(chunked(stream, 1), kFine | pfChunked).lines, whole.lines);
    EXPECT_EQ(decode(chunked(stream, 7), kFine | pfChunked).lines, whole.lines);

    // An empty chunk between two others is skipped; nothing is decoded twice.
    Bytes withEmpty = chunked(Bytes(stream.begin(), stream.begin() + 20), 4096);
    withEmpty.push_back(0);
    withEmpty.push_back(0);
    const Bytes rest = chunked(Bytes(stream.begin() + 20, stream.end()), 4096);
    withEmpty.insert(withEmpty.end(), rest.begin(), rest.end());
    const Decoded d = decode(withEmpty, kFine | pfChunked);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.lines, whole.lines);
}

TEST(PageDecoder, AChunkAbove4096BytesIsReadAs4096)
{
    // Many blank lines make a stream of more than 4096 bytes.
    RasterPage page(1728, 1500);
    page.fillRect(0, 1499, 8, 1);
    const Bytes stream = StreamBuilder().eol().rows(page).eol().eol().take();
    ASSERT_GT(stream.size(), 4200u);
    Bytes data = {0x88, 0x13}; // 5000
    data.insert(data.end(), stream.begin(), stream.begin() + 4096);
    const Bytes rest = chunked(Bytes(stream.begin() + 4096, stream.end()), 4096);
    data.insert(data.end(), rest.begin(), rest.end());
    const Decoded d = decode(data, kFine | pfChunked);
    EXPECT_EQ(d.result, 0);
    ASSERT_EQ(d.lines.size(), 1500u);
    EXPECT_EQ(d.lines[1499], lineWithBlack(216, 0, 8));
}

TEST(PageDecoder, EndOfPlainData)
{
    const Bytes a = lineWithBlack(216, 0, 8);
    // No end-of-page sequence: the data runs out; the unfinished line is lost.
    const Bytes open =
        StreamBuilder().eol().white(0).black(8).white(1720).eol().white(1728).take();
    Decoded d = decode(open);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.lines, std::vector<Bytes>{a});

    // DataLength 0 lets one read of up to 4096 bytes through.
    Bytes big = open;
    big.resize(4096, 0);
    const Bytes more = StreamBuilder().bits("1").eol().white(1728).eol().take();
    big.insert(big.end(), more.begin(), more.end());
    d = decode(big, kFine, 0);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.lines, std::vector<Bytes>{a});

    // A DataLength that promises more than the file holds.
    d = decode(open, kFine, 100000);
    EXPECT_EQ(d.result, ecFaxBadFormat);
    EXPECT_EQ(d.lines, std::vector<Bytes>{a});
}

// A chunk that claims more than its page holds is cut where the next
// page's header starts, to the byte: not a byte of that header is read as
// page data, and not a byte of the page is lost.
TEST(PageDecoder, AChunkIsCutAtThePagesEndToTheByte)
{
    RasterPage page(1728, 3);
    page.fillRect(10, 0, 100, 3);
    page.fillRect(1700, 1, 28, 1);
    const Bytes stream = StreamBuilder().eol().rows(page).eol().take(); // no end-of-page sequence
    Bytes lying = {0xA0, 0x0F}; // 4000 bytes, more than the page holds
    lying.insert(lying.end(), stream.begin(), stream.end());
    TempDir dir;
    const std::string f = dir.write("cut.apf", apfFile({{kFine | pfChunked, lying}, {kFine | pfChunked, chunked(threeLines(), 4096)}}));
    Unpacker u;
    ASSERT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    EXPECT_EQ(u->BytesUnpacked, static_cast<std::int32_t>(lying.size()));
    EXPECT_EQ(u.rec.lines().size(), 3u);
    EXPECT_EQ(u->BadCodes, 0u);
    Unpacker second;
    ASSERT_EQ(upUnpackPage(*second, f.c_str(), 2), 0);
    EXPECT_EQ(second.rec.lines().size(), 3u);
}

TEST(PageDecoder, ChunkedPageWithoutEndRunsToTheEndOfTheFile)
{
    const Bytes open = chunked(StreamBuilder().eol().white(1728).eol().take(), 4096);
    const Decoded d = decode(open, kFine | pfChunked);
    EXPECT_EQ(d.result, ecDeviceRead);
    EXPECT_EQ(d.lines, std::vector<Bytes>{blankLine()});
}

TEST(PageDecoder, PageNumbers)
{
    TempDir dir;
    const std::string f =
        dir.write("p.apf", apfFile({{kFine, StreamBuilder().eol().eol().eol().take()}}));
    Unpacker u;
    EXPECT_EQ(upUnpackPage(*u, f.c_str(), 0), ecBadArgument);
    EXPECT_EQ(upUnpackPage(*u, f.c_str(), 2), ecFaxBadFormat);
    EXPECT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    EXPECT_EQ(upUnpackPage(*u, dir.path("missing").c_str(), 1), ecFileNotFound);
    EXPECT_TRUE(u.rec.lines().empty());
}

} // namespace
