// Batches: many faxes converted into an output folder, on several threads,
// resumable (--skip-existing) and recorded (--report) input by input.
#pragma once

#include "cli/conversion.h"

#include "cli/command_line.h"

#include <string>
#include <vector>

namespace kfx::cli {

// Exit statuses of the command.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSomeFailed = 3;

// The exit status of a run of many inputs: 0 when none failed, 1 when all
// did, 3 when some failed and others succeeded (converted or skipped).
int batchStatus(std::size_t succeeded, std::size_t failed);

// Converts every input into `o.outputDir` (the current folder when empty)
// in `format`. Every output is named before any conversion starts: two
// inputs that would share one are refused, naming both. A failed input
// does not stop the others. `pools` recognise for every input. Returns the
// exit status.
int runBatch(const ConvertOptions& o, Format format, const std::vector<std::string>& inputs,
             const RecognitionPools& pools);

} // namespace kfx::cli
