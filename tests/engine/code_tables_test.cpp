/*
 * Checks the run-length code tables and the decode trees built from them. Codes come in two forms:
 * printed, with the first sent bit highest, and reversed, with the first sent bit lowest. The
 * trees are built from the reversed form and walked from the lowest bit; a run leaf has
 * kTreeRunLeaf in Next0 and its length in Next1. The tests check that each colour's codes form a
 * prefix code and that the two forms mirror each other. They also check that every code, and any
 * number of fill zeros before an EOL, ends at the right leaf.
 */
#include "engine/code_tables.h"
#include "engine/decode_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kfx;

// Gathers one colour's terminating codes, make-up codes and the shared EOL into one list, so the
// prefix test covers them all together.
std::vector<TCodeRec> colourCodes(const CodeTables& t, bool black)
{
    std::vector<TCodeRec> codes;
    const auto& term = black ? t.BlackTermCodes : t.WhiteTermCodes;
    const auto& makeup = black ? t.BlackMakeupCodes : t.WhiteMakeupCodes;
    codes.insert(codes.end(), term.begin(), term.end());
    codes.insert(codes.end(), makeup.begin(), makeup.end());
    codes.push_back(t.EolCode);
    return codes;
}

std::string printed(const TCodeRec& c)
{
    std::string s;
    // Writes the Length low bits of Value, highest first; Value 5 with Length 4 prints as "0101".
    for (int i = c.Length - 1; i >= 0; --i)
        s += ((c.Value >> i) & 1) ? '1' : '0';
    return s;
}

TEST(CodeTables, EachColourIsAPrefixCode)
{
    for (bool black : {false, true}) {
        const auto codes = colourCodes(printedCodeTables(), black);
        for (std::size_t i = 0; i < codes.size(); ++i)
            for (std::size_t j = 0; j < codes.size(); ++j) {
                if (i == j)
                    continue;
                const std::string a = printed(codes[i]), b = printed(codes[j]);
                // rfind at position 0 finds a only when it is a leading prefix of b, so two equal
                // codes would also fail here.
                EXPECT_NE(b.rfind(a, 0), 0u)
                    << (black ? "black " : "white ") << a << " (entry " << i << ") is a prefix of "
                    << b << " (entry " << j << ")";
            }
    }
}

TEST(CodeTables, ReversedFormPutsTheFirstBitLowest)
{
    const CodeTables& p = printedCodeTables();
    const CodeTables& r = reversedCodeTables();
    // White run 0 is 00110101: first transmitted bits 0, 0, 1, 1 ...
    EXPECT_EQ(r.WhiteTermCodes[0].Value, 0b10101100);
    EXPECT_EQ(r.EolCode.Value, 0b100000000000);
    for (std::size_t i = 0; i < 64; ++i) {
        // Reversing the reversed value over its own length must give back the printed value.
        EXPECT_EQ(reverseBits(r.BlackTermCodes[i].Value, r.BlackTermCodes[i].Length),
                  p.BlackTermCodes[i].Value);
        EXPECT_EQ(r.BlackTermCodes[i].Length, p.BlackTermCodes[i].Length);
    }
    // The extended make-up codes are shared by both colours.
    for (std::size_t i = 27; i < 40; ++i) {
        EXPECT_EQ(p.WhiteMakeupCodes[i].Value, p.BlackMakeupCodes[i].Value);
        EXPECT_EQ(p.WhiteMakeupCodes[i].Length, p.BlackMakeupCodes[i].Length);
    }
}

TEST(DecodeTree, ShapeOfBothTrees)
{
    const CodeTables& t = reversedCodeTables();
    TTreeArray white{}, black{};
    // Each colour uses 269 nodes, and the loop below checks that every node past them stays
    // zeroed.
    EXPECT_EQ(buildDecodeTree(white, t.WhiteTermCodes, t.WhiteMakeupCodes, t.EolCode), 269);
    EXPECT_EQ(buildDecodeTree(black, t.BlackTermCodes, t.BlackMakeupCodes, t.EolCode), 269);
    for (const TTreeArray* tree : {&white, &black}) {
        // Nodes 1-12 are reached by 1-12 zero bits; node 11 loops on 0 and
        // its 1 child is the EOL.
        int node = 0;
        for (int zeros = 1; zeros <= 11; ++zeros) {
            node = (*tree)[node].Next0;
            EXPECT_EQ(node, zeros);
        }
        // Because node 11 points to itself on a 0, any number of fill zeros can pass before the
        // EOL's 1 bit.
        EXPECT_EQ((*tree)[11].Next0, 11);
        EXPECT_EQ((*tree)[(*tree)[11].Next1].Next0, kTreeEolLeaf);
        for (int i = 269; i < kTreeSize; ++i)
            EXPECT_TRUE((*tree)[i].Next0 == 0 && (*tree)[i].Next1 == 0) << "node " << i;
    }
}

TEST(DecodeTree, FillBitsBeforeAnEol)
{
    TTreeArray white{}, black{};
    ASSERT_TRUE(buildDecodeTrees(white, black));
    // From the root: k zero bits, a 1 bit, then more zero bits.
    for (const TTreeArray* tree : {&white, &black})
        for (unsigned zeros : {10u, 11u, 12u, 13u, 40u}) {
            int node = 0;
            unsigned bits = 0;
            std::int32_t kind = 1;
            // The walk stops at the first node whose Next0 is not positive, meaning a leaf or a
            // dead end, or after zeros + 4 bits.
            for (unsigned i = 0; i < zeros + 4 && kind > 0; ++i) {
                node = i == zeros ? (*tree)[node].Next1 : (*tree)[node].Next0;
                ++bits;
                kind = (*tree)[node].Next0;
            }
            // With 11 or more zeros, the 1 bit ends the EOL at once. With 10 zeros, the walk goes
            // on past the 1 bit and dead-ends at bit 13.
            if (zeros >= 11) {
                EXPECT_EQ(kind, kTreeEolLeaf) << zeros;
                EXPECT_EQ(bits, zeros + 1) << zeros;
            } else {
                EXPECT_EQ(kind, 0) << "dead end after " << zeros << " zeros";
                EXPECT_EQ(bits, 13u) << zeros;
            }
        }
}

TEST(DecodeTree, EveryCodeLeadsToItsLeaf)
{
    const CodeTables& t = reversedCodeTables();
    for (bool isBlack : {false, true}) {
        TTreeArray tree{};
        const auto& term = isBlack ? t.BlackTermCodes : t.WhiteTermCodes;
        const auto& makeup = isBlack ? t.BlackMakeupCodes : t.WhiteMakeupCodes;
        buildDecodeTree(tree, term, makeup, t.EolCode);
        auto walk = [&](const TCodeRec& c) {
            int node = 0;
            for (unsigned i = 0; i < c.Length; ++i)
                node = ((c.Value >> i) & 1) ? tree[node].Next1 : tree[node].Next0;
            return tree[node];
        };
        for (int i = 0; i < 64; ++i) {
            const TTreeRec leaf = walk(term[i]);
            EXPECT_EQ(leaf.Next0, kTreeRunLeaf);
            EXPECT_EQ(leaf.Next1, i);
        }
        for (int i = 0; i < 40; ++i) {
            const TTreeRec leaf = walk(makeup[i]);
            EXPECT_EQ(leaf.Next0, kTreeRunLeaf);
            // Make-up entries stand for multiples of 64: entry 0 is 64 and entry 39 is 2560.
            EXPECT_EQ(leaf.Next1, (i + 1) * 64);
        }
    }
}

} // namespace
