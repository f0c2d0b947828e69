// Shared records and callback types of the fax engine: the APF file and page
// headers, the decode trees and the unpacker record.
#pragma once

#include "platform/file_io.h"
#include "platform/mono_bitmap.h"

namespace kfx::platform {
class OutputSet;
}

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "APF records are read whole and are little-endian");

// ---- APF file records -----------------------------------------------------

using TSigArray = std::array<char, 6>;

// "APF10" followed by 0x1A.
inline constexpr TSigArray DefAPFSig = {'A', 'P', 'F', '1', '0', '\x1A'};

// A length byte followed by up to 20 characters, padded with spaces.
struct __attribute__((packed)) Str20 {
    std::uint8_t Length;
    char Chars[20];
};
static_assert(sizeof(Str20) == 21);

struct __attribute__((packed)) TFaxHeaderRec {
    TSigArray Signature;        // 0: "APF10" 0x1A
    std::uint32_t DateTime;     // 6: DOS packed date and time, not interpreted
    Str20 StationId;            // 10: sender's station identifier, not interpreted
    std::uint8_t Reserved1;     // 31
    std::uint16_t PageCount;    // 32
    std::int32_t FirstPageOffset; // 34: offset of the first page header
    std::uint8_t Reserved2[26]; // 38
};
static_assert(sizeof(TFaxHeaderRec) == 64);
static_assert(offsetof(TFaxHeaderRec, PageCount) == 32);
static_assert(offsetof(TFaxHeaderRec, FirstPageOffset) == 34);

struct __attribute__((packed)) TPageHeaderRec {
    std::int32_t DataLength;    // 0: bytes of page data after this header
    std::uint16_t PageFlags;    // 4: pf* bits
    std::uint8_t Reserved[10];  // 6
};
static_assert(sizeof(TPageHeaderRec) == 16);

// Page flags.
inline constexpr std::uint16_t pfHighResolution = 1; // fine vertical resolution
inline constexpr std::uint16_t pfWide = 2;           // 2048-pixel lines
inline constexpr std::uint16_t pfChunked = 4;        // length-prefixed chunks

// Decoded line widths in bytes.
inline constexpr unsigned kNormalLineBytes = 216; // 1728 pixels
inline constexpr unsigned kWideLineBytes = 256;   // 2048 pixels

// ---- Decode trees ------------------------------------------------------------

// A node of a decode tree. Inner node: both links > 0. Run leaf: Next0 = -1,
// Next1 = run length. End-of-line leaf: Next0 = -2. Dead end: both 0.
struct TTreeRec {
    std::int32_t Next0;
    std::int32_t Next1;
};

inline constexpr int kTreeSize = 307;
using TTreeArray = std::array<TTreeRec, kTreeSize>;

inline constexpr std::int32_t kTreeRunLeaf = -1;
inline constexpr std::int32_t kTreeEolLeaf = -2;

// ---- Unpacker record -----------------------------------------------------------

// Options.
inline constexpr std::uint16_t ufYield = 1;        // pump events while decoding
inline constexpr std::uint16_t ufDoubleHeight = 2; // normal pages: every line twice
inline constexpr std::uint16_t ufHalfWidth = 4;    // normal pages: lines squeezed to half
inline constexpr std::uint16_t ufAbort = 8;        // stop after the current input byte

// Flags of the output-line callback.
inline constexpr std::uint16_t lfStarting = 1;
inline constexpr std::uint16_t lfEnding = 2;

inline constexpr unsigned kLineBufferSize = 512;  // room for 4096 pixels
inline constexpr unsigned kReadBufferSize = 4096; // also the largest chunk

struct TUnpackFax;

// Receives each output line. Flags is lfStarting / lfEnding for the one call
// before the first and after the last line of an operation, 0 for a line.
// Returns 0 to go on; a negative result stops the operation.
using TUnpackLineCallback = std::int32_t (*)(TUnpackFax& Unpack, std::uint16_t Flags,
                                             const std::uint8_t* Data, unsigned Len,
                                             unsigned PageNum);

// Progress report, called after every input byte.
using TUnpackStatusCallback = void (*)(TUnpackFax& Unpack, const char* FileName,
                                       unsigned PageNum, std::int32_t BytesUnpacked,
                                       std::int32_t BytesToUnpack);

// Bytes of a page store: growing leaves the new bytes unset, since every
// slot is written whole before it is read.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using StoreBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// Page codings of PDF and fax TIFF.
inline constexpr std::uint8_t kCodingDefault = 0;  // PDF Group 4, fax TIFF one-dimensional
inline constexpr std::uint8_t kCodingGroup3 = 1;   // ITU-T T.4 one-dimensional
inline constexpr std::uint8_t kCodingGroup4 = 2;   // ITU-T T.6
inline constexpr std::uint8_t kCodingPackBits = 3; // TIFF only

