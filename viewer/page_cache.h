// Which decoded pages the continuous view keeps: as many as a byte budget
// holds, the page shown longest ago going first.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

namespace kfx::viewer {

// 8 MiB: about 16 fine A4 pages, more than a screen shows at any zoom at
// which a page can be read (the pages in view stay even over the budget).
// The viewer's memory is meant to stay near that of a short fax however
// long the fax is.
inline constexpr std::size_t kDefaultPageBudget = std::size_t{8} << 20;

class PageCache {
public:
    explicit PageCache(std::size_t budget = kDefaultPageBudget) : budget_(budget) {}

    std::size_t budget() const { return budget_; }
    void setBudget(std::size_t budget) { budget_ = budget; }
    std::size_t bytes() const { return bytes_; }
    bool holds(unsigned page) const { return where_.count(page) != 0; }

    // A page kept, as the one used last (again, with its new size).
    void add(unsigned page, std::size_t bytes);
    // A page used again: the last to go.
    void touch(unsigned page);
    void remove(unsigned page);
    void clear();
    // The pages to let go, the one used longest ago first, until the rest
    // fit the budget; they leave the cache. A page `keep` holds stays, even
    // over the budget.
    std::vector<unsigned> evict(const std::function<bool(unsigned)>& keep);

private:
    struct Entry {
        unsigned page;
        std::size_t bytes;
    };
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_; // the page used longest ago first
    std::unordered_map<unsigned, std::list<Entry>::iterator> where_;
};

} // namespace kfx::viewer
