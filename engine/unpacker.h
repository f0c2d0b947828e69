// The fax engine's operations: recognising APF files, reading their headers,
// and decoding pages into raster lines handed to an output-line callback.
// apf_file.cpp reads the files and their headers, unpacker.cpp holds the
// record and the decode of pages and files, page_store.cpp the page store
// and bitmaps; the code walk behind them is page_decoder.cpp's
// (unpack_steps.h).
//
// Operations never throw. They return 0 for success or a negative error code:
// a negated classic file error number (-2 file not found, -100 read past the
// end, ...), -8 out of memory, -1002 bad argument, -1003 quit requested,
// -8001 not an APF file, or a callback's own negative result.
#pragma once

#include "engine/fax_records.h"
#include "platform/error_codes.h"

#include <memory>
#include <vector>

// ---- APF files -------------------------------------------------------------

// True when the file starts with the APF signature; every failure is false.
bool awIsAnAPFFile(const char* FileName);
// What a file is, as far as its first bytes tell: one that cannot be read
// (missing, no access), an empty one, one without the APF signature, or an
// APF file. What the command and the viewer say of a bad input starts here.
enum class ApfFileKind { Unreadable, Empty, NoSignature, Apf };
ApfFileKind awApfFileKind(const char* FileName);

// Reads the file header and checks its signature (-8001 when wrong; Header
// keeps the bytes read). The record is not used and may be null.
int upGetFaxHeader(TUnpackFax* Unpack, const char* FileName, TFaxHeaderRec& Header);

// Reads the header of page Page (from 1). Page 0 is refused with -1002; a page
// above PageCount gives -8001. The record is not used and may be null.
int upGetPageHeader(TUnpackFax* Unpack, const char* FileName, unsigned Page,
                    TPageHeaderRec& Header);

// ---- The unpacker record ---------------------------------------------------

// Makes a record: options ufYield + ufDoubleHeight, scaling 1:1, decode trees
// built. On failure Unpack is left empty.
int upInitFaxUnpacker(std::unique_ptr<TUnpackFax>& Unpack, void* UserData,
                      TUnpackLineCallback OutputLine);
void upDoneFaxUnpacker(std::unique_ptr<TUnpackFax>& Unpack);

// Turns options on. ufDoubleHeight and ufHalfWidth exclude each other: a
// request for both changes nothing, and turning one on turns the other off.
void upOptionsOn(TUnpackFax& Unpack, std::uint16_t Options);
void upOptionsOff(TUnpackFax& Unpack, std::uint16_t Options);
bool upOptionsAreOn(const TUnpackFax& Unpack, std::uint16_t Options);

void upSetStatusCallback(TUnpackFax& Unpack, TUnpackStatusCallback Callback);

// Blank runs of FromLines lines or more shrink to ToLines lines; compression
// is on only when both are nonzero. ToLines above FromLines gives -1002.
int upSetWhitespaceCompression(TUnpackFax& Unpack, unsigned FromLines, unsigned ToLines);

// Stored unchecked; divisors must not be 0.
void upSetScaling(TUnpackFax& Unpack, unsigned HorizMult, unsigned HorizDiv,
                  unsigned VertMult, unsigned VertDiv);

// Decodes one page (from 1) and hands its lines to the output-line callback
// between one Starting and one Ending call.
int upUnpackPage(TUnpackFax& Unpack, const char* FileName, unsigned Page);

// Decodes every page of the file, all between one Starting and one Ending call.
int upUnpackFile(TUnpackFax& Unpack, const char* FileName);

// ---- Page stores and bitmaps --------------------------------------------------

struct TMemoryBitmapDesc {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::unique_ptr<kfx::platform::MonoBitmap> Bitmap; // none for an empty result
};

// Decodes one page, or every page stacked, into one monochrome bitmap, scaled
// when scaling is set. With Invert, black is 0 as monochrome bitmaps expect.
// Desc is left unchanged on failure.
int upUnpackPageToBitmap(TUnpackFax& Unpack, const char* FileName, unsigned Page,
                         TMemoryBitmapDesc& Desc, bool Invert);
int upUnpackFileToBitmap(TUnpackFax& Unpack, const char* FileName, TMemoryBitmapDesc& Desc,
                         bool Invert);

// Decodes into the page store and leaves the rows in the record: StoreBits(),
// StoreLines rows of StoreWidth bytes, 1 = black. The caller releases them
// with upReleaseStore. PartOfFile: the caller ran upTotalsPass, so progress
// runs on across the pages. The rows are turned by the page's turn
// (upPageTurn), after any scaling, and StoreTurn says by how much; a
// whole file of several pages, stacked, takes no turns (-1002 when any
// page has one).
int upUnpackPageToBuffer(TUnpackFax& Unpack, const char* FileName, unsigned Page,
                         bool PartOfFile);
int upUnpackFileToBuffer(TUnpackFax& Unpack, const char* FileName);

// The store's output-line callback.
std::int32_t upPutMemoryBitmapLine(TUnpackFax& Unpack, std::uint16_t Flags,
                                   const std::uint8_t* Data, unsigned Len, unsigned PageNum);

void upReleaseStore(TUnpackFax& Unpack);

// The bytes of a line up to its last one that is not `White`: as much of it
// as the page store keeps.
unsigned upUsedBytes(const std::uint8_t* Line, unsigned Len, std::uint8_t White);

// True when the scaling factors change the size.
bool upScalingInForce(const TUnpackFax& Unpack);

// The quarter turns clockwise (0 to 3) page Page (from 1) is written with.
unsigned upPageTurn(const TUnpackFax& Unpack, unsigned Page);
// Whether any of pages 1 to Pages is turned.
bool upAnyPageTurned(const TUnpackFax& Unpack, unsigned Pages);

// The record's page turns set aside for a walk that keeps pages as stored
// (a PDF shows the turns with /Rotate instead), and put back after.
class PageTurnsAside {
public:
    explicit PageTurnsAside(TUnpackFax& r) : r_(r), turns_(std::move(r.PageTurns)) { r.PageTurns.clear(); }
    ~PageTurnsAside() { r_.PageTurns = std::move(turns_); }
    PageTurnsAside(const PageTurnsAside&) = delete;
    PageTurnsAside& operator=(const PageTurnsAside&) = delete;
    // The turn of page `page` (from 1), as upPageTurn would give it.
    unsigned turn(unsigned page) const { return page >= 1 && page <= turns_.size() ? turns_[page - 1] & 3u : 0u; }

private:
    TUnpackFax& r_;
    std::vector<std::uint8_t> turns_;
};

// Sets BytesUnpacked to 0 and BytesToUnpack to the sum of the page data
// lengths of the whole file, so that progress runs on across the pages of a
// file decoded page by page. Also notes in StoreWide whether any page is wide.
int upTotalsPass(TUnpackFax& Unpack, const char* FileName);

// The fax held open on the record for the time of a walk over its pages:
// one open, and each byte read once, instead of an open and a fresh
// read-ahead a page. Released after, unless the record held it already.
class InputHold {
public:
    explicit InputHold(TUnpackFax& r) : r_(r), was_(r.HoldInput) { r.HoldInput = true; }
    ~InputHold()
    {
        r_.HoldInput = was_;
        if (!was_) {
            r_.HeldInput.reset();
            r_.HeldInputName.clear();
        }
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    TUnpackFax& r_;
    bool was_;
};
