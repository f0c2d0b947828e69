// Reader of STR0 string tables: a sorted index of (identifier, offset,
// length) entries followed by UTF-16LE texts.
#pragma once

#include "platform/exception.h"
#include "platform/resources.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Failures of the string-table reader itself.
class EStringResourceError : public Exception {
public:
    using Exception::Exception;
};

struct StringIndexEntry {
    std::int32_t id;
    std::uint32_t offset; // from the start of the table
    std::uint32_t length; // in UTF-16 code units
};

class TAdStringResource {
public:
    using ResourceModule = kfx::platform::ResourceModule;

    // Opens the named table; raises EStringResourceError when it is missing
    // or malformed. An empty name opens nothing.
    TAdStringResource(const ResourceModule& module, const std::string& name);
    ~TAdStringResource();
    TAdStringResource(const TAdStringResource&) = delete;
    TAdStringResource& operator=(const TAdStringResource&) = delete;

    void ChangeResource(const ResourceModule& module, const std::string& name);

    // The text of `id` in UTF-8; empty when absent.
    std::string GetString(std::int32_t id);
    // The text of `id`, shortened to fit and NUL-terminated, in `buffer`.
    char* GetAsciiZ(std::int32_t id, char* buffer, std::size_t size);
    // The UTF-16 text of `id`, shortened to fit and 0-terminated, in `buffer`.
    char16_t* GetWideChar(std::int32_t id, char16_t* buffer, std::size_t size);

private:
    void srOpenResource(const ResourceModule& module, const std::string& name);
    void srLoadResource(const ResourceModule& module, const std::string& name);
    void srLock();
    void srUnLock();
    // The entry of `id` with its text inside the table, or false.
    bool srFindIdent(std::int32_t id, StringIndexEntry& entry) const;
    void srCloseResource();
    std::u16string textOf(std::int32_t id);

    const kfx::platform::ResourceBytes* resource_ = nullptr; // the loaded table
    const std::uint8_t* data_ = nullptr;                     // while mapped
};

namespace kfx::errors {

// Converts UTF-16 code units to UTF-8 (the platform's 8-bit text); lone
// surrogates become U+FFFD.
std::string utf16ToUtf8(const char16_t* text, std::size_t length);

} // namespace kfx::errors
