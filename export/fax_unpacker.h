// The fax unpacker component: decoding settings as properties, and each
// operation run on a fresh engine record built from them, its failures
// raised as exceptions.
#pragma once

#include "engine/unpacker.h"
#include "export/page_files.h"
#include "export/writers.h"
#include "errors/exceptions.h"
#include "platform/mono_bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TUnpackerOptions { uoYield = 0, uoAbort = 1 };

// A set of TUnpackerOptions: bit 0 uoYield, bit 1 uoAbort.
struct TUnpackerOptionsSet {
    std::uint8_t Bits = 0;

    constexpr TUnpackerOptionsSet() = default;
    constexpr TUnpackerOptionsSet(std::initializer_list<TUnpackerOptions> options)
    {
        for (TUnpackerOptions o : options)
            Bits = static_cast<std::uint8_t>(Bits | (1u << o));
    }
    constexpr bool Contains(TUnpackerOptions o) const { return (Bits >> o) & 1; }
    constexpr TUnpackerOptionsSet operator+(TUnpackerOptions o) const
    {
        TUnpackerOptionsSet s = *this;
        s.Bits = static_cast<std::uint8_t>(s.Bits | (1u << o));
        return s;
    }
    constexpr TUnpackerOptionsSet operator-(TUnpackerOptions o) const
    {
        TUnpackerOptionsSet s = *this;
        s.Bits = static_cast<std::uint8_t>(s.Bits & ~(1u << o));
        return s;
    }
    constexpr bool operator==(const TUnpackerOptionsSet&) const = default;
};

enum TAutoScaleMode { asNone = 0, asDoubleHeight = 1, asHalfWidth = 2 };
enum TFaxResolution { frNormal = 0, frHigh = 1 };
enum TFaxWidth { fwNormal = 0, fwWide = 1 };
enum TFaxCompression { fcDefault = 0, fcGroup3 = 1, fcGroup4 = 2, fcPackBits = 3 };

using TUnpackOutputLineEvent =
    std::function<void(TComponent* Sender, bool Starting, bool Ending, const std::uint8_t* Data,
                       int Len, int PageNum)>;
using TUnpackStatusEvent = std::function<void(TComponent* Sender, const std::string& FName,
                                              int PageNum, int BytesUnpacked, int BytesToUnpack)>;
// Page PageNum is done: PagesDone of the operation's PageCount pages.
using TUnpackPageDoneEvent =
    std::function<void(TComponent* Sender, int PageNum, int PagesDone, int PageCount)>;

class TDuzCustomFaxUnpacker : public TDuzBaseComponent {
public:
    explicit TDuzCustomFaxUnpacker(TComponent* owner = nullptr);
    ~TDuzCustomFaxUnpacker() override;

