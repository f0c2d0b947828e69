/*
 * Tests the platform file layer: classic error numbers, buffered input, and outputs written whole.
 * classicError maps errno values onto the classic numbers that the InputFile and OutputFile
 * results use. OutputFile and writeWholeFile write into a temporary file beside the target and
 * rename it over the target only when it is complete. The same calls refuse an output that is the
 * protected input, keep an existing file when asked not to replace, and write devices in place.
 * Each test works in its own TempDir, and most of them count its entries to show that no temporary
 * file is left behind.
 */
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kfx::platform;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the six X's in the writable buffer with a unique name and creates the
        // directory there.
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
    // An empty or null name is reported as a missing file rather than a missing directory, and a
    // failed open leaves the file closed.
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
    // Six bytes asked of a five-byte file fail as a whole, while the plain read after seek(1)
    // returns status 0 and a short count of 4.
    EXPECT_EQ(f.readExact(buf, 6), kErrReadPastEnd);
    ASSERT_EQ(f.seek(1), 0);
    std::size_t got = 0;
    EXPECT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(f.seek(-1), kErrSeek);
    // Once the file is closed, reads fail with kErrNotOpen rather than returning zero bytes.
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.read(buf, 1, got), kErrNotOpen);

    // A directory opens but cannot be read.
    ASSERT_EQ(f.open(dir.path.c_str()), 0);
    // Opening a directory succeeds, but reading it fails with EISDIR, which classicError maps to
    // 5, access denied.
    EXPECT_EQ(f.readExact(buf, 1), kErrAccessDenied);
}

// Reads in place and copying reads, mixed, across the read-ahead buffer's
// refills and a seek: together they give the file's bytes in order, a read in
// place only where the buffer holds all its bytes, and nothing moved by one
// refused.
TEST(InputFile, ReadsInPlaceGiveTheFileInOrder)
{
    TempDir dir;
    std::string bytes(200000, '\0');
    // The bytes vary along the file, so a byte that is lost, repeated or out of order fails the
    // comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 5);
    std::ofstream(dir / "data", std::ios::binary) << bytes;
    InputFile f;
    ASSERT_EQ(f.open((dir / "data").c_str()), 0);
    EXPECT_EQ(f.readInPlace(1), nullptr) << "nothing is read ahead before the first read";
    std::string got;
    std::size_t inPlace = 0;
    // The read sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 9841, then 4948 (9841 % 4096 is
    // 1649), so reads both smaller and larger than any buffer refill are mixed.
    for (std::size_t n = 1; got.size() < bytes.size(); n = n % 4096 * 3 + 1) {
        // The last read is clipped to what remains of the file.
        const std::size_t want = std::min(n, bytes.size() - got.size());
        // A null result means the buffer cannot hand out all of the bytes, and nothing is
        // consumed, so the same bytes are then read by copying.
        if (const unsigned char* p = f.readInPlace(want)) {
            got.append(reinterpret_cast<const char*>(p), want);
            ++inPlace;
        } else {
            std::string copy(want, '\0');
            ASSERT_EQ(f.readExact(copy.data(), want), 0) << "at " << got.size();
            got += copy;
        }
    }
    EXPECT_EQ(got, bytes);
    EXPECT_GT(inPlace, 10u);
    EXPECT_EQ(f.readInPlace(1), nullptr) << "at the end";
    ASSERT_EQ(f.seek(100), 0);
    char first = 0;
    ASSERT_EQ(f.readExact(&first, 1), 0);
    // After the seek, the one-byte copying read refilled the buffer, so the next three bytes, 101
    // to 103, are available in place.
    const unsigned char* p = f.readInPlace(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), bytes.substr(101, 3));
}

TEST(WriteWholeFile, WritesOrLeavesNothing)
{
    TempDir dir;
    const std::string target = dir / "out.bin";
    const std::string data(10000, 'x');
    ASSERT_EQ(writeWholeFile(target.c_str(), data.data(), data.size()), 0);
    EXPECT_EQ(fs::file_size(target), 10000u);
    // Exactly one entry means the temporary file used for writing was renamed rather than left
    // beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);

    EXPECT_EQ(writeWholeFile((dir / "missing/out.bin").c_str(), data.data(), data.size()),
              kErrPathNotFound);
    // A directory in the way: the rename fails and the temporary file goes.
    fs::create_directory(dir / "taken");
    EXPECT_NE(writeWholeFile((dir / "taken").c_str(), data.data(), data.size()), 0);
    // Two entries, out.bin and taken, show that the temporary file was removed after the failed
    // rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 2);
}

} // namespace

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t entries(const TempDir& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}));
}

TEST(OutputFile, ReplacesTheTargetOnlyWhenComplete)
{
    TempDir dir;
    const std::string target = dir / "out.pdf";
    spit(target, "old");
    // The unusual mode is set so that the replacement can be shown to carry the old file's
    // permissions rather than the defaults.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    OutputFile f;
    ASSERT_EQ(f.create(target.c_str()), 0);
    ASSERT_EQ(f.write("new!", 4), 0);
    // Written under a name that says it is temporary, beside the target.
    const std::string temp = f.writtenPath();
    // The temporary file lies in the target's directory, so the closing rename stays on one
    // filesystem and the target is never seen half written.
    EXPECT_EQ(fs::path(temp).parent_path(), dir.path);
    EXPECT_EQ(fs::path(temp).filename().string().rfind(".out.pdf.", 0), 0u) << temp;
    EXPECT_EQ(fs::path(temp).extension(), ".tmp");
    EXPECT_EQ(slurp(target), "old");
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(slurp(target), "new!");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir), 1u);

    // Discarded, or dropped unfinished: the target stays.
    for (const bool discard : {true, false}) {
        OutputFile g;
        ASSERT_EQ(g.create(target.c_str()), 0);
        ASSERT_EQ(g.write("bad", 3), 0);
        if (discard)
            g.discard();
    }
    EXPECT_EQ(slurp(target), "new!");
    EXPECT_EQ(entries(dir), 1u);
}

