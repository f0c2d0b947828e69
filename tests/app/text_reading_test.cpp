// The background reading of a fax's text: the order of its pages, the
// pages kept in the cache handed on without a recogniser, the one-line
// message when there is none, the languages it is started with, and a
// reading through the real one.
#include "app/text_reading.h"
#include "ocr/page_cache.h"
#include "ocr/recognizer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using kfx::app::TextReading;
using kfx::test::TempDir;

namespace {

// What a reading told, waited for.
struct Told {
    // The events may arrive from the reading's own thread, so every callback takes m before
    // writing. waitDone reads done under the same lock.
    std::mutex m;
    std::condition_variable cv;
    // Both maps are keyed by page number, so a page told twice keeps only its last text and flag.
    std::map<unsigned, kfx::ocr::PageText> pages;
    std::map<unsigned, bool> fine;
    // Pages in the order their reading was announced, compared with the order readingOrder gives.
    std::vector<unsigned> reading;
    std::string failed;
    bool done = false;

    // The callbacks capture this, so Told must outlive the TextReading. Each test declares Told
    // outside the block that destroys the reading.
    TextReading::Events events()
    {
        TextReading::Events e;
        e.page = [this](unsigned page, kfx::ocr::PageText text, bool isFine) {
            std::lock_guard lock(m);
            pages[page] = std::move(text);
            fine[page] = isFine;
        };
        e.reading = [this](unsigned page) {
            std::lock_guard lock(m);
            reading.push_back(page);
        };
        e.failed = [this](const std::string& why) {
            std::lock_guard lock(m);
            failed = why;
        };
        e.done = [this] {
            std::lock_guard lock(m);
            done = true;
            cv.notify_all();
        };
        return e;
    }
    bool waitDone()
    {
        std::unique_lock lock(m);
        // The predicate form copes with done having been set before the wait starts. A false
        // result after 60 seconds makes ASSERT_TRUE fail instead of hanging the test.
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    }
};

// Page 1 is fine with 300 rows, page 2 is normal with 150 rows, both 1728 wide and each marked
// with one black rectangle.
std::string twoPageFax(const TempDir& dir)
{
    kfx::RasterPage fine(1728, 300, true), normal(1728, 150, false);
    fine.fillRect(200, 100, 400, 60);
    normal.fillRect(200, 50, 400, 30);
    return dir.write("two.apf", kfx::buildApfFile({fine, normal}));
}

} // namespace

