// The page last read of each fax: its file, bounded, the same fax known
// again, a changed one not.
#include "app/reading_positions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace kfx::app;
using kfx::test::TempDir;

FaxIdentity fax(const std::string& path, unsigned n = 1)
{
    return {path, 1000u + n, std::int64_t{1'700'000'000} * 1'000'000'000 + n};
}

// Any path survives the file: spaces, backslashes, line ends, UTF-8.
TEST(ReadingPositions, TextRoundTrip)
{
    const std::vector<LastPage> list = {
        {fax("/faxes/a.apf"), 3},
        {fax("/faxes/with space/b.apf", 2), 12},
        {fax("/odd/a\\b\nc\rd.apf", 3), 1},
        {fax("/caf\xC3\xA9/\xE2\x98\x8E.apf", 4), 65535},
    };
    const std::string text = formatLastPages(list);
    const std::vector<LastPage> back = parseLastPages(text);
    ASSERT_EQ(back.size(), list.size()) << text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(back[i].fax, list[i].fax) << i;
        EXPECT_EQ(back[i].page, list[i].page) << i;
    }
    // Lines that do not read as an entry are passed over, the rest kept.
    const std::string damaged = "# a comment\n"
                                "x 1 2 /a.apf\n"
                                "3 1 2 relative.apf\n"
                                "0 1 2 /page-zero.apf\n"
                                "3 1 2 /bad\\escape.apf\n"
                                "4 1 2\n"
                                "5 10 20 /good.apf\n";
    const std::vector<LastPage> kept = parseLastPages(damaged);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].fax.path, "/good.apf");
    EXPECT_EQ(kept[0].page, 5u);
}

TEST(ReadingPositions, MostRecentFirstOnceBounded)
{
    std::vector<LastPage> list;
    for (unsigned i = 0; i < kRememberedFaxes + 20; ++i)
        list = withLastPage(list, fax("/f/" + std::to_string(i) + ".apf", i), i + 1);
    ASSERT_EQ(list.size(), kRememberedFaxes);
    EXPECT_EQ(list.front().fax.path, "/f/" + std::to_string(kRememberedFaxes + 19) + ".apf");
    EXPECT_EQ(list.back().fax.path, "/f/20.apf");
    // A fax read again moves to the front with its new page; a fax changed
    // since (another size or time) replaces its old entry.
    list = withLastPage(list, fax("/f/50.apf", 50), 7);
    list = withLastPage(list, fax("/f/60.apf", 99), 8);
    ASSERT_EQ(list.size(), kRememberedFaxes);
    EXPECT_EQ(list[0].fax, fax("/f/60.apf", 99));
    EXPECT_EQ(list[1].page, 7u);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const LastPage& e) { return e.fax.path == "/f/60.apf"; }),
              1);
}

// Kept in its file between runs; a fax changed since is not taken for the
// one read.
TEST(ReadingPositions, KeptInTheStateFolder)
{
    TempDir dir;
    const std::string file = dir.path("state/kestrixfax/last-pages");
    const std::string path = dir.write("a.apf", kfx::test::Bytes(100, 'x'));
    const auto identity = faxIdentity(path);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->size, 100u);
    EXPECT_EQ(faxIdentity("nowhere.apf"), std::nullopt);
    {
        ReadingPositions positions(file); // its folder made when missing
        EXPECT_EQ(positions.lastPage(*identity), 0u);
        EXPECT_EQ(positions.remember(*identity, 4), 0);
    }
    EXPECT_EQ(ReadingPositions(file).lastPage(*identity), 4u);
    // The same file by another spelling of its path.
    const auto relative = faxIdentity(dir.path("") + "/./a.apf");
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(ReadingPositions(file).lastPage(*relative), 4u);
    // Written anew since: another fax as far as its page goes.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(ReadingPositions(file).lastPage(*faxIdentity(path)), 0u);
    // Nothing but the list in the folder: no temporary file left.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("state/kestrixfax")))
        files += entry.path().filename() == "last-pages" ? 1 : 100;
    EXPECT_EQ(files, 1u);
}

} // namespace
