// What becomes of a document sent to a system printer. The platform's
// print engine hands it to the printing system without telling whether it
// was taken, so we ask the printing system (through a PrintSpooler): at
// hand-over, whether the job is in the printer's queue, and later, whether
// it completed or was lost. The decisions and their messages are here; the
// printing system's client is behind the interface (printing/cups/).
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kfx::printing {

// How the printing system answered a question.
enum class SpoolerAnswer {
    Ok,
    Unreachable,   // no print service there, or it cannot be reached
    NoSuchPrinter, // the service has no queue of that name
    Failed,        // any other refusal; `error` says what
};

enum class JobState { Pending, Held, Processing, Stopped, Cancelled, Aborted, Completed };

struct SpooledJob {
    int id = 0;
    std::string title;
    JobState state = JobState::Pending;
    std::time_t created = 0;
    std::vector<std::string> reasons; // the printing system's keywords, "job-canceled-at-device"
    std::string message;              // what the printer last said of it
};

struct QueueStatus {
    SpoolerAnswer answer = SpoolerAnswer::Ok;
    std::string error;
    bool accepting = true;
    bool stopped = false;
    std::string message; // what the printer last said of itself
};

struct JobList {
    SpoolerAnswer answer = SpoolerAnswer::Ok;
    std::string error;
    std::vector<SpooledJob> jobs;
};

// The printing system behind the system printers.
class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;
    virtual QueueStatus Queue(const std::string& printer) = 0;
    // This user's jobs on `printer`, in every state (completed ones while
    // the system keeps them).
    virtual JobList Jobs(const std::string& printer) = 0;
    // Calls `poll` every `intervalMs` from the program's event loop until it
    // returns false. Without an event loop it is never called, and a job
    // taken is not followed.
    virtual void Repeat(int intervalMs, std::function<bool()> poll)
    {
        (void)intervalMs;
        (void)poll;
    }
};

// The process's printing system, as the platform layer installs it; none in
// plain programs (documents then go to files alone).
PrintSpooler* platformSpooler();
void setPlatformSpooler(PrintSpooler* spooler);

// A job in a printer's queue.
struct QueuedJob {
    std::string printer;
    int id = 0;
};
// "job 42 on printer "office"", for the log and messages.
std::string describeJob(const QueuedJob& job);

enum class JobOutcome {
    Waiting,   // queued or printing
    Completed, // printed
    Cancelled, // cancelled by its owner: an abort, not a failure
    Lost,      // aborted or cancelled by the system, or the printer stopped with it
    Unknown,   // gone from the queue unseen, or watched long enough
};

struct JobReport {
    JobOutcome outcome = JobOutcome::Waiting;
    std::string why; // for Cancelled and Lost: a sentence for the user
};

// What a job's state says, with its queue's (a stopped printer keeps the
// job from printing whatever the job's own state).
JobReport jobReport(const QueuedJob& job, const SpooledJob& state, const QueueStatus& queue);

// A document on its way to a print queue. Made before the document goes,
// so that the job found after it is the new one: the newest of this user's
// jobs on the queue with the document's title, numbered after the jobs the
// queue held before (or, when it could not be asked then, created since).
class PrintHandOver {
public:
    PrintHandOver(PrintSpooler& spooler, std::string printer, std::string title, std::time_t now);

    struct Taken {
        QueuedJob job;
        JobReport report; // Waiting, or Completed already
    };
    // After the document went: the job the queue took. A job the system did
    // not take, or lost at once, throws std::runtime_error saying why and
    // what to do.
    Taken Confirm();

private:
    PrintSpooler& spooler_;
    std::string printer_, title_;
    std::time_t since_;
    std::optional<int> lastBefore_; // the newest job of ours on the queue before
};

// Follows a taken job for at most `maxPolls` questions.
class JobWatch {
public:
    JobWatch(QueuedJob job, int maxPolls) : job_(std::move(job)), pollsLeft_(maxPolls) {}
    const QueuedJob& Job() const { return job_; }
    // Asks once. Waiting: ask again; the last question Waiting becomes
    // Unknown. A printing system that cannot be reached now is asked again.
    JobReport Poll(PrintSpooler& spooler);

private:
    QueuedJob job_;
    int pollsLeft_;
};

// How often and how long a taken job is followed: every two seconds for
// ten minutes; a job waiting longer is left to the printing system.
inline constexpr int kJobPollMs = 2000;
inline constexpr int kJobPolls = 300;

} // namespace kfx::printing
