// kestrixfax-ocr: the text recogniser that the kestrixfax command and the
// viewer run as a process of their own, so that neither links the
// recognition library, and a page that upsets it costs that page alone.
//
//   kestrixfax-ocr --language LANGS [--orientation]
//
// Reads pages as binary PBM images (P4), one after another, on standard
// input; for each writes one result (see page_text.h for the form) on
// standard output. The first line out is "ready", or "error language L"
// when the data of language L is missing. Pages are taken as scanned at
// 204 x 196 dots an inch, the fax's own resolution with normal pages doubled
// in height.
#include "ocr/page_text.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDotsAcross = 204;
constexpr int kLinesDown = 196;

// Reads one whitespace-separated number of a PBM header, comments skipped.
bool readHeaderNumber(std::FILE* in, unsigned& value)
{
    int c = std::fgetc(in);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(in);
        c = std::fgetc(in);
    }
    if (c < '0' || c > '9')
        return false;
    unsigned long v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 1u << 20)
            return false;
        c = std::fgetc(in);
    }
    value = static_cast<unsigned>(v);
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next page on `in` as a 1-bit picture (leptonica's: 1 is black, as in
// PBM); null at the end of the input or on a malformed one.
Pix* readPage(std::FILE* in)
{
    if (std::fgetc(in) != 'P' || std::fgetc(in) != '4')
        return nullptr;
    unsigned width = 0, height = 0;
    if (!readHeaderNumber(in, width) || !readHeaderNumber(in, height) || width == 0 || height == 0)
        return nullptr;
    Pix* pix = pixCreate(static_cast<int>(width), static_cast<int>(height), 1);
    if (pix == nullptr)
        return nullptr;
    const std::size_t rowBytes = (width + 7) / 8;
    const int wpl = pixGetWpl(pix);
    auto* data = reinterpret_cast<unsigned char*>(pixGetData(pix));
    for (unsigned y = 0; y < height; ++y) {
        if (std::fread(data + std::size_t(y) * wpl * 4, 1, rowBytes, in) != rowBytes) {
            pixDestroy(&pix);
            return nullptr;
        }
    }
    // PBM rows are bytes in order; leptonica keeps 32-bit words, first
    // pixel in the top bit of each.
    pixEndianByteSwap(pix);
    pixSetResolution(pix, kDotsAcross, kLinesDown);
    return pix;
}

std::string takeText(char* text)
{
    std::string s = text != nullptr ? text : "";
    delete[] text;
    return s;
}

// The page's result, sized as the picture, which the library now holds.
kfx::ocr::PageText startPage(tesseract::TessBaseAPI& api, Pix* pix)
{
    kfx::ocr::PageText page;
    page.width = static_cast<unsigned>(pixGetWidth(pix));
    page.height = static_cast<unsigned>(pixGetHeight(pix));
    api.SetImage(pix);
    api.SetSourceResolution(kLinesDown);
    return page;
}

kfx::ocr::PageText recognise(tesseract::TessBaseAPI& api, Pix* pix)
{
    kfx::ocr::PageText page = startPage(api, pix);
    if (api.Recognize(nullptr) != 0) {
        page.note = "the recogniser could not read the page";
        return page;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        const auto level = tesseract::RIL_WORD;
        do {
            if (it->Empty(level))
                continue;
            kfx::ocr::Word w;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            w.text = takeText(it->GetUTF8Text(level));
            if (w.text.empty())
                continue;
            w.left = left;
            w.top = top;
            w.right = right;
            w.bottom = bottom;
            w.confidence = static_cast<int>(it->Confidence(level));
            // The line's baseline where the word stands: words of one line
            // then share it, whatever hangs below some of them.
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 != x1) {
                const double middle = (left + right) / 2.0;
                const double y = y1 + (y2 - y1) * (middle - x1) / static_cast<double>(x2 - x1);
                if (y > top && y <= bottom + 1)
                    w.baseline = static_cast<int>(y + 0.5);
            }
            w.blockStart = it->IsAtBeginningOf(tesseract::RIL_BLOCK);
            w.paragraphStart = it->IsAtBeginningOf(tesseract::RIL_PARA);
            w.lineStart = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
            page.words.push_back(std::move(w));
        } while (it->Next(level));
    }
    page.text = takeText(api.GetUTF8Text());
    return page;
}

kfx::ocr::PageText orientation(tesseract::TessBaseAPI& api, Pix* pix)
{
    kfx::ocr::PageText page = startPage(api, pix);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    if (api.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence)) {
        page.orientation = ((degrees % 360) + 360) % 360;
        page.orientationConfidence = confidence;
    } else {
        page.note = "too little text to tell the page's orientation";
    }
    return page;
}

// The language of `languages` whose data is missing, or empty when all
// load: each is tried alone once the whole list failed.
std::string missingLanguage(const std::string& languages)
{
    std::size_t from = 0;
    while (from <= languages.size()) {
        std::size_t to = languages.find('+', from);
        if (to == std::string::npos)
            to = languages.size();
        const std::string one = languages.substr(from, to - from);
        tesseract::TessBaseAPI probe;
        if (probe.Init(nullptr, one.c_str(), tesseract::OEM_DEFAULT) != 0)
            return one;
        from = to + 1;
    }
    return languages;
}

} // namespace

int main(int argc, char** argv)
{
    std::string languages = "eng";
    bool orient = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--language" && i + 1 < argc)
            languages = argv[++i];
        else if (arg == "--orientation")
            orient = true;
        else {
            std::fprintf(stderr, "usage: kestrixfax-ocr --language LANGS [--orientation]\n");
            return 2;
        }
    }
    if (!kfx::ocr::validLanguages(languages)) {
        std::printf("error language %s\n", languages.c_str());
        return 2;
    }
    tesseract::TessBaseAPI api;
    const std::string load = orient ? "osd" : languages;
    if (api.Init(nullptr, load.c_str(), tesseract::OEM_DEFAULT) != 0) {
        std::printf("error language %s\n", missingLanguage(load).c_str());
        std::fflush(stdout);
        return 3;
    }
    // The library starts with the first language alone when others are
    // missing: each one asked for must have loaded.
    std::vector<std::string> loaded;
    api.GetLoadedLanguagesAsVector(&loaded);
    for (std::size_t from = 0; from <= load.size();) {
        std::size_t to = load.find('+', from);
        if (to == std::string::npos)
            to = load.size();
        const std::string one = load.substr(from, to - from);
        if (std::find(loaded.begin(), loaded.end(), one) == loaded.end()) {
            std::printf("error language %s\n", one.c_str());
            std::fflush(stdout);
            return 3;
        }
        from = to + 1;
    }
    // The fax's resolution is given with each page: no guesses reported.
    api.SetVariable("debug_file", "/dev/null");
    api.SetPageSegMode(orient ? tesseract::PSM_OSD_ONLY : tesseract::PSM_AUTO);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int c = std::fgetc(stdin);
        if (c == EOF)
            break;
        std::ungetc(c, stdin);
        Pix* pix = readPage(stdin);
        if (pix == nullptr) {
            std::printf("error input\n");
            std::fflush(stdout);
            return 1;
        }
        const kfx::ocr::PageText page = orient ? orientation(api, pix) : recognise(api, pix);
        pixDestroy(&pix);
        api.Clear();
        const std::string out = kfx::ocr::formatPageText(page);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
