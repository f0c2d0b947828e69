/*
 * Gives a page's paper width from its header flags and the unpacker's options, and tracks page
 * sizes, 1-based by page number. Sizes are either known from decoding or guessed. A guess uses the
 * last typical decoded height of the same resolution, else the A4 line count. setOptions and
 * forget both make every size a guess again.
 */
#include "viewer/page_sizes.h"

#include "engine/fax_records.h"

namespace kfx::viewer {

unsigned paperLine(std::uint16_t flags, std::uint16_t options)
{
    const unsigned line = (flags & pfWide) ? kWideLineBytes * 8 : kNormalLineBytes * 8;
    // Doubling a normal page's height leaves its width; only squeezing halves it.
    const bool normal = (flags & pfHighResolution) == 0;
    // Squeezing applies only to normal-resolution pages with ufHalfWidth but not ufDoubleHeight;
    // with both options set, a normal page keeps its full line.
    const bool halved = normal && (options & ufHalfWidth) && !(options & ufDoubleHeight);
    return halved ? line / 2 : line;
}

void PageSizes::reset(unsigned count, std::uint16_t flags, std::uint16_t options)
{
    flags_.assign(count, flags);
    sizes_.assign(count, PageSize{});
    known_.assign(count, false);
    // Only the two shaping bits are kept, so setOptions can compare them to tell whether anything
    // changed.
    options_ = options & (ufDoubleHeight | ufHalfWidth);
    lastHeight_[0] = lastHeight_[1] = 0;
}

void PageSizes::setFlags(unsigned page, std::uint16_t flags)
{
    flags_[page - 1] = flags;
}

std::uint16_t PageSizes::flags(unsigned page) const
{
    return flags_[page - 1];
}

void PageSizes::setOptions(std::uint16_t options)
{
    options &= ufDoubleHeight | ufHalfWidth;
    if (options == options_)
        return;
    options_ = options;
    forget();
}

void PageSizes::decoded(unsigned page, PageSize upright, bool typical)
{
    sizes_[page - 1] = upright;
    known_[page - 1] = true;
    // Normal and fine heights are kept apart, so a fine page never sets the guess for normal ones.
    if (typical)
        lastHeight_[normal(page) ? 0 : 1] = upright.height;
}

void PageSizes::forget()
{
    known_.assign(known_.size(), false);
    lastHeight_[0] = lastHeight_[1] = 0;
}

bool PageSizes::normal(unsigned page) const
{
    return (flags_[page - 1] & pfHighResolution) == 0;
}

PageSize PageSizes::upright(unsigned page) const
{
    if (known_[page - 1])
        return sizes_[page - 1];
    const bool isNormal = normal(page);
    unsigned height = lastHeight_[isNormal ? 0 : 1];
    if (height == 0)
        height = !isNormal ? kFinePageLines : (options_ & ufDoubleHeight) ? 2 * kNormalPageLines : kNormalPageLines;
    return {paperWidth(page), height};
}

} // namespace kfx::viewer
