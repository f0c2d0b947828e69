/*
 * Turns a fax's path, byte size and decode summary into the rows of the properties dialog.
 * faxProperties splits the path into name and folder, passes every text that comes from the file
 * through shownText, groups the size by thousands, and adds one row per decoded page, plus a row
 * for a tail missing from the file. shownText walks the bytes with utf8Sequence. It copies each
 * well-formed sequence that is not a control character and replaces anything else, one byte at a
 * time, with U+FFFD.
 */
#include "app/fax_properties.h"

#include "app/view_logic.h"

namespace kfx::app {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t utf8Sequence(const std::string& s, std::size_t i)
{
    // Called only with i < s.size().
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte, or a byte of 0xF8 or more, gives 0.
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Lead bytes 0xC0 and 0xC1 can only make overlong two-byte forms, and leads above 0xF4 go past
    // U+10FFFF. A sequence that would run off the end of the string is refused as well.
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4))
        return 0;
    // Every byte after the lead must be a 10xxxxxx continuation byte.
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    const unsigned c1 = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((n == 3 && c == 0xE0 && c1 < 0xA0) || (n == 3 && c == 0xED && c1 >= 0xA0) ||
        (n == 4 && c == 0xF0 && c1 < 0x90) || (n == 4 && c == 0xF4 && c1 >= 0x90))
        return 0;
    // C1 controls.
    if (n == 2 && c == 0xC2 && c1 < 0xA0)
        return 0;
    return n;
}

std::string damageText(const exporting::PageInfo& p)
{
    std::string text;
    // Joins the parts with ", ". For example, 2 dropped lines and 1 bad code give "2 lines
    // dropped, 1 bad code".
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (p.droppedLines != 0)
        add(std::to_string(p.droppedLines) + (p.droppedLines == 1 ? " line dropped" : " lines dropped"));
    if (p.badCodes != 0)
        add(std::to_string(p.badCodes) + (p.badCodes == 1 ? " bad code" : " bad codes"));
    // The missing end-of-page note appears only when there is no damage text of its own.
    if (!p.endOfPage && p.damage.empty())
        add("no end-of-page sequence");
    if (!p.damage.empty())
        add(p.damage);
    return text.empty() ? "none" : text;
}

} // namespace

std::string shownText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes below 0x20 and DEL are replaced even though they are valid UTF-8. A refused byte
        // is replaced alone and scanning goes on at the next byte, so a truncated E2 82 at the end
        // becomes two U+FFFD.
        const std::size_t n = c < 0x20 || c == 0x7F ? 0 : utf8Sequence(text, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

std::string groupedNumber(std::uint64_t n)
{
    // Appended digit by digit: GCC's Release warnings misread an insert.
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the digits left are a multiple of three. For 1234567 (7
        // digits) that happens at i = 1 and i = 4, giving "1,234,567"; 999 gets no comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

FaxProperties faxProperties(const std::string& path, std::uint64_t bytes, const exporting::FaxInfo& info)
{
    FaxProperties out;
    const std::string name = baseName(path);
    // The folder is what comes before the separator in front of the name. "/tmp/a.fax" gives
    // "/tmp"; "/a.fax" gives "" and is shown as "/"; a bare name gives an empty folder.
    const std::string folder = path.size() > name.size() ? path.substr(0, path.size() - name.size() - 1) : "";
    out.fields.emplace_back("File", shownText(name));
    out.fields.emplace_back("Folder", shownText(folder.empty() && !path.empty() && path[0] == '/' ? "/" : folder));
    out.fields.emplace_back("Size", groupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes"));
    out.fields.emplace_back("Station", info.stationId.empty() ? "(none given)" : shownText(info.stationId));
    // Keeps the first ten characters, puts a space in place of the eleventh, and keeps the rest.
    out.fields.emplace_back("Date", info.date ? info.date->substr(0, 10) + " " + info.date->substr(11)
                                              : "(none given)");
    std::string pages = std::to_string(info.pages);
    if (!info.problem.empty())
        pages += " (" + info.problem + ")";
    out.fields.emplace_back("Pages", pages);
    for (const exporting::PageInfo& p : info.page)
        out.pages.push_back({std::to_string(p.page), p.high ? "fine, 204 \u00D7 196 dpi" : "normal, 204 \u00D7 98 dpi",
                             std::to_string(p.wide ? 2048 : 1728) + " pixels",
                             std::to_string(p.lines) + (p.lines == 0 ? " (empty)" : ""), damageText(p)});
    // A page where the file is cut short gets a row with only its number and the damage text.
    if (info.lostFrom != 0)
        out.pages.push_back({std::to_string(info.lostFrom), "", "", "", "not in the file (the fax is cut short here)"});
    return out;
}

} // namespace kfx::app
