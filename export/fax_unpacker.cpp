/*
 * Implements the fax unpacker component on top of the engine's record. Each operation goes through
 * run, which calls CreateData to build a fresh TUnpackFax from the stored properties, makes one
 * engine call, and passes its code to CheckException. The engine calls back through two static
 * functions. They find the component in the record's UserData and forward to the virtual
 * OutputLine and Status, which fire the events. Page progress is heard through a PageDoneScope
 * listener, with one summary report if the writer sent none. Most setters only store a field, but
 * options and threads also change a live record.
 */
#include "export/fax_unpacker.h"

#include "export/page_progress.h"
#include "export/writers.h"

using kfx::platform::MonoBitmap;

TDuzCustomFaxUnpacker::TDuzCustomFaxUnpacker(TComponent* owner) : TDuzBaseComponent(owner) {}

TDuzCustomFaxUnpacker::~TDuzCustomFaxUnpacker()
{
    DestroyData();
}

void TDuzCustomFaxUnpacker::SetInFileName(const std::string& Value)
{
    // Names are compared exactly: names that differ only in case are
    // different files here.
    if (Value == FInFileName)
        return;
    FInFileName = Value;
    // The extension is cut only when the last '.' or '/' is a dot: "dir/fax.apf" gives "dir/fax",
    // while "dir.d/fax" is kept whole, because its last mark is the '/'.
    const std::size_t mark = Value.find_last_of("./");
    FOutFileName = (mark != std::string::npos && Value[mark] == '.') ? Value.substr(0, mark) : Value;
}

void TDuzCustomFaxUnpacker::SetUnpackerOptions(TUnpackerOptionsSet Value)
{
    // Without a record the set is only stored; CreateData applies it later.
    if (FData) {
        if (Value.Contains(uoYield))
            upOptionsOn(*FData, ufYield);
        else
            upOptionsOff(*FData, ufYield);
        // uoAbort is only ever switched on here, never off. CreateData clears every option on a
        // new record and sets only uoYield, so an abort does not carry over to the next operation.
        if (Value.Contains(uoAbort))
            upOptionsOn(*FData, ufAbort);
    }
    FOptions = Value;
}

// Stored for later records, and also copied into the current record so it reaches an operation
// that is already running.
void TDuzCustomFaxUnpacker::SetThreads(unsigned Value, bool ifLong)
{
    FThreads = Value;
    FThreadsIfLong = ifLong;
    if (FData) {
        FData->Threads = Value;
        FData->ThreadsIfLong = ifLong;
    }
}

void TDuzCustomFaxUnpacker::CreateData()
{
    // The page index outlives the record: paging through a fax, or printing
    // it page by page, walks its chain of page headers once. It describes
    // one file as it was, and is started afresh for any other.
    TUnpackFax::PageIndex index;
    if (FData) {
        index = std::move(FData->PageOffsets);
        DestroyData();
    }
    // Status reports name the file of this operation.
    FStatusNameSource = nullptr;
    CheckException(this, upInitFaxUnpacker(FData, this, lineCallback));
    if (!FData)
        return; // loading: nothing raised, nothing to set up
    FData->PageOffsets = std::move(index);
    // Without a status handler the engine gets no callback, so it skips the per-byte progress
    // call.
    upSetStatusCallback(*FData, WantsStatus() ? statusCallback : nullptr);
    FData->Threads = FThreads;
    FData->ThreadsIfLong = FThreadsIfLong;
    FData->KeepExistingOutput = FNoClobber;
    FData->Coding = static_cast<std::uint8_t>(FCompression);
    FData->PageTurns = FPageTurns;
    // Every option bit is cleared first, so only the ones set below apply to this record.
    upOptionsOff(*FData, 0xFFFF);
    if (FOptions.Contains(uoYield))
        upOptionsOn(*FData, ufYield);
    if (FAutoScaleMode == asDoubleHeight)
        upOptionsOn(*FData, ufDoubleHeight);
    else if (FAutoScaleMode == asHalfWidth)
        upOptionsOn(*FData, ufHalfWidth);
    if (FWhitespaceCompression)
        CheckException(this, upSetWhitespaceCompression(*FData, FWhitespaceFrom, FWhitespaceTo));
    if (FScaling) {
        // A factor of 0 is taken as 1, so a default-zero or unset factor never divides by zero or
        // scales to nothing.
        auto orOne = [](std::uint32_t f) { return f == 0 ? 1u : f; };
        upSetScaling(*FData, orOne(FHorizMult), orOne(FHorizDiv), orOne(FVertMult),
                     orOne(FVertDiv));
    }
}

void TDuzCustomFaxUnpacker::DestroyData()
{
    upDoneFaxUnpacker(FData);
}

