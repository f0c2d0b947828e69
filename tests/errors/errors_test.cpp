/*
 * Checks the error layer: CheckException turns negative result codes into typed exceptions, and
 * XlatException turns caught exceptions back into codes. It also checks the tables and system
 * texts that DivoLoadStr draws messages from. check catches what CheckException raises and records
 * its dynamic type name, code and message, or the value returned when nothing is raised. os gives
 * the system text for an errno value in the one-line form expected for codes the tables lack.
 */
#include "errors/exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace {

// What CheckException did with a code.
struct Raised {
    std::string type; // "" when nothing was raised
    int errorCode = 0;
    std::string message;
    int returned = 0;
};

Raised check(int code, const TComponent* component = nullptr)
{
    Raised r;
    try {
        r.returned = CheckException(component, code);
    } catch (const EDuzException& e) {
        // typeid on the caught reference names the most derived type, so subclasses such as
        // EBadArgument are told apart by name.
        r = {typeid(e).name(), e.ErrorCode, e.Message, 0};
    } catch (const EInOutError& e) {
        r = {typeid(e).name(), e.ErrorCode, e.Message, 0};
    } catch (const std::bad_alloc& e) {
        // bad_alloc carries neither a code nor a message here.
        r = {typeid(e).name(), 0, "", 0};
    }
    return r;
}

std::string os(int number)
{
    return kfx::errors::oneLine(::strerrordesc_np(number));
}

TEST(CheckException, MapsEveryCodeToItsException)
{
    // Codes -2 to -162 become EInOutError with the positive code, and -8 becomes bad_alloc. The
    // codes from -1002 down keep their negative value in their own exception types.
    const std::string io = typeid(EInOutError).name();
    const std::string duz = typeid(EDuzException).name();
    struct Case {
        int code;
        std::string type;
        int errorCode;
        std::string message;
    } cases[] = {
        {-2, io, 2, "File not found"},
        {-5, io, 5, "File access denied"},
        {-7, io, 7, os(7)}, // no table text: the system's
        {-32, io, 32, os(32)},
        {-100, io, 100, "Attempt to read beyond end of file"},
        {-162, io, 162, "General failure"},
        {-8, typeid(std::bad_alloc).name(), 0, ""},
        {-1002, typeid(EBadArgument).name(), -1002, "Bad argument passed to function"},
        {-1003, typeid(EGotQuitMsg).name(), -1003, "Got quit message"},
        {-8001, typeid(EFaxBadFormat).name(), -8001, "File is not an APF file"},
        {-8002, typeid(EBadGraphicsFormat).name(), -8002, "Unsupported graphics file format"},
        {-8003, typeid(EConvertAbort).name(), -8003, "User aborted fax conversion"},
        {-8004, typeid(EUnpackAbort).name(), -8004, "User aborted fax unpack"},
        {-8005, typeid(ECantMakeBitmap).name(), -8005, "CreateBitmapIndirect API failure"},
        // Unmapped codes keep their value, with the table's text if any.
        {-1, duz, -1, "Divo exception"},
        {-163, duz, -163, "Divo exception"},
        {-183, duz, -183, "Divo exception"},
        {-1001, duz, -1001, "Divo exception"},
        {-8050, duz, -8050, "No image loaded into viewer"},
        {-8051, duz, -8051, "No block of image marked"},
        {-8053, duz, -8053, "Invalid page number specified for fax"},
        {-8054, duz, -8054, "BMP size exceeds Windows' maxheight of 32767"},
    };
    for (const Case& c : cases) {
        const Raised r = check(c.code);
        EXPECT_EQ(r.type, c.type) << c.code;
        EXPECT_EQ(r.errorCode, c.errorCode) << c.code;
        EXPECT_EQ(r.message, c.message) << c.code;
    }
}

TEST(CheckException, PassesResultsAndSpareLoadingComponents)
{
    // Zero and positive codes are passed back unchanged.
    for (int code : {0, 1, 12345})
        EXPECT_EQ(check(code).returned, code);
    TDuzBaseComponent component;
    component.SetLoading(true);
    // While the component is loading, an error code is returned instead of raised, and it is
    // raised again once loading ends.
    const Raised r = check(-8001, &component);
    EXPECT_EQ(r.type, "");
    EXPECT_EQ(r.returned, -8001);
    component.SetLoading(false);
    EXPECT_EQ(check(-8001, &component).errorCode, -8001);
}

TEST(XlatException, TurnsExceptionsBackIntoCodes)
{
    // Captures whatever CheckException throws for a code, or null if nothing is thrown.
    auto raisedBy = [](int code) -> std::exception_ptr {
        try {
            CheckException(nullptr, code);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    struct Case {
        const char* name;
        std::exception_ptr e;
        int want;
    } cases[] = {
        {"fax format", raisedBy(-8001), -8001},
        {"file not found", raisedBy(-2), -2},
        {"out of memory", raisedBy(-8), -8},
        {"unmapped code", raisedBy(-8054), -8054},
        {"made from a text", std::make_exception_ptr(EDuzException("stop")), -9999},
        {"other std exception", std::make_exception_ptr(std::runtime_error("x")), -9999},
        {"not a std exception", std::make_exception_ptr(42), -9999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XlatException(c.e), c.want) << c.name;
    // The EInOutError overload negates its positive code, so 101 gives -101.
    EXPECT_EQ(XlatException(EInOutError("x", 101)), -101);
}

TEST(DivoLoadStr, LooksUpTablesThenTheSystem)
{
    EXPECT_EQ(DivoLoadStr(0), "OK");
    EXPECT_EQ(DivoLoadStr(-8001), "File is not an APF file");
    // Negative codes are looked up by their absolute value, so -8001 and 8001 share one text.
    EXPECT_EQ(ErrorMsg(8001), "File is not an APF file");
    // Code 7 has no table text, so its message is the system's.
    EXPECT_EQ(DivoLoadStr(7), os(7));
    EXPECT_EQ(DivoLoadStr(65536 + 2), "File not found"); // taken as 16 bits
    EXPECT_EQ(DivoLoadStr(-30000), "");                  // neither has a text
    EXPECT_EQ(EDuzException(-1002).Message, "Bad argument passed to function");
    EXPECT_EQ(EDuzException::MapCodeToStringID(-8001), 8001);
}

TEST(DivoLoadStr, SystemTextsComeOnOneLine)
{
    // Each CR, LF or run of spaces becomes a single space. The trailing newline is kept as a
    // space, not dropped.
    EXPECT_EQ(kfx::errors::oneLine("Bad\r\nthing  happened\n"), "Bad thing happened ");
    // Results are cut at 255 characters.
    EXPECT_EQ(kfx::errors::oneLine(std::string(300, 'x')).size(), 255u);
}

} // namespace