    // Properties.
    TUnpackerOptionsSet Options() const { return FOptions; }
    // uoYield takes effect at once on a running decode; uoAbort stops it.
    void SetOptions(TUnpackerOptionsSet Value) { SetUnpackerOptions(Value); }
    bool WhitespaceCompression() const { return FWhitespaceCompression; }
    void SetWhitespaceCompression(bool Value) { FWhitespaceCompression = Value; }
    std::uint32_t WhitespaceFrom() const { return FWhitespaceFrom; }
    void SetWhitespaceFrom(std::uint32_t Value) { FWhitespaceFrom = Value; }
    std::uint32_t WhitespaceTo() const { return FWhitespaceTo; }
    void SetWhitespaceTo(std::uint32_t Value) { FWhitespaceTo = Value; }
    // Threads a whole-file operation may use: 0 as many as there are
    // processors, 1 the caller's alone. With `ifLong` they are a ceiling: a
    // short fax is coded on the caller's thread, where it costs less.
    unsigned Threads() const { return FThreads; }
    void SetThreads(unsigned Value, bool ifLong = false);
    bool Scaling() const { return FScaling; }
    void SetScaling(bool Value) { FScaling = Value; }
    // The four factors ignore 0.
    std::uint32_t HorizMult() const { return FHorizMult; }
    void SetHorizMult(std::uint32_t Value) { setFactor(FHorizMult, Value); }
    std::uint32_t HorizDiv() const { return FHorizDiv; }
    void SetHorizDiv(std::uint32_t Value) { setFactor(FHorizDiv, Value); }
    std::uint32_t VertMult() const { return FVertMult; }
    void SetVertMult(std::uint32_t Value) { setFactor(FVertMult, Value); }
    std::uint32_t VertDiv() const { return FVertDiv; }
    void SetVertDiv(std::uint32_t Value) { setFactor(FVertDiv, Value); }
    TAutoScaleMode AutoScaleMode() const { return FAutoScaleMode; }
    void SetAutoScaleMode(TAutoScaleMode Value) { FAutoScaleMode = Value; }
    const std::string& InFileName() const { return FInFileName; }
    // Also sets OutFileName to the new name without its extension.
    void SetInFileName(const std::string& Value);
    const std::string& OutFileName() const { return FOutFileName; }
    void SetOutFileName(const std::string& Value) { FOutFileName = Value; }
    // An existing output file is kept: the conversion fails instead of
    // replacing it. Off: an existing file is replaced, once the new one is
    // complete.
    bool NoClobber() const { return FNoClobber; }
    void SetNoClobber(bool Value) { FNoClobber = Value; }
    // How PDF and fax TIFF code their pages: fcDefault is Group 4 for PDF
    // and the one-dimensional code for fax TIFF; PackBits is TIFF's only.
    TFaxCompression Compression() const { return FCompression; }
    void SetCompression(TFaxCompression Value) { FCompression = Value; }
    // What the PDF's pages carry beside their images (a text layer, a turn):
    // a page each, or null for nothing. Kept by the caller while in use.
    void SetPdfExtras(const std::vector<kfx::exporting::PdfPageExtras>* Value) { FPdfExtras = Value; }
    // The quarter turns clockwise each page is written with (page p at
    // p - 1; none past the end): the image formats turn the page's pixels
    // (and swap its resolutions), PDF turns it by /Rotate and keeps its
    // image as stored. Pages stacked into one image take none.
    const std::vector<std::uint8_t>& PageTurns() const { return FPageTurns; }
    void SetPageTurns(std::vector<std::uint8_t> Value) { FPageTurns = std::move(Value); }

    TUnpackOutputLineEvent OnOutputLine;
    TUnpackStatusEvent OnStatus;
    // Progress page by page. Set without OnStatus, the decode keeps its full
    // speed (OnStatus is called after every input byte). DCX, PDF and fax
    // TIFF files report each page as it is written; the other operations,
    // which make one image or take one page, report once, when done.
    TUnpackPageDoneEvent OnPageDone;

    // Invalid code sequences the last operation met.
    unsigned BadCodes() const { return FData ? FData->BadCodes : 0; }

    // Read from the input file when asked.
    std::uint16_t NumPages() { return GetNumPages(); }
    TFaxResolution FaxResolution() { return GetFaxResolution(); }
    TFaxWidth FaxWidth() { return GetFaxWidth(); }