std::int32_t TDuzCustomFaxUnpacker::lineCallback(TUnpackFax& Unpack, std::uint16_t Flags,
                                                 const std::uint8_t* Data, unsigned Len,
                                                 unsigned PageNum)
{
    // UserData holds the component that upInitFaxUnpacker was given as `this`.
    auto* self = static_cast<TDuzCustomFaxUnpacker*>(Unpack.UserData);
    try {
        self->OutputLine((Flags & lfStarting) != 0, (Flags & lfEnding) != 0, Data,
                         static_cast<int>(Len), static_cast<int>(PageNum));
    } catch (...) {
        // A handler's exception is turned into an engine error code here. No exception unwinds
        // through the engine's code, and the decode stops with that code.
        return XlatException(std::current_exception());
    }
    return 0;
}

void TDuzCustomFaxUnpacker::statusCallback(TUnpackFax& Unpack, const char* FileName,
                                           unsigned PageNum, std::int32_t BytesUnpacked,
                                           std::int32_t BytesToUnpack)
{
    auto* self = static_cast<TDuzCustomFaxUnpacker*>(Unpack.UserData);
    // Called for every input byte: the name is made into a string once.
    if (FileName != self->FStatusNameSource) {
        self->FStatusNameSource = FileName;
        self->FStatusName = FileName != nullptr ? FileName : "";
    }
    self->Status(self->FStatusName, static_cast<int>(PageNum), BytesUnpacked, BytesToUnpack);
}

void TDuzCustomFaxUnpacker::OutputLine(bool Starting, bool Ending, const std::uint8_t* Data,
                                       int Len, int PageNum)
{
    if (OnOutputLine)
        OnOutputLine(this, Starting, Ending, Data, Len, PageNum);
}

void TDuzCustomFaxUnpacker::Status(const std::string& FName, int PageNum, int BytesUnpacked,
                                   int BytesToUnpack)
{
    if (OnStatus)
        OnStatus(this, FName, PageNum, BytesUnpacked, BytesToUnpack);
}

void TDuzCustomFaxUnpacker::PageDone(int PageNum, int PagesDone, int PageCount)
{
    if (OnPageDone)
        OnPageDone(this, PageNum, PagesDone, PageCount);
}

template <class Op>
void TDuzCustomFaxUnpacker::run(Op op, unsigned Page)
{
    CreateData();
    if (!FData)
        return;
    // With nobody listening, no listener is installed and the operation runs as is.
    if (!OnPageDone) {
        CheckException(this, op(*FData));
        return;
    }
    // The writers that go page by page report each page on this thread;
    // the others are reported once, when done.
    unsigned reported = 0;
    const kfx::exporting::PageDoneListener listener = [this, &reported](unsigned page, unsigned done,
                                                                         unsigned count) {
        reported = done;
        PageDone(static_cast<int>(page), static_cast<int>(done), static_cast<int>(count));
    };
    {
        // The scope keeps the listener installed only while op runs. Writers that report page by
        // page call it on this thread and set `reported`.
        const kfx::exporting::PageDoneScope scope(&listener);
        CheckException(this, op(*FData));
    }
    // A writer that reported at least one page has already told everything; the summary below is
    // only for writers that reported none.
    if (reported != 0)
        return;
    if (Page != 0) {
        PageDone(static_cast<int>(Page), 1, 1);
    } else {
        // Example: a whole-file PNG of a 3-page fax ends with a single PageDone(3, 3, 3).
        const int count = FData->FaxHeader.PageCount;
        PageDone(count, count, count);
    }
}

void TDuzCustomFaxUnpacker::UnpackPage(unsigned Page)
{
    run([&](TUnpackFax& r) { return upUnpackPage(r, InFNameZ(), Page); }, Page);
}

void TDuzCustomFaxUnpacker::UnpackFile()
{
    run([&](TUnpackFax& r) { return upUnpackFile(r, InFNameZ()); });
}

std::unique_ptr<MonoBitmap> TDuzCustomFaxUnpacker::toBitmap(unsigned Page)
{
    TMemoryBitmapDesc desc;
    run([&](TUnpackFax& r) {
        // Page 0 selects the whole-file bitmap, and any other number selects that single page.
        return Page == 0 ? upUnpackFileToBitmap(r, InFNameZ(), desc, true)
                         : upUnpackPageToBitmap(r, InFNameZ(), Page, desc, true);
    }, Page);
    // The bitmap is moved out of the descriptor, so the caller owns it.
    return std::move(desc.Bitmap);
}

std::unique_ptr<MonoBitmap> TDuzCustomFaxUnpacker::UnpackPageToBitmap(unsigned Page)
{
    if (Page == 0) // page 0 names no page; 0 means the whole file below
        CheckException(this, ecBadArgument);
    return toBitmap(Page);
}