struct TUnpackFax {
    unsigned LineByte = 0;       // write position in LineBuffer: byte ...
    unsigned LineBit = 0;        // ... and bit 0-7, 0 = most significant
    unsigned CurPage = 0;        // page being unpacked, from 1
    unsigned PageLines = 0;      // lines completed on the current page
    unsigned DroppedLines = 0;   // lines of the current page dropped: not 216 or 256 bytes
    bool PageEndedByRtc = false; // the current page ended with its end-of-page sequence
    std::uint32_t Flags = 0;     // uf* options
    unsigned BadCodes = 0;       // invalid code sequences met, never reset
    unsigned WhitespaceFrom = 0; // blank runs of this many lines or more ...
    unsigned WhitespaceTo = 0;   // ... shrink to this many (0 = off)
    unsigned BlankRun = 0;       // blank lines held back on the current page
    std::int32_t BytesToUnpack = 0; // progress total
    std::int32_t BytesUnpacked = 0; // progress so far

    TTreeArray WhiteTree{};
    TTreeArray BlackTree{};
    std::array<std::uint8_t, kLineBufferSize> LineBuffer{};
    std::array<std::uint8_t, kLineBufferSize> BlankLine{};
    std::array<std::uint8_t, kReadBufferSize> ReadBuffer{};

    TFaxHeaderRec FaxHeader{};   // header of the file last opened
    TPageHeaderRec PageHeader{}; // header of the page being decoded

    TUnpackLineCallback OutputLine = nullptr;
    TUnpackStatusCallback StatusFunc = nullptr;
    void* UserData = nullptr;    // the caller's context, not owned

    // Page store: the lines of a store operation, in slots of SlotWidth
    // bytes while filling, then in rows of StoreWidth (even) bytes, both in
    // StoreHandle, whose memory a file's pages reuse one after another.
    unsigned StoreLines = 0;
    unsigned StoreWidth = 0;
    StoreBytes StoreHandle;     // the store's memory
    unsigned StoreBlocks = 0;   // 1024-slot blocks the operation used
    unsigned SlotWidth = 0;
    bool StoreWide = false; // a page of the operation has 2048-pixel lines
    // Rows (as scaling will make them) a store operation may hold, 0 for no
    // limit, and the error a row beyond it fails with: an output format's
    // limit is checked as lines arrive, before memory is spent on them.
    unsigned StoreRowLimit = 0;
    int StoreLimitCode = 0;

    unsigned HorizMult = 1;
    unsigned HorizDiv = 1;
    unsigned VertMult = 1;
    unsigned VertDiv = 1;

    // The bitmap made by a store operation.
    unsigned BmpWidth = 0;
    unsigned BmpHeight = 0;
    std::unique_ptr<kfx::platform::MonoBitmap> Bitmap;

    TUnpackLineCallback SavedOutputLine = nullptr; // the caller's, during a store operation
    bool ToBuffer = false;       // the store operation leaves rows, not a bitmap
    bool StoreReused = false;    // ... for a page of a file: its memory serves the next
    bool Invert = false;         // invert every line before output
    // Threads a page by page operation of a whole file may use: 0 as many
    // as there are processors (at most 4), 1 the caller's alone. Pages are
    // decoded ahead on them when nothing watches byte by byte.
    unsigned Threads = 0;
    // Threads is a ceiling (the processors there are), not a request: a fax
    // too short to repay starting decoders is coded on the caller's thread.
    bool ThreadsIfLong = false;
    // An output file of that name that exists is kept: the writers fail
    // instead of replacing it.
    bool KeepExistingOutput = false;
    // The set of files the writers' outputs belong to (a fax written a file
    // a page), or none: then each output is a file of its own.
    kfx::platform::OutputSet* Outputs = nullptr;
    // Rows of the store keep the page's whole width (1728 or 2048 pixels)
    // instead of the width its lines use.
    bool StoreFullWidth = false;
    // Quarter turns clockwise each page is written with, page p at p - 1
    // (pages past the end are not turned): the image writers' page stores
    // and the page coders' pixel walks turn them, PDF shows them with its
    // pages' /Rotate. The output-line callback sees pages as stored.
    std::vector<std::uint8_t> PageTurns;
    // The quarter turns the last page store was given: its resolutions
    // across and down are swapped when odd.
    std::uint8_t StoreTurn = 0;
    // How the formats that keep fax codes code their pages (PDF, fax TIFF):
    // 0 the format's own default, else one of the kCoding values.
    std::uint8_t Coding = 0;
    // Decode bit by bit throughout, the walk the byte table is made from;
    // the reference for tests and benchmarks.
    bool ReferenceDecoder = false;

    // Where the page headers of a file lie, as far as a walk of its chain
    // has gone: pages 1 to offsets.size(), and where the chain goes on after
    // them. Decoding page after page, or any page after that, does not walk
    // the chain again. Valid while the file is unchanged.
    struct PageIndex {
        std::string file;
        std::pair<std::int64_t, std::int64_t> identity{0, 0};
        std::vector<std::int64_t> offsets;
        std::int64_t next = 0;
    } PageOffsets;

    // While HoldInput is set (an operation that decodes page after page of
    // one file), the input stays open between pages: one open, not two a
    // page. Released when HoldInput is cleared (HeldInputRelease).
    bool HoldInput = false;
    std::unique_ptr<kfx::platform::InputFile> HeldInput;
    std::string HeldInputName;
    TFaxHeaderRec HeldHeader{};

    // The rows of the page store, or null when it is empty.
    const std::uint8_t* StoreBits() const
    {
        return StoreHandle.empty() ? nullptr : StoreHandle.data();
    }
};
