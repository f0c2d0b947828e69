// A printing system in memory: its answers set by the test, the polls it
// was asked to repeat kept for the test to run.
#pragma once

#include "printing/print_queue.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kfx::test {

struct FakeSpooler : kfx::printing::PrintSpooler {
    kfx::printing::QueueStatus queue;
    // Each question takes the front answer; the last one stays.
    std::deque<kfx::printing::JobList> jobs{kfx::printing::JobList{}};
    std::vector<std::string> asked; // "Queue office", "Jobs office"
    int intervalMs = 0;
    std::vector<std::function<bool()>> polls;

    kfx::printing::QueueStatus Queue(const std::string& printer) override
    {
        asked.push_back("Queue " + printer);
        return queue;
    }
    kfx::printing::JobList Jobs(const std::string& printer) override
    {
        asked.push_back("Jobs " + printer);
        kfx::printing::JobList answer = jobs.front();
        if (jobs.size() > 1)
            jobs.pop_front();
        return answer;
    }
    void Repeat(int ms, std::function<bool()> poll) override
    {
        intervalMs = ms;
        polls.push_back(std::move(poll));
    }

    // The answer from now on.
    void answerJobs(kfx::printing::JobList list) { jobs = {std::move(list)}; }
    static kfx::printing::JobList unreachable()
    {
        return {kfx::printing::SpoolerAnswer::Unreachable, "Connection refused", {}};
    }
};

inline kfx::printing::SpooledJob spooledJob(int id, const std::string& title,
                                            kfx::printing::JobState state = kfx::printing::JobState::Pending)
{
    kfx::printing::SpooledJob job;
    job.id = id;
    job.title = title;
    job.state = state;
    return job;
}

} // namespace kfx::test
