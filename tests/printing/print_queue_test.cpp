// Jobs for system printers: whether the printing system took the document,
// what became of it later, and what the fax printer logs and tells of both,
// against a printing system in memory.
#include "fake_spooler.h"
#include "recording_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;
using kfx::printing::JobList;
using kfx::printing::JobOutcome;
using kfx::printing::JobState;
using kfx::printing::QueueStatus;
using kfx::printing::SpooledJob;
using kfx::printing::SpoolerAnswer;

// The opening words of every refusal PrintHandOver gives. Each expected message below adds the
// reason in parentheses and then what to do.
const char* const kNotTaken = "the printing system did not take the job";

// Turns an outcome into its name, so a failed comparison prints words rather than numbers; a value
// outside the enum gives "?".
std::string outcomeName(JobOutcome o)
{
    switch (o) {
    case JobOutcome::Waiting: return "Waiting";
    case JobOutcome::Completed: return "Completed";
    case JobOutcome::Cancelled: return "Cancelled";
    case JobOutcome::Lost: return "Lost";
    case JobOutcome::Unknown: return "Unknown";
    }
    return "?";
}

// jobReport maps a spooled job and its queue's status to an outcome and a sentence. A job held on
// a stopped printer is still Waiting, but a pending job with the printer-stopped reason is Lost. A
// cancel by the job's owner is Cancelled, while one by an operator or at the device is Lost. An
// aborted job's sentence uses the job's own message first, then a known reason in words, else no
// parenthesis.
TEST(JobReport, WhatEachStateMeans)
{
    struct Case {
        const char* name;
        JobState state;
        std::vector<std::string> reasons;
        std::string jobMessage;
        bool printerStopped;
        std::string printerMessage;
        JobOutcome outcome;
        std::string why;
    } cases[] = {
        {"pending", JobState::Pending, {}, "", false, "", JobOutcome::Waiting, ""},
        {"printing", JobState::Processing, {}, "Printing page 1", false, "", JobOutcome::Waiting, ""},
        {"held on a stopped printer", JobState::Held, {"job-hold-until-specified"}, "", true, "", JobOutcome::Waiting,
         ""},
        {"completed", JobState::Completed, {"job-completed-successfully"}, "", false, "", JobOutcome::Completed, ""},
        {"aborted, the printer says why", JobState::Aborted, {"aborted-by-system"}, "Filter failed", false, "",
         JobOutcome::Lost,
         "the printing system aborted job 42 on printer \"office\" (Filter failed): check the printer and print again"},
        {"aborted, a reason alone", JobState::Aborted, {"document-format-error"}, "", false, "", JobOutcome::Lost,
         "the printing system aborted job 42 on printer \"office\" (the printer could not read the document): check "
         "the printer and print again"},
        {"aborted, no reason", JobState::Aborted, {}, "", false, "", JobOutcome::Lost,
         "the printing system aborted job 42 on printer \"office\": check the printer and print again"},
        {"cancelled by its owner", JobState::Cancelled, {"job-canceled-by-user"}, "", false, "", JobOutcome::Cancelled,
         "job 42 on printer \"office\" was cancelled in the printing system"},
        {"cancelled by an operator", JobState::Cancelled, {"job-canceled-by-operator"}, "", false, "",
         JobOutcome::Lost, "job 42 on printer \"office\" was cancelled by an operator: print again if it is still wanted"},
        {"cancelled at the printer", JobState::Cancelled, {"job-canceled-at-device"}, "Out of paper", false, "",
         JobOutcome::Lost,
         "job 42 on printer \"office\" was cancelled at the printer (Out of paper): print again if it is still wanted"},
        {"waiting on a stopped printer", JobState::Pending, {"printer-stopped"}, "", true,
         "Unable to connect to printer", JobOutcome::Lost,
         "the printer \"office\" stopped with job 42 (Unable to connect to printer): the job waits in its queue until "
         "the printer is started again"},
        {"stopped, the job's own words first", JobState::Stopped, {}, "Paper jam", true, "Stopped", JobOutcome::Lost,
         "the printer \"office\" stopped with job 42 (Paper jam): the job waits in its queue until the printer is "
         "started again"},
    };
    for (const Case& c : cases) {
        SpooledJob job = spooledJob(42, "a.apf", c.state);
        job.reasons = c.reasons;
        job.message = c.jobMessage;
        QueueStatus queue;
        queue.stopped = c.printerStopped;
        queue.message = c.printerMessage;
        // Every case reports on job 42 of printer "office", the names the expected sentences
        // carry.
        const kfx::printing::JobReport r = kfx::printing::jobReport({"office", 42}, job, queue);
        EXPECT_EQ(outcomeName(r.outcome), outcomeName(c.outcome)) << c.name;
        EXPECT_EQ(r.why, c.why) << c.name;
    }
}