// A long file is synced on a thread of its own as it is written: closed,
// discarded or dropped while that runs, it ends as a short one does.
TEST(OutputFile, LongFilesEndAsShortOnesDo)
{
    TempDir dir;
    const std::string target = dir / "long.tif";
    spit(target, "old");
    std::string block(1 << 20, 'x');
    // The three ends are close, discard and dropping the object; only the first replaces "old", so
    // the later two must leave its 13 MiB in place.
    for (int end = 0; end < 3; ++end) {
        OutputFile f;
        ASSERT_EQ(f.create(target.c_str()), 0);
        for (int i = 0; i < 13; ++i) {
            // Each mebibyte block is tagged by its first byte, so blocks that are missing or out
            // of order show in the check below.
            block[0] = static_cast<char>('a' + i);
            ASSERT_EQ(f.write(block.data(), block.size()), 0);
        }
        if (end == 0)
            ASSERT_EQ(f.close(), 0);
        else if (end == 1)
            f.discard();
    }
    const std::string kept = slurp(target);
    ASSERT_EQ(kept.size(), std::size_t{13} << 20);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(kept[std::size_t(i) << 20], 'a' + i);
    EXPECT_EQ(entries(dir), 1u);
}

TEST(OutputFile, NeverReplacesTheProtectedFile)
{
    TempDir dir;
    const std::string in = dir / "in.apf";
    spit(in, "the fax");
    fs::create_directory(dir / "sub");
    fs::create_symlink(in, dir / "link.apf");
    fs::create_hard_link(in, dir / "hard.apf");
    // The input is named directly, with "./", through "sub/..", by a symbolic link and by a hard
    // link; every spelling is refused by both calls, so the check goes by the file itself and not
    // by its name.
    for (const std::string& out : {in, dir / "./in.apf", dir / "sub/../in.apf", dir / "link.apf", dir / "hard.apf"}) {
        OutputFile f;
        EXPECT_EQ(f.create(out.c_str(), {in.c_str()}), kErrOutputIsInput) << out;
        EXPECT_EQ(writeWholeFile(out.c_str(), "x", 1, {in.c_str()}), kErrOutputIsInput) << out;
    }
    EXPECT_EQ(slurp(in), "the fax");
    EXPECT_TRUE(fs::is_symlink(dir / "link.apf"));
    // The four entries are in.apf, sub, link.apf and hard.apf, so no refused call created
    // anything.
    EXPECT_EQ(entries(dir), 4u);
    EXPECT_EQ(writeWholeFile((dir / "other.pdf").c_str(), "x", 1, {in.c_str()}), 0);
}

TEST(OutputFile, NoReplaceKeepsAnExistingFile)
{
    TempDir dir;
    const std::string target = dir / "out";
    spit(target, "old");
    OutputFile f;
    // With true as the second option, an existing target makes create fail at once.
    EXPECT_EQ(f.create(target.c_str(), {nullptr, true}), kErrOutputExists);
    fs::remove(target);
    // One made while the output was being written is kept as well.
    ASSERT_EQ(f.create(target.c_str(), {nullptr, true}), 0);
    ASSERT_EQ(f.write("new", 3), 0);
    spit(target, "meanwhile");
    // The check is made again at close: a file that appeared in the meantime is kept, and the
    // output is dropped along with its temporary file.
    EXPECT_EQ(f.close(), kErrOutputExists);
    EXPECT_EQ(slurp(target), "meanwhile");
    EXPECT_EQ(entries(dir), 1u);
    fs::remove(target);
    ASSERT_EQ(writeWholeFile(target.c_str(), "new", 3, {nullptr, true}), 0);
    EXPECT_EQ(slurp(target), "new");
}

TEST(OutputFile, FollowsLinksAndWritesDevicesInPlace)
{
    TempDir dir;
    fs::create_directory(dir / "real");
    spit(dir / "real/file", "old");
    fs::create_symlink(dir / "real/file", dir / "link");
    // Writing through a symbolic link replaces the file it points to and leaves the link itself in
    // place.
    ASSERT_EQ(writeWholeFile((dir / "link").c_str(), "new", 3), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(slurp(dir / "real/file"), "new");

    OutputFile f;
    ASSERT_EQ(f.create("/dev/null"), 0);
    // For a device there is no temporary file: the written path is the device itself.
    EXPECT_EQ(f.writtenPath(), "/dev/null");
    ASSERT_EQ(f.write("x", 1), 0);
    EXPECT_EQ(f.close(), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A signal ends the process with its temporary files removed and the
// target as it was.
TEST(OutputFile, ASignalRemovesTheTemporaryFile)
{
    TempDir dir;
    const std::string target = dir / "out";
    spit(target, "old");
    // The child installs the signal cleanup, writes, and raises SIGTERM; the exit codes 2 and 3
    // mark a failed setup and a signal that did not end the process, and std::_Exit skips the exit
    // handlers inherited from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        removeTempFilesOnSignals();
        OutputFile f;
        if (f.create(target.c_str()) != 0 || f.write("new", 3) != 0)
            std::_Exit(2);
        ::raise(SIGTERM);
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The process must still die of SIGTERM, so the cleanup does not swallow the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(dir), 1u);
}

} // namespace
