// The viewer's printing system follows a job from Qt's event loop: polls
// run from timers, one at a time, and stop with the spooler.
#include "printing/qt/qt_print_spooler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "qt_print_spooler_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done`, for at most a few seconds.
template <class Done>
bool runUntil(Done done)
{
    application();
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void runFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(QtPrintSpooler, PollsFromTheEventLoopUntilAPollIsDone)
{
    application();
    kfx::printing::QtPrintSpooler spooler;
    int calls = 0;
    spooler.Repeat(1, [&] { return ++calls < 3; });
    EXPECT_EQ(calls, 0); // nothing runs before the event loop does
    ASSERT_TRUE(runUntil([&] { return calls == 3; }));
    runFor(30);
    EXPECT_EQ(calls, 3);
}

TEST(QtPrintSpooler, APollRunningAnEventLoopIsNotCalledAgainMeanwhile)
{
    application();
    kfx::printing::QtPrintSpooler spooler;
    int calls = 0, depth = 0, deepest = 0;
    spooler.Repeat(1, [&] {
        deepest = std::max(deepest, ++depth);
        // What a message box does while it is shown.
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
        --depth;
        return ++calls < 2;
    });
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
    EXPECT_EQ(deepest, 1);
}

TEST(QtPrintSpooler, PollsEndWithTheSpooler)
{
    application();
    auto spooler = std::make_unique<kfx::printing::QtPrintSpooler>();
    int calls = 0;
    spooler->Repeat(1, [&] {
        ++calls;
        return true;
    });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    spooler.reset();
    const int seen = calls;
    runFor(30);
    EXPECT_EQ(calls, seen);
}

} // namespace
