/*
 * Keeps the recognised page text of a fax in one file for each fax content and language list, so a
 * later open can skip recognition. faxTextKey hashes the fax's bytes, and textCacheName turns that
 * key into a file name inside the folder that textCacheFolder gives. savePageTexts writes the
 * pages with formatPageText behind two header lines and then prunes the folder. loadPageTexts
 * checks both header lines against the key and page count, parses each block back with
 * parsePageText, and rejects the whole file on any flaw. Pruning ranks files by modification time,
 * which a successful load renews.
 */
#include "ocr/page_cache.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kfx::ocr {

namespace {

// The exact first line a load accepts; a file with any other version line is rejected whole.
constexpr const char* kMagic = "kestrixfax page text 2";
// Every version's first line starts so: older files are ours to prune too.
constexpr std::string_view kMagicStem = "kestrixfax page text ";
// A cache file larger than this is no cache file of ours.
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;
// Pictures larger than a long fax page at true proportions are not ours.
constexpr unsigned kMaxPictureSide = 1u << 16;

// Creates each prefix that ends before a '/', then `folder` itself, owner-only, accepting ones
// that already exist; e.g. "/a/b" runs mkdir on "/a" and then "/a/b". The final stat makes the
// result true only when a directory is really there, since EEXIST also covers a plain file.
bool makeFolders(const std::string& folder)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string prefix = folder.substr(0, at);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads `fd` to its end a chunk at a time into `take`, which may stop the
// read by returning false; false then, or on a read error.
template <class Take>
bool readChunks(int fd, Take take)
{
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A read cut short by a signal is retried, not taken as an error or as end of file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!take(chunk, static_cast<std::size_t>(n)))
            return false;
    }
}

// Reads the regular file at `path` into `out`, failing when it is over `limit` bytes; on failure
// `out` may hold a partial read.
bool readWhole(const std::string& path, std::string& out, std::uint64_t limit)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only regular files pass. The fstat size bounds the reservation, and the check after each
    // append also stops a file that grows past `limit` while it is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
    if (ok) {
        out.clear();
        out.reserve(static_cast<std::size_t>(st.st_size));
        ok = readChunks(fd, [&](const char* chunk, std::size_t n) {
            out.append(chunk, n);
            return out.size() <= limit;
        });
    }
    close(fd);
    return ok;
}


// Whether `name` is a cache file's: "0123456789abcdef-SIZE-LANGS.txt".
bool cacheFileName(std::string_view name)
{
    constexpr std::string_view kTail = ".txt";
    // The shortest accepted name is 16 hex digits, '-', one digit, '-', one language letter and
    // ".txt", 23 characters, as in "0123456789abcdef-7-eng.txt".
    if (name.size() < 16 + 1 + 1 + 1 + 1 + kTail.size() || name.substr(name.size() - kTail.size()) != kTail)
        return false;
    // Only lowercase hex is accepted, matching the %016llx that textCacheName writes.
    for (std::size_t i = 0; i < 16; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    std::size_t at = 16;
    if (name[at++] != '-')
        return false;
    const std::size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9')
        ++at;
    // The size needs at least one digit and a '-' after it. What lies between that '-' and ".txt"
    // must pass validLanguages, so "eng+deu" passes but "eng+" does not.
    if (at == digits || at >= name.size() || name[at++] != '-')
        return false;
    return validLanguages(std::string(name.substr(at, name.size() - kTail.size() - at)));
}

// Whether the file in `dirFd` named `name` starts with our first line.
bool startsAsOurs(int dirFd, const char* name)
{
    // O_NOFOLLOW makes a symbolic link fail to open, so only the entry itself is read.
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char head[64];
    ssize_t n;
    // Reads just the stem's length at offset 0, retrying after a signal; a shorter file fails the
    // length test below.
    do
        n = pread(fd, head, kMagicStem.size(), 0);
    while (n < 0 && errno == EINTR);
    close(fd);
    return n == static_cast<ssize_t>(kMagicStem.size()) && std::string_view(head, kMagicStem.size()) == kMagicStem;
}

// Builds the second line of a cache file; e.g. hash 0x1f, size 1234, 3 pages and "eng" give "fax
// 000000000000001f 1234 3 eng". A load compares the line whole, so a different page count or
// language list also rejects the file.
std::string headLine(const FaxTextKey& key, unsigned pages)
{
    char head[96];
    std::snprintf(head, sizeof head, "fax %016llx %llu %u ", static_cast<unsigned long long>(key.hash),
                  static_cast<unsigned long long>(key.size), pages);
    return head + key.languages;
}

// A loaded page is used only when both picture sides are in 1..65536 and every word box lies
// inside the picture with right >= left and bottom >= top.
bool sane(const PageText& page)
{
    if (page.width == 0 || page.height == 0 || page.width > kMaxPictureSide || page.height > kMaxPictureSide)
        return false;
    for (const Word& w : page.words)
        if (w.left < 0 || w.top < 0 || w.right < w.left || w.bottom < w.top ||
            w.right > static_cast<int>(page.width) || w.bottom > static_cast<int>(page.height))
            return false;
    return true;
}

} // namespace

