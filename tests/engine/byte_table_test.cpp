// The byte table against the bit-at-a-time walk: entry by entry, and whole
// pages decoded both ways.
#include "engine/decode_step.h"
#include "engine/decode_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace kfx;
using namespace kfx::test;

// The walk of one byte, written out plainly from the tree rules.
struct Walked {
    std::vector<std::uint16_t> events;
    unsigned next;
};

Walked walkByte(const TTreeArray& white, const TTreeArray& black, unsigned state, unsigned byte)
{
    bool isBlack = state >= kStatesPerColour;
    const unsigned local = state % kStatesPerColour;
    bool skip = local == kSkipState;
    int node = skip ? 0 : static_cast<int>(local);
    Walked w;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const TTreeArray& t = isBlack ? black : white;
        if ((byte >> bit) & 1) {
            if (!skip)
                node = t[node].Next1;
        } else {
            skip = false;
            node = t[node].Next0;
        }
        if (t[node].Next0 == -2) {
            w.events.push_back(ByteStep::kEol);
            node = 0;
            isBlack = false;
        } else if (t[node].Next0 == -1) {
            const int run = t[node].Next1;
            w.events.push_back(static_cast<std::uint16_t>((isBlack ? ByteStep::kBlackRun : 0) | run));
            node = 0;
            if (run < 64)
                isBlack = !isBlack;
        } else if (t[node].Next0 == 0) {
            w.events.push_back(ByteStep::kDeadEnd);
            node = 0;
            skip = true;
        }
    }
    w.next = (isBlack ? kStatesPerColour : 0) + (skip ? kSkipState : static_cast<unsigned>(node));
    return w;
}

TEST(ByteTable, EveryRestingStateAndByteMatchesTheWalk)
{
    TTreeArray white{}, black{};
    ASSERT_TRUE(buildDecodeTrees(white, black));
    const ByteStep* table = byteTable();
    unsigned checked = 0, overflows = 0;
    for (unsigned state = 0; state < 2 * kStatesPerColour; ++state) {
        const unsigned local = state % kStatesPerColour;
        const TTreeArray& t = state >= kStatesPerColour ? black : white;
        if (local != kSkipState && !(t[local].Next0 > 0 && t[local].Next1 > 0))
            continue;
        for (unsigned byte = 0; byte < 256; ++byte) {
            const ByteStep& step = table[state * 256 + byte];
            const Walked w = walkByte(white, black, state, byte);
            ++checked;
            if (step.count == 0xFF) {
                ASSERT_GT(w.events.size(), ByteStep::kMaxEvents) << state << "/" << byte;
                ++overflows;
                continue;
            }
            ASSERT_EQ(step.next, w.next) << state << "/" << byte;
            ASSERT_EQ(step.count, w.events.size()) << state << "/" << byte;
            for (unsigned i = 0; i < step.count; ++i)
                ASSERT_EQ(step.events[i], w.events[i]) << state << "/" << byte << " event " << i;
        }
    }
    EXPECT_EQ(checked, 2u * 135 * 256); // per colour 134 inner nodes and the skip state
    EXPECT_LT(overflows, checked / 100);
    // The embedded table is the one the generator makes, every state included.
    const std::vector<ByteStep> made = makeByteTable(white, black);
    ASSERT_EQ(made.size(), kByteTableEntries);
    EXPECT_EQ(std::memcmp(made.data(), table, kByteTableEntries * sizeof(ByteStep)), 0);
}