std::unique_ptr<MonoBitmap> TDuzCustomFaxUnpacker::UnpackFileToBitmap()
{
    return toBitmap(0);
}

void TDuzCustomFaxUnpacker::UnpackPageToPcx(unsigned Page)
{
    run([&](TUnpackFax& r) { return upUnpackPageToPcx(r, InFNameZ(), OutFNameZ(), Page); }, Page);
}

void TDuzCustomFaxUnpacker::UnpackFileToPcx()
{
    run([&](TUnpackFax& r) { return upUnpackFileToPcx(r, InFNameZ(), OutFNameZ()); });
}

void TDuzCustomFaxUnpacker::UnpackPageToDcx(unsigned Page)
{
    run([&](TUnpackFax& r) { return upUnpackPageToDcx(r, InFNameZ(), OutFNameZ(), Page); }, Page);
}

void TDuzCustomFaxUnpacker::UnpackFileToDcx()
{
    run([&](TUnpackFax& r) { return upUnpackFileToDcx(r, InFNameZ(), OutFNameZ()); });
}

void TDuzCustomFaxUnpacker::UnpackPageToTiff(unsigned Page)
{
    run([&](TUnpackFax& r) { return upUnpackPageToTiff(r, InFNameZ(), OutFNameZ(), Page); }, Page);
}

void TDuzCustomFaxUnpacker::UnpackFileToTiff()
{
    run([&](TUnpackFax& r) { return upUnpackFileToTiff(r, InFNameZ(), OutFNameZ()); });
}

void TDuzCustomFaxUnpacker::UnpackPageToBmp(unsigned Page)
{
    run([&](TUnpackFax& r) { return upUnpackPageToBmp(r, InFNameZ(), OutFNameZ(), Page); }, Page);
}

void TDuzCustomFaxUnpacker::UnpackFileToBmp()
{
    run([&](TUnpackFax& r) { return upUnpackFileToBmp(r, InFNameZ(), OutFNameZ()); });
}

void TDuzCustomFaxUnpacker::UnpackPageToPng(unsigned Page)
{
    run([&](TUnpackFax& r) { return upUnpackPageToPng(r, InFNameZ(), OutFNameZ(), Page); }, Page);
}

void TDuzCustomFaxUnpacker::UnpackFileToPng()
{
    run([&](TUnpackFax& r) { return upUnpackFileToPng(r, InFNameZ(), OutFNameZ()); });
}

void TDuzCustomFaxUnpacker::UnpackFileToPdf()
{
    run([&](TUnpackFax& r) { return kfx::exporting::writePdf(r, InFNameZ(), OutFNameZ(), FPdfExtras); });
}

void TDuzCustomFaxUnpacker::UnpackFileToPageFiles(kfx::exporting::PageFileFormat Format, const std::string& Ext,
                                                  const std::function<void(unsigned, unsigned)>& PageDone)
{
    // Inside this method `PageDone` names the parameter, not the virtual method. The writer gets
    // the caller's function, while OnPageDone still hears through run's listener.
    run([&](TUnpackFax& r) {
        return kfx::exporting::upUnpackFileToPageFiles(r, InFNameZ(), OutFNameZ(), Format, Ext, PageDone);
    });
}

void TDuzCustomFaxUnpacker::UnpackFileToFaxTiff()
{
    run([&](TUnpackFax& r) { return upUnpackFileToFaxTiff(r, InFNameZ(), OutFNameZ()); });
}

bool TDuzCustomFaxUnpacker::IsAnAPFFile(const std::string& FileName)
{
    return awIsAnAPFFile(FileName.c_str());
}

std::uint16_t TDuzCustomFaxUnpacker::GetNumPages()
{
    CreateData();
    TFaxHeaderRec header{};
    // A negative code gives 0 pages.
    if (CheckException(this, upGetFaxHeader(FData.get(), InFNameZ(), header)) < 0)
        return 0;
    return header.PageCount;
}

TFaxResolution TDuzCustomFaxUnpacker::GetFaxResolution()
{
    CreateData();
    TPageHeaderRec header{};
    // Only page 1's header is read, and its flag stands for the whole fax. If that read fails,
    // frNormal is returned.
    if (CheckException(this, upGetPageHeader(FData.get(), InFNameZ(), 1, header)) < 0)
        return frNormal;
    return (header.PageFlags & pfHighResolution) ? frHigh : frNormal;
}

TFaxWidth TDuzCustomFaxUnpacker::GetFaxWidth()
{
    CreateData();
    TPageHeaderRec header{};
    // As with resolution, page 1's pfWide flag decides the width, and a failed read gives
    // fwNormal.
    if (CheckException(this, upGetPageHeader(FData.get(), InFNameZ(), 1, header)) < 0)
        return fwNormal;
    return (header.PageFlags & pfWide) ? fwWide : fwNormal;
}