// FNV-1a: xor each byte in, then multiply by the FNV prime modulo 2^64. Passing the previous
// result as `hash` continues the same hash, so hashing a file chunk by chunk equals hashing it at
// once.
std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t hash)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Languages are checked first, so no key can hold a list unfit for a file name. The whole file is
// read to count its size and hash it, so a failing read gives no key.
std::optional<FaxTextKey> faxTextKey(const std::string& path, const std::string& languages)
{
    if (!validLanguages(languages))
        return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    FaxTextKey key;
    key.languages = languages;
    key.hash = kFnvOffsetBasis;
    const bool ok = readChunks(fd, [&](const char* chunk, std::size_t n) {
        key.hash = fnv1a64(chunk, n, key.hash);
        key.size += n;
        return true;
    });
    close(fd);
    if (!ok)
        return std::nullopt;
    return key;
}

std::string textCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only absolute values are used; a relative or empty variable falls through to the next
    // choice.
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/kestrixfax/text";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/kestrixfax/text";
    // With an empty folder, both load and save do nothing.
    return {};
}

std::string textCacheName(const FaxTextKey& key)
{
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%llu-", static_cast<unsigned long long>(key.hash),
                  static_cast<unsigned long long>(key.size));
    return name + key.languages + ".txt";
}

// Any flaw returns an empty map rather than a partial one, so a caller cannot tell a missing file
// from a bad one.
FaxPageTexts loadPageTexts(const std::string& folder, const FaxTextKey& key, unsigned pages)
{
    if (folder.empty() || !validLanguages(key.languages))
        return {};
    std::string in;
    if (!readWhole(folder + "/" + textCacheName(key), in, kMaxFileBytes))
        return {};
    std::size_t pos = 0;
    std::string_view line;
    const std::string path = folder + "/" + textCacheName(key);
    // Both header lines must match exactly: the version line, then headLine for this key and page
    // count.
    if (!nextLine(in, pos, line) || line != kMagic || !nextLine(in, pos, line) || line != headLine(key, pages))
        return {};
    FaxPageTexts texts;
    // Every block must be whole: a file cut short or changed is not used.
    while (pos < in.size()) {
        // Each block is a "number N" line followed by a page block that parsePageText must consume
        // whole.
        if (!nextLine(in, pos, line) || line.substr(0, 7) != "number ")
            return {};
        unsigned number = 0;
        const std::string_view digits = line.substr(7);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Page numbers must be plain decimal in 1..pages with nothing after them, and each may
        // appear once; e.g. "number 0", "number 3x" or a second "number 2" reject the file.
        if (ec != std::errc{} || end != digits.data() + digits.size() || number == 0 || number > pages ||
            texts.count(number) != 0)
            return {};
        std::optional<PageText> page = parsePageText(in, pos);
        if (!page || !sane(*page))
            return {};
        texts.emplace(number, std::move(*page));
    }
    // Used now: pruning goes by the time a file was written or last used.
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return texts;
}

