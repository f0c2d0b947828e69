/*
 * Converts many inputs in one run. runBatch first plans every output name for every input and
 * refuses clashes, then makes the output folder and opens the report. It then starts worker
 * threads that take input indices from a shared atomic counter. Each worker calls convertItem,
 * which skips, converts or records a failure without throwing, and reportLine turns that
 * ItemResult into one JSON line. The counters, the report file and standard error are used only
 * under one mutex, so lines and messages from different threads stay whole. The exit status comes
 * from batchStatus, where skipped inputs count as successes.
 */
#include "cli/batch.h"

#include "cli/conversion.h"
#include "cli/json_text.h"
#include "cli/output_names.h"
#include "cli/processors.h"
#include "errors/exceptions.h"
#include "platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kfx::cli {

namespace {

// What happened to one input. Each value gives the "status" word in its report line and adds to
// one of the three totals printed at the end.
enum class Outcome { Converted, Skipped, Failed };

// The whole result of one input, filled in by convertItem and turned into one report line by
// reportLine. It starts as Failed, so any path that never sets an outcome reports a failure.
struct ItemResult {
    Outcome outcome = Outcome::Failed;
    std::string message;
    std::vector<std::string> files; // what the input becomes: a file, or a file a page
    std::optional<ConversionCounts> counts;
    bool recognised = false; // --ocr was asked for
    bool turning = false;    // --auto-rotate was asked for
    // Empty when a size could not be read (see sizeOf); the report then writes null.
    std::optional<std::int64_t> bytesIn, bytesOut;
    // Time from the start of convertItem to its end, including skip checks and failures.
    double seconds = 0;
};

// Gives no size when stat fails or the path is not a regular file, so a folder or device yields
// null in the report rather than a misleading number.
std::optional<std::int64_t> sizeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Converted: return "converted";
    case Outcome::Skipped: return "skipped";
    case Outcome::Failed: return "failed";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// `output` names the file written (the first, for a file a page), and
// `outputs` every file when there are several.
std::string reportLine(const std::string& in, const std::string& out, const ItemResult& r)
{
    // The planned name `out` is the fallback; convertItem always copies the planned file list into
    // r.files, so the first file is normally used.
    JsonObject line;
    line.text("input", in).text("output", r.files.empty() ? out : r.files.front());
    // Each name goes through jsonString, and the list goes in raw, so its brackets and commas
    // reach the line as written.
    if (r.files.size() > 1) {
        std::string all = "[";
        for (std::size_t i = 0; i < r.files.size(); ++i)
            all += (i ? ", " : "") + jsonString(r.files[i]);
        line.raw("outputs", all + "]");
    }
    line.text("status", outcomeName(r.outcome)).text("message", r.message);
    // Skipped and failed inputs have no counts; their keys are still written, as null, so every
    // line carries the same keys.
    if (r.counts)
        line.number("pages", r.counts->pages).number("bad_codes", r.counts->badCodes);
    else
        line.null("pages").null("bad_codes");
    // With recognition: the pages and words it found, and why pages have
    // no text.
    if (r.counts && r.recognised) {
        line.number("pages_recognised", r.counts->pagesRecognised).number("words", r.counts->wordsRecognised);
        std::string notes = "[";
        for (std::size_t i = 0; i < r.counts->recognitionNotes.size(); ++i)
            notes += (i ? ", " : "") + jsonString(r.counts->recognitionNotes[i]);
        line.raw("recognition_notes", notes + "]");
    }
    if (r.counts && r.turning)
        line.number("pages_turned", r.counts->pagesTurned);
    // Each conditional is used only for its call on `line`.
    r.bytesIn ? line.number("bytes_in", *r.bytesIn) : line.null("bytes_in");
    r.bytesOut ? line.number("bytes_out", *r.bytesOut) : line.null("bytes_out");
    line.decimal("seconds", r.seconds, 3);
    // The newline ends the record, so the file holds one JSON object per line and a single write
    // in Report::add carries the whole record.
    return line.str() + "\n";
}

// The report: lines added to the file, each in one write, so that an
// interrupted run leaves whole lines and runs after it add theirs.
class Report {
public:
    // Without a path, fd_ stays -1 and add() accepts every line without writing, so callers need
    // no separate check.
    explicit Report(const std::optional<std::string>& path)
    {
        if (!path)
            return;
        path_ = *path;
        // O_APPEND puts every write at the current end, even with another run appending to the
        // same file. The 0666 mode is reduced by the umask.
        fd_ = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            // Saved at once, because the filesystem calls below may change errno.
            const int error = errno;
            // A missing folder is the usual cause; name it, since the file
            // itself is meant not to exist yet.
            const std::filesystem::path folder = std::filesystem::path(*path).parent_path();
            std::error_code ignored;
            // An empty parent means a bare file name in the current folder, where a missing folder
            // cannot be the cause.
            if (error == ENOENT && !folder.empty() && !std::filesystem::is_directory(folder, ignored))
                throw Failure(*path + ": cannot write the report: the folder " + folder.string() +
                              " does not exist (make it first, for example with mkdir -p)");
            throw Failure(*path + ": cannot write the report: " + ErrorMsg(-platform::classicError(error)));
        }
    }
    ~Report()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The object owns the descriptor; a copy would close it twice.
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // False, with the reason in `error`, when the line could not be added.
    bool add(const std::string& line, std::string& error)
    {
        if (fd_ < 0)
            return true;
        // write may take only part of the line, so the loop resumes at `done` until every byte is
        // written.
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            // A write interrupted by a signal is tried again instead of being reported.
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes zero bytes would loop for ever, so it is reported as a full disk.
            if (n <= 0) {
                error = path_ + ": cannot write the report: " +
                        ErrorMsg(-(n < 0 ? platform::classicError(errno) : platform::kErrDiskFull));
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// `pageThreads`: the threads one file's pages may use.
ItemResult convertItem(const ConvertOptions& o, Format format, const std::string& in, const std::string& out,
                       const std::vector<std::string>& filesOf, unsigned pageThreads, const RecognitionPools& pools)
{
    const auto start = std::chrono::steady_clock::now();
    ItemResult r;
    // Read before conversion, so a failed input still reports its own size.
    r.bytesIn = sizeOf(in);
    // An output takes its name only once complete: one there is whole.
    // A file a page: all of them there is an output that exists.
    const std::vector<std::string>& outputs = r.files = filesOf;
    // With an empty list std::all_of is true.
    auto allThere = [&] {
        struct stat st {};
        return std::all_of(outputs.begin(), outputs.end(),
                           [&](const std::string& name) { return ::stat(name.c_str(), &st) == 0; });
    };
    // A sum over all the outputs. One missing file makes the whole total unknown: files of 10 and
    // 20 bytes give 30, but with one gone the result is null.
    auto bytesOf = [&] {
        std::optional<std::int64_t> total = 0;
        for (const std::string& name : outputs) {
            const auto n = sizeOf(name);
            if (!n)
                return decltype(total){};
            *total += *n;
        }
        return total;
    };
    // An input is skipped only when every one of its planned files exists. With a page-per-file
    // output, one missing page means the input is converted again.
    if (o.skipExisting && allThere()) {
        r.outcome = Outcome::Skipped;
        r.message = "the output exists";
        r.bytesOut = bytesOf();
    } else {
        try {
            const std::filesystem::path folder = std::filesystem::path(out).parent_path();
            std::error_code made;
            // An existing folder is not an error for create_directories, so inputs sharing a
            // folder can each call this.
            if (!folder.empty())
                std::filesystem::create_directories(folder, made);
            if (made)
                throw Failure(folder.string() + ": cannot make the folder: " + made.message());
            // The files are the parallel work; the processors that no file
            // would keep busy (fewer files than jobs) go to their pages.
            r.counts = convertFile(o, format, in, out, outputs.size() > 1, pageThreads, nullptr, pools);
            // These flags are set only on success, so the recognition and turning fields appear
            // only for converted inputs.
            r.recognised = o.ocr;
            r.turning = o.autoRotate;
            r.outcome = Outcome::Converted;
            r.bytesOut = bytesOf();
        } catch (const std::exception& e) {
            r.outcome = Outcome::Failed;
            r.message = failureText(in, out, e);
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace

int batchStatus(std::size_t succeeded, std::size_t failed)
{
    // For example, 5 and 0 give success; 0 and 3 give failure; 2 and 1 give the partial status.
    // With no inputs at all, 0 and 0 give success.
    if (failed == 0)
        return kExitSuccess;
    return succeeded == 0 ? kExitFailure : kExitSomeFailed;
}

int runBatch(const ConvertOptions& o, Format format, const std::vector<std::string>& inputs,
             const RecognitionPools& pools)
{
    const std::string outputDir = o.outputDir.value_or("");
    // Every name the batch will write, a file a page included, planned
    // before anything is converted: two inputs never share one.
    std::vector<std::string> outputs;
    std::vector<std::vector<std::string>> files;
    outputs.reserve(inputs.size());
    files.reserve(inputs.size());
    std::map<std::string, std::size_t> byOutput;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Refused while planning, before any folder or report is created.
        if (inputs[i] == "-")
            throw UsageError("standard input ('-') takes a single conversion, not a batch");
        outputs.push_back(batchOutputName(format, inputs[i], outputDir, o.mirror));
        files.push_back(outputsOf(o, format, inputs[i], outputs.back()));
        for (const std::string& name : files.back()) {
            // The map keeps the first input that claimed each name. The same input listing a name
            // twice passes, but an input given twice on the command line clashes with itself and
            // is refused.
            const auto [at, added] = byOutput.emplace(name, i);
            if (!added && at->second != i)
                throw Failure(inputs[at->second] + " and " + inputs[i] + " would both be written to " + name +
                              (o.mirror ? "" : "; use --mirror to keep their folders apart"));
        }
    }
    // Made only after planning, so a clash leaves nothing behind.
    if (!outputDir.empty()) {
        std::error_code made;
        std::filesystem::create_directories(outputDir, made);
        if (made)
            throw Failure(outputDir + ": cannot make the folder: " + made.message());
    }
    // Opened only after all planning, so a report that cannot be opened stops the run before any
    // conversion starts.
    Report report(o.report);

    // A lock-free queue: each fetch-and-increment gives one worker the next input index, and every
    // index is taken exactly once.
    std::atomic<std::size_t> next{0};
    std::size_t done = 0, converted = 0, skipped = 0, failed = 0;
    std::mutex mutex;
    // The progress counter rewrites one terminal line, so it is shown only when standard error is
    // a terminal.
    const bool showProgress = !o.quiet && ::isatty(STDERR_FILENO);
    const unsigned jobs = o.jobs != 0 ? o.jobs : usableProcessors();
    // The number of threads is jobs, capped at the number of inputs, and at least 1. With 8 jobs
    // and 3 inputs there are 3 threads and 8/3 = 2 page threads each; with 4 jobs and 10 inputs
    // there are 4 threads with 1 page thread each.
    const auto n = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs, inputs.size())));
    const unsigned pageThreads = std::max(1u, jobs / n);
    auto worker = [&] {
        for (std::size_t i; (i = next++) < inputs.size();) {
            // Conversion and line building happen outside the lock; only the bookkeeping and
            // output below are serialised.
            const ItemResult r = convertItem(o, format, inputs[i], outputs[i], files[i], pageThreads, pools);
            const std::string line = reportLine(inputs[i], outputs[i], r);
            const std::lock_guard<std::mutex> lock(mutex);
            ++done;
            converted += r.outcome == Outcome::Converted;
            skipped += r.outcome == Outcome::Skipped;
            failed += r.outcome == Outcome::Failed;
            std::string error;
            const bool reported = report.add(line, error);
            // Clears the progress line first, so a message starts on a clean line and the counter
            // is drawn again below it.
            if (showProgress)
                std::fputs("\r\033[K", stderr);
            if (r.outcome == Outcome::Failed)
                std::fprintf(stderr, "kestrixfax: %s\n", r.message.c_str());
            // A report that cannot be written is told but does not stop the batch.
            if (!reported)
                std::fprintf(stderr, "kestrixfax: %s\n", error.c_str());
            if (showProgress)
                std::fprintf(stderr, "%zu of %zu files", done, inputs.size());
            std::fflush(stderr);
        }
    };
    std::vector<std::thread> threads;
    // Only n - 1 threads are started; the calling thread runs the nth worker itself.
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    if (showProgress)
        std::fputs("\r\033[K", stderr);
    if (!o.quiet)
        std::fprintf(stderr, "kestrixfax: %zu converted, %zu skipped, %zu failed\n", converted, skipped, failed);
    return batchStatus(converted + skipped, failed);
}

} // namespace kfx::cli
