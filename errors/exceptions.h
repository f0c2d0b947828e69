// Error codes, the exception classes they become, and the message lookup.
//
// A code is a signed 32-bit integer: 0 success, a positive value a result,
// a negative value an error whose absolute value identifies its message.
#pragma once

#include "platform/component.h"
#include "platform/error_codes.h"
#include "platform/exception.h"

#include <cstdint>
#include <exception>
#include <string>

// The components' exceptions. ErrorCode is the (negative) code the exception
// stands for, or 0 for one made from a text.
class EDuzException : public Exception {
public:
    // Message: the text of the code's absolute value.
    explicit EDuzException(int code);
    // ErrorCode 0.
    explicit EDuzException(const std::string& text);
    EDuzException(int code, const std::string& text) : Exception(text), ErrorCode(code) {}

    static int MapCodeToStringID(int code);

    std::int32_t ErrorCode = 0;
};

// Fax group.
class EFax : public EDuzException {
public:
    using EDuzException::EDuzException;
};
class EFaxBadFormat : public EFax {
public:
    using EFax::EFax;
};
class EBadGraphicsFormat : public EFax {
public:
    using EFax::EFax;
};
class EConvertAbort : public EFax {
public:
    using EFax::EFax;
};
class EUnpackAbort : public EFax {
public:
    using EFax::EFax;
};
class ECantMakeBitmap : public EFax {
public:
    using EFax::EFax;
};
class ENoImageLoaded : public EFax {
public:
    using EFax::EFax;
};
class ENoImageBlockMarked : public EFax {
public:
    using EFax::EFax;
};

// General group.
class EGeneral : public EDuzException {
public:
    using EDuzException::EDuzException;
};
class EBadArgument : public EGeneral {
public:
    using EGeneral::EGeneral;
};
class EGotQuitMsg : public EGeneral {
public:
    using EGeneral::EGeneral;
};

// A file I/O failure; ErrorCode is the classic error number (positive).
class EInOutError : public Exception {
public:
    EInOutError(const std::string& message, int errorCode)
        : Exception(message), ErrorCode(errorCode)
    {
    }
    int ErrorCode;
};

// The components' common base.
class TDuzBaseComponent : public TComponent {
public:
    using TComponent::TComponent;
};

// Returns `code` when it is no error or while `component` is loading its
// stored settings; otherwise raises the exception the code maps to:
// EInOutError for file errors (-2 ... -162), std::bad_alloc for -8, the class
// of a fax or general code, and EDuzException for any other code.
int CheckException(const TComponent* component, int code);

// The code an exception stands for: ErrorCode of an EDuzException (-9999
// when that is 0), minus ErrorCode of an EInOutError, -8 for
// std::bad_alloc, -9999 for anything else.
int XlatException(const std::exception& e);
int XlatException(const std::exception_ptr& e);

// The message of a code (taken as a 16-bit value), at most 255 characters:
// the table's text, else the operating system's text for that number made
// into one line, else empty.
std::string DivoLoadStr(int code);
std::string ErrorMsg(int code);

namespace kfx::errors {
// The message table's own text for `id`, with no fallback.
std::string tableText(int id);
// A text on one line: control characters become spaces, runs of spaces
// become one; at most 255 characters.
std::string oneLine(const std::string& text);
} // namespace kfx::errors
