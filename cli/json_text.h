// JSON text for the command's machine-readable output (JSON Lines): one
// object per line, strings escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kfx::cli {

// The length of the valid UTF-8 sequence at the start of `s` (not empty),
// or 0 when none starts there.
std::size_t utf8Length(std::string_view s);

// A JSON string. Quotes, backslashes and control characters are escaped;
// UTF-8 passes as it is, and each byte that is not part of valid UTF-8 (a
// file name is bytes) becomes U+FFFD, so that the text is valid JSON.
std::string jsonString(std::string_view text);

// An object built member by member, in the order added.
class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, std::int64_t value);
    // Seconds and the like, with `decimals` digits after the point.
    JsonObject& decimal(std::string_view key, double value, int decimals);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& null(std::string_view key);
    // A value already in JSON: an object or an array.
    JsonObject& raw(std::string_view key, std::string_view json);
    // "{...}".
    std::string str() const { return body_ + "}"; }

private:
    JsonObject& key(std::string_view key);
    std::string body_ = "{";
};

} // namespace kfx::cli
