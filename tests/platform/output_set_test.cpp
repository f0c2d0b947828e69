#include "platform/output_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace kfx::platform;

namespace {

struct Folder {
    fs::path path;
    Folder()
    {
        std::string t = (fs::temp_directory_path() / "kfxset.XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    void put(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::directory_iterator(path)) {
            if (e.is_directory()) {
                all[e.path().filename().string()] = "(a folder)";
                continue;
            }
            std::ifstream in(e.path());
            all[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
};

// Writes every member of the set with its text.
void writeMembers(OutputSet& set, const std::vector<std::string>& texts)
{
    for (std::size_t i = 0; i < set.size(); ++i) {
        OutputFile f;
        OutputRules rules;
        rules.set = &set;
        ASSERT_EQ(f.create(set.target(i).c_str(), rules), 0);
        ASSERT_EQ(f.write(texts[i].data(), texts[i].size()), 0);
        ASSERT_EQ(f.close(), 0);
    }
}

// A commit replaces old files, takes new names and removes the earlier
// set's files; a commit that fails at its last member (a name taken
// meanwhile, with the old files kept) puts everything back as it was.
TEST(OutputSet, CommitsWholeOrRollsBack)
{
    Folder dir;
    dir.put("a", "old a");
    dir.put("x", "earlier set");
    {
        OutputSet set;
        ASSERT_EQ(set.begin({dir / "a", dir / "b"}, {dir / "x"}, {}), 0);
        writeMembers(set, {"new a", "new b"});
        EXPECT_EQ(dir.contents().size(), 3u); // the private folder beside a and x
        ASSERT_EQ(set.commit(), 0);
    }
    EXPECT_EQ(dir.contents(), (std::map<std::string, std::string>{{"a", "new a"}, {"b", "new b"}}));

    const auto before = dir.contents();
    OutputSet set;
    OutputRules keep;
    keep.noReplace = true;
    ASSERT_EQ(set.begin({dir / "c", dir / "d", dir / "e"}, {}, keep), 0);
    writeMembers(set, {"c", "d", "e"});
    dir.put("e", "made meanwhile");
    EXPECT_EQ(set.commit(), kErrOutputExists);
    auto after = before;
    after["e"] = "made meanwhile";
    EXPECT_EQ(dir.contents(), after);
}

// Refusals before anything is written: the protected file however named,
// an existing file kept, a folder; and a set never committed leaves nothing.
TEST(OutputSet, RefusesAndDiscards)
{
    Folder dir;
    dir.put("in", "fax");
    fs::create_symlink(dir / "in", dir / "link");
    fs::create_directory(dir / "sub");
    OutputSet set;
    OutputRules protect;
    const std::string in = dir / "in";
    protect.protect = in.c_str();
    EXPECT_EQ(set.begin({dir / "p1", dir / "link"}, {}, protect), kErrOutputIsInput);
    OutputRules keep;
    keep.noReplace = true;
    EXPECT_EQ(set.begin({dir / "in"}, {}, keep), kErrOutputExists);
    EXPECT_EQ(set.begin({dir / "sub"}, {}, {}), kErrAccessDenied);
    {
        OutputSet dropped;
        ASSERT_EQ(dropped.begin({dir / "p1", dir / "p2"}, {}, {}), 0);
        writeMembers(dropped, {"1", "2"});
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in", "link", "sub"}));
}

} // namespace
