// From recognised pages to what the outputs carry: a PDF's hidden text
// layer and its pages' turns, and the text command's plain text.
#pragma once

#include "export/writers.h"
#include "ocr/page_text.h"
#include "ocr/recognizer.h"

#include <string>
#include <vector>

namespace kfx::ocr {

// The turn, clockwise, that shows a page upright whose orientation was
// found to be `orientation` (PageText::orientation); 0 when none was found.
int uprightTurn(int orientation);

// The words of a page recognised upright after a clockwise turn of `turn`
// degrees, as a PDF text layer over the page as stored (whose picture was
// width x height before the turn), in points: 204 dots an inch across, 196
// lines down.
std::vector<exporting::TextLayerWord> textLayerOf(const PageText& page, int turn, unsigned width, unsigned height);

// The turn, clockwise in degrees, that shows each page of the fax `in`
// upright (page p at p - 1), found through `orientation`: page `page`
// alone when not 0, the pages before it then 0. 0 or the decode's error
// code.
int uprightTurns(const std::string& in, unsigned page, Recogniser& orientation, std::vector<int>& turns);

struct FaxRecognition {
    int result = 0; // the decode's code: not 0, nothing was recognised
    // A page each, when asked: the quarter turns clockwise that show it
    // upright (as the writers take them), and its PDF text layer.
    std::vector<std::uint8_t> turns;
    std::vector<exporting::PdfPageExtras> extras;
    unsigned pagesRecognised = 0, words = 0;
    std::vector<std::string> notes; // "page 3: blank", a line a page without text
};
// Recognises the fax `in` for a conversion: its pages' turns through
// `orientation` when given (page `page` alone when not 0, the others then
// left unturned), and their text for a PDF's layer through `text` when
// given, each page read upright. The pools may serve other conversions at
// the same time.
FaxRecognition recogniseForOutput(const std::string& in, Recogniser* orientation, Recogniser* text, unsigned page);

} // namespace kfx::ocr
