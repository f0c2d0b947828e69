#include "cli/progress.h"

#include <cstdio>

namespace kfx::cli {

void Progress::pageDone(unsigned page, unsigned done, unsigned count)
{
    if (!on_ || count == 0)
        return;
    // The first page, the last, and between them a page at most every
    // tenth of a second: a terminal that redraws for every short page
    // would cost a fax of many pages its time.
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done < count && now - drawn_ < std::chrono::milliseconds(100))
        return;
    drawn_ = now;
    const unsigned percent = static_cast<unsigned>(100ull * done / count);
    const unsigned filled = percent * kWidth / 100;
    std::string text = name_ + ": page " + std::to_string(page) + " (" + std::to_string(done) + " of " +
                       std::to_string(count) + ") [" + std::string(filled, '#') +
                       std::string(kWidth - filled, ' ') + "] " + std::to_string(percent) + "%";
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    shown_ = false;
}

} // namespace kfx::cli
