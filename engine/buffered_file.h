// The buffered output file of the image writers. The bytes go to a
// temporary file that takes the output's name only when bfClose completes
// it (platform/file_io.h). Its failure policy: any failed write, move or
// close removes the temporary file and frees the record, so a failed
// conversion leaves no truncated file behind and an existing file under the
// output's name as it was.
#pragma once

#include "platform/file_io.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr unsigned kBufferedFileSize = 4096;

struct TBufferedFile {
    std::uint16_t BufCount = 0; // bytes waiting in the buffer
    std::array<std::uint8_t, kBufferedFileSize> BufData{};
    kfx::platform::OutputFile File;
    std::string FileName;
};

// The record variable: empty once the file is closed, aborted, or failed.
using PBufferedFile = std::unique_ptr<TBufferedFile>;

// Starts the file; Rules name the input it must not replace and whether an
// existing file is kept. On failure no record is made.
int bfCreate(PBufferedFile& F, const char* FileName,
             const kfx::platform::OutputRules& Rules = {});
int bfWrite(PBufferedFile& F, const void* Data, unsigned Count);
int bfFlush(PBufferedFile& F);
// Writes out what is buffered, then moves to Pos (from the file start).
int bfSeek(PBufferedFile& F, std::int32_t Pos);
// The logical write position: the file's position plus what is buffered.
std::int32_t bfPos(const PBufferedFile& F);
int bfClose(PBufferedFile& F);
// Drops the file, ignoring errors, and frees the record.
void bfAbort(PBufferedFile& F);