// The fast entries hold the same runs as their ByteStep, and every byte that
// is nothing but up to three runs, of less than 4033 pixels together, has
// one; the next states of the lead entries are the table's.
TEST(ByteTable, FastEntriesAndNextStatesMatchTheTable)
{
    const ByteStep* table = byteTable();
    const std::uint32_t* fastEntries = fastTable();
    const std::uint64_t* leads = leadTable();
    unsigned fastOnes = 0;
    for (std::size_t i = 0; i < kByteTableEntries; ++i) {
        const ByteStep& step = table[i];
        ASSERT_EQ((leads[i] & lead::kNextMask) >> 8, step.next) << i;
        bool onlyRuns = step.count <= 3;
        unsigned sum = 0;
        for (unsigned k = 0; onlyRuns && k < step.count; ++k) {
            const unsigned kind = step.events[k] & ByteStep::kKindMask;
            onlyRuns = kind == 0 || kind == ByteStep::kBlackRun;
            sum += step.events[k] & ByteStep::kLengthMask;
        }
        onlyRuns = onlyRuns && sum <= 63 * 64;
        const std::uint32_t f = fastEntries[i];
        ASSERT_EQ((f & fast::kSpecial) == 0, onlyRuns) << i;
        if (!onlyRuns)
            continue;
        ++fastOnes;
        unsigned total = 0;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned e = (f >> (8 * k)) & 0xFF;
            const unsigned len = (e & 63) * ((e & fast::kMakeup) ? 64 : 1);
            const std::uint16_t event = static_cast<std::uint16_t>(((e & fast::kBlack) ? ByteStep::kBlackRun : 0) | len);
            ASSERT_EQ(event, k < step.count ? step.events[k] : 0) << i << " run " << k;
            total += len;
        }
        ASSERT_EQ((f >> fast::kTotalShift) & fast::kTotalMask, (total + 63) / 64) << i;
        ASSERT_EQ((f & fast::kHasRun) != 0, step.count > 0) << i;
    }
    EXPECT_GT(fastOnes, kByteTableEntries / 4);
    const std::vector<ByteStep> made(table, table + kByteTableEntries);
    EXPECT_EQ(makeFastTable(made), std::vector<std::uint32_t>(fastEntries, fastEntries + kByteTableEntries));
    EXPECT_EQ(makeLeadTable(made), std::vector<std::uint64_t>(leads, leads + kByteTableEntries));
}

// A lead entry's pattern paints, from the top bit, the black runs of a fast
// entry's byte, and covers as many pixels as its runs; bytes that are not
// fast entries, whose runs are longer together or whose black pixels reach
// further, have none.
TEST(ByteTable, PatternsPaintTheRunsOfTheirByte)
{
    const ByteStep* table = byteTable();
    const std::uint32_t* fastEntries = fastTable();
    const std::uint64_t* leads = leadTable();
    unsigned withPattern = 0;
    for (std::size_t i = 0; i < kByteTableEntries; ++i) {
        const std::uint64_t p = leads[i];
        const std::uint64_t length = p & lead::kLengthMask;
        if ((fastEntries[i] & fast::kSpecial) != 0) {
            ASSERT_EQ(length, lead::kNoPattern) << i;
            ASSERT_EQ(p & lead::kHasRun, 0u) << i;
            continue;
        }
        const ByteStep& step = table[i];
        ASSERT_EQ((p & lead::kHasRun) != 0, step.count > 0) << i;
        unsigned total = 0;
        unsigned blackEnd = 0;
        std::uint64_t black = 0;
        for (unsigned k = 0; k < step.count; ++k) {
            const unsigned len = step.events[k] & ByteStep::kLengthMask;
            if ((step.events[k] & ByteStep::kKindMask) == ByteStep::kBlackRun && len != 0) {
                for (unsigned b = 0; b < len && total + b < 64; ++b)
                    black |= std::uint64_t{1} << (63 - (total + b));
                blackEnd = total + len;
            }
            total += len;
        }
        // Black pixels among the first 46 and 63 pixels in all, or white
        // alone up to 126.
        if (blackEnd > 46 || total > (black != 0 ? 63u : 126u)) {
            ASSERT_EQ(length, lead::kNoPattern) << i;
            continue;
        }
        ++withPattern;
        ASSERT_EQ(length, total) << i;
        ASSERT_EQ(p & lead::kPixelMask, black) << i;
    }
    EXPECT_GT(withPattern, kByteTableEntries / 8);
}

