// The text cache: a fax's pages kept by its content and languages, written
// whole, anything damaged or another fax's never used, the folder kept
// within its limit.
#include "ocr/page_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

using kfx::ocr::FaxPageTexts;
using kfx::ocr::FaxTextKey;
using kfx::ocr::PageText;
using kfx::test::TempDir;

namespace {

PageText page(const std::string& word)
{
    PageText p;
    p.width = 1728;
    p.height = 2200;
    kfx::ocr::Word w;
    w.left = 100;
    w.top = 200;
    w.right = 300;
    w.bottom = 240;
    w.confidence = 91;
    w.lineStart = w.paragraphStart = w.blockStart = true;
    w.text = word;
    p.words.push_back(w);
    p.text = word + "\n\n";
    return p;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

TEST(PageCache, Fnv1aOfKnownStrings)
{
    EXPECT_EQ(kfx::ocr::fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(kfx::ocr::fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(kfx::ocr::fnv1a64("foobar", 6), 0x85944171f73967e8ull);
    // In pieces as whole.
    EXPECT_EQ(kfx::ocr::fnv1a64("bar", 3, kfx::ocr::fnv1a64("foo", 3)), 0x85944171f73967e8ull);
}

TEST(PageCache, KeyedByContentAndLanguages)
{
    TempDir dir;
    const std::string a = dir.write("a.apf", kfx::test::Bytes{'f', 'o', 'o', 'b', 'a', 'r'});
    const std::string b = dir.write("b.apf", kfx::test::Bytes{'f', 'o', 'o', 'b', 'a', 'r'});
    const auto keyA = kfx::ocr::faxTextKey(a, "eng");
    ASSERT_TRUE(keyA);
    EXPECT_EQ(keyA->hash, 0x85944171f73967e8ull);
    EXPECT_EQ(keyA->size, 6u);
    EXPECT_EQ(kfx::ocr::faxTextKey(b, "eng"), keyA) << "the same bytes elsewhere: the same fax";
    EXPECT_EQ(kfx::ocr::textCacheName(*keyA), "85944171f73967e8-6-eng.txt");
    EXPECT_NE(kfx::ocr::faxTextKey(a, "eng+deu"), keyA);
    EXPECT_FALSE(kfx::ocr::faxTextKey(a, "../x"));
    EXPECT_FALSE(kfx::ocr::faxTextKey(dir.path("missing.apf"), "eng"));
}

TEST(PageCache, FolderFromXdgCacheHome)
{
    const char* was = std::getenv("XDG_CACHE_HOME");
    const std::string saved = was ? was : "";
    setenv("XDG_CACHE_HOME", "/tmp/cachehome", 1);
    EXPECT_EQ(kfx::ocr::textCacheFolder(), "/tmp/cachehome/kestrixfax/text");
    setenv("XDG_CACHE_HOME", "relative", 1); // not absolute: not used
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/x", 1);
    EXPECT_EQ(kfx::ocr::textCacheFolder(), std::string(std::getenv("HOME")) + "/.cache/kestrixfax/text");
    if (was)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

TEST(PageCache, KeepsAndReadsBackWrittenWhole)
{
    TempDir dir;
    const std::string folder = dir.path("cache/kestrixfax/text");
    const FaxTextKey key{0x1234, 5000, "eng"};
    const FaxPageTexts texts = {{1, page("alpha")}, {3, page("gamma")}};
    ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key, 3, texts));
    const FaxPageTexts back = kfx::ocr::loadPageTexts(folder, key, 3);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(1).words.at(0).text, "alpha");
    EXPECT_EQ(back.at(3).words.at(0).text, "gamma");
    EXPECT_EQ(back.at(3).text, "gamma\n\n");
    // Only the file itself is left: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // Written again, replaced whole.
    ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key, 3, {{2, page("beta")}}));
    const FaxPageTexts again = kfx::ocr::loadPageTexts(folder, key, 3);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.at(2).words.at(0).text, "beta");
    // Another fax, other languages, another page count: nothing.
    EXPECT_TRUE(kfx::ocr::loadPageTexts(folder, {0x1235, 5000, "eng"}, 3).empty());
    EXPECT_TRUE(kfx::ocr::loadPageTexts(folder, {0x1234, 5000, "deu"}, 3).empty());
    EXPECT_TRUE(kfx::ocr::loadPageTexts(folder, key, 4).empty());
    EXPECT_TRUE(kfx::ocr::loadPageTexts(dir.path("nowhere"), key, 3).empty());
}

