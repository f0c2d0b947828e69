#include "engine/decode_tree.h"

namespace kfx {

namespace {

// Deepest code of either colour is 13 bits; a position not resolved by then
// is a dead end.
constexpr unsigned kMaxCodeBits = 13;

// After eleven 0 bits from the root (no code consists of 0 bits alone, so
// nodes 1-12 are exactly the all-zero prefixes) any further 0 bits are fill
// before an EOL.
constexpr int kElevenZerosNode = 11;

struct TreeBuilder {
    TTreeArray& tree;
    const TermCodeTable& term;
    const MakeupCodeTable& makeup;
    const TCodeRec& eol;
    int allocated = 0;
    bool overflow = false;

    // Codes are compared in the bit-reversed form: bit d of `code` is the
    // d-th transmitted bit.
    void fillLeaf(TTreeRec& node, std::uint16_t code, unsigned length) const
    {
        for (std::size_t i = 0; i < term.size(); ++i)
            if (term[i].Value == code && term[i].Length == length) {
                node = {kTreeRunLeaf, static_cast<std::int32_t>(i)};
                return;
            }
        for (std::size_t i = 0; i < makeup.size(); ++i)
            if (makeup[i].Value == code && makeup[i].Length == length) {
                node = {kTreeRunLeaf, static_cast<std::int32_t>((i + 1) * 64)};
                return;
            }
        if (eol.Value == code && eol.Length == length)
            node = {kTreeEolLeaf, 0};
    }

    void expand(int index, std::uint16_t code, unsigned depth)
    {
        if (depth >= kMaxCodeBits)
            return;
        for (unsigned b = 0; b < 2 && !overflow; ++b) {
            const int child = ++allocated;
            if (child >= kTreeSize) {
                overflow = true;
                return;
            }
            (b == 0 ? tree[index].Next0 : tree[index].Next1) = child;
            const auto childCode = static_cast<std::uint16_t>(code | (b << depth));
            fillLeaf(tree[child], childCode, depth + 1);
            if (tree[child].Next0 == 0)
                expand(child, childCode, depth + 1);
        }
    }
};

} // namespace

int buildDecodeTree(TTreeArray& tree, const TermCodeTable& term, const MakeupCodeTable& makeup,
                    const TCodeRec& eol)
{
    tree.fill({0, 0});
    TreeBuilder builder{tree, term, makeup, eol};
    builder.expand(0, 0, 0);
    if (builder.overflow)
        return -1;
    tree[kElevenZerosNode].Next0 = kElevenZerosNode;
    return builder.allocated + 1;
}

bool buildDecodeTrees(TTreeArray& white, TTreeArray& black)
{
    const CodeTables& t = reversedCodeTables();
    return buildDecodeTree(white, t.WhiteTermCodes, t.WhiteMakeupCodes, t.EolCode) > 0 &&
           buildDecodeTree(black, t.BlackTermCodes, t.BlackMakeupCodes, t.EolCode) > 0;
}

} // namespace kfx
