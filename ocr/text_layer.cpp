#include "ocr/text_layer.h"

namespace kfx::ocr {

namespace {

constexpr double kPointsAcross = 72.0 / 204.0; // a pixel's width in points
constexpr double kPointsDown = 72.0 / 196.0;   // a row's height

} // namespace

int uprightTurn(int orientation)
{
    // The recogniser reports how far the page is turned clockwise; turning
    // it back is the turn that remains of a whole one.
    return orientation <= 0 ? 0 : (360 - orientation % 360) % 360;
}

std::vector<exporting::TextLayerWord> textLayerOf(const PageText& page, int turn, unsigned width, unsigned height)
{
    turn = ((turn % 360) + 360) % 360;
    const double pageHeight = height * kPointsDown;
    // A point of the upright picture on the page as stored, in points.
    const auto stored = [&](double x, double y, double& px, double& py) {
        double sx = x, sy = y;
        if (turn == 90) {
            sx = y;
            sy = height - x;
        } else if (turn == 180) {
            sx = width - x;
            sy = height - y;
        } else if (turn == 270) {
            sx = width - y;
            sy = x;
        }
        px = sx * kPointsAcross;
        py = pageHeight - sy * kPointsDown;
    };
    std::vector<exporting::TextLayerWord> words;
    for (const Word& w : page.words) {
        if (w.right <= w.left || w.bottom <= w.top)
            continue;
        exporting::TextLayerWord t;
        t.text = w.text;
        // The baseline runs from the box's left to its right, at the line's
        // baseline where known (so that the words of a line stand on one
        // line, as readers that rebuild lines want), else at the box's
        // foot; the height is measured across it, up to the box's top.
        const int base = w.baseline > w.top && w.baseline <= w.bottom ? w.baseline : w.bottom;
        double x0, y0, x1, y1, xt, yt;
        stored(w.left, base, x0, y0);
        stored(w.right, base, x1, y1);
        stored(w.left, w.top, xt, yt);
        t.left = x0;
        t.bottom = y0;
        t.width = std::abs(x1 - x0) + std::abs(y1 - y0);
        t.height = std::abs(xt - x0) + std::abs(yt - y0);
        // A turn of the page clockwise runs its words counter-clockwise on
        // the page as stored.
        t.angle = turn;
        words.push_back(std::move(t));
    }
    return words;
}

int uprightTurns(const std::string& in, unsigned page, Recogniser& orientation, std::vector<int>& turns)
{
    turns.clear();
    std::vector<PageText> pages;
    const int result = recogniseFax(in.c_str(), page, orientation, pages);
    if (page != 0)
        turns.resize(page - 1, 0); // the page asked for, the others as they are
    for (const PageText& p : pages)
        turns.push_back(uprightTurn(p.orientation));
    return result;
}

FaxRecognition recogniseForOutput(const std::string& in, Recogniser* orientation, Recogniser* text, unsigned page)
{
    FaxRecognition found;
    // The pages' turns first, all pages side by side; then their text,
    // each page recognised upright.
    std::vector<int> turns;
    if (orientation != nullptr) {
        found.result = uprightTurns(in, page, *orientation, turns);
        for (const int turn : turns)
            found.turns.push_back(static_cast<std::uint8_t>(turn / 90));
    }
    if (text == nullptr || found.result != 0)
        return found;
    std::vector<PageText> pages;
    found.result = recogniseFax(in.c_str(), 0, *text, pages, turns);
    if (found.result != 0)
        return found;
    found.extras.resize(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const unsigned number = static_cast<unsigned>(i + 1);
        const int turn = i < turns.size() ? turns[i] : 0;
        const PageText& t = pages[i];
        // The picture as stored: the one recognised, turned back.
        const bool across = turn % 180 != 0;
        exporting::PdfPageExtras& layer = found.extras[i];
        layer.words = textLayerOf(t, turn, across ? t.height : t.width, across ? t.width : t.height);
        found.words += static_cast<unsigned>(layer.words.size());
        if (!layer.words.empty())
            ++found.pagesRecognised;
        else
            found.notes.push_back("page " + std::to_string(number) + ": " +
                                  (t.note.empty() ? std::string("no text found") : t.note));
    }
    return found;
}

} // namespace kfx::ocr
