// The CUPS client with no print service where libcups is told to look
// (CUPS_SERVER): every question is answered "unreachable", and a print to a
// system printer fails with that said, in the exception and the log.
#include "printing/cups/cups_spooler.h"

#include "recording_printer.h"
#include "test_support.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using namespace kfx::test;
using kfx::printing::SpoolerAnswer;

// Shapes of a print service that is not there: no socket at all, a file
// that is no socket, a socket nobody listens on.
std::vector<std::pair<std::string, std::string>> absentServers(TempDir& dir, int& boundFd)
{
    const std::string plain = dir.write("plain-file", Bytes(4, 'x'));
    const std::string deaf = dir.path("deaf.sock");
    boundFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    deaf.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(boundFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << deaf;
    return {{"no socket", dir.path("no-such-dir/cups.sock")}, {"a plain file", plain}, {"nobody listening", deaf}};
}

// libcups reads CUPS_SERVER again once its server is reset.
void pointCupsAt(const std::string& server)
{
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
}

TEST(CupsSpooler, NoPrintServiceIsUnreachable)
{
    TempDir dir;
    int boundFd = -1;
    for (const auto& [name, server] : absentServers(dir, boundFd)) {
        pointCupsAt(server);
        ASSERT_EQ(std::string(cupsServer()), server) << name;
        kfx::printing::CupsSpooler spooler;
        EXPECT_EQ(spooler.Queue("office").answer, SpoolerAnswer::Unreachable) << name;
        const kfx::printing::JobList jobs = spooler.Jobs("office/duplex");
        EXPECT_EQ(jobs.answer, SpoolerAnswer::Unreachable) << name;
        EXPECT_TRUE(jobs.jobs.empty()) << name;
    }
    close(boundFd);
}

TEST(CupsSpooler, APrintTheServiceCannotTakeFails)
{
    TempDir dir;
    pointCupsAt(dir.path("no-such-dir/cups.sock"));
    kfx::printing::CupsSpooler spooler;
    RecordingPrinter device;
    device.queue = "office";
    TComponent owner;
    TDuzFaxPrinterLog log(&owner);
    log.SetLogFileName(dir.path("FAXPRINT.LOG"));
    TDuzFaxPrinter printer(&owner, &device, nullptr);
    printer.SetSpooler(&spooler);
    const std::string fax = dir.write("a.apf", kfx::buildApfFile({kfx::RasterPage(1728, 10)}));
    printer.SetFileName(fax);
    std::string why;
    try {
        printer.PrintFax();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        why = e.what();
    }
    EXPECT_EQ(why, "the printing system did not take the job (the print service is not running or cannot be "
                   "reached): check that it is running and that the printer is set up, then print again");
    std::ifstream in(dir.path("FAXPRINT.LOG"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Printing " + fax + " failed at "), std::string::npos) << text;
    EXPECT_NE(text.find(": " + why + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" finished at "), std::string::npos) << text;
    EXPECT_EQ(text.find(" queued at "), std::string::npos) << text;
}

} // namespace
