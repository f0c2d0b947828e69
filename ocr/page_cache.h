// The text recognised of a fax, kept so that a fax is recognised once: a
// file a fax under $XDG_CACHE_HOME/kestrixfax/text/, named by the fax's
// content (a hash of its bytes and its size) and the languages it was read
// in, written whole under a temporary name and renamed into place. A file
// that is damaged, cut short or of another fax is not used.
#pragma once

#include "ocr/page_text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kfx::ocr {

// 64-bit FNV-1a over `size` bytes, from `hash` (the offset basis to start).
inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t hash = kFnvOffsetBasis);

// What names a fax's text: its content and the languages.
struct FaxTextKey {
    std::uint64_t hash = 0; // fnv1a64 of the whole file
    std::uint64_t size = 0;
    std::string languages;
    bool operator==(const FaxTextKey&) const = default;
};
// The key of the fax in `path`, read whole; nothing when it cannot be read
// or `languages` is no list of languages.
std::optional<FaxTextKey> faxTextKey(const std::string& path, const std::string& languages);

// The folder of the text cache: $XDG_CACHE_HOME/kestrixfax/text, else
// $HOME/.cache/kestrixfax/text; empty when neither is set.
std::string textCacheFolder();
// The file's name in that folder: "0123456789abcdef-SIZE-LANGS.txt".
std::string textCacheName(const FaxTextKey& key);

// Pages by number, from 1.
using FaxPageTexts = std::map<unsigned, PageText>;

// How much the cache folder keeps: its files of ours in bytes and in number.
struct TextCacheLimit {
    std::uint64_t bytes = 64ull << 20;
    std::size_t files = 400;
};

// The pages of the fax `key` of `pages` pages kept in `folder`; none when
// there is no file, or it is not wholly this fax's and well formed. A file
// used is marked as used now, so that pruning keeps it longest.
FaxPageTexts loadPageTexts(const std::string& folder, const FaxTextKey& key, unsigned pages);
// Keeps `texts` for the fax `key` of `pages` pages in `folder` (made when
// missing), replacing what was kept, then prunes the folder to `limit`.
// False when it could not be written; what was kept then stays.
bool savePageTexts(const std::string& folder, const FaxTextKey& key, unsigned pages, const FaxPageTexts& texts,
                   const TextCacheLimit& limit = {});

// Removes the cache files of `folder` used least recently (by modification
// time, which a load renews) until the rest are within `limit`; never the
// file named `keep`, nor any file that is not a cache file of ours (its
// name and first line tell). Files that cannot be removed are left.
void pruneTextCache(const std::string& folder, const std::string& keep, const TextCacheLimit& limit);

} // namespace kfx::ocr
