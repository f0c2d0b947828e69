// The CUPS client where libcups is told to look (CUPS_SERVER). With no
// print service there every question is answered "unreachable", and a
// print to a system printer fails with that said, in the exception and the
// log. With a small IPP service of our own on a socket, what the client
// asks and what it reads of the answers.
#include "printing/cups/cups_spooler.h"

#include "recording_printer.h"
#include "test_support.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace kfx::test;
using kfx::printing::SpoolerAnswer;

// The address is zeroed and at most sizeof sun_path - 1 bytes are copied, so the path always ends
// in a NUL and a longer path is cut short.
sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Shapes of a print service that is not there: no socket at all, a file
// that is no socket, a socket nobody listens on.
std::vector<std::pair<std::string, std::string>> absentServers(TempDir& dir, int& boundFd)
{
    const std::string plain = dir.write("plain-file", Bytes(4, 'x'));
    const std::string deaf = dir.path("deaf.sock");
    // The socket is bound, which creates the file at deaf, but it is never put into listening. The
    // caller owns boundFd and closes it.
    boundFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = socketAddress(deaf);
    EXPECT_EQ(bind(boundFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << deaf;
    // no-such-dir is never created, so nothing exists at that path.
    return {{"no socket", dir.path("no-such-dir/cups.sock")}, {"a plain file", plain}, {"nobody listening", deaf}};
}

// libcups reads CUPS_SERVER again once its server is reset.
void pointCupsAt(const std::string& server)
{
    // The third argument 1 overwrites any CUPS_SERVER already set. The change lasts for the rest
    // of the process, including later tests.
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
}

TEST(CupsSpooler, NoPrintServiceIsUnreachable)
{
    TempDir dir;
    int boundFd = -1;
    for (const auto& [name, server] : absentServers(dir, boundFd)) {
        pointCupsAt(server);
        // This checks that libcups took the new server, so the Unreachable answers below come from
        // this particular kind of absence.
        ASSERT_EQ(std::string(cupsServer()), server) << name;
        kfx::printing::CupsSpooler spooler;
        EXPECT_EQ(spooler.Queue("office").answer, SpoolerAnswer::Unreachable) << name;
        const kfx::printing::JobList jobs = spooler.Jobs("office/duplex");
        EXPECT_EQ(jobs.answer, SpoolerAnswer::Unreachable) << name;
        // A job query that cannot reach the service still yields an empty list.
        EXPECT_TRUE(jobs.jobs.empty()) << name;
    }
    close(boundFd);
}

TEST(CupsSpooler, APrintTheServiceCannotTakeFails)
{
    TempDir dir;
    // Nothing exists at this path, so the job cannot reach any print service.
    pointCupsAt(dir.path("no-such-dir/cups.sock"));
    kfx::printing::CupsSpooler spooler;
    RecordingPrinter device;
    device.queue = "office";
    TComponent owner;
    TDuzFaxPrinterLog log(&owner);
    log.SetLogFileName(dir.path("FAXPRINT.LOG"));
    TDuzFaxPrinter printer(&owner, &device, nullptr);
    printer.SetSpooler(&spooler);
    // A valid one-page fax is written so that the failure comes from the spooler, not from the
    // file.
    const std::string fax = dir.write("a.apf", kfx::buildApfFile({kfx::RasterPage(1728, 10)}));
    printer.SetFileName(fax);
    std::string why;
    try {
        printer.PrintFax();
        // Reaching this line means PrintFax returned instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        why = e.what();
    }
    EXPECT_EQ(why, "the printing system did not take the job (the print service is not running or cannot be "
                   "reached): check that it is running and that the printer is set up, then print again");
    std::ifstream in(dir.path("FAXPRINT.LOG"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The log names the fax and repeats the same reason, and it must never say the job was queued
    // or finished.
    EXPECT_NE(text.find("Printing " + fax + " failed at "), std::string::npos) << text;
    EXPECT_NE(text.find(": " + why + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" finished at "), std::string::npos) << text;
    EXPECT_EQ(text.find(" queued at "), std::string::npos) << text;
}

// An IPP service on a unix socket, one request a connection: `answer`
// makes the response of each request (and may look at it).
class IppService {
public:
    // The socket is bound and listening before the thread starts, so libcups can connect as soon
    // as construction ends. If setup fails, the failure is recorded but the thread still starts;
    // its accept then fails and serve returns.
    IppService(const std::string& path, std::function<void(ipp_t* request, ipp_t* response)> answer)
        : answer_(std::move(answer))
    {
        listening_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = socketAddress(path);
        if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening_, 4) != 0)
            ADD_FAILURE() << "cannot listen on " << path << ": " << std::strerror(errno);
        thread_ = std::thread([this] { serve(); });
    }
    ~IppService()
    {
        // The fd is closed only after join, so serve never calls accept on a closed descriptor.
        shutdown(listening_, SHUT_RDWR); // accept() returns
        thread_.join();
        close(listening_);
    }

private:
    void serve()
    {
        // Requests are handled one at a time on this thread. Each connection carries one request
        // and is then closed, as the reply's Connection: close header announces.
        for (;;) {
            const int fd = accept(listening_, nullptr, nullptr);
            if (fd < 0)
                return;
            answerOne(fd);
            close(fd);
        }
    }
    void answerOne(int fd)
    {
        // The headers, then a body of Content-Length bytes, as libcups sends.
        std::string in;
        char buffer[4096];
        std::size_t end;
        // Reads until the blank line that ends the headers. End of stream or an error drops the
        // request unanswered.
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            in.append(buffer, static_cast<std::size_t>(n));
        }
        std::string headers = in.substr(0, end);
        // The headers are lowercased so the matches below ignore case. 15 is the length of
        // "content-length:", and stoul skips the spaces after it.
        for (char& c : headers)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t lengthAt = headers.find("content-length:");
        // A request with no Content-Length is treated as having an empty body.
        const std::size_t length = lengthAt == std::string::npos ? 0 : std::stoul(headers.substr(lengthAt + 15));
        // A client that sent Expect is told to go on before the body is read.
        if (headers.find("expect: 100-continue") != std::string::npos)
            writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        // Body bytes that arrived with the headers are kept, and reading stops once Content-Length
        // bytes are held.
        std::string body = in.substr(end + 4);
        while (body.size() < length) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            body.append(buffer, static_cast<std::size_t>(n));
        }
        Reader reader{body, 0};
        ipp_t* request = ippNew();
        // The body is parsed from memory through Reader; 1 asks for a blocking read with no parent
        // message.
        ippReadIO(&reader, &Reader::read, 1, nullptr, request);
        // ippNewResponse copies the request's version and request id, so answer_ only has to set a
        // status and add attributes.
        ipp_t* response = ippNewResponse(request);
        answer_(request, response);
        std::string out;
        ippWriteIO(&out, &writeTo, 1, nullptr, response);
        ippDelete(request);
        ippDelete(response);
        // The whole IPP reply is sent as a single HTTP 200 with an exact Content-Length.
        writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                         std::to_string(out.size()) + "\r\nConnection: close\r\n\r\n" + out);
    }
    // A cursor over the body for ippReadIO: each read hands out up to `bytes` bytes from `at` and
    // returns 0 once the body is used up. Reader holds a reference, so the body must outlive it.
    struct Reader {
        const std::string& data;
        std::size_t at;
        static ssize_t read(void* context, ipp_uchar_t* buffer, size_t bytes)
        {
            auto* r = static_cast<Reader*>(context);
            const std::size_t n = std::min(bytes, r->data.size() - r->at);
            std::memcpy(buffer, r->data.data() + r->at, n);
            r->at += n;
            return static_cast<ssize_t>(n);
        }
    };
    // Sink for ippWriteIO: appends each chunk to the std::string given as context and reports
    // every byte as written.
    static ssize_t writeTo(void* context, ipp_uchar_t* buffer, size_t bytes)
    {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(buffer), bytes);
        return static_cast<ssize_t>(bytes);
    }
    // Loops because write may send fewer bytes than asked; on an error or a zero write it stops
    // quietly.
    static void writeAll(int fd, const std::string& text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = write(fd, text.data() + at, text.size() - at);
            if (n <= 0)
                return;
            at += static_cast<std::size_t>(n);
        }
    }

    // Set once by the constructor and then called only on the service thread.
    std::function<void(ipp_t*, ipp_t*)> answer_;
    int listening_ = -1;
    std::thread thread_;
};