bool savePageTexts(const std::string& folder, const FaxTextKey& key, unsigned pages, const FaxPageTexts& texts,
                   const TextCacheLimit& limit)
{
    // The folder is made before anything is written. A language list failing validLanguages is
    // refused, so it never becomes part of a file name.
    if (folder.empty() || !validLanguages(key.languages) || !makeFolders(folder))
        return false;
    std::string out = std::string(kMagic) + "\n" + headLine(key, pages) + "\n";
    for (const auto& [number, page] : texts) {
        // Pages numbered outside 1..pages are left out, since a load would reject the whole file
        // for them.
        if (number == 0 || number > pages)
            continue;
        out += "number " + std::to_string(number) + "\n";
        out += formatPageText(page);
    }
    // Written as every output is: under a temporary name, synced and
    // renamed into place whole, the temporary removed on failure or signal.
    const std::string target = folder + "/" + textCacheName(key);
    platform::OutputFile file;
    if (file.create(target.c_str()) != 0)
        return false;
    if (file.write(out.data(), out.size()) != 0) {
        file.discard();
        return false;
    }
    // A failed close returns false without pruning.
    if (file.close() != 0)
        return false;
    // Pruning runs only after a successful write and spares the file just written, which still
    // counts toward the limit.
    pruneTextCache(folder, textCacheName(key), limit);
    return true;
}

// Reads the folder once, setting aside entries that pass both the name test and the first-line
// test, then sorts them and removes the surplus.
void pruneTextCache(const std::string& folder, const std::string& keep, const TextCacheLimit& limit)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    struct Entry {
        std::string name;
        timespec used{};
        std::uint64_t bytes = 0;
    };
    std::vector<Entry> entries;
    // `keep` counts against the limit but always stays.
    std::uint64_t kept = 0;
    bool keepFound = false;
    const int dirFd = dirfd(dir);
    while (const dirent* d = readdir(dir)) {
        const std::string_view name = d->d_name;
        if (!cacheFileName(name))
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW and S_ISREG leave links and other kinds of file alone; the first
        // line is read only for names that already passed.
        if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !startsAsOurs(dirFd, d->d_name))
            continue;
        if (name == keep) {
            kept = static_cast<std::uint64_t>(st.st_size);
            keepFound = true;
            continue;
        }
        // The modification time stands for the last use, since a load renews it.
        entries.push_back({std::string(name), st.st_mtim, static_cast<std::uint64_t>(st.st_size)});
    }
    // The most recently used first: those past the limit go.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Newer modification times sort first, by seconds and then nanoseconds; equal times fall
        // back to name order, so the outcome does not depend on readdir order.
        if (a.used.tv_sec != b.used.tv_sec)
            return a.used.tv_sec > b.used.tv_sec;
        if (a.used.tv_nsec != b.used.tv_nsec)
            return a.used.tv_nsec > b.used.tv_nsec;
        return a.name < b.name;
    });
    std::uint64_t bytes = kept;
    std::size_t files = keepFound ? 1 : 0;
    for (const Entry& e : entries) {
        // Files are kept greedily from the newest while both the byte total and the file total
        // stay within the limit; e.g. with room for 400 files and `keep` present, at most 399
        // others stay.
        if (bytes + e.bytes <= limit.bytes && files + 1 <= limit.files) {
            bytes += e.bytes;
            ++files;
            continue;
        }
        // Once one goes, every older one goes too: the newest stay.
        bytes = limit.bytes;
        files = limit.files;
        unlinkat(dirFd, e.name.c_str(), 0); // one another viewer removed first is gone anyway
    }
    closedir(dir);
}

} // namespace kfx::ocr
