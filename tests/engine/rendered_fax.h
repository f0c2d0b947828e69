// Faxes of known text for the recognition tests: PostScript rendered by
// Ghostscript into PBM pages at a fax resolution, each word's ink box
// printed as it is drawn, and the pages packed by the command.
#pragma once

#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kfx::test {

// A word as Ghostscript drew it: its ink's box in points from the page's foot.
struct Drawn {
    unsigned page = 0;
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// PostScript that draws lines of words and prints each word's ink box:
// `Y [(word) ...] line` draws a line at Y points, `next` ends a page.
inline const char* const kWordBoxProlog = R"(%!PS
/pr { 32 string cvs print ( ) print } def
/pageno 1 def
/word { /w exch def
  gsave currentpoint newpath moveto w true charpath flattenpath pathbbox grestore
  /ury exch def /urx exch def /lly exch def /llx exch def
  (BOX ) print pageno pr llx pr lly pr urx pr ury pr w print (\n) print
  w show ( ) show } def
/line { exch 72 exch moveto { word } forall } def
/next { showpage /pageno pageno 1 add def } def
/Times-Roman findfont 16 scalefont setfont
)";

// Renders `ps` after the prolog at `resolution` ("204x196", or "204x98"
// for normal pages) into the pages of dir/NAME.apf, packed by the command
// `kestrixfax`; the words drawn go to `boxes` when given. Empty, or why
// the fax could not be made.
inline std::string renderFax(const TempDir& dir, const std::string& kestrixfax, const std::string& name,
                             const std::string& ps, const std::string& resolution, bool normalPages,
                             std::vector<Drawn>* boxes)
{
    const std::string source = dir.path(name + ".ps");
    std::ofstream(source) << kWordBoxProlog << ps;
    const std::string size = normalPages ? "-g1728x1078" : "-g1728x2156";
    const CommandResult r = runCommand("cd " + dir.path("") + " && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r" +
                                       resolution + " " + size + " -sOutputFile=" + name + "-%d.pbm " + source);
    if (r.status != 0)
        return "gs failed: " + r.out;
    if (boxes != nullptr) {
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream f(line);
            std::string tag;
            Drawn d;
            if (f >> tag >> d.page >> d.x0 >> d.y0 >> d.x1 >> d.y1 >> d.text && tag == "BOX")
                boxes->push_back(d);
        }
    }
    std::string pages;
    for (int i = 1; std::filesystem::exists(dir.path(name + "-" + std::to_string(i) + ".pbm")); ++i)
        pages.append(" ").append(dir.path(name + "-" + std::to_string(i) + ".pbm"));
    const CommandResult packed =
        runCommand(kestrixfax + " pack " + (normalPages ? "--normal " : "") + pages + " " + dir.path(name + ".apf"));
    if (packed.status != 0)
        return "pack failed: " + packed.out;
    return "";
}

} // namespace kfx::test
