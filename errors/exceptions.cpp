/*
 * Turns negative codes into exceptions and exceptions back into codes, and finds the message for a
 * code. CheckException picks the class for a code; XlatException maps a caught exception back to
 * its code. Messages come from the built-in "DIVO_ERROR_STRINGS_ENGLISH" table, read through one
 * shared TAdStringResource made on first use. When the table has no text, the operating system's
 * description is used. Table lookups are serialized by a mutex.
 */
#include "errors/exceptions.h"

#include "errors/string_resource.h"
#include "errors/message_tables.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace kfx::errors {

namespace {

// The message length cap, applied by both oneLine and tableText.
constexpr std::size_t kMaxMessage = 255;
constexpr int kUnknownException = -9999;
const char* const kDivoException = "Divo exception";

TAdStringResource& divoStrRes()
{
    static TAdStringResource reader(programModule(), "DIVO_ERROR_STRINGS_ENGLISH");
    return reader;
}

// The operating system's description of an error number, on one line.
std::string systemText(int number)
{
    // strerrordesc_np is glibc's description lookup; a null result for an unknown number gives an
    // empty text.
    const char* text = ::strerrordesc_np(number);
    return text == nullptr ? std::string() : oneLine(text);
}

// Marked noreturn, so the switch cases in CheckException never fall through.
template <class E>
[[noreturn]] void raiseCode(int code)
{
    throw E(code);
}

} // namespace

// Example: "a\n\tb" becomes "a b". Characters after the 255th are dropped.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        if (out.size() == kMaxMessage)
            break;
        out += c;
    }
    return out;
}

std::string tableText(int id)
{
    // The reader maps its table for each lookup; one lookup at a time.
    static std::mutex lookup;
    const std::lock_guard<std::mutex> lock(lookup);
    std::string text = divoStrRes().GetString(id);
    if (text.size() > kMaxMessage)
        text.resize(kMaxMessage);
    return text;
}

} // namespace kfx::errors

using namespace kfx::errors;

EDuzException::EDuzException(int code) : Exception(DivoLoadStr(code)), ErrorCode(code) {}

EDuzException::EDuzException(const std::string& text) : Exception(text), ErrorCode(0) {}

int EDuzException::MapCodeToStringID(int code)
{
    // INT_MIN has no positive absolute value, so it maps to INT_MAX.
    return code == INT_MIN ? INT_MAX : std::abs(code);
}

std::string DivoLoadStr(int code)
{
    // The code is cut to 16 bits before its absolute value is taken. Example: -8001 looks up id
    // 8001, while 70000 looks up 4464.
    const int id = std::abs(static_cast<int>(static_cast<std::int16_t>(code)));
    std::string text = tableText(id);
    if (text.empty())
        text = systemText(id);
    return text;
}

std::string ErrorMsg(int code)
{
    return DivoLoadStr(code);
}

int CheckException(const TComponent* component, int code)
{
    // Non-errors pass through, as do all codes while the component is loading.
    if (code >= 0 || (component != nullptr && component->Loading()))
        return code;
    // -8 lies inside the file-error range, so it is tested within it. Other file errors carry
    // their positive number, e.g. -5 gives EInOutError number 5.
    if (code >= ecLastFileError && code <= ecFirstFileError) {
        if (code == ecOutOfMemory)
            throw std::bad_alloc();
        throw EInOutError(DivoLoadStr(-code), -code);
    }
    switch (code) {
    case ecFaxBadFormat: raiseCode<EFaxBadFormat>(code);
    case ecBadGraphicsFormat: raiseCode<EBadGraphicsFormat>(code);
    case ecConvertAbort: raiseCode<EConvertAbort>(code);
    case ecUnpackAbort: raiseCode<EUnpackAbort>(code);
    case ecCantMakeBitmap: raiseCode<ECantMakeBitmap>(code);
    case ecBadArgument: raiseCode<EBadArgument>(code);
    case ecGotQuitMsg: raiseCode<EGotQuitMsg>(code);
    default: break;
    }
    // Any other code keeps its value, so that turning the exception back
    // into a code still reports a failure; its message is the table's text
    // where there is one.
    const std::string text = tableText(EDuzException::MapCodeToStringID(code));
    throw EDuzException(code, text.empty() ? kDivoException : text);
}

int XlatException(const std::exception& e)
{
    // Each fax and general class derives from EDuzException, so this first test covers them all.
    if (const auto* duz = dynamic_cast<const EDuzException*>(&e))
        return duz->ErrorCode != 0 ? duz->ErrorCode : kUnknownException;
    if (const auto* io = dynamic_cast<const EInOutError*>(&e))
        return -io->ErrorCode;
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return ecOutOfMemory;
    return kUnknownException;
}

// A null pointer or a non-std exception gives -9999.
int XlatException(const std::exception_ptr& e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return XlatException(ex);
    } catch (...) {
    }
    return kUnknownException;
}
