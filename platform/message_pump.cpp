/*
 * Holds the one installed hook in a file-level pointer; pumpOneMessage checks for a pending quit
 * before dispatching, so a quit request stops a decode without running another event.
 */
#include "platform/message_pump.h"

namespace kfx::platform {

namespace {
MessagePump* gPump = nullptr;
}

void setMessagePump(MessagePump* pump)
{
    gPump = pump;
}

MessagePump* messagePump()
{
    return gPump;
}

PumpResult pumpOneMessage()
{
    if (gPump == nullptr)
        return PumpResult::Idle;
    if (gPump->quitRequested())
        return PumpResult::Quit;
    gPump->dispatchOne();
    return PumpResult::Dispatched;
}

void processAllMessages()
{
    if (gPump != nullptr)
        gPump->processAll();
}

} // namespace kfx::platform
