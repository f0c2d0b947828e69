// The page last read of each fax, kept between runs: opening a fax again
// goes back to it. The list lives in the state folder
// ($XDG_STATE_HOME/kestrixfax/last-pages), the faxes read last first,
// kRememberedFaxes at most, each known by its whole path, size and
// modification time, so that a fax changed or replaced since starts afresh.
#pragma once

#include "app/view_logic.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kfx::app {

// Which fax, as far as a position can tell: the same file, unchanged.
struct FaxIdentity {
    std::string path;        // absolute
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    bool operator==(const FaxIdentity&) const = default;
};
// The identity of the file at `path` now; none when it cannot be looked at.
std::optional<FaxIdentity> faxIdentity(const std::string& path);

inline constexpr std::size_t kRememberedFaxes = 100;

struct LastPage {
    FaxIdentity fax;
    unsigned page = 0;
};

// The file's text and back: a line a fax, "PAGE SIZE MODIFIED PATH", the
// path with its backslashes and line ends escaped. Lines that do not read
// so are skipped.
std::vector<LastPage> parseLastPages(const std::string& text);
std::string formatLastPages(const std::vector<LastPage>& list);
// The list with `fax` at `page` put first: once only, kRememberedFaxes at
// most.
std::vector<LastPage> withLastPage(std::vector<LastPage> list, const FaxIdentity& fax, unsigned page);

class ReadingPositions {
public:
    explicit ReadingPositions(std::string file = stateFolder() + "/last-pages");
    // The page last read of `fax`; 0 when none is kept.
    unsigned lastPage(const FaxIdentity& fax) const;
    // Keeps `page` for `fax`: the file is read again (another window may
    // have kept a page meanwhile) and replaced whole. 0 or a classic error
    // number.
    int remember(const FaxIdentity& fax, unsigned page) const;

private:
    std::vector<LastPage> read() const;
    std::string file_;
};

} // namespace kfx::app
