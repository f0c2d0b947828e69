/*
 * Turns an engine result for a fax file into a sentence a person can act on, by looking at the
 * file again. Out-of-memory and bitmap failures are reported as they are. Otherwise the checks run
 * from the outside in: whether the file exists, what kind of file it is, the fax header, then the
 * page header. The first check that fails names the problem.
 */
#include "viewer/fax_problem.h"

#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "platform/error_codes.h"
#include "platform/file_io.h"


namespace kfx::viewer {

namespace {

enum class Kind { Missing, Unreadable, Empty, NoSignature, Apf };

Kind kindOf(const std::string& fileName)
{
    if (!kfx::platform::fileExists(fileName.c_str()))
        return Kind::Missing;
    switch (awApfFileKind(fileName.c_str())) {
    case ApfFileKind::Unreadable: return Kind::Unreadable;
    case ApfFileKind::Empty: return Kind::Empty;
    case ApfFileKind::NoSignature: return Kind::NoSignature;
    case ApfFileKind::Apf: break;
    }
    return Kind::Apf;
}

} // namespace

std::string faxProblem(const std::string& fileName, int code, unsigned page)
{
    // These two failures say nothing about the file, so it is not opened again for them.
    if (code == ecOutOfMemory || code == ecCantMakeBitmap)
        return ErrorMsg(code);
    const std::string pageText = "page " + std::to_string(page);
    switch (kindOf(fileName)) {
    // While a page was being read (page above 0), a missing file is reported as removed; with page
    // 0 the plain not-found message is used.
    case Kind::Missing: return page > 0 ? "the file was removed" : ErrorMsg(ecFileNotFound);
    case Kind::Unreadable: return ErrorMsg(code);
    case Kind::Empty: return "not an APF fax file (the file is empty)";
    case Kind::NoSignature: return "not an APF fax file (no APF signature)";
    case Kind::Apf: break;
    }
    if (code == ecNoPages)
        return "the fax has no pages";
    TFaxHeaderRec fax{};
    if (upGetFaxHeader(nullptr, fileName.c_str(), fax) < 0)
        return "the fax is cut short in its header";
    if (fax.PageCount == 0)
        return "the fax has no pages";
    // With no page being read, the header checks end here and the engine's own message is the
    // reason.
    if (page == 0)
        return ErrorMsg(code);
    TPageHeaderRec header{};
    if (upGetPageHeader(nullptr, fileName.c_str(), page, header) < 0)
        return "the fax is cut short at " + pageText;
    // The page header is readable, so a read error means that page's data ends before the page
    // does.
    if (code == ecDeviceRead)
        return pageText + " is damaged (its data ends early)";
    return pageText + " is damaged (" + ErrorMsg(code) + ")";
}

} // namespace kfx::viewer
