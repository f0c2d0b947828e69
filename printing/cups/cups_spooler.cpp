/*
 * Asks the CUPS scheduler over IPP about one printer's queue and about the current user's jobs on
 * it. Each query builds a request with newRequest, which names the printer's queue and the user,
 * adds the attributes it wants, and sends it through ask over a fresh connection. ask sorts any
 * failure into Unreachable, NoSuchPrinter or Failed, with the error text. Only on Ok are the
 * response's attributes read into the result.
 */
#include "printing/cups/cups_spooler.h"

#include <cups/cups.h>

#include <cstring>
#include <memory>

namespace kfx::printing {

namespace {

// How long, in milliseconds, httpConnect2 waits for the connection.
constexpr int kConnectMs = 5000;
// The timeout set on the connection for waiting on the scheduler's answer.
constexpr double kAnswerSeconds = 10.0;

// Deleters that free the connection and the IPP messages on every return path.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// An instance of a printer ("office/duplex") prints on its printer's queue.
std::string queueOf(const std::string& printer)
{
    // "office/duplex" gives "office"; with no slash, find returns npos and the whole name is kept.
    return printer.substr(0, printer.find('/'));
}

Ipp newRequest(ipp_op_t operation, const std::string& printer)
{
    Ipp request(ippNewRequest(operation));
    char uri[HTTP_MAX_URI];
    // The URI always names localhost, with the queue name coded into the path; the connection
    // itself goes to cupsServer().
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queueOf(printer).c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// Sends `request`; the answer, or why there is none.
Ipp ask(Ipp request, SpoolerAnswer& answer, std::string& error)
{
    // Each request opens its own blocking connection, which is closed when `http` goes out of
    // scope.
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr));
    if (!http) {
        answer = SpoolerAnswer::Unreachable;
        // errno here is the one left by the failed connect.
        error = std::strerror(errno);
        return nullptr;
    }
    httpSetTimeout(http.get(), kAnswerSeconds, nullptr, nullptr);
    // cupsDoRequest takes and frees the request, hence release() rather than get().
    Ipp response(cupsDoRequest(http.get(), request.release(), "/"));
    const ipp_status_t status = cupsLastError();
    // Every status up to IPP_STATUS_OK_EVENTS_COMPLETE is one of the successful-ok codes, so all
    // of them count as Ok.
    if (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        answer = SpoolerAnswer::Ok;
        return response;
    }
    error = cupsLastErrorString() ? cupsLastErrorString() : "";
    answer = status == IPP_STATUS_ERROR_NOT_FOUND             ? SpoolerAnswer::NoSuchPrinter
             : status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ? SpoolerAnswer::Unreachable
                                                              : SpoolerAnswer::Failed;
    return nullptr;
}

std::string text(ipp_attribute_t* attribute)
{
    const char* s = ippGetString(attribute, 0, nullptr);
    return s ? s : "";
}

// Pending and any state not listed here come back as Pending.
JobState jobState(int ippState)
{
    switch (ippState) {
    case IPP_JSTATE_HELD: return JobState::Held;
    case IPP_JSTATE_PROCESSING: return JobState::Processing;
    case IPP_JSTATE_STOPPED: return JobState::Stopped;
    case IPP_JSTATE_CANCELED: return JobState::Cancelled;
    case IPP_JSTATE_ABORTED: return JobState::Aborted;
    case IPP_JSTATE_COMPLETED: return JobState::Completed;
    default: return JobState::Pending;
    }
}

} // namespace

QueueStatus CupsSpooler::Queue(const std::string& printer)
{
    QueueStatus status;
    Ipp request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
    static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state", "printer-state-message"};
    // The count, 3, must match kWanted's length.
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
    const Ipp response = ask(std::move(request), status.answer, status.error);
    if (!response)
        return status;
    // An attribute that is absent or of another type leaves its field as the QueueStatus default.
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        status.accepting = ippGetBoolean(a, 0) != 0;
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
        status.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
        status.message = text(a);
    return status;
}

JobList CupsSpooler::Jobs(const std::string& printer)
{
    JobList list;
    Ipp request = newRequest(IPP_OP_GET_JOBS, printer);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    // "all" includes finished jobs, and my-jobs limits them to the requesting user.
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
    static const char* const kWanted[] = {"job-id", "job-name", "job-state", "time-at-creation",
                                          "job-state-reasons", "job-printer-state-message"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6, nullptr, kWanted);
    const Ipp response = ask(std::move(request), list.answer, list.error);
    if (!response)
        return list;
    // One group of attributes per job, the groups apart by separators.
    SpooledJob job;
    auto flush = [&] {
        // A group without a positive job-id is dropped, such as the empty job flushed at the
        // operation group.
        if (job.id > 0)
            list.jobs.push_back(std::move(job));
        job = SpooledJob();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
        const char* name = ippGetName(a);
        // A separator has no name, and a non-job group ends the job being collected as well.
        if (ippGetGroupTag(a) != IPP_TAG_JOB || !name) {
            flush();
            continue;
        }
        const std::string n = name;
        if (n == "job-id")
            job.id = ippGetInteger(a, 0);
        else if (n == "job-name")
            job.title = text(a);
        else if (n == "job-state")
            job.state = jobState(ippGetInteger(a, 0));
        else if (n == "time-at-creation")
            job.created = ippGetInteger(a, 0);
        else if (n == "job-printer-state-message")
            job.message = text(a);
        else if (n == "job-state-reasons")
            for (int i = 0; i < ippGetCount(a); ++i)
                if (const char* reason = ippGetString(a, i, nullptr))
                    job.reasons.emplace_back(reason);
    }
    // The last job has no separator after it.
    flush();
    return list;
}

} // namespace kfx::printing
