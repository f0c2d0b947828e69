#include "printing/qt/qt_print_spooler.h"

#include <QTimer>

namespace kfx::printing {

void QtPrintSpooler::Repeat(int intervalMs, std::function<bool()> poll)
{
    auto* timer = new QTimer(&timers_);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, poll = std::move(poll)] {
        // Stopped while it runs, so that the next question comes an interval
        // after this one's answer (a slow answer, a message box shown
        // meanwhile), never at once and never within it.
        timer->stop();
        if (poll())
            timer->start();
        else
            timer->deleteLater();
    });
    timer->start();
}

} // namespace kfx::printing