TEST(TextReading, ThePageShownFirstThenOnInOrder)
{
    // The order starts at the shown page, runs to the last page, then wraps to 1: 5 pages shown at
    // 3 give 3, 4, 5, 1, 2. A shown page past the end (9 of 3) starts at the last page, and zero
    // pages give nothing.
    EXPECT_EQ(TextReading::readingOrder(5, 3), (std::vector<unsigned>{3, 4, 5, 1, 2}));
    EXPECT_EQ(TextReading::readingOrder(3, 1), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(TextReading::readingOrder(3, 9), (std::vector<unsigned>{3, 1, 2}));
    EXPECT_TRUE(TextReading::readingOrder(0, 1).empty());
}

TEST(TextReading, WithoutTheRecogniserItSaysWhatToInstall)
{
    TempDir dir;
    Told told;
    {
        // The recogniser path does not exist, and nothing is cached for this fax.
        TextReading reading({twoPageFax(dir), 2, 1, "eng", dir.path("no-such-recogniser"), 1, dir.path("cache")},
                            told.events());
        ASSERT_TRUE(told.waitDone());
    }
    // Checked after the inner block has destroyed the reading, so no callback can still be
    // writing.
    EXPECT_EQ(told.failed, kfx::ocr::kNotInstalled);
    EXPECT_TRUE(told.pages.empty());
}

// The languages asked for are those the recogniser is started with; one it
// lacks is told with the package that holds it.
TEST(TextReading, TheLanguagesReachTheRecogniser)
{
    TempDir dir;
    const std::string args = dir.path("args");
    const std::string program = dir.path("recogniser");
    {
        std::ofstream script(program);
        // The script appends its arguments to args, then prints an error line. "${2%%+*}" cuts its
        // second argument at the first +, so "deu+fra" names deu.
        script << "#!/bin/sh\necho \"$@\" >> '" << args << "'\necho \"error language ${2%%+*}\"\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    Told told;
    {
        TextReading reading({twoPageFax(dir), 2, 1, "deu+fra", program, 1, dir.path("cache")}, told.events());
        ASSERT_TRUE(told.waitDone());
    }
    std::ifstream in(args);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // Only the first call is checked: the language list reaches the recogniser whole.
    EXPECT_EQ(line, "--language deu+fra");
    EXPECT_EQ(told.failed,
              "the text recognition data of language 'deu' is not installed: install the package tesseract-ocr-deu");
}

TEST(TextReading, PagesKeptInTheCacheNeedNoRecogniser)
{
    TempDir dir;
    const std::string fax = twoPageFax(dir);
    // The cache key is built from the fax and the language list, so the same fax read in another
    // language would not find these pages.
    const auto key = kfx::ocr::faxTextKey(fax, "eng");
    ASSERT_TRUE(key);
    kfx::ocr::PageText one;
    one.width = 1728;
    one.height = 300;
    kfx::ocr::Word w;
    w.left = 200, w.top = 100, w.right = 600, w.bottom = 160, w.text = "kept";
    one.words.push_back(w);
    kfx::ocr::PageText two = one;
    // Although page 2 has 150 rows, its stored height is 300, matching the doubled rows a real
    // reading stores.
    two.height = 300;
    ASSERT_TRUE(kfx::ocr::savePageTexts(dir.path("cache"), *key, 2, {{1, one}, {2, two}}));
    Told told;
    {
        // Both pages are cached, so the missing recogniser is never needed and failed stays empty.
        TextReading reading({fax, 2, 2, "eng", dir.path("no-such-recogniser"), 1, dir.path("cache")}, told.events());
        ASSERT_TRUE(told.waitDone());
    }
    EXPECT_EQ(told.failed, "") << "nothing left to read: no recogniser needed";
    ASSERT_EQ(told.pages.size(), 2u);
    EXPECT_EQ(told.pages[2].words.at(0).text, "kept");
    // The fine flags come from the fax's pages, not from the cache: page 1 is fine, page 2 normal.
    EXPECT_TRUE(told.fine[1]);
    EXPECT_FALSE(told.fine[2]) << "page 2 is a normal page";
}

TEST(TextReading, ThroughTheRecogniserAndIntoTheCache)
{
#ifndef KFX_OCR_PROGRAM
    GTEST_SKIP() << "the text recogniser is not built";
#else
    if (access(KFX_OCR_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the text recogniser is not built";
    TempDir dir;
    const std::string fax = twoPageFax(dir);
    Told told;
    {
        TextReading reading({fax, 2, 2, "eng", KFX_OCR_PROGRAM, 1, dir.path("cache")}, told.events());
        ASSERT_TRUE(told.waitDone());
    }
    EXPECT_EQ(told.failed, "");
    // With page 2 shown in a two-page fax, page 2 is read first and the order then wraps to page
    // 1.
    EXPECT_EQ(told.reading, (std::vector<unsigned>{2, 1}));
    ASSERT_EQ(told.pages.size(), 2u);
    EXPECT_EQ(told.pages[1].width, 1728u);
    EXPECT_EQ(told.pages[2].height, 300u) << "a normal page's picture has its rows doubled";
    // Read once: the next reading needs no recogniser.
    const auto key = kfx::ocr::faxTextKey(fax, "eng");
    ASSERT_TRUE(key);
    // A second lookup with a fresh key finds both pages, so a later reading can be served from the
    // cache.
    EXPECT_EQ(kfx::ocr::loadPageTexts(dir.path("cache"), *key, 2).size(), 2u);
#endif
}
