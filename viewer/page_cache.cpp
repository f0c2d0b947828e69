/*
 * Keeps a least-recently-used set of pages, each with its size in bytes. order_ runs from the page
 * used longest ago to the newest, and where_ maps a page to its list node, so touch and remove
 * need no search. add replaces any earlier entry for the page, and evict lets pages go from the
 * old end until the bytes fit the budget.
 */
#include "viewer/page_cache.h"

namespace kfx::viewer {

void PageCache::add(unsigned page, std::size_t bytes)
{
    remove(page);
    order_.push_back({page, bytes});
    where_[page] = std::prev(order_.end());
    bytes_ += bytes;
}

void PageCache::touch(unsigned page)
{
    const auto found = where_.find(page);
    if (found != where_.end())
        order_.splice(order_.end(), order_, found->second);
}

void PageCache::remove(unsigned page)
{
    const auto found = where_.find(page);
    if (found == where_.end())
        return;
    bytes_ -= found->second->bytes;
    order_.erase(found->second);
    where_.erase(found);
}

void PageCache::clear()
{
    order_.clear();
    where_.clear();
    bytes_ = 0;
}

std::vector<unsigned> PageCache::evict(const std::function<bool(unsigned)>& keep)
{
    std::vector<unsigned> gone;
    // Stops as soon as the total fits; pages that keep holds are stepped over and stay, so the
    // result can leave the cache above its budget.
    for (auto it = order_.begin(); it != order_.end() && bytes_ > budget_;) {
        if (keep && keep(it->page)) {
            ++it;
            continue;
        }
        gone.push_back(it->page);
        bytes_ -= it->bytes;
        where_.erase(it->page);
        it = order_.erase(it);
    }
    return gone;
}

} // namespace kfx::viewer