    // Operations; every failure is raised as an exception.
    void UnpackPage(unsigned Page);
    void UnpackFile();
    // Bitmaps are inverted for display (0 = black); null for an empty page.
    std::unique_ptr<kfx::platform::MonoBitmap> UnpackPageToBitmap(unsigned Page);
    std::unique_ptr<kfx::platform::MonoBitmap> UnpackFileToBitmap();
    void UnpackPageToPcx(unsigned Page);
    void UnpackFileToPcx();
    void UnpackPageToDcx(unsigned Page);
    void UnpackFileToDcx();
    void UnpackPageToTiff(unsigned Page);
    void UnpackFileToTiff();
    void UnpackPageToBmp(unsigned Page);
    void UnpackFileToBmp();
    void UnpackPageToPng(unsigned Page);
    void UnpackFileToPng();
    // One PDF page, or one TIFF image, per fax page, at the fax's resolution.
    void UnpackFileToPdf();
    void UnpackFileToFaxTiff();
    // A file a page in BMP, PCX or PNG, named after OutFileName ("out-1.png",
    // ...; `Ext` when it has no extension), the files made as one set
    // (export/page_files.h). `PageDone` hears of each page written.
    void UnpackFileToPageFiles(kfx::exporting::PageFileFormat Format, const std::string& Ext,
                               const std::function<void(unsigned done, unsigned count)>& PageDone = {});

    static bool IsAnAPFFile(const std::string& FileName);
    // The page flags (pf*) of the page the last operation decoded last; 0
    // before any.
    std::uint16_t LastPageFlags() const { return FData ? FData->PageHeader.PageFlags : 0; }

protected:
    void CreateData();
    void DestroyData();
    virtual void OutputLine(bool Starting, bool Ending, const std::uint8_t* Data, int Len,
                            int PageNum);
    virtual void Status(const std::string& FName, int PageNum, int BytesUnpacked,
                        int BytesToUnpack);
    virtual void PageDone(int PageNum, int PagesDone, int PageCount);
    // Whether Status has anything to do; a class that overrides Status
    // overrides this too. Progress is reported after every input byte, so a
    // decode that nobody watches skips it.
    virtual bool WantsStatus() const { return static_cast<bool>(OnStatus); }
    const char* InFNameZ() const { return FInFileName.c_str(); }
    const char* OutFNameZ() const { return FOutFileName.c_str(); }

    std::uint16_t GetNumPages();
    TFaxResolution GetFaxResolution();
    TFaxWidth GetFaxWidth();

    void SetUnpackerOptions(TUnpackerOptionsSet Value);

    std::unique_ptr<TUnpackFax> FData; // the record of the last operation

private:
    static void setFactor(std::uint32_t& factor, std::uint32_t value)
    {
        if (value != 0)
            factor = value;
    }
    static std::int32_t lineCallback(TUnpackFax& Unpack, std::uint16_t Flags,
                                     const std::uint8_t* Data, unsigned Len, unsigned PageNum);
    static void statusCallback(TUnpackFax& Unpack, const char* FileName, unsigned PageNum,
                               std::int32_t BytesUnpacked, std::int32_t BytesToUnpack);
    // CreateData, then one engine operation through CheckException; Page is
    // the page it takes, 0 for the whole file.
    template <class Op>
    void run(Op op, unsigned Page = 0);
    std::unique_ptr<kfx::platform::MonoBitmap> toBitmap(unsigned Page);

    TUnpackerOptionsSet FOptions{uoYield};
    const std::vector<kfx::exporting::PdfPageExtras>* FPdfExtras = nullptr;
    std::vector<std::uint8_t> FPageTurns;
    bool FWhitespaceCompression = false;
    std::uint32_t FWhitespaceFrom = 0;
    std::uint32_t FWhitespaceTo = 0;
    unsigned FThreads = 0;
    bool FThreadsIfLong = false;
    bool FScaling = false;
    std::uint32_t FHorizMult = 1;
    std::uint32_t FHorizDiv = 1;
    std::uint32_t FVertMult = 1;
    std::uint32_t FVertDiv = 1;
    TAutoScaleMode FAutoScaleMode = asDoubleHeight;
    std::string FInFileName;
    std::string FOutFileName;
    bool FNoClobber = false;
    TFaxCompression FCompression = fcDefault;
    const char* FStatusNameSource = nullptr; // the engine's name last reported
    std::string FStatusName;
};

class TDuzFaxUnpacker : public TDuzCustomFaxUnpacker {
public:
    using TDuzCustomFaxUnpacker::TDuzCustomFaxUnpacker;
};
