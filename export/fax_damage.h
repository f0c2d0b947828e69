// What is wrong with a fax, in words a person can act on: the same words in
// the kestrixfax command and in the viewer's window. And which pages of a
// fax cannot be decoded, found before a whole-fax job starts.
#pragma once

#include <string>
#include <vector>

struct TUnpackFax;

namespace kfx::exporting {

// The reason `code` (an engine result) stopped `fileName` at page `page`
// (from 1; 0 when no page was being read). The file is looked at again to
// tell an empty file, a file of another kind, a fax cut short before a page
// and a page whose data ends early apart: "not an APF fax file (the file is
// empty)", "the fax is cut short at page 4", "page 3 is damaged (its data
// ends early)", "the file was removed".
std::string faxProblem(const std::string& fileName, int code, unsigned page);

// A page that does not decode.
struct DamagedPage {
    unsigned page = 0;
    std::string problem; // faxProblem's words
};

// What a walk over pages `first` to `last` of a fax found.
struct FaxDamage {
    std::vector<DamagedPage> pages; // in page order
    // The first page whose header cannot be reached (the fax is cut short
    // there, and no later page can be read); 0 when every page is there.
    unsigned lostFrom = 0;
    // The pages that decode and come before the first damaged one: the part
    // of the fax that can be taken whole.
    unsigned wholeUpTo = 0;
    bool any() const { return !pages.empty(); }
};

// One page of a walk over a fax: decoded with `unpack` (its callbacks and
// options the caller's). On a failure, `code` is the engine's result,
// `problem` faxProblem's words, and `chainEnds` tells that the page's header
// cannot be reached, so no later page can be found either.
struct PageDecode {
    int code = 0;
    std::string problem;
    bool chainEnds = false;
    bool failed() const { return code < 0; }
};
PageDecode decodePage(TUnpackFax& unpack, const std::string& fileName, unsigned page);
// The same of a page decoded elsewhere, whose decode gave `code`: the
// record gives the chain of page headers.
PageDecode pageDecodeOf(TUnpackFax& unpack, const std::string& fileName, unsigned page, int code);

// Decodes pages `first` to `last` (0: the fax's last page) of `fileName` and
// lists those that fail; a page beyond the fax's end is listed as cut short
// and ends the walk. Linear in the fax; nothing is kept but the list.
FaxDamage findDamage(const std::string& fileName, unsigned first = 1, unsigned last = 0);

// Writes the first `pages` pages of `fileName` as a fax of their own to
// `outName` (a copy of the file's bytes up to the end of that page, its
// page count set to `pages`). 0 or a negative engine code.
int copyFirstPages(const std::string& fileName, unsigned pages, const std::string& outName);

// "page 3", "pages 3 and 5", "pages 3, 5 and 7": the damaged pages named.
std::string pagesNamed(const std::vector<DamagedPage>& pages);

} // namespace kfx::exporting