TEST(PageCache, DamagedOrForeignFilesAreIgnored)
{
    TempDir dir;
    const std::string folder = dir.path("text");
    const FaxTextKey key{0xabc, 77, "eng"};
    ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key, 2, {{1, page("alpha")}, {2, page("beta")}}));
    const std::string file = folder + "/" + kfx::ocr::textCacheName(key);
    const std::string good = readAll(file);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badBox = good;
    badBox.replace(badBox.find("w 100 200 300 240"), 17, "w 100 200 9999 240");
    std::string badNumber = good;
    badNumber.replace(badNumber.find("number 2"), 8, "number 7");
    std::string twice = good;
    twice.replace(twice.find("number 2"), 8, "number 1");
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 10)},
        {"cut in its head", good.substr(0, 12)},
        {"empty", ""},
        {"another program's", "P4\n1 1\n\x80"},
        {"a box outside its picture", badBox},
        {"a page the fax lacks", badNumber},
        {"a page twice", twice},
        {"bytes after the end", good + "garbage\n"},
        {"binary", std::string("\0\1\2\3kestrixfax page text 1\n", 27)},
    };
    for (const Case& c : cases) {
        writeAll(file, c.bytes);
        EXPECT_TRUE(kfx::ocr::loadPageTexts(folder, key, 2).empty()) << c.name;
    }
    writeAll(file, good);
    EXPECT_EQ(kfx::ocr::loadPageTexts(folder, key, 2).size(), 2u) << "the file whole again";
}

// The folder is kept within its limit: the files used least recently go
// (a load counts as a use), never the one just written, never a file that
// is not ours.
TEST(PageCache, PrunedToItsLimitLeastRecentlyUsedFirst)
{
    TempDir dir;
    const std::string folder = dir.path("text");
    const auto key = [](std::uint64_t n) { return FaxTextKey{n, 1000 + n, "eng"}; };
    const auto file = [&](std::uint64_t n) { return folder + "/" + kfx::ocr::textCacheName(key(n)); };
    const auto present = [&](std::uint64_t n) { return std::filesystem::exists(file(n)); };
    // Faxes 1 to 5, written an hour apart in that order.
    for (std::uint64_t n = 1; n <= 5; ++n) {
        ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key(n), 1, {{1, page("word" + std::to_string(n))}}));
        const timespec times[2] = {{1'700'000'000 + static_cast<time_t>(n) * 3600, 0},
                                   {1'700'000'000 + static_cast<time_t>(n) * 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file(n).c_str(), times, 0), 0);
    }
    // Files that are not ours, older than all: a name of another pattern,
    // our pattern with another program's bytes, a temporary being written.
    const std::vector<std::string> foreign = {folder + "/notes.txt", folder + "/0123456789abcdef-12-eng.txt",
                                              folder + "/.0123456789abcdef-12-eng.txt.kfx-a1b2c3.tmp"};
    for (const std::string& f : foreign) {
        writeAll(f, f.find(".tmp") != std::string::npos ? std::string("kestrixfax page text 2\n") : "hello\n");
        const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
    }
    // Fax 2 read again: now the most recently used of the five.
    ASSERT_EQ(kfx::ocr::loadPageTexts(folder, key(2), 1).size(), 1u);

    // Room for four files: fax 6 just written, then 2, 5 and 4; 1 and 3 go.
    ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key(6), 1, {{1, page("six")}}, {1 << 20, 4}));
    EXPECT_EQ((std::vector<bool>{present(1), present(2), present(3), present(4), present(5), present(6)}),
              (std::vector<bool>{false, true, false, true, true, true}));
    for (const std::string& f : foreign)
        EXPECT_TRUE(std::filesystem::exists(f)) << f << " is not ours";

    // Room for two files' bytes: fax 6 and the newest other stay.
    const auto bytes = static_cast<std::uint64_t>(std::filesystem::file_size(file(6)));
    ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key(6), 1, {{1, page("six")}}, {2 * bytes + bytes / 2, 100}));
    EXPECT_EQ((std::vector<bool>{present(2), present(4), present(5), present(6)}),
              (std::vector<bool>{true, false, false, true}));
    // A limit smaller than the file just written keeps that file alone.
    ASSERT_TRUE(kfx::ocr::savePageTexts(folder, key(7), 1, {{1, page("seven")}}, {1, 1}));
    EXPECT_EQ((std::vector<bool>{present(2), present(6), present(7)}), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(kfx::ocr::loadPageTexts(folder, key(7), 1).at(1).words.at(0).text, "seven");
    for (const std::string& f : foreign)
        EXPECT_TRUE(std::filesystem::exists(f)) << f << " is not ours";
}
