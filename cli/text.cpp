// kestrixfax text: the words of a fax, recognised page by page, printed as
// lines and paragraphs with a form feed after each page (as pdftotext
// prints a PDF's).
#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/conversion.h"
#include "cli/processors.h"
#include "cli/standard_streams.h"
#include "errors/exceptions.h"
#include "ocr/recognizer.h"
#include "ocr/text_layer.h"

#include <cstdio>
#include <memory>

namespace kfx::cli {

// Missing or bad language errors are reported as usage errors of the command line; any other
// failure to start becomes Failure.
std::unique_ptr<ocr::Recogniser> startRecogniser(const ocr::Recogniser::Options& options)
{
    try {
        return std::make_unique<ocr::Recogniser>(options);
    } catch (const ocr::RecognitionError& e) {
        if (e.kind() == ocr::RecognitionError::Kind::MissingLanguage ||
            e.kind() == ocr::RecognitionError::Kind::BadLanguage)
            usageError(e.what());
        throw Failure(e.what());
    }
}

int runText(const CommandLine& cl)
{
    const ConvertOptions& o = cl.convert;
    if (cl.operands.size() != 1)
        usageError("text takes one input fax");
    const InputSource source = openInput(cl.operands[0]);
    // A single requested page is recognised with one process; a whole fax uses as many processes
    // as there are usable processors.
    const unsigned processes = o.page != 0 ? 1 : usableProcessors();
    const std::unique_ptr<ocr::Recogniser> recogniser = startRecogniser({o.language, false, processes, {}});
    // The second recogniser is made only with autoRotate and is used only by uprightTurns.
    const std::unique_ptr<ocr::Recogniser> orientation =
        o.autoRotate ? startRecogniser({o.language, true, processes, {}}) : nullptr;
    if (o.page != 0) {
        TFaxHeaderRec header{};
        // A page past the end is refused with the fax's page count. If the header cannot be read,
        // this check is skipped and recognition reports the problem.
        if (upGetFaxHeader(nullptr, source.path.c_str(), header) == 0 && o.page > header.PageCount)
            throw Failure(source.shown + ": page " + std::to_string(o.page) + " requested, the fax has " +
                          std::to_string(header.PageCount) + (header.PageCount == 1 ? " page" : " pages"));
    }
    // Pages found turned are read upright.
    std::vector<int> turns;
    // Without the orientation recogniser, `turns` stays empty and `e` stays 0.
    int e = orientation ? ocr::uprightTurns(source.path, o.page, *orientation, turns) : 0;
    std::vector<ocr::PageText> texts;
    if (e == 0)
        e = ocr::recogniseFax(source.path.c_str(), o.page, *recogniser, texts, turns);
    if (e != 0) {
        // inputProblem may explain the error from what the file is; when it returns nothing, the
        // classic message is used.
        const std::string problem = inputProblem(source.path, e);
        throw Failure(source.shown + ": " + (problem.empty() ? ErrorMsg(e) : problem));
    }
    for (const ocr::PageText& page : texts) {
        const std::string text = ocr::printedPageText(page);
        // A short write stops the output, and the flush and error check below report it.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure("standard output: the text could not be written");
    return kExitSuccess;
}

} // namespace kfx::cli
