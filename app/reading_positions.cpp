/*
 * Keeps the page last read of each fax in a small text file. faxIdentity pins a fax to its
 * absolute path, size and modification time. parseLastPages and formatLastPages turn the file's
 * lines into entries and back, and withLastPage puts a fax's entry first. ReadingPositions reads
 * the whole file on every call, so lastPage and remember see entries that other windows wrote. A
 * line that does not parse is dropped on reading and so is gone after the next write.
 */
#include "app/reading_positions.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kfx::app {

namespace {

constexpr const char* kHeading = "# kestrixfax: the page last read of each fax (page, size, modified, path)\n";

// The backslash is doubled as well, so that a path holding a backslash followed by n reads back as
// those two characters and not as a line end; escaped line ends keep each entry on one line.
std::string escaped(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end, or an unknown escape, makes the whole line unreadable, and
        // the caller skips it.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<FaxIdentity> faxIdentity(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    struct stat st {};
    // Only regular files have an identity: a missing file, a folder or a failed absolute path
    // gives none.
    if (ec || ::stat(whole.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // lexically_normal drops "." and ".." parts, so "/a/./b" and "/a/b" match; 5 s and 7 ns give a
    // modified time of 5000000007.
    return FaxIdentity{whole.lexically_normal().string(), static_cast<std::uint64_t>(st.st_size),
                       std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::vector<LastPage> parseLastPages(const std::string& text)
{
    std::vector<LastPage> list;
    std::istringstream in(text);
    std::string line;
    // Lines after the first kRememberedFaxes good entries are ignored.
    while (std::getline(in, line) && list.size() < kRememberedFaxes) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        LastPage entry;
        // The three numbers must be followed by exactly one space, which is consumed, so the rest
        // of the line is the path as written.
        if (!(fields >> entry.page >> entry.fax.size >> entry.fax.modified) || fields.get() != ' ')
            continue;
        std::string rest;
        std::getline(fields, rest);
        const std::optional<std::string> path = unescaped(rest);
        // Relative paths are rejected, and so is page 0, which lastPage uses to mean that no page
        // is kept.
        if (!path || path->empty() || (*path)[0] != '/' || entry.page == 0)
            continue;
        entry.fax.path = *path;
        list.push_back(std::move(entry));
    }
    return list;
}

std::string formatLastPages(const std::vector<LastPage>& list)
{
    std::string text = kHeading;
    for (const LastPage& e : list)
        text += std::to_string(e.page) + " " + std::to_string(e.fax.size) + " " + std::to_string(e.fax.modified) +
                " " + escaped(e.fax.path) + "\n";
    return text;
}

std::vector<LastPage> withLastPage(std::vector<LastPage> list, const FaxIdentity& fax, unsigned page)
{
    // The path alone decides which entry goes: a fax changed since has one
    // page to go back to, its new one.
    std::erase_if(list, [&](const LastPage& e) { return e.fax.path == fax.path; });
    // The newest entry goes first, so resizing drops the faxes read longest ago.
    list.insert(list.begin(), LastPage{fax, page});
    if (list.size() > kRememberedFaxes)
        list.resize(kRememberedFaxes);
    return list;
}

ReadingPositions::ReadingPositions(std::string file) : file_(std::move(file)) {}

std::vector<LastPage> ReadingPositions::read() const
{
    // A missing file reads as empty text and so gives no entries.
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseLastPages(text.str());
}

unsigned ReadingPositions::lastPage(const FaxIdentity& fax) const
{
    // Path, size and modified time must all match, so a fax changed since it was read gives 0.
    for (const LastPage& e : read())
        if (e.fax == fax)
            return e.page;
    return 0;
}

int ReadingPositions::remember(const FaxIdentity& fax, unsigned page) const
{
    const std::string text = formatLastPages(withLastPage(read(), fax, page));
    std::error_code made;
    // The state folder is made on the first write; failing that, its error number is returned in
    // the classic form.
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), made);
    if (made)
        return platform::classicError(made.value());
    return platform::writeWholeFile(file_.c_str(), text.data(), text.size());
}

} // namespace kfx::app