struct Outcome {
    int result;
    unsigned badCodes;
    std::vector<Bytes> lines;
    bool operator==(const Outcome&) const = default;
};

// The table is taken a stretch at a time when nothing watches, and byte by
// byte under a status callback.
enum class Way { Stretches, ByteByByte, BitWalk };

Outcome decodeFile(const std::string& path, Way way)
{
    Unpacker u;
    u->ReferenceDecoder = way == Way::BitWalk;
    if (way == Way::ByteByByte)
        upSetStatusCallback(*u, [](TUnpackFax&, const char*, unsigned, std::int32_t, std::int32_t) {});
    const int result = upUnpackFile(*u, path.c_str());
    return {result, u->BadCodes, u.rec.lines()};
}

kfx::RasterPage randomPage(std::mt19937& rng, unsigned width, unsigned height)
{
    kfx::RasterPage p(width, height, rng() % 2 == 0);
    const unsigned density = 1 + rng() % 6;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned kind = rng() % 4;
        for (unsigned x = 0; x < width;) {
            const unsigned run = kind == 0 ? 1 + rng() % 4 : 1 + rng() % (200 * density);
            if (rng() % 2)
                p.fillRect(x, y, run, 1);
            x += run;
        }
    }
    return p;
}

TEST(ByteTable, DecodesPagesExactlyAsTheWalk)
{
    std::mt19937 rng(2026);
    TempDir dir;
    int mutated = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<kfx::RasterPage> pages;
        for (int i = 0; i < 2; ++i)
            pages.push_back(randomPage(rng, rng() % 3 == 0 ? 2048 : 1728, 5 + rng() % 40));
        Bytes file = kfx::buildApfFile(
            pages, kfx::ApfOptions{rng() % 2 ? kfx::PageLayout::Plain : kfx::PageLayout::Chunked, "", 0});
        // Damage most files: flipped bits, a stretch of noise, or a cut.
        if (round % 5 != 0) {
            ++mutated;
            const std::size_t body = 64 + 16;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k)
                file[body + rng() % (file.size() - body)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            if (rng() % 3 == 0)
                for (std::size_t k = 0, at = body + rng() % (file.size() - body); k < 40 && at + k < file.size(); ++k)
                    file[at + k] = static_cast<std::uint8_t>(rng());
            if (rng() % 4 == 0)
                file.resize(body + rng() % (file.size() - body));
        }
        const std::string path = dir.write("r.apf", file);
        const Outcome reference = decodeFile(path, Way::BitWalk);
        for (Way way : {Way::Stretches, Way::ByteByByte}) {
            const Outcome table = decodeFile(path, way);
            ASSERT_EQ(table.result, reference.result) << "round " << round;
            ASSERT_EQ(table.badCodes, reference.badCodes) << "round " << round;
            ASSERT_EQ(table.lines, reference.lines) << "round " << round;
        }
    }
    EXPECT_GT(mutated, 200);
}

TEST(ByteTable, RandomBytesDecodeAsTheWalk)
{
    std::mt19937 rng(7);
    TempDir dir;
    for (int round = 0; round < 200; ++round) {
        // A synchronising EOL, then noise biased towards zeros and towards
        // long white runs so that lines do end and sometimes overrun.
        Bytes data = StreamBuilder().eol().take();
        const std::size_t n = 200 + rng() % 3000;
        for (std::size_t i = 0; i < n; ++i)
            data.push_back(static_cast<std::uint8_t>(rng() & rng() & (rng() % 3 ? 0xFF : 0x0F)));
        const std::string path = dir.write("n.apf", apfFile({{static_cast<std::uint16_t>(rng() % 2 ? pfChunked : 0),
                                                              rng() % 2 ? chunked(data, 1 + rng() % 300) : data}}));
        const Outcome reference = decodeFile(path, Way::BitWalk);
        ASSERT_EQ(decodeFile(path, Way::Stretches), reference) << "round " << round;
        ASSERT_EQ(decodeFile(path, Way::ByteByByte), reference) << "round " << round;
    }
}

} // namespace
