/*
 * Checks the buffered writer through its create, write, seek, position, close and abort calls,
 * then inspects the bytes on disk and the folder. Writes gather in a 4096-byte buffer and go to a
 * temporary file. Only a successful close puts that file under the output's name; failures, aborts
 * and destruction remove it. Each test works in its own TempDir, so the folder's entries can be
 * counted exactly.
 */
#include "engine/buffered_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

using namespace kfx::test;
namespace fs = std::filesystem;

TEST(BufferedFile, GathersSmallWritesAndPassesLargeOnes)
{
    TempDir dir;
    const std::string path = dir.path("out");
    PBufferedFile f;
    ASSERT_EQ(bfCreate(f, path.c_str()), 0);
    Bytes data(10000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);

    // The bytes go to a temporary file until the close.
    const std::string written = f->File.writtenPath();
    ASSERT_NE(written, path);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(bfWrite(f, nullptr, 0), 0); // an empty write, as an empty page makes
    ASSERT_EQ(bfWrite(f, data.data(), 4095), 0);
    // The 4095 bytes stay in the buffer, and nothing reaches the file yet.
    EXPECT_EQ(f->BufCount, 4095);
    EXPECT_EQ(fs::file_size(written), 0u);
    // The 4096th byte fills the buffer, which is written out whole and emptied.
    ASSERT_EQ(bfWrite(f, data.data() + 4095, 1), 0);
    EXPECT_EQ(f->BufCount, 0);
    EXPECT_EQ(fs::file_size(written), 4096u);

    // The buffer is empty here, so 10000 bytes split as two whole buffers written at once and 1808
    // kept: 2 * 4096 + 1808 = 10000.
    ASSERT_EQ(bfWrite(f, data.data(), 10000), 0);
    EXPECT_EQ(fs::file_size(written), 4096u + 8192u);
    EXPECT_EQ(f->BufCount, 1808);
    EXPECT_EQ(bfPos(f), 4096 + 10000);
    // Close writes out the 1808 remaining bytes, moves the temporary file to the output name and
    // clears the handle.
    ASSERT_EQ(bfClose(f), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(fs::exists(written));
    const Bytes got = readFile(path);
    ASSERT_EQ(got.size(), 14096u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin() + 4096));
}

TEST(BufferedFile, SeekWritesOutFirst)
{
    TempDir dir;
    const std::string path = dir.path("out");
    PBufferedFile f;
    ASSERT_EQ(bfCreate(f, path.c_str()), 0);
    const Bytes hundred(100, 'a');
    ASSERT_EQ(bfWrite(f, hundred.data(), 100), 0);
    // Seeking back to 0 after 100 buffered bytes must leave all 100 bytes in the file, with only
    // the first two replaced by the later write.
    ASSERT_EQ(bfSeek(f, 0), 0);
    ASSERT_EQ(bfWrite(f, "XY", 2), 0);
    EXPECT_EQ(bfPos(f), 2);
    ASSERT_EQ(bfClose(f), 0);
    Bytes want = hundred;
    want[0] = 'X';
    want[1] = 'Y';
    EXPECT_EQ(readFile(path), want);
}

TEST(BufferedFile, CreateFailuresMakeNoRecord)
{
    TempDir dir;
    PBufferedFile f;
    // A missing parent folder and a path naming a folder fail with different codes, and neither
    // leaves a record in f.
    EXPECT_EQ(bfCreate(f, dir.path("missing/out").c_str()), -3);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(bfCreate(f, dir.path("").c_str()), -5); // a directory
    // Writing through the null handle that the failed creates left returns its own code.
    EXPECT_EQ(bfWrite(f, "x", 1), -103);
}

// Failures and aborts leave the folder as it was: no new file, no
// temporary file, and a file of the output's name untouched.
TEST(BufferedFile, AFullDiskLeavesTheFolderAsItWas)
{
    for (const bool existing : {false, true}) {
        TempDir dir;
        const std::string path = dir.path("out");
        if (existing)
            dir.write("out", Bytes(7, 'o'));
        PBufferedFile f;
        int writeResult = 0, secondResult = 0;
        {
            // The size limit holds only within this block, so the checks below run without it.
            const FileSizeLimit limit(5000);
            ASSERT_TRUE(limit.set());
            ASSERT_EQ(bfCreate(f, path.c_str()), 0);
            const Bytes data(10000, 1);
            // The 4000 bytes fit in the buffer, so this write touches no file and succeeds.
            writeResult = bfWrite(f, data.data(), 4000);
            // This write pushes the file past the 5000-byte limit. The failure drops the record,
            // deletes the temporary file and leaves any existing output alone.
            secondResult = bfWrite(f, data.data(), 10000);
        }
        EXPECT_EQ(writeResult, 0);
        EXPECT_EQ(secondResult, -101);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(fs::exists(path), existing);
        if (existing) {
            EXPECT_EQ(readFile(path), Bytes(7, 'o'));
        }
        // Counting entries catches a leftover temporary file: only the output that was there
        // before may remain.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("")), fs::directory_iterator{}), existing ? 1 : 0);
    }
}

TEST(BufferedFile, AbortAndDestructionLeaveTheFolderAsItWas)
{
    for (const bool existing : {false, true}) {
        for (const bool abort : {true, false}) {
            TempDir dir;
            const std::string path = dir.path("out");
            if (existing)
                dir.write("out", Bytes(7, 'o'));
            {
                PBufferedFile f;
                ASSERT_EQ(bfCreate(f, path.c_str()), 0);
                // 9000 bytes exceed the buffer, so the temporary file already has content before
                // the abort or the destruction.
                ASSERT_EQ(bfWrite(f, Bytes(9000, 'n').data(), 9000), 0);
                if (abort) {
                    bfAbort(f);
                    EXPECT_EQ(f, nullptr);
                }
            } // an exception between create and close ends here
            // Once f leaves scope, with or without an abort, the output must be exactly as it was
            // before.
            EXPECT_EQ(fs::exists(path), existing);
            if (existing) {
                EXPECT_EQ(readFile(path), Bytes(7, 'o'));
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("")), fs::directory_iterator{}),
                      existing ? 1 : 0);
        }
    }
}

} // namespace
