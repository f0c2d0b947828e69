/*
 * Keeps one listener pointer per thread, and each PageDoneScope swaps it in and puts the earlier
 * one back, so nested scopes end in reverse order.
 */
#include "export/page_progress.h"

namespace kfx::exporting {

namespace {

thread_local const PageDoneListener* tListener = nullptr;

} // namespace

PageDoneScope::PageDoneScope(const PageDoneListener* listener) : saved_(tListener)
{
    tListener = listener;
}

PageDoneScope::~PageDoneScope()
{
    tListener = saved_;
}

void pageDone(unsigned page, unsigned done, unsigned count)
{
    // An empty std::function is skipped, as is a null pointer.
    if (tListener != nullptr && *tListener)
        (*tListener)(page, done, count);
}

} // namespace kfx::exporting
