/*
 * Checks the built-in STR0 string tables and the TAdStringResource reader. As the tests read it, a
 * table is the signature "STR0", a little-endian 32-bit count, and 12-byte index entries of id,
 * byte offset and length in 16-bit units. The UTF-16LE texts follow the index. The reader looks
 * texts up by id, copies them into wide or narrow buffers cut to fit with a terminator, and raises
 * EStringResourceError when a table cannot be found, loaded or parsed.
 */
#include "errors/string_resource.h"
#include "errors/message_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kfx::platform::ResourceModule;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t read32(const Bytes& b, std::size_t at)
{
    // The top byte is widened before the shift, because shifting a promoted int by 24 can overflow
    // for bytes of 0x80 and above.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

Bytes tableBytes(const char* name)
{
    // find gives null for an unknown name, and then an empty buffer is returned.
    const auto* r = kfx::errors::programModule().find(name);
    EXPECT_NE(r, nullptr) << name;
    return r ? Bytes(r->data, r->data + r->size) : Bytes{};
}

TEST(MessageTables, ReaderTableIsExactlyAsSpecified)
{
    const Bytes b = tableBytes("ADSRMGR_STRINGS");
    // The last text starts at 274 and is 25 units long, so the table ends at 274 + 2 * 25 = 324.
    ASSERT_EQ(b.size(), 324u);
    EXPECT_EQ(std::memcmp(b.data(), "STR0", 4), 0);
    EXPECT_EQ(read32(b, 4), 5u);
    const std::uint32_t index[5][3] = {
        {1, 68, 20}, {2, 108, 20}, {3, 148, 29}, {4, 206, 34}, {5, 274, 25}};
    for (int i = 0; i < 5; ++i)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(read32(b, 8 + 12 * i + 4 * f), index[i][f]) << "entry " << i << " field " << f;
    // UTF-16LE: "S" 00 "t" 00 ...
    EXPECT_EQ(b[68], 'S');
    EXPECT_EQ(b[69], 0);
}

TEST(MessageTables, ErrorTableIsWellFormed)
{
    const Bytes b = tableBytes("DIVO_ERROR_STRINGS_ENGLISH");
    const std::uint32_t n = read32(b, 4);
    ASSERT_GT(n, 30u);
    // Each text must start where the previous one ends, so the texts are packed in index order
    // with no gaps, and the last one ends at the table's end.
    std::uint32_t next = 8 + 12 * n;
    std::int32_t last = -1;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto id = static_cast<std::int32_t>(read32(b, 8 + 12 * i));
        EXPECT_GT(id, last) << "identifiers must ascend strictly";
        EXPECT_EQ(read32(b, 12 + 12 * i), next) << "text of " << id;
        next += 2 * read32(b, 16 + 12 * i);
        last = id;
    }
    EXPECT_EQ(next, b.size());
}

TEST(TAdStringResource, Lookups)
{
    TAdStringResource errors(kfx::errors::programModule(), "DIVO_ERROR_STRINGS_ENGLISH");
    EXPECT_EQ(errors.GetString(0), "OK");
    // The error table has no text for 7. A negative id finds nothing, because the table holds no
    // negative ids.
    EXPECT_EQ(errors.GetString(7), "");
    EXPECT_EQ(errors.GetString(162), "General failure");
    EXPECT_EQ(errors.GetString(-5), "");

    TAdStringResource own(kfx::errors::programModule(), "ADSRMGR_STRINGS");
    char16_t wide[10];
    // A 10-unit buffer holds 9 characters and the terminator.
    own.GetWideChar(1, wide, 10); // "String not found: %d", 20 units
    EXPECT_EQ(std::u16string(wide), u"String no");
    char16_t roomy[32];
    // GetWideChar returns the buffer it filled.
    EXPECT_EQ(std::u16string(own.GetWideChar(1, roomy, 32)), u"String not found: %d");
    EXPECT_EQ(std::u16string(own.GetWideChar(99, roomy, 32)), u"");

    char one[1] = {'x'};
    // A one-byte buffer holds only the terminator.
    EXPECT_STREQ(own.GetAsciiZ(1, one, 1), "");
    char five[5];
    // Five bytes hold four characters and the terminator.
    EXPECT_STREQ(own.GetAsciiZ(5, five, 5), "Inva");
    char big[64];
    EXPECT_STREQ(own.GetAsciiZ(5, big, sizeof big), "Invalid STR0 table format");
    EXPECT_STREQ(own.GetAsciiZ(6, big, sizeof big), "");
}

TEST(TAdStringResource, OpenFailures)
{
    // A table whose index would run past its end, and one with the wrong
    // signature.
    const Bytes badSig = {'S', 'T', 'R', '1', 0, 0, 0, 0};
    // A count of 3 needs 8 + 3 * 12 = 44 bytes, but the table has only 12.
    const Bytes shortIndex = {'S', 'T', 'R', '0', 3, 0, 0, 0, 1, 0, 0, 0};
    ResourceModule module;
    module.add("BAD", badSig.data(), badSig.size());
    module.add("SHORT", shortIndex.data(), shortIndex.size());
    // A resource with null data is found but cannot be loaded.
    module.add("UNLOADABLE", nullptr, 0);
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"BAD", "Invalid STR0 table format"},
        {"SHORT", "Invalid STR0 table format"},
        {"MISSING", "String resource not found: MISSING"},
        {"UNLOADABLE", "Unable to open string resource: UNLOADABLE"},
    };
    for (const Case& c : cases) {
        try {
            TAdStringResource reader(module, c.name);
            ADD_FAILURE() << c.name << " opened";
        } catch (const EStringResourceError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    // An empty name opens nothing, and a reader with nothing open finds nothing.
    TAdStringResource none(module, "");
    EXPECT_EQ(none.GetString(1), "");
}

TEST(TAdStringResource, TextsOutsideTheTableAreAbsent)
{
    // One entry whose text would end past the table.
    const Bytes table = {'S', 'T', 'R', '0', 1, 0, 0, 0, 9, 0, 0, 0, 20, 0, 0, 0, 50, 0, 0, 0,
                         'h', 0, 'i', 0};
    ResourceModule module;
    module.add("T", table.data(), table.size());
    TAdStringResource reader(module, "T");
    EXPECT_EQ(reader.GetString(9), "");
}

} // namespace
