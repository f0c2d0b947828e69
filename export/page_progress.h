// Progress page by page, for the writers that go through a fax page after
// page (DCX, PDF, fax TIFF): the listener set on the calling thread hears of
// each page as it is done. The record's status callback is called after
// every input byte and so keeps the decoder to a byte at a time; this one
// costs nothing while a page decodes.
#pragma once

#include <functional>

namespace kfx::exporting {

// Page `page` of the fax is done: `done` of the operation's `count` pages.
using PageDoneListener = std::function<void(unsigned page, unsigned done, unsigned count)>;

// Makes `listener` (null: none) this thread's while it lives; the one
// before comes back after.
class PageDoneScope {
public:
    explicit PageDoneScope(const PageDoneListener* listener);
    ~PageDoneScope();
    PageDoneScope(const PageDoneScope&) = delete;
    PageDoneScope& operator=(const PageDoneScope&) = delete;

private:
    const PageDoneListener* saved_;
};

// Tells this thread's listener, if there is one.
void pageDone(unsigned page, unsigned done, unsigned count);

} // namespace kfx::exporting
