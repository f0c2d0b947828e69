#include "ocr/text_layer.h"

#include "engine/quarter_turn.h"

#include "export/fax_pages.h"

#include <map>
#include <memory>
#include <mutex>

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

PagePicture turned(const PagePicture& picture, int degrees)
{
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees == 0)
        return picture;
    const int quarters = degrees / 90;
    PagePicture out;
    turnedSize(picture.width, picture.height, quarters, out.width, out.height);
    const std::size_t outRow = (out.width + 7) / 8;
    out.rows.resize(outRow * out.height);
    turnBits({picture.rows.data(), picture.width, picture.height, (picture.width + 7) / 8}, quarters,
             out.rows.data(), outRow);
    return out;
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

FaxRecognition recogniseForOutput(const std::string& in, Recogniser* orientation, Recogniser* text, unsigned page)
{
    FaxRecognition found;
    std::unique_ptr<TUnpackFax> r;
    if (const int e = upInitFaxUnpacker(r, nullptr, nullptr); e != 0) {
        found.result = e;
        return found;
    }
    upOptionsOff(*r, ufYield);
    // The pages' turns first, all pages side by side; then their text,
    // each page recognised upright.
    std::vector<int> turns;
    if (orientation != nullptr) {
        std::vector<PageText> pages;
        found.result = recogniseFax(in.c_str(), page, *orientation, pages);
        if (page != 0)
            turns.resize(page - 1, 0); // the page asked for, the others as they are
        for (const PageText& p : pages)
            turns.push_back(uprightTurn(p.orientation));
        for (const int turn : turns)
            found.turns.push_back(static_cast<std::uint8_t>(turn / 90));
    }
    if (text == nullptr)
        return found;
    std::mutex m;
    std::map<unsigned, PageText> texts;
    std::map<unsigned, std::pair<unsigned, unsigned>> sizes;
    PageGroup reader(*text); // after what its pages fill in: it waits for them first
    if (found.result == 0)
        found.result = exporting::forEachPage(*r, in.c_str(), [&](const RasterPage& p, unsigned number, unsigned) {
            const int turn = number - 1 < turns.size() ? turns[number - 1] : 0;
            PagePicture picture = pictureOf(p);
            {
                std::lock_guard lock(m);
                sizes[number] = {picture.width, picture.height};
            }
            reader.submit(turned(picture, turn), [&, number](PageText&& t) {
                std::lock_guard lock(m);
                texts[number] = std::move(t);
            });
            return 0;
        });
    reader.wait();
    if (found.result != 0)
        return found;
    found.extras.resize(sizes.size());
    for (const auto& [number, size] : sizes) {
        exporting::PdfPageExtras& layer = found.extras[number - 1];
        const int turn = number - 1 < turns.size() ? turns[number - 1] : 0;
        const PageText& t = texts[number];
        layer.words = textLayerOf(t, turn, size.first, size.second);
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
