// The event pump of long decodes on Qt: lets pending paint and timer events
// run now and then, and reports that the user asked the program to quit.
#pragma once

#include "platform/message_pump.h"

#include <QElapsedTimer>

namespace kfx::viewer {

class QtMessagePump : public kfx::platform::MessagePump {
public:
    QtMessagePump() { sinceLast_.start(); }

    bool quitRequested() override { return quit_; }
    // User input waits until the decode is done, so that no command can
    // start another operation on the record that is decoding.
    void dispatchOne() override;
    void processAll() override;
    void requestQuit() { quit_ = true; }

private:
    bool quit_ = false;
    QElapsedTimer sinceLast_;
};

} // namespace kfx::viewer
