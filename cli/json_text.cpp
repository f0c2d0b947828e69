/*
 * Builds JSON text by hand. jsonString escapes a byte string and uses utf8Length to pass whole
 * valid UTF-8 sequences through unchanged. JsonObject appends members to a string that starts as
 * "{" and only gets its closing brace in str(). Every setter goes through key(), which adds the
 * comma and the quoted key before the setter appends its value. Members therefore appear in call
 * order, and a key added twice appears twice.
 */
#include "cli/json_text.h"

#include <cmath>
#include <cstdio>

namespace kfx::cli {

std::size_t utf8Length(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    unsigned lowest = 0;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid.
    if (s.size() < n)
        return 0;
    // The lead byte keeps 7 - n payload bits. For n = 2 the mask is 0x7F >> 2 = 0x1F, five bits;
    // for n = 4 it is 0x07, three bits.
    unsigned code = c & (0x7Fu >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b(i) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return n;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
            continue;
        }
        const std::size_t n = utf8Length(text.substr(i));
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::key(std::string_view key)
{
    // body_ holds only "{" before the first member, so a size above one means a comma is needed.
    if (body_.size() > 1)
        body_ += ", ";
    body_ += jsonString(key);
    body_ += ": ";
    return *this;
}

JsonObject& JsonObject::text(std::string_view k, std::string_view value)
{
    key(k).body_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view k, std::int64_t value)
{
    key(k).body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::decimal(std::string_view k, double value, int decimals)
{
    // NaN and infinities have no JSON form, so they are written as null.
    if (!std::isfinite(value))
        return null(k);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    key(k).body_ += buf;
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view k, bool value)
{
    key(k).body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::null(std::string_view k)
{
    key(k).body_ += "null";
    return *this;
}

JsonObject& JsonObject::raw(std::string_view k, std::string_view json)
{
    key(k).body_ += json;
    return *this;
}

} // namespace kfx::cli
