// One conversion of the kestrixfax command, and what to say when it fails.
#pragma once

#include "cli/command_line.h"
#include "ocr/recognizer.h"

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kfx::cli {

// A failure to report as "kestrixfax: MESSAGE"; the message names the file.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ConversionCounts {
    unsigned pages = 0;    // pages written
    unsigned badCodes = 0; // invalid code sequences met
    // With --ocr: pages and words recognised, and why pages have no text
    // ("page 3: ..."), a line each.
    unsigned pagesRecognised = 0;
    unsigned wordsRecognised = 0;
    std::vector<std::string> recognitionNotes;
    // With --auto-rotate: pages turned to stand upright.
    unsigned pagesTurned = 0;
};

// Page `page` is done: `done` of the conversion's `count` pages.
using PagesDone = std::function<void(unsigned page, unsigned done, unsigned count)>;

// What is wrong with asking for `format` with these options (a page of a
// format that keeps every page, a compression the format does not take,
// ...), or empty when they go together.
std::string optionProblem(const ConvertOptions& options, Format format);

// The recognisers of a conversion or a whole batch: one pool each for the
// pages' turns (--auto-rotate) and their text (--ocr), shared by every
// fax, so that each starts once and what is missing is said before any
// work.
struct RecognitionPools {
    std::unique_ptr<ocr::Recogniser> orientation, text;
};
RecognitionPools startRecognition(const ConvertOptions& options, Format format, unsigned processes);

// Converts the fax `in` into `out` in `format`, with the settings of
// `options` (page, proportions, whitespace, scale, --no-clobber), on at most
// `threads` threads (0: as many as help). `out` must have an extension:
// the writers add one to a name without. `filePerPage`: the caller's plan
// (outputsOf) names a file a page, written as one set. Raises on failure;
// failureText says what went wrong. `pools` recognise what --ocr and
// --auto-rotate ask for.
ConversionCounts convertFile(const ConvertOptions& options, Format format, const std::string& in,
                             const std::string& out, bool filePerPage, unsigned threads, const PagesDone& onPage,
                             const RecognitionPools& pools);

// The files a conversion into `out` writes: `out`, or, for a single-image
// format (BMP, PCX, PNG) of a whole fax of several pages without
// --stacked, one file a page (pageFileName).
std::vector<std::string> outputsOf(const ConvertOptions& options, Format format, const std::string& in,
                                   const std::string& out);

// The refusal of an output that is the input.
std::string sameFileText(const std::string& in, const std::string& out);

// What went wrong converting `in` into `out`, in words that name the file
// at fault: the input (a missing file, no APF signature, a page it does
// not have, damage) or the output (a full disk, a missing folder, an
// existing file kept). The engine's message for the failure is kept.
// `inShown` names the input in the text when `in` is a copy of it (the
// spool of standard input).
std::string failureText(const std::string& in, const std::string& out, const std::exception& e,
                        const std::string& inShown = {});

// What is wrong with an input that failed with `code`, or empty when the
// input is not at fault: "not an APF fax file (no APF signature)" and the
// like.
std::string inputProblem(const std::string& in, int code);

} // namespace kfx::cli
