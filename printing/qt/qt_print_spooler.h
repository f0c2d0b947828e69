// The printing system as the viewer asks it: CUPS, with the questions about
// a job it took asked again from Qt's event loop, so that following a job
// never blocks the window.
#pragma once

#include "printing/cups/cups_spooler.h"

#include <QObject>

namespace kfx::printing {

class QtPrintSpooler : public CupsSpooler {
public:
    // Each poll runs from a timer of its own; the timers go with the spooler.
    void Repeat(int intervalMs, std::function<bool()> poll) override;

private:
    QObject timers_;
};

} // namespace kfx::printing
