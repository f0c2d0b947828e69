// The message pump of long decodes. A program with an event loop installs a
// hook so that a decode can let one pending event run now and then, and can
// learn that the user asked the program to quit. Plain programs and tests
// install none: then there is nothing to pump.
#pragma once

namespace kfx::platform {

class MessagePump {
public:
    virtual ~MessagePump() = default;
    // True once the program was asked to quit; the request stays pending so
    // that the event loop sees it too.
    virtual bool quitRequested() = 0;
    // Lets at most one pending event run.
    virtual void dispatchOne() = 0;
    // Lets every pending event run, user input included (a print's Abort
    // button).
    virtual void processAll() {}
};

// The hook is not owned; pass nullptr to remove it.
void setMessagePump(MessagePump* pump);
MessagePump* messagePump();

enum class PumpResult { Idle, Dispatched, Quit };

// One step of the pump: Quit when a quit was requested, else lets one event
// run. Without a hook: Idle.
PumpResult pumpOneMessage();

// Lets every pending event run; without a hook nothing happens.
void processAllMessages();

} // namespace kfx::platform
