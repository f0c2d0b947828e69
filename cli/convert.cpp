// kestrixfax convert: one fax into one output (a file, a file a page, or a
// stream), or a batch of faxes into a folder.
#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/conversion.h"
#include "cli/input_list.h"
#include "cli/output_names.h"
#include "cli/processors.h"
#include "cli/progress.h"
#include "cli/standard_streams.h"
#include "platform/file_io.h"

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kfx::cli {

namespace {

Format batchFormat(const ConvertOptions& o)
{
    if (!o.format)
        usageError("a batch needs --format (bmp, tif, pcx, dcx, pdf, faxtiff or png)");
    return o.multipage && *o.format == Format::Tiff ? Format::FaxTiff : *o.format;
}

} // namespace

int runConvert(const CommandLine& cl)
{
    const ConvertOptions& o = cl.convert;
    const bool batch = o.outputDir || !o.fromFiles.empty();
    // The recognisers start once, for every fax, before any work: what is
    // missing is said first.
    RecognitionPools pools;
    auto settle = [&](Format format) {
        if (const std::string problem = optionProblem(o, format); !problem.empty())
            usageError(problem);
        pools = startRecognition(o, format, o.jobs != 0 ? o.jobs : usableProcessors());
    };
    if (!batch) {
        const char* batchOnly = o.mirror ? "--mirror" : o.skipExisting ? "--skip-existing" : o.report ? "--report"
                                : o.nulSeparated ? "--null" : nullptr;
        if (batchOnly)
            usageError(std::string(batchOnly) + " goes with a batch (--output-dir or --from-file)");
    }
    if (batch) {
        if (o.mirror && !o.outputDir)
            usageError("--mirror goes with --output-dir");
        if (o.nulSeparated && o.fromFiles.empty())
            usageError("--null goes with --from-file");
        const Format format = batchFormat(o);
        settle(format);
        std::vector<std::string> inputs = cl.operands;
        if (inputs.empty() && o.fromFiles.empty())
            usageError("convert --output-dir takes one or more input faxes (or --from-file LIST)");
        for (const std::string& list : o.fromFiles)
            try {
                readInputList(list, o.nulSeparated, inputs);
            } catch (const std::runtime_error& e) {
                throw Failure(e.what());
            }
        return runBatch(o, format, inputs, pools);
    }

    if (cl.operands.size() != 2)
        usageError("convert takes an input fax and an output file (or --output-dir DIR and inputs)");
    const std::string& inArg = cl.operands[0];
    const std::string& outArg = cl.operands[1];
    Format format{};
    if (outArg == "-") {
        if (!o.format)
            usageError("writing to standard output needs --format");
        format = batchFormat(o);
    } else {
        format = outputFormat(o.format, o.multipage, outArg);
    }
    settle(format);
    // Standard input is spooled; a streamed output is made in a spool and
    // sent once complete, with nothing else on standard output. So is an
    // output named without an extension, which the writers would add: it
    // then takes its name as given.
    const InputSource source = openInput(inArg);
    const std::string& in = source.path;
    const std::string& inShown = source.shown;
    // Never over the input, whichever names either goes by.
    refuseOutputOverInput(source, outArg);
    const bool streamed = isStreamedOutput(outArg);
    // A file a page: named after OUT (out-1.png, ...), never one stream.
    const std::size_t files = outputsOf(o, format, in, outArg).size();
    if (files > 1 && streamed)
        throw Failure(inShown + ": " + std::to_string(files) + " pages make " + std::to_string(files) +
                      " files, which " + (outArg == "-" ? std::string("standard output") : outArg) +
                      " cannot take; add --stacked for one image or --page N for one page");
    const bool exactName = !streamed && files == 1 && extensionOfName(outArg).empty();
    if (exactName) {
        // Refused before any work, as the writers refuse theirs.
        if (kfx::platform::sameFile(in.c_str(), outArg.c_str()))
            throw Failure(sameFileText(inShown, outArg));
        if (o.noClobber && kfx::platform::fileExists(outArg.c_str()))
            throw Failure(outArg + ": the file exists and was kept (--no-clobber)");
    }
    std::unique_ptr<Spool> outSpool;
    if (streamed || exactName)
        outSpool = std::make_unique<Spool>(std::string(".") + extensionOf(format));
    ConvertOptions settings = o;
    if (outSpool)
        settings.noClobber = false; // the spool is ours
    Progress progress(!o.quiet && ::isatty(STDERR_FILENO), inShown);
    try {
        // The fax's pages on the processors this process may use.
        const unsigned threads = o.jobs != 0 ? o.jobs : usableProcessors();
        convertFile(settings, format, in, outSpool ? outSpool->path() : outArg, files > 1, threads,
                    [&](unsigned page, unsigned done, unsigned count) { progress.pageDone(page, done, count); }, pools);
        progress.finish();
        if (exactName)
            deliverSpool(*outSpool, outArg, in, o.noClobber);
    } catch (const std::exception& e) {
        progress.finish();
        throw Failure(failureText(in, outArg, e, inShown));
    }
    if (streamed)
        sendSpool(*outSpool, outArg);
    return 0;
}

} // namespace kfx::cli
