// The viewer's settings store, on Qt's settings files; no display needed.
#include "app/viewer_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kfx::app::ViewerSettings;

TEST(ViewerSettings, RecentFilesMostRecentFirstKeptForTheNextRun)
{
    kfx::test::TempDir dir;
    // The setters are called on a const object. Each new ViewerSettings on the same folder reads
    // back what was written, like a later run.
    const ViewerSettings settings(dir.path("config"));
    EXPECT_TRUE(settings.recentFiles().empty());
    for (int i = 1; i <= 10; ++i)
        settings.addRecent("/f/" + std::to_string(i) + ".apf");
    // Adding 5 again moves it to the front without dropping anything. After ten adds the list
    // already held 10 down to 3, so 4 and 3 stay.
    settings.addRecent("/f/5.apf");
    const std::vector<std::string> want = {"/f/5.apf", "/f/10.apf", "/f/9.apf", "/f/8.apf",
                                           "/f/7.apf", "/f/6.apf",  "/f/4.apf", "/f/3.apf"};
    EXPECT_EQ(ViewerSettings(dir.path("config")).recentFiles(), want); // another run
    // Clearing is written through: a new instance also sees an empty list.
    settings.clearRecent();
    EXPECT_TRUE(ViewerSettings(dir.path("config")).recentFiles().empty());
}

TEST(ViewerSettings, DefaultDirectoryInTheRecord)
{
    kfx::test::TempDir dir;
    const ViewerSettings settings(dir.path("config"));
    EXPECT_EQ(settings.defaultDirectory(), "");
    EXPECT_EQ(settings.saveDefaultDirectory("/fax/in"), std::nullopt);
    // The record is KestrixView.cfg directly in the given folder and always 180 bytes long.
    EXPECT_EQ(std::filesystem::file_size(dir.path("config/KestrixView.cfg")), 180u);
    EXPECT_EQ(ViewerSettings(dir.path("config")).defaultDirectory(), "/fax/in");

    // The record holds 179 characters: a longer name is refused, the old
    // one stays.
    const auto tooLong = settings.saveDefaultDirectory("/" + std::string(179, 'd'));
    ASSERT_TRUE(tooLong);
    EXPECT_NE(tooLong->find("longer than 179 characters"), std::string::npos) << *tooLong;
    EXPECT_EQ(settings.defaultDirectory(), "/fax/in");
    EXPECT_EQ(settings.saveDefaultDirectory("/" + std::string(178, 'd')), std::nullopt);

    // A folder that cannot be made: the message names the file.
    kfx::test::TempDir other;
    // A plain file named blocked stands where the folder must go, so the folder cannot be made.
    // The message returned names the full record path.
    other.write("blocked", {});
    const ViewerSettings blocked(other.path("blocked/config"));
    const auto why = blocked.saveDefaultDirectory("/fax");
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(other.path("blocked/config/KestrixView.cfg")), std::string::npos) << *why;
}

TEST(ViewerSettings, WindowGeometry)
{
    kfx::test::TempDir dir;
    const ViewerSettings settings(dir.path("config"));
    EXPECT_TRUE(settings.windowGeometry().isEmpty());
    // A 10-byte array with two non-printing bytes, compared byte for byte after reload. It lives
    // in the .ini file, apart from the record.
    settings.setWindowGeometry(QByteArray("\x01\x02geometry", 10));
    EXPECT_EQ(ViewerSettings(dir.path("config")).windowGeometry(), QByteArray("\x01\x02geometry", 10));
    EXPECT_TRUE(std::filesystem::exists(dir.path("config/kestrixfax-viewer.ini")));
}

// The pages' layout: one page at a time unless kept otherwise, the two
// choices apart.
TEST(ViewerSettings, PageLayout)
{
    kfx::test::TempDir dir;
    const ViewerSettings settings(dir.path("config"));
    EXPECT_FALSE(settings.continuousView());
    EXPECT_FALSE(settings.twoPages());
    settings.setContinuousView(true);
    EXPECT_TRUE(ViewerSettings(dir.path("config")).continuousView());
    EXPECT_FALSE(ViewerSettings(dir.path("config")).twoPages());
    // The two layout flags are stored apart: turning continuous view off leaves two pages on.
    settings.setTwoPages(true);
    settings.setContinuousView(false);
    EXPECT_FALSE(ViewerSettings(dir.path("config")).continuousView());
    EXPECT_TRUE(ViewerSettings(dir.path("config")).twoPages());
}

TEST(ViewerSettings, RecognitionLanguages)
{
    kfx::test::TempDir dir;
    const ViewerSettings settings(dir.path("config"));
    // With nothing stored, the language list is empty.
    EXPECT_EQ(settings.recognitionLanguages(), "");
    settings.setRecognitionLanguages("deu+eng");
    EXPECT_EQ(ViewerSettings(dir.path("config")).recognitionLanguages(), "deu+eng");
}

} // namespace
