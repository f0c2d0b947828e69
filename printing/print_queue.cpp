/*
 * Asks a PrintSpooler whether a document handed to a system printer was taken into its queue, and
 * what became of it, and turns the answers into a JobReport with a sentence for the user.
 * PrintHandOver is made before the document goes and notes the newest job id on the queue. Confirm
 * then picks the newest job with the document's title numbered after that id, or created since,
 * and judges it through jobReport. JobWatch::Poll later asks again, a limited number of times,
 * until the job ends. The spooler in use is a process-wide pointer, null until setPlatformSpooler
 * installs one.
 */
#include "printing/print_queue.h"

#include <algorithm>
#include <stdexcept>

namespace kfx::printing {

namespace {

// Not owned here: setPlatformSpooler stores the pointer as given, and nothing in this file deletes
// it.
PrintSpooler* gSpooler = nullptr;

const char* const kNotTaken = "the printing system did not take the job";

// Exact match of the keyword against each of the system's reason strings.
bool hasReason(const SpooledJob& job, const char* keyword)
{
    return std::find(job.reasons.begin(), job.reasons.end(), keyword) != job.reasons.end();
}

// What the system says of the job, as " (...)": the printer's own words
// when it has some, else the few reasons that add to the state.
std::string detail(const SpooledJob& job, const std::string& fallback = {})
{
    // The printer's own message wins; the caller's fallback (a stopped queue's message, in
    // jobReport) is used only when the job has none.
    std::string text = !job.message.empty() ? job.message : fallback;
    // Reasons are put into words only when there is no text at all, so a printer's message is
    // never replaced.
    if (text.empty()) {
        if (hasReason(job, "document-format-error"))
            text = "the printer could not read the document";
        else if (hasReason(job, "document-unprintable-error"))
            text = "the document could not be printed";
    }
    // Empty when there is nothing to say, so callers can append the result unconditionally.
    return text.empty() ? std::string() : " (" + text + ")";
}

std::string quoted(const std::string& printer)
{
    return "\"" + printer + "\"";
}

std::runtime_error notTaken(SpoolerAnswer answer, const std::string& error, const std::string& printer)
{
    switch (answer) {
    case SpoolerAnswer::Unreachable:
        return std::runtime_error(std::string(kNotTaken) +
                                  " (the print service is not running or cannot be reached): check that it is "
                                  "running and that the printer is set up, then print again");
    case SpoolerAnswer::NoSuchPrinter:
        return std::runtime_error(std::string(kNotTaken) + " (it has no printer " + quoted(printer) +
                                  "): choose another printer and print again");
    case SpoolerAnswer::Failed:
    case SpoolerAnswer::Ok:
        break;
    }
    // Failed, and Ok should it ever come here, get the system's own error text, or "it gave no
    // reason" when that is empty.
    return std::runtime_error(std::string(kNotTaken) + " (" + (error.empty() ? "it gave no reason" : error) +
                              "): check that the printer is set up and try again");
}

} // namespace

PrintSpooler* platformSpooler()
{
    return gSpooler;
}

void setPlatformSpooler(PrintSpooler* spooler)
{
    gSpooler = spooler;
}

// For id 42 on printer office this gives: job 42 on printer "office".
std::string describeJob(const QueuedJob& job)
{
    return "job " + std::to_string(job.id) + " on printer " + quoted(job.printer);
}

// A default QueueStatus has stopped false, so a queue that could not be asked never makes a
// pending or processing job Lost.
JobReport jobReport(const QueuedJob& job, const SpooledJob& state, const QueueStatus& queue)
{
    switch (state.state) {
    case JobState::Completed:
        return {JobOutcome::Completed, {}};
    case JobState::Aborted:
        return {JobOutcome::Lost, "the printing system aborted " + describeJob(job) + detail(state) +
                                      ": check the printer and print again"};
    case JobState::Cancelled: {
        // Only a cancellation by the user is Cancelled; one by an operator, at the device or for
        // no stated reason is Lost.
        if (hasReason(state, "job-canceled-by-user"))
            return {JobOutcome::Cancelled, describeJob(job) + " was cancelled in the printing system"};
        const std::string how = hasReason(state, "job-canceled-by-operator") ? " by an operator"
                                : hasReason(state, "job-canceled-at-device") ? " at the printer"
                                                                             : "";
        return {JobOutcome::Lost,
                describeJob(job) + " was cancelled" + how + detail(state) + ": print again if it is still wanted"};
    }
    case JobState::Stopped:
    case JobState::Pending:
    case JobState::Processing:
        // A stopped printer keeps its jobs, but prints none of them until
        // someone starts it again.
        if (state.state == JobState::Stopped || queue.stopped)
            return {JobOutcome::Lost, "the printer " + quoted(job.printer) + " stopped with job " +
                                          std::to_string(job.id) + detail(state, queue.message) +
                                          ": the job waits in its queue until the printer is started again"};
        return {JobOutcome::Waiting, {}};
    case JobState::Held:
        // Held on purpose (until a time, or for the user): it is not lost.
        return {JobOutcome::Waiting, {}};
    }
    // Reached only for a state value outside the enum's named cases.
    return {JobOutcome::Waiting, {}};
}

PrintHandOver::PrintHandOver(PrintSpooler& spooler, std::string printer, std::string title, std::time_t now)
    : spooler_(spooler), printer_(std::move(printer)), title_(std::move(title)), since_(now)
{
    // If this question fails, lastBefore_ stays empty and Confirm matches jobs by creation time
    // instead.
    const JobList before = spooler_.Jobs(printer_);
    if (before.answer != SpoolerAnswer::Ok)
        return;
    // An empty queue gives 0, so any job with a positive id counts as new; a queue holding jobs 40
    // and 41 gives 41, so only 42 and later count.
    int last = 0;
    for (const SpooledJob& j : before.jobs)
        last = std::max(last, j.id);
    lastBefore_ = last;
}

PrintHandOver::Taken PrintHandOver::Confirm()
{
    const JobList after = spooler_.Jobs(printer_);
    // Without a job list nothing can be confirmed, so the failure itself is reported as the job
    // not being taken.
    if (after.answer != SpoolerAnswer::Ok)
        throw notTaken(after.answer, after.error, printer_);
    const SpooledJob* ours = nullptr;
    for (const SpooledJob& j : after.jobs) {
        // The optional is tested for presence, not for its value, so a stored 0 still compares by
        // id. Among several new jobs with the same title, the highest id wins.
        const bool isNew = lastBefore_ ? j.id > *lastBefore_ : j.created >= since_;
        if (isNew && j.title == title_ && (!ours || j.id > ours->id))
            ours = &j;
    }
    // Asked even when the job is found, because a stopped printer makes a waiting job Lost.
    const QueueStatus queue = spooler_.Queue(printer_);
    if (!ours) {
        // Why the queue has no such job, as far as the system says.
        if (queue.answer != SpoolerAnswer::Ok)
            throw notTaken(queue.answer, queue.error, printer_);
        // Causes are tried in order: a failed queue question, then a queue refusing jobs, then a
        // plain absence from the queue.
        if (!queue.accepting)
            throw std::runtime_error(std::string(kNotTaken) + " (the printer " + quoted(printer_) +
                                     " is not accepting jobs" + (queue.message.empty() ? "" : ": " + queue.message) +
                                     "): let it accept jobs again in the printer settings, then print again");
        throw std::runtime_error(std::string(kNotTaken) + " (it is not in the queue of printer " + quoted(printer_) +
                                 "): check that the printer is set up and try again");
    }
    Taken taken{{printer_, ours->id}, {}};
    // A system that cannot say how its queue is now has still taken the job.
    taken.report = jobReport(taken.job, *ours, queue.answer == SpoolerAnswer::Ok ? queue : QueueStatus{});
    if (taken.report.outcome == JobOutcome::Lost)
        throw std::runtime_error(taken.report.why);
    return taken;
}

JobReport JobWatch::Poll(PrintSpooler& spooler)
{
    // A used-up watch answers Unknown without asking the system again.
    if (pollsLeft_ <= 0)
        return {JobOutcome::Unknown, {}};
    // Counted before asking, so a question that fails still uses up a poll.
    --pollsLeft_;
    JobReport report{JobOutcome::Waiting, {}};
    const JobList list = spooler.Jobs(job_.printer);
    // Unreachable and Failed answers leave the report Waiting, so the job is asked about again at
    // the next poll.
    if (list.answer == SpoolerAnswer::NoSuchPrinter) {
        report = {JobOutcome::Lost, "the printer " + quoted(job_.printer) + " was removed with job " +
                                        std::to_string(job_.id) + " in its queue: choose another printer and print again"};
    } else if (list.answer == SpoolerAnswer::Ok) {
        const auto it = std::find_if(list.jobs.begin(), list.jobs.end(),
                                     [&](const SpooledJob& j) { return j.id == job_.id; });
        if (it == list.jobs.end()) {
            // Ended and forgotten between two questions: how, nobody can say.
            report = {JobOutcome::Unknown, {}};
        } else {
            const bool ended = it->state == JobState::Completed || it->state == JobState::Aborted ||
                               it->state == JobState::Cancelled;
            // The queue is asked only for jobs still running: for an ended job, jobReport does not
            // read it.
            const QueueStatus queue = ended ? QueueStatus{} : spooler.Queue(job_.printer);
            report = jobReport(job_, *it, queue.answer == SpoolerAnswer::Ok ? queue : QueueStatus{});
        }
    }
    // With 300 polls, a job still Waiting at the 300th becomes Unknown, and any 301st call returns
    // Unknown without asking.
    if (report.outcome == JobOutcome::Waiting && pollsLeft_ == 0)
        report.outcome = JobOutcome::Unknown;
    return report;
}

} // namespace kfx::printing
