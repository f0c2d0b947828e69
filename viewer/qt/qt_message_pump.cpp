/*
 * Lets long decodes run Qt's pending non-input events at most once every 15 ms through
 * dispatchOne, or run every pending event at once through processAll.
 */
#include "viewer/qt/qt_message_pump.h"

#include <QCoreApplication>

namespace kfx::viewer {

namespace {
constexpr qint64 kPumpIntervalMs = 15; // enough to keep painting smooth
}

void QtMessagePump::dispatchOne()
{
    if (sinceLast_.elapsed() < kPumpIntervalMs)
        return;
    sinceLast_.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtMessagePump::processAll()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kfx::viewer
