#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace kfx::platform;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "kfxplat.XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

TEST(ClassicError, MapsErrnoOntoTheClassicNumbers)
{
    struct Case {
        int err;
        int want;
    } cases[] = {
        {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},  {EACCES, 5},   {EPERM, 5},
        {EISDIR, 5},  {ENOMEM, 8},  {ENOSPC, 101}, {EFBIG, 101}, {EROFS, 150},
        {EIO, 162},   {ENXIO, 162}, // 6 would read as "Invalid file handle"
        {ENETDOWN, 162},            // 100 would read as a read past the end
        {ENOTSUP, ENOTSUP},         // no classic meaning: passes through
    };
    for (const Case& c : cases)
        EXPECT_EQ(classicError(c.err), c.want) << "errno " << c.err;
}

TEST(InputFile, OpenFailuresTellMissingFileFromMissingDirectory)
{
    TempDir dir;
    InputFile f;
    EXPECT_EQ(f.open((dir / "nothing.apf").c_str()), kErrFileNotFound);
    EXPECT_EQ(f.open((dir / "no/such/dir/x.apf").c_str()), kErrPathNotFound);
    EXPECT_EQ(f.open(""), kErrFileNotFound);
    EXPECT_EQ(f.open(nullptr), kErrFileNotFound);
    EXPECT_FALSE(f.isOpen());
}

TEST(InputFile, ShortReadsAndBadSeeks)
{
    TempDir dir;
    std::ofstream(dir / "five") << "12345";
    InputFile f;
    ASSERT_EQ(f.open((dir / "five").c_str()), 0);
    char buf[8] = {};
    EXPECT_EQ(f.readExact(buf, 6), kErrReadPastEnd);
    ASSERT_EQ(f.seek(1), 0);
    std::size_t got = 0;
    EXPECT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(f.seek(-1), kErrSeek);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.read(buf, 1, got), kErrNotOpen);

    // A directory opens but cannot be read.
    ASSERT_EQ(f.open(dir.path.c_str()), 0);
    EXPECT_EQ(f.readExact(buf, 1), kErrAccessDenied);
}

TEST(WriteWholeFile, WritesOrLeavesNothing)
{
    TempDir dir;
    const std::string target = dir / "out.bin";
    const std::string data(10000, 'x');
    ASSERT_EQ(writeWholeFile(target.c_str(), data.data(), data.size()), 0);
    EXPECT_EQ(fs::file_size(target), 10000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);

    EXPECT_EQ(writeWholeFile((dir / "missing/out.bin").c_str(), data.data(), data.size()),
              kErrPathNotFound);
    // A directory in the way: the rename fails and the temporary file goes.
    fs::create_directory(dir / "taken");
    EXPECT_NE(writeWholeFile((dir / "taken").c_str(), data.data(), data.size()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 2);
}

} // namespace