// The moment the document began, and the title it is sent under.
constexpr std::time_t kBegan = 1781524800;

// Queues the spooler's job-list answers, creates a hand-over for title a.apf begun at kBegan, and
// confirms it. Success comes back as "taken: job N" and a refusal as its message, so one string
// comparison covers both.
std::string confirmFailure(FakeSpooler& spooler, std::deque<JobList> answers)
{
    spooler.jobs = std::move(answers);
    kfx::printing::PrintHandOver handOver(spooler, "office", "a.apf", kBegan);
    try {
        const auto taken = handOver.Confirm();
        return "taken: job " + std::to_string(taken.job.id);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

TEST(PrintHandOver, TheSystemDidNotTakeTheJob)
{
    // An empty list: nothing with this title in the queue.
    const JobList none{};
    // Job 7 with the same title, already completed before this document.
    const JobList older{SpoolerAnswer::Ok, {}, {spooledJob(7, "a.apf", JobState::Completed)}};
    // Queue statuses that choose the reason when no new job turns up: the printer is missing, or
    // the printer rejects jobs, and its text follows a colon in the message.
    QueueStatus noPrinter{SpoolerAnswer::NoSuchPrinter, "The printer or class does not exist.", true, false, ""};
    QueueStatus rejecting{SpoolerAnswer::Ok, "", false, false, "Rejecting Jobs"};
    QueueStatus fine{};
    struct Case {
        const char* name;
        std::deque<JobList> answers; // before the document, after it
        QueueStatus queue;
        std::string message;
    } cases[] = {
        {"no print service", {FakeSpooler::unreachable()}, fine,
         std::string(kNotTaken) + " (the print service is not running or cannot be reached): check that it is "
                                  "running and that the printer is set up, then print again"},
        {"the printer is gone", {none, {SpoolerAnswer::NoSuchPrinter, "not found", {}}}, fine,
         std::string(kNotTaken) + " (it has no printer \"office\"): choose another printer and print again"},
        {"another refusal says the system's words", {none, {SpoolerAnswer::Failed, "Forbidden", {}}}, fine,
         std::string(kNotTaken) + " (Forbidden): check that the printer is set up and try again"},
        {"no job: the printer is gone", {none}, noPrinter,
         std::string(kNotTaken) + " (it has no printer \"office\"): choose another printer and print again"},
        {"no job: the printer refuses jobs", {none}, rejecting,
         std::string(kNotTaken) + " (the printer \"office\" is not accepting jobs: Rejecting Jobs): let it accept "
                                  "jobs again in the printer settings, then print again"},
        {"no job, whatever the reason", {none}, fine,
         std::string(kNotTaken) + " (it is not in the queue of printer \"office\"): check that the printer is set "
                                  "up and try again"},
        // An earlier print of the same fax is not this one.
        {"only an earlier job of the fax", {older}, fine,
         std::string(kNotTaken) + " (it is not in the queue of printer \"office\"): check that the printer is set "
                                  "up and try again"},
    };
    // Each row gets a fresh spooler, so answers and queue status never leak between cases.
    for (Case& c : cases) {
        FakeSpooler spooler;
        spooler.queue = c.queue;
        EXPECT_EQ(confirmFailure(spooler, c.answers), c.message) << c.name;
    }
}

TEST(PrintHandOver, FindsTheNewJobOfTheDocument)
{
    FakeSpooler spooler;
    // Before the document, the queue holds only job 7 with this title.
    const JobList before{SpoolerAnswer::Ok, {}, {spooledJob(7, "a.apf", JobState::Completed)}};
    // After: the earlier job, another document's, and two of this title
    // (the newest is this print's).
    const JobList after{SpoolerAnswer::Ok,
                        {},
                        {spooledJob(7, "a.apf", JobState::Completed), spooledJob(8, "a.apf"),
                         spooledJob(10, "b.apf"), spooledJob(9, "a.apf", JobState::Processing)}};
    // Of the new jobs titled a.apf, 8 and 9, the higher id 9 is taken although it is listed last.
    // Job 10 has the highest id but another title, and job 7 was there before.
    EXPECT_EQ(confirmFailure(spooler, {before, after}), "taken: job 9");

    // Not asked before (the system came up meanwhile): the job is the one
    // created since the document began, however the server numbers them.
    SpooledJob old = spooledJob(3, "a.apf");
    // Created one second before the document began, so it is not this print's job.
    old.created = kBegan - 1;
    SpooledJob fresh = spooledJob(2, "a.apf");
    // Created at the very moment the document began, which counts as this print's job, even though
    // its id is lower than the older job's.
    fresh.created = kBegan;
    EXPECT_EQ(confirmFailure(spooler, {FakeSpooler::unreachable(), {SpoolerAnswer::Ok, {}, {old, fresh}}}),
              "taken: job 2");
    // With only the older job, nothing counts and the usual not-in-queue refusal follows.
    EXPECT_EQ(confirmFailure(spooler, {FakeSpooler::unreachable(), {SpoolerAnswer::Ok, {}, {old}}}),
              std::string(kNotTaken) + " (it is not in the queue of printer \"office\"): check that the printer is "
                                       "set up and try again");
}

TEST(PrintHandOver, WhatTheJobIsAtOnce)
{
    FakeSpooler spooler;
    // Each call answers an empty queue before the document and job 5 in the given state after it,
    // then confirms a fresh hand-over.
    const auto taken = [&](JobState state, bool printerStopped) {
        spooler.queue.stopped = printerStopped;
        spooler.jobs = {JobList{}, JobList{SpoolerAnswer::Ok, {}, {spooledJob(5, "a.apf", state)}}};
        kfx::printing::PrintHandOver handOver(spooler, "office", "a.apf", kBegan);
        return handOver.Confirm();
    };
    EXPECT_EQ(outcomeName(taken(JobState::Pending, false).report.outcome), "Waiting");
    EXPECT_EQ(outcomeName(taken(JobState::Completed, false).report.outcome), "Completed");
    // Taken and lost before we asked: the print failed all the same.
    EXPECT_THROW(taken(JobState::Aborted, false), std::runtime_error);
    // A pending job on a stopped printer is also refused at once, even with no printer-stopped
    // reason on the job.
    EXPECT_THROW(taken(JobState::Pending, true), std::runtime_error);
    // A job taken stays taken when the queue cannot be asked a moment later.
    spooler.queue.answer = SpoolerAnswer::Unreachable;
    spooler.queue.stopped = true;
    // With the queue unreachable, its stopped flag is not acted on, and the job stays taken.
    EXPECT_EQ(taken(JobState::Pending, true).job.id, 5);
}

TEST(JobWatch, AsksUntilTheJobEndsOrTheTimeIsUp)
{
    const JobList waiting{SpoolerAnswer::Ok, {}, {spooledJob(5, "a.apf", JobState::Processing)}};
    const JobList done{SpoolerAnswer::Ok, {}, {spooledJob(5, "a.apf", JobState::Completed)}};
    const JobList gone{SpoolerAnswer::Ok, {}, {spooledJob(6, "b.apf")}};
    const JobList removed{SpoolerAnswer::NoSuchPrinter, "not found", {}};
    struct Case {
        const char* name;
        std::deque<JobList> answers;
        std::vector<std::string> outcomes; // one per poll
    } cases[] = {
        {"printed", {waiting, done}, {"Waiting", "Completed"}},
        // A service restarted meanwhile keeps its jobs: asked again.
        {"the service away for a while", {waiting, FakeSpooler::unreachable(), done}, {"Waiting", "Waiting", "Completed"}},
        {"the time is up", {waiting}, {"Waiting", "Waiting", "Unknown", "Unknown"}},
        {"gone unseen", {waiting, gone}, {"Waiting", "Unknown"}},
        {"the printer removed", {removed}, {"Lost"}},
    };
    for (Case& c : cases) {
        FakeSpooler spooler;
        spooler.jobs = c.answers;
        // Watches job 5 on "office" with a limit of 3. In "the time is up", the job is still
        // processing and reads Waiting twice, then Unknown from the third poll on. An unreachable
        // service in between still counts as Waiting, a job missing from the list is Unknown, and
        // a missing printer is Lost at once.
        kfx::printing::JobWatch watch({"office", 5}, 3);
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.outcomes.size(); ++i)
            seen.push_back(outcomeName(watch.Poll(spooler).outcome));
        EXPECT_EQ(seen, c.outcomes) << c.name;
    }
    FakeSpooler spooler;
    spooler.jobs = {removed};
    kfx::printing::JobWatch watch({"office", 5}, 3);
    // The sentence for a removed printer names the job and asks for another printer.
    EXPECT_EQ(watch.Poll(spooler).why, "the printer \"office\" was removed with job 5 in its queue: choose another "
                                       "printer and print again");
}

// The fax printer on a system printer's queue, its log at a fixed moment.
struct QueueRig {
    TempDir dir;
    RecordingPrinter device;
    FakeSpooler spooler;
    TComponent owner;
    // Records the calls the printer makes on its status display; the last one is checked after a
    // failure.
    FakeStatus status{&owner};
    TDuzFaxPrinterLog log{&owner};
    // Held by pointer, so a test can destroy the printer while its job is still being polled.
    std::unique_ptr<TDuzFaxPrinter> printer = std::make_unique<TDuzFaxPrinter>(&owner, &device, nullptr);
    std::string fax, stamp;
    std::vector<std::string> lost; // "fax: why"

    QueueRig()
    {
        // A queue name makes the device a system printer, so the printer asks the spooler about
        // its job. Clearing the name stands for a file or a preview.
        device.queue = "office";
        printer->SetSpooler(&spooler);
        log.SetLogFileName(dir.path("FAXPRINT.LOG"));
        // The log time is fixed 13 hours after the document's begin time, so every line of a print
        // carries one stamp.
        const std::time_t t = kBegan + 13 * 3600;
        log.Now = [t] { return t; };
        stamp = kfx::printing::logDateTime(t);
        fax = dir.write("a.apf", kfx::buildApfFile({kfx::RasterPage(1728, 10)}));
        printer->SetFileName(fax);
        printer->SetCaption("a.apf");
        // Each lost job is recorded as "fax: why" for the tests to compare.
        printer->OnJobLost = [this](TComponent*, const std::string& f, const std::string& why) {
            lost.push_back(f + ": " + why);
        };
    }
    // The platform hands the document over as job `id`.
    void takes(int id, JobState state = JobState::Pending)
    {
        // Before the document, the spooler answers an empty job list.
        spooler.answerJobs({});
        // The list shows job id only once the device hands the document over, so the hand-over
        // sees the job as new.
        device.handOver = [this, id, state] {
            spooler.answerJobs({SpoolerAnswer::Ok, {}, {spooledJob(id, "a.apf", state)}});
        };
    }
    void jobBecomes(int id, JobState state, std::vector<std::string> reasons = {})
    {
        SpooledJob job = spooledJob(id, "a.apf", state);
        job.reasons = std::move(reasons);
        // Replaces the spooler's answer with the job in its new state, for the next poll to see.
        spooler.answerJobs({SpoolerAnswer::Ok, {}, {job}});
    }
    std::string logText() { return readText(dir.path("FAXPRINT.LOG")); }
    static std::string readText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string line(const std::string& verb, const std::string& why = {}, const std::string& name = {})
    {
        // A started line ends with one newline; every other line is followed by a blank line that
        // closes the print. The name defaults to the rig's fax, and a reason, when given, follows
        // a colon.
        return "Printing " + (name.empty() ? fax : name) + " " + verb + " at " + stamp + (why.empty() ? "" : ": " + why) +
               "\n" + (verb == "started" ? "" : "\n");
    }
};

TEST(PrintToAQueue, AJobTheSystemDidNotTakeFailsThePrint)
{
    QueueRig rig;
    rig.spooler.answerJobs(FakeSpooler::unreachable()); // the service stopped, the engine's submission lost
    std::string why;
    try {
        rig.printer->PrintFax();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        why = e.what();
    }
    EXPECT_EQ(why, std::string(kNotTaken) + " (the print service is not running or cannot be reached): check that it "
                                            "is running and that the printer is set up, then print again");
    // The failure is logged with the same words the exception carried.
    EXPECT_EQ(rig.logText(), rig.line("started") + rig.line("failed", why));
    EXPECT_EQ(rig.status.calls.back(), "last");
    // A job that was never taken is not followed: no poll is scheduled.
    EXPECT_TRUE(rig.spooler.polls.empty());
}

TEST(PrintToAQueue, AJobTakenIsLoggedQueuedThenAsItEnds)
{
    const std::string job = "job 12 on printer \"office\"";
    struct Case {
        const char* name;
        JobState state;
        std::vector<std::string> reasons;
        std::string endLine; // verb and why; empty: no line
        bool told;
    } cases[] = {
        {"printed", JobState::Completed, {}, "finished|" + job, false},
        {"aborted", JobState::Aborted, {}, "failed|the printing system aborted " + job + ": check the printer and print again",
         true},
        {"cancelled by the user", JobState::Cancelled, {"job-canceled-by-user"},
         "aborted|" + job + " was cancelled in the printing system", false},
    };
    for (const Case& c : cases) {
        QueueRig rig;
        rig.takes(12);
        rig.printer->PrintFax();
        // Once the job is taken, the log says queued with the job's name, before the job has
        // ended.
        const std::string queued = rig.line("started") + rig.line("queued", job);
        EXPECT_EQ(rig.logText(), queued) << c.name;
        ASSERT_EQ(rig.spooler.polls.size(), 1u) << c.name;
        // The poll is scheduled at the printer's job poll interval.
        EXPECT_EQ(rig.spooler.intervalMs, kfx::printing::kJobPollMs);
        EXPECT_TRUE(rig.spooler.polls[0]()) << c.name; // still waiting: ask again
        EXPECT_EQ(rig.logText(), queued) << c.name;
        // The end is the fax's that was printed, whatever the printer holds now.
        const std::string other = rig.dir.write("b.apf", kfx::buildApfFile({kfx::RasterPage(1728, 10)}));
        rig.printer->SetFileName(other);
        rig.jobBecomes(12, c.state, c.reasons);
        // A poll returns false to stop polling once the job has ended.
        EXPECT_FALSE(rig.spooler.polls[0]()) << c.name;
        // endLine holds the log verb and the reason, split at the bar.
        const std::size_t bar = c.endLine.find('|');
        EXPECT_EQ(rig.logText(), queued + rig.line(c.endLine.substr(0, bar), c.endLine.substr(bar + 1))) << c.name;
        // Only the aborted job is reported through OnJobLost. A finished job is not, and neither
        // is one its owner cancelled, which is logged as aborted.
        EXPECT_EQ(rig.lost, c.told ? std::vector<std::string>{rig.fax + ": " + c.endLine.substr(bar + 1)}
                                   : std::vector<std::string>{})
            << c.name;
    }
}

TEST(PrintToAQueue, WhatTheJobIsAtHandOver)
{
    // Printed at once: finished, nothing followed.
    QueueRig done;
    // Completed before the first check: it is logged as finished with the job's name, and nothing
    // is polled.
    done.takes(3, JobState::Completed);
    done.printer->PrintFax();
    EXPECT_EQ(done.logText(), done.line("started") + done.line("finished", "job 3 on printer \"office\""));
    EXPECT_TRUE(done.spooler.polls.empty());

    // Taken by a stopped printer: the print failed, said at once.
    QueueRig stopped;
    stopped.takes(3);
    // A stopped queue at hand-over refuses the job, and the printer's message appears in the
    // reason.
    stopped.spooler.queue.stopped = true;
    stopped.spooler.queue.message = "Paused";
    EXPECT_THROW(stopped.printer->PrintFax(), std::runtime_error);
    EXPECT_EQ(stopped.logText(),
              stopped.line("started") +
                  stopped.line("failed", "the printer \"office\" stopped with job 3 (Paused): the job waits in its "
                                         "queue until the printer is started again"));
    EXPECT_TRUE(stopped.spooler.polls.empty());
}

TEST(PrintToAQueue, OnlySystemPrintersAreAsked)
{
    // A file or a preview: the printing system is never asked.
    QueueRig rig;
    // Without a queue name, the device is not a system printer.
    rig.device.queue.clear();
    rig.printer->PrintFax();
    EXPECT_TRUE(rig.spooler.asked.empty());
    // Without a job, the finished line has no reason after it.
    EXPECT_EQ(rig.logText(), rig.line("started") + rig.line("finished"));

    // Aborted before the end: nothing handed over, nothing asked after.
    QueueRig aborted;
    aborted.takes(4);
    // Aborting from the page callback ends the print before the document is handed over.
    aborted.printer->OnNextPage = [&](TComponent*, std::uint16_t, std::uint16_t) { aborted.printer->PrintAbort(); };
    aborted.printer->PrintFax();
    EXPECT_EQ(aborted.spooler.asked, std::vector<std::string>{"Jobs office"}); // before the document only
    EXPECT_EQ(aborted.logText(), aborted.line("started") + aborted.line("aborted"));
}

TEST(PrintToAQueue, AFollowedJobOutlivingItsPrinterIsDropped)
{
    QueueRig rig;
    rig.takes(12);
    rig.printer->PrintFax();
    const std::string before = rig.logText();
    // Destroys the printer while its job is still being followed.
    rig.printer.reset();
    rig.jobBecomes(12, JobState::Aborted);
    // The next poll sees the job has ended and stops without writing to the log or reporting a
    // lost job.
    EXPECT_FALSE(rig.spooler.polls[0]());
    EXPECT_EQ(rig.logText(), before);
    EXPECT_TRUE(rig.lost.empty());
}

} // namespace
