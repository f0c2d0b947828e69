// The root of the exceptions that carry a message for the user.
#pragma once

#include <exception>
#include <string>

namespace kfx::platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

} // namespace kfx::platform

using Exception = kfx::platform::Exception;