// The names follow JobState's order, indexed by its integer value, so state must be one of these
// seven.
const char* stateName(kfx::printing::JobState state)
{
    static const char* const kNames[] = {"pending", "held", "processing", "stopped", "cancelled", "aborted",
                                         "completed"};
    return kNames[static_cast<int>(state)];
}

// Missing attributes read as "(none)", which lets the expected request lines show which attributes
// were absent. Text longer than the buffer is cut short.
std::string attributeText(ipp_t* ipp, const char* name)
{
    ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    if (!a)
        return "(none)";
    char text[1024];
    ippAttributeString(a, text, sizeof text);
    return text;
}

// The separator starts a new attribute group, so each job's attributes stay apart.
// time-at-creation is a fixed base plus id, so subtracting the base gives the id back.
void addJob(ipp_t* response, int id, const char* name, ipp_jstate_t state, std::vector<const char*> reasons,
            const char* message)
{
    ippAddSeparator(response);
    ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, name);
    ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
    ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-creation", 1781524800 + id);
    ippAddStrings(response, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", static_cast<int>(reasons.size()),
                  nullptr, reasons.data());
    if (message)
        ippAddString(response, IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message", nullptr, message);
}

TEST(CupsSpooler, WhatItAsksAndReadsOfAPrintService)
{
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> asked;
    // The callback runs on the service thread, so `asked` is only touched under the mutex. Any
    // printer other than office is answered with not-found.
    IppService service(dir.path("cups.sock"), [&](ipp_t* request, ipp_t* response) {
        const std::string uri = attributeText(request, "printer-uri");
        // The printer name is the last path segment of printer-uri.
        const std::string printer = uri.substr(uri.rfind('/') + 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            asked.push_back(std::string(ippOpString(ippGetOperation(request))) + " " +
                            uri.substr(uri.find("/printers/")) + " user=" +
                            attributeText(request, "requesting-user-name") + " my-jobs=" +
                            attributeText(request, "my-jobs") + " which-jobs=" + attributeText(request, "which-jobs"));
        }
        if (printer != "office") {
            ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
            return;
        }
        ippSetStatusCode(response, IPP_STATUS_OK);
        // For office, Get-Printer-Attributes describes a stopped printer that refuses jobs; any
        // other operation gets three jobs.
        if (ippGetOperation(request) == IPP_OP_GET_PRINTER_ATTRIBUTES) {
            ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 0);
            ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_STOPPED);
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr, "Paused");
            return;
        }
        addJob(response, 5, "a.apf", IPP_JSTATE_COMPLETED, {"job-completed-successfully"}, nullptr);
        addJob(response, 6, "b.apf", IPP_JSTATE_ABORTED, {"aborted-by-system", "document-format-error"},
               "Filter failed");
        addJob(response, 7, "c.apf", IPP_JSTATE_PENDING, {"none"}, nullptr);
    });
    pointCupsAt(dir.path("cups.sock"));
    kfx::printing::CupsSpooler spooler;

    const kfx::printing::QueueStatus queue = spooler.Queue("office");
    EXPECT_EQ(queue.answer, SpoolerAnswer::Ok);
    EXPECT_FALSE(queue.accepting);
    EXPECT_TRUE(queue.stopped);
    EXPECT_EQ(queue.message, "Paused");
    // An IPP not-found status maps to NoSuchPrinter, not Unreachable.
    EXPECT_EQ(spooler.Queue("gone").answer, SpoolerAnswer::NoSuchPrinter);

    // An instance's jobs are its printer's.
    const kfx::printing::JobList list = spooler.Jobs("office/duplex");
    ASSERT_EQ(list.answer, SpoolerAnswer::Ok) << list.error;
    std::vector<std::string> jobs;
    for (const kfx::printing::SpooledJob& j : list.jobs) {
        std::string reasons;
        for (const std::string& r : j.reasons)
            reasons += " " + r;
        // For example, job 6 was created at base + 6 and shows as "at 6". A job without a message
        // shows "[]".
        jobs.push_back(std::to_string(j.id) + " " + j.title + " " + stateName(j.state) +
                       " at " + std::to_string(j.created - 1781524800) + reasons + " [" + j.message + "]");
    }
    // The jobs keep the order the service wrote them in, with every reason and the message only
    // where one was given.
    EXPECT_EQ(jobs, (std::vector<std::string>{
                        "5 a.apf completed at 5 job-completed-successfully []",
                        "6 b.apf aborted at 6 aborted-by-system document-format-error [Filter failed]",
                        "7 c.apf pending at 7 none []",
                    }));
    EXPECT_EQ(spooler.Jobs("gone").answer, SpoolerAnswer::NoSuchPrinter);

    // cupsUser is the name libcups sends as requesting-user-name, so the expectation uses it
    // instead of a fixed name.
    const std::string user = std::string(" user=") + cupsUser();
    // Every call above waited for its answer, so the list is complete. The lock is still taken
    // because the service thread is alive.
    std::lock_guard<std::mutex> lock(mutex);
    // Get-Printer-Attributes sends no job filters, while Get-Jobs asks for all of the user's own
    // jobs, finished ones included.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Get-Printer-Attributes /printers/office" + user + " my-jobs=(none) which-jobs=(none)",
                         "Get-Printer-Attributes /printers/gone" + user + " my-jobs=(none) which-jobs=(none)",
                         "Get-Jobs /printers/office" + user + " my-jobs=true which-jobs=all",
                         "Get-Jobs /printers/gone" + user + " my-jobs=true which-jobs=all",
                     }));
}

} // namespace
