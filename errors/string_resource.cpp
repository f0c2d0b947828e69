/*
 * Reads strings from STR0 tables held in a resource module. A table is an 8-byte header
 * (signature, little-endian entry count), then 12-byte index entries of id, offset and length in
 * UTF-16 units, which must be sorted by id because lookups binary-search them. Each entry points
 * to little-endian UTF-16 text. Opening a table checks that the index fits inside it, and failures
 * raise EStringResourceError with a text from the reader's own table. srLock and srUnLock only set
 * and clear data_ around each access.
 */
#include "errors/string_resource.h"

#include "errors/message_tables.h"

#include <algorithm>
#include <cstring>

namespace kfx::errors {

namespace {

// Example: U+00E9 is written as 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::uint32_t read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The reader's own messages.
TAdStringResource& ownMessages()
{
    static TAdStringResource reader(programModule(), "ADSRMGR_STRINGS");
    return reader;
}

// Replaces the one %s or %d of a message with `arg`.
std::string formatted(int id, const std::string& arg)
{
    // Only the first "%s" is replaced, or the first "%d" when there is no "%s".
    std::string text = ownMessages().GetString(id);
    for (const char* spec : {"%s", "%d"})
        if (const std::size_t at = text.find(spec); at != std::string::npos)
            return text.replace(at, 2, arg);
    return text;
}

[[noreturn]] void raise(int id, const std::string& arg = {})
{
    throw EStringResourceError(formatted(id, arg));
}

// Message ids within the "ADSRMGR_STRINGS" table.
constexpr int kMsgCannotLock = 2;
constexpr int kMsgNotFound = 3;
constexpr int kMsgCannotOpen = 4;
constexpr int kMsgBadFormat = 5;

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kMaxNameLength = 255;

} // namespace

// A high surrogate followed by a low one is combined into one code point; e.g. 0xD83D 0xDE00 gives
// U+1F600. Any lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* text, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace kfx::errors

using kfx::platform::ResourceModule;

TAdStringResource::TAdStringResource(const ResourceModule& module, const std::string& name)
{
    ChangeResource(module, name);
}

TAdStringResource::~TAdStringResource()
{
    srCloseResource();
}

// An empty name leaves the reader closed, and textOf then returns empty.
void TAdStringResource::ChangeResource(const ResourceModule& module, const std::string& name)
{
    srCloseResource();
    if (!name.empty())
        srOpenResource(module, name);
}

void TAdStringResource::srOpenResource(const ResourceModule& module, const std::string& name)
{
    srLoadResource(module, name);
    srLock();
    // Besides the signature, the index must lie inside the table, so that no
    // lookup reads past it.
    const std::size_t size = resource_->size;
    using kfx::errors::kEntrySize;
    using kfx::errors::kHeaderSize;
    bool valid = size >= kHeaderSize && std::memcmp(data_, "STR0", 4) == 0;
    if (valid) {
        // The count is widened to 64 bits, so count*12 cannot overflow the size check.
        const std::uint64_t count = kfx::errors::read32(data_ + 4);
        valid = kHeaderSize + count * kEntrySize <= size;
    }
    srUnLock();
    // resource_ is cleared before raising, so the reader stays closed.
    if (!valid) {
        resource_ = nullptr;
        kfx::errors::raise(kfx::errors::kMsgBadFormat);
    }
}

void TAdStringResource::srLoadResource(const ResourceModule& module, const std::string& name)
{
    // Names longer than 255 characters are cut before the search, and the cut name appears in the
    // error.
    const std::string shortName = name.substr(0, kfx::errors::kMaxNameLength);
    const kfx::platform::ResourceBytes* found = module.find(shortName);
    if (found == nullptr)
        kfx::errors::raise(kfx::errors::kMsgNotFound, shortName);
    if (found->data == nullptr)
        kfx::errors::raise(kfx::errors::kMsgCannotOpen, shortName);
    resource_ = found;
}

void TAdStringResource::srLock()
{
    if (resource_ == nullptr || resource_->data == nullptr)
        kfx::errors::raise(kfx::errors::kMsgCannotLock);
    data_ = resource_->data;
}

void TAdStringResource::srUnLock()
{
    data_ = nullptr;
}

void TAdStringResource::srCloseResource()
{
    if (data_ != nullptr)
        srUnLock();
    resource_ = nullptr;
}

bool TAdStringResource::srFindIdent(std::int32_t id, StringIndexEntry& entry) const
{
    using kfx::errors::read32;
    // Signed 64-bit bounds let an empty index give high = -1, so the loop never runs.
    const std::int64_t count = read32(data_ + 4);
    std::int64_t low = 0;
    std::int64_t high = count - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const std::uint8_t* e = data_ + kfx::errors::kHeaderSize +
                                static_cast<std::size_t>(middle) * kfx::errors::kEntrySize;
        const auto entryId = static_cast<std::int32_t>(read32(e));
        if (entryId == id) {
            entry = {entryId, read32(e + 4), read32(e + 8)};
            // A text outside the table counts as absent.
            return std::uint64_t{entry.offset} + 2ull * entry.length <= resource_->size;
        }
        if (entryId < id)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

std::u16string TAdStringResource::textOf(std::int32_t id)
{
    if (resource_ == nullptr)
        return {};
    // The guard clears data_ on every return path.
    srLock();
    struct Unlock {
        TAdStringResource* self;
        ~Unlock() { self->srUnLock(); }
    } unlock{this};
    StringIndexEntry entry{};
    if (!srFindIdent(id, entry))
        return {};
    std::u16string text(entry.length, u'\0');
    const std::uint8_t* p = data_ + entry.offset;
    for (std::uint32_t i = 0; i < entry.length; ++i)
        text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return text;
}

std::string TAdStringResource::GetString(std::int32_t id)
{
    const std::u16string text = textOf(id);
    return kfx::errors::utf16ToUtf8(text.data(), text.size());
}

char* TAdStringResource::GetAsciiZ(std::int32_t id, char* buffer, std::size_t size)
{
    if (size == 0)
        return buffer;
    const std::u16string text = textOf(id);
    std::size_t n = text.size();
    std::string converted = kfx::errors::utf16ToUtf8(text.data(), n);
    // UTF-16 units are dropped from the end until the UTF-8 form fits with its terminator, so no
    // multibyte sequence is cut. Example: "éa" into a 3-byte buffer gives "é".
    while (n > 0 && converted.size() >= size)
        converted = kfx::errors::utf16ToUtf8(text.data(), --n);
    if (converted.size() >= size)
        converted.clear();
    std::memcpy(buffer, converted.data(), converted.size());
    buffer[converted.size()] = '\0';
    return buffer;
}

char16_t* TAdStringResource::GetWideChar(std::int32_t id, char16_t* buffer, std::size_t size)
{
    if (size == 0)
        return buffer;
    const std::u16string text = textOf(id);
    // Text is cut to size-1 units to leave room for the terminator.
    const std::size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
    return buffer;
}
