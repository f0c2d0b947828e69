// The commands of kestrixfax, a file each; main() dispatches to them.
#pragma once

#include "cli/command_line.h"
#include "ocr/recognizer.h"

#include <memory>

#include <string>

namespace kfx::cli {

// The text of --help (help_text.cpp).
extern const char* const kHelpText;

int runInfo(const CommandLine& cl);      // info.cpp
int runConvert(const CommandLine& cl);   // convert.cpp
int runText(const CommandLine& cl);      // text.cpp
int runPack(const CommandLine& cl);      // pack.cpp
int runThumbnail(const CommandLine& cl); // thumbnail.cpp

// Starts recognisers; a language whose data is missing, or a list that is
// none, is a usage error naming what to install, a missing recogniser a
// failure saying so (text.cpp).
std::unique_ptr<ocr::Recogniser> startRecogniser(const ocr::Recogniser::Options& options);

[[noreturn]] inline void usageError(const std::string& message)
{
    throw UsageError(message);
}

} // namespace kfx::cli
