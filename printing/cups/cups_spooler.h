// The print queues and jobs of CUPS, asked through libcups: the server it
// is set up for (CUPS_SERVER, client.conf, else the local one). Each
// question opens its own connection with a time limit, so that a server
// that is gone or hangs cannot hold the program for long.
#pragma once

#include "printing/print_queue.h"

namespace kfx::printing {

class CupsSpooler : public PrintSpooler {
public:
    QueueStatus Queue(const std::string& printer) override;
    JobList Jobs(const std::string& printer) override;
};

} // namespace kfx::printing
