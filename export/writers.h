// The image writers: BMP, PCX, DCX and TIFF files from an APF fax. Each
// decodes into the page store, codes the rows, and writes them through the
// buffered output file, so a failure leaves no output file behind. All take
// an unpacker record already set up with its options, scaling and callbacks.
#pragma once

#include "engine/unpacker.h"
#include "engine/buffered_file.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The output file name: OutFileName when it has an extension; else
// OutFileName, or InFileName when OutFileName is empty, with its extension
// changed to DefaultExt. A name has an extension when the last of its '.' and
// '/' characters is a '.' followed by at least one character.
std::string upOutputName(const std::string& OutFileName, const std::string& InFileName,
                         const std::string& DefaultExt);

// ---- BMP ------------------------------------------------------------------------

inline constexpr unsigned kBmpMaxRows = 32767;

int upUnpackPageToBmp(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                      unsigned Page);
int upUnpackFileToBmp(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
// Writes the record's page store as a BMP file and releases the store.
int upStoreToBmp(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);

// ---- PNG ------------------------------------------------------------------------

// 1-bit grey PNG, zlib-compressed, the pixels' resolution in pHYs.
int upUnpackPageToPng(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName, unsigned Page);
int upUnpackFileToPng(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
int upStoreToPng(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);

// ---- PCX and DCX ------------------------------------------------------------------

inline constexpr unsigned kPcxMaxRows = 65536;
inline constexpr unsigned kPcxMaxRowBytes = 8192;
inline constexpr unsigned kDcxMaxPages = 1024;
inline constexpr std::uint32_t kDcxMagic = 987654321;
inline constexpr unsigned kDcxTableSize = 4 * (kDcxMaxPages + 1);

struct TPcxWork {
    std::uint32_t CodedLen = 0;        // bytes of the last coded row
    PBufferedFile OutFile;             // the output file while open
    std::vector<std::uint8_t> Coded;   // the last coded row, room for 2 x width
};

struct TDcxWork {
    TPcxWork Work;
    std::uint32_t DcxPages = 0;
    std::array<std::uint8_t, kDcxTableSize> DcxTable{}; // magic number, page offsets
};

int upUnpackPageToPcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                      unsigned Page);
int upUnpackFileToPcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
int upUnpackPageToDcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                      unsigned Page);
int upUnpackFileToDcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
int upStoreToPcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
// Writes the store as one PCX image to Work.OutFile.
int upPcxWritePage(TUnpackFax& Unpack, TPcxWork& Work);
// Codes one row of `width` bytes into Work.Coded and Work.CodedLen.
void upPcxEncodeLine(TPcxWork& Work, const std::uint8_t* Row, unsigned Width);
int upDcxCreate(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                std::unique_ptr<TDcxWork>& Work);
int upDcxAddPage(TUnpackFax& Unpack, std::unique_ptr<TDcxWork>& Work);
int upDcxFinish(TUnpackFax& Unpack, std::unique_ptr<TDcxWork>& Work);

// ---- PDF and fax TIFF ------------------------------------------------------------

// A PDF file with one page per fax page, each page's image kept losslessly
// (CCITT one-dimensional coding), sized by the fax's resolution.
int upUnpackFileToPdf(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
namespace kfx::exporting {
// A word of a PDF page's hidden text layer: its box in points from the
// page's bottom left corner (as the page stands in the file), its text in
// UTF-8.
// `angle` turns the word about its start (left, bottom) counter-clockwise,
// for words on a page shown turned: 0, 90, 180 or 270.
struct TextLayerWord {
    double left = 0, bottom = 0, width = 0, height = 0;
    int angle = 0;
    std::string text;
};
// What a PDF page carries beside its image: the words of its text layer.
// (A page's turn is the record's, PageTurns, which PDF gives as /Rotate.)
struct PdfPageExtras {
    std::vector<TextLayerWord> words;
};
// upUnpackFileToPdf with `extras` (a page each, or null for none): the page
// images are the same bytes either way; the words are drawn invisibly over
// them, in a font of the file's own whose characters copy as Unicode.
int writePdf(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
             const std::vector<PdfPageExtras>* extras);
} // namespace kfx::exporting

// A multi-page TIFF in the fax archive form: one CCITT T.4 image per page
// with its resolution and page number.
int upUnpackFileToFaxTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);

// ---- TIFF -------------------------------------------------------------------------

inline constexpr unsigned kTiffMaxSide = 65535;
inline constexpr unsigned kTiffHeaderSize = 122;

int upUnpackPageToTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                       unsigned Page);
int upUnpackFileToTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
int upStoreToTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName);
// PackBits: codes a row of `width` bytes into `out` (room for 2 x width);
// returns the coded length.
unsigned upPackBitsLine(const std::uint8_t* Row, unsigned Width, std::uint8_t* Out);
