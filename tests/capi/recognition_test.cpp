// Text recognition through the C interface: faxes of known text, rendered by
// Ghostscript and packed by the command, read back as text and word boxes
// where the words were drawn, their pages' turns found, made searchable;
// what is missing said with the package to install; and the recogniser
// found beside the library, wherever the library lies.
#include "kestrixfax/kestrixfax.h"

#include "rendered_fax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using kfx::test::CommandResult;
using kfx::test::Drawn;
using kfx::test::renderFax;
using kfx::test::haveTool;
using kfx::test::runCommand;
using kfx::test::TempDir;

const std::string kBin = KESTRIXFAX_BIN;
const std::string kRecogniser = RECOGNISER; // empty when it is not built

// The first line of page 1 as drawn below; the text read from page 1 must begin with it, and each
// page of the searchable PDF must hold it, page 2 only once it has been turned upright.
const std::string kSentence = "Quarterly invoice for the harbour office";

// Page 1 upright, page 2 the same upside down.
const char* const kPages = R"(
/paragraph {
  700 [(Quarterly) (invoice) (for) (the) (harbour) (office)] line
  670 [(Payment) (reached) (us) (on) (Tuesday) (morning)] line
  640 [(Please) (keep) (this) (receipt) (with) (your) (records)] line
  610 [(Orientation) (is) (found) (from) (the) (shapes) (of) (letters)] line
} def
paragraph next
gsave 306 396 translate 180 rotate -306 -396 translate paragraph grestore next
)";

// State shared by every recognition test, built once through fixture(); when `ready` is false,
// `why` says which build or tool is missing, or why rendering failed, and the tests skip with it.
struct Fixture {
    TempDir dir;
    std::vector<Drawn> drawn; // of page 1
    std::string fine, normal;
    bool ready = false;
    std::string why;

    // Renders the pages at `resolution` and packs them; the words of page 1
    // go to `drawn`.
    bool make(const std::string& name, const std::string& resolution, bool normalPages)
    {
        // renderFax answers an empty string on success and a reason otherwise, so the reason is
        // kept in `why` for the skip message.
        std::vector<Drawn> boxes;
        why = renderFax(dir, kBin, name, kPages, resolution, normalPages, &boxes);
        // Cleared on each call, so `drawn` holds page 1 of the last fax made; its boxes are in
        // points, so they serve both resolutions alike.
        drawn.clear();
        for (const Drawn& d : boxes)
            if (d.page == 1)
                drawn.push_back(d);
        return why.empty();
    }

    Fixture()
    {
        // Both the recogniser's build and its presence as an executable are needed; an empty path
        // means it was not built.
        if (kRecogniser.empty() || ::access(kRecogniser.c_str(), X_OK) != 0) {
            why = "the text recogniser is not built (Tesseract's library missing)";
            return;
        }
        if (!haveTool("gs") || !haveTool("pdftotext") || !haveTool("pdfinfo")) {
            why = "needs gs, pdftotext and pdfinfo";
            return;
        }
        // && stops at the first failure, so a failed normal fax leaves `why` naming it and the
        // fine fax is not rendered.
        ready = make("normal", "204x98", true) && make("fine", "204x196", false);
        // The paths are set even when not ready; every test checks `ready` before using them.
        fine = dir.path("fine.apf");
        normal = dir.path("normal.apf");
    }
};

// A function-local static, so the faxes are rendered once per process, at the first test that
// asks, and not at all when only other tests run.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// GTEST_SKIP returns from the enclosing function, so this must be used at the top level of a test
// body, not in a helper.
#define NEED_FIXTURE()                                                                                                 \
    do {                                                                                                               \
        if (!fixture().ready)                                                                                          \
            GTEST_SKIP() << fixture().why;                                                                             \
    } while (0)

// The open is checked with EXPECT, not ASSERT, so a failed open is recorded and `fax` stays null
// for the test to meet.
struct Handle {
    kfx_fax* fax = nullptr;
    explicit Handle(const std::string& path) { EXPECT_EQ(kfx_open_path(&fax, path.c_str()), KFX_OK) << path; }
    ~Handle() { kfx_close(fax); }
};

struct PageTextHolder {
    kfx_page_text* text = nullptr;
    ~PageTextHolder() { kfx_free_page_text(text); }
};

TEST(CapiRecognition, TextAndWordBoxesInThePixelsOfThePageAsStored)
{
    NEED_FIXTURE();
    struct Case {
        const char* name;
        std::string fax;
        double yDpi; // rows an inch, as stored
    } cases[] = {{"fine", fixture().fine, 196}, {"normal", fixture().normal, 98}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h(c.fax);
        PageTextHolder read;
        ASSERT_EQ(kfx_recognise_page(h.fax, 1, nullptr, &read.text), KFX_OK) << kfx_message(h.fax);
        const kfx_page_text& t = *read.text;
        EXPECT_EQ(t.first_page, 1u);
        EXPECT_EQ(t.page_count, 1u);
        const std::string text(t.text, t.text_size);
        EXPECT_EQ(std::strlen(t.text), t.text_size);
        EXPECT_EQ(text.rfind(kSentence + "\n", 0), 0u) << text;
        // The last 9 characters: "letters" (7), the newline ending the line, then the form feed
        // ending the page.
        EXPECT_EQ(text.substr(text.size() - 9), "letters\n\f") << "the page's last line, then a form feed";
        // Page 1 has 6 + 6 + 7 + 8 = 27 words drawn; at least 20 must be read.
        ASSERT_GE(t.word_count, 20u);
        EXPECT_STREQ(t.words[0].text, "Quarterly");
        EXPECT_TRUE(t.words[0].flags & KFX_WORD_LINE_START);
        EXPECT_TRUE(t.words[0].flags & KFX_WORD_PARAGRAPH_START);
        // Every word drawn is read with its box where its ink is, in the
        // rows as stored (a normal page's are half as many), within a few
        // pixels.
        std::string misplaced;
        for (const Drawn& d : fixture().drawn) {
            // Points to stored pixels: PDF y grows upward from a 792-point page bottom, stored
            // rows grow downward. For example y1 = 710 gives (792 - 710) * 196 / 72 ≈ 223 rows on
            // a fine page and ≈ 112 on a normal one; x0 = 72 gives 204 columns at both.
            const double want[] = {d.x0 * 204 / 72, (792 - d.y1) * c.yDpi / 72, d.x1 * 204 / 72,
                                   (792 - d.y0) * c.yDpi / 72};
            bool found = false;
            for (std::size_t i = 0; i < t.word_count && !found; ++i) {
                const kfx_word& w = t.words[i];
                const double have[] = {double(w.left), double(w.top), double(w.right), double(w.bottom)};
                // A word matches only with the same text, on page 1, with a confidence no above
                // 100, and all four edges within 4 pixels of the drawn box.
                found = d.text == w.text && w.page == 1 && w.confidence <= 100;
                for (int k = 0; k < 4; ++k)
                    found = found && std::abs(have[k] - want[k]) <= 4;
            }
            // Each word with no match is listed, so a failure names every misplaced word at once.
            if (!found)
                misplaced += " " + d.text;
        }
        EXPECT_EQ(misplaced, "");
    }
}

TEST(CapiRecognition, OrientationOfUprightAndUpsideDownPages)
{
    NEED_FIXTURE();
    Handle h(fixture().fine);
    const int want[] = {0, 180};
    for (std::uint32_t page = 1; page <= 2; ++page) {
        // A value neither 0 nor 180, so a call that left it untouched would fail the check.
        int degrees = -2;
        ASSERT_EQ(kfx_page_orientation(h.fax, page, &degrees), KFX_OK) << kfx_message(h.fax);
        EXPECT_EQ(degrees, want[page - 1]) << "page " << page;
    }
    int degrees = 0;
    // Page 3 does not exist; the output is still written, as KFX_ORIENTATION_UNKNOWN.
    EXPECT_EQ(kfx_page_orientation(h.fax, 3, &degrees), KFX_ERR_NO_PAGE);
    EXPECT_EQ(degrees, KFX_ORIENTATION_UNKNOWN);
}

TEST(CapiRecognition, SearchablePdfWithTheUpsideDownPageTurnedUpright)
{
    NEED_FIXTURE();
    Handle h(fixture().fine);
    kfx_convert_options o;
    kfx_convert_options_init(&o);
    // Page 2 is stored upside down, so auto_rotate must turn it and recognition must read it
    // upright for the sentence to be found there.
    o.ocr = 1;
    o.auto_rotate = 1;
    o.languages = "eng";
    const std::string pdf = fixture().dir.path("searchable.pdf");
    ASSERT_EQ(kfx_convert_to_file(h.fax, &o, pdf.c_str()), KFX_OK) << kfx_message(h.fax);
    for (int page = 1; page <= 2; ++page) {
        // Each page is extracted alone, so the sentence must come from that page's own text layer.
        const CommandResult text = runCommand("pdftotext -f " + std::to_string(page) + " -l " +
                                              std::to_string(page) + " " + pdf + " -");
        EXPECT_NE(text.out.find(kSentence), std::string::npos) << "page " << page << ": " << text.out;
    }
    const CommandResult info = runCommand("pdfinfo -f 1 -l 2 " + pdf);
    // The spacing matches pdfinfo's per-page lines; page 2 must carry a rotation of 180 and page 1
    // none.
    EXPECT_NE(info.out.find("Page    1 rot:   0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page    2 rot:   180"), std::string::npos) << info.out;
}

TEST(CapiRecognition, WhatIsMissingOrWrongIsSaid)
{
    NEED_FIXTURE();
    Handle h(fixture().fine);
    const std::string tif = fixture().dir.path("x.tif"), pdf = fixture().dir.path("x.pdf");
    struct Case {
        const char* name;
        bool convert; // else recognise
        const char* languages;
        const char* out;
        std::uint32_t page;
        int status;
        std::string says;
    } cases[] = {
        {"missing language", false, "zzz", nullptr, 1, KFX_ERR_NO_LANGUAGE,
         "the text recognition data of language 'zzz' is not installed: install the package tesseract-ocr-zzz"},
        {"one of two missing", false, "eng+zzz_old", nullptr, 1, KFX_ERR_NO_LANGUAGE,
         "install the package tesseract-ocr-zzz-old"},
        {"no language list", false, "../etc", nullptr, 1, KFX_ERR_ARGUMENT, "'../etc' is not a list of languages"},
        {"no such page", false, "eng", nullptr, 3, KFX_ERR_NO_PAGE, "page 3 requested, the fax has 2 pages"},
        {"converting, missing language", true, "deu+zzz", pdf.c_str(), 0, KFX_ERR_NO_LANGUAGE,
         "install the package tesseract-ocr-"},
        {"converting, no language list", true, "eng deu", pdf.c_str(), 0, KFX_ERR_ARGUMENT,
         "'eng deu' is not a list of languages"},
        {"text layer of a TIFF", true, "eng", tif.c_str(), 0, KFX_ERR_ARGUMENT, "--ocr goes with PDF outputs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = KFX_OK;
        if (c.convert) {
            kfx_convert_options o;
            kfx_convert_options_init(&o);
            o.ocr = 1;
            o.languages = c.languages;
            // Compares contents, so only the case whose output is the TIFF path asks for TIFF.
            o.format = c.out == tif ? KFX_FORMAT_TIFF : KFX_FORMAT_PDF;
            status = kfx_convert_to_file(h.fax, &o, c.out);
            // A refused conversion must leave no output file behind.
            EXPECT_FALSE(std::filesystem::exists(c.out));
        } else {
            kfx_recognise_options o;
            kfx_recognise_options_init(&o);
            o.languages = c.languages;
            // Set to a non-null address so the check below proves the call writes nullptr on
            // failure.
            kfx_page_text* text = reinterpret_cast<kfx_page_text*>(&o); // overwritten on failure
            status = kfx_recognise_page(h.fax, c.page, &o, &text);
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(status, c.status) << kfx_message(h.fax);
        EXPECT_NE(std::string(kfx_message(h.fax)).find(c.says), std::string::npos) << kfx_message(h.fax);
    }
}

// A copy of the library in a folder of its own looks for the recogniser
// beside itself (../ocr/), not beside the program that loaded it: with
// none there (and none installed) it says what to install; with one there
// it runs it.
TEST(CapiRecognition, RecogniserIsFoundBesideTheLibrary)
{
    if (kRecogniser.empty() || ::access(kRecogniser.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the text recogniser is not built";
    namespace fs = std::filesystem;
    const TempDir dir;
    fs::create_directories(dir.path("tree/capi"));
    // The copy lies in tree/capi, so the recogniser beside it is looked for in tree/ocr.
    const std::string copy = dir.path("tree/capi/libkestrixfax.so.0");
    // canonical resolves a link, so the library file itself is copied, not a link to it.
    fs::copy_file(fs::canonical(LIBRARY), copy);
    const std::string fax = dir.path("blank.apf");
    {
        // A binary PBM of 8 by 8 pixels: the header, then 8 rows of one byte each, all zero, so
        // the page is white.
        kfx::test::Bytes pbm = {'P', '4', '\n', '8', ' ', '8', '\n'};
        pbm.resize(pbm.size() + 8, 0);
        dir.write("blank.pbm", pbm);
        ASSERT_EQ(runCommand(kBin + " pack " + dir.path("blank.pbm") + " " + fax).status, 0);
    }
    // RTLD_LOCAL keeps the copy's symbols from standing in for the linked library's; the calls
    // below go through dlsym, so each reaches the copy.
    void* lib = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    const auto open = reinterpret_cast<decltype(&kfx_open_path)>(::dlsym(lib, "kfx_open_path"));
    const auto recognise = reinterpret_cast<decltype(&kfx_recognise_page)>(::dlsym(lib, "kfx_recognise_page"));
    const auto message = reinterpret_cast<decltype(&kfx_message)>(::dlsym(lib, "kfx_message"));
    const auto close = reinterpret_cast<decltype(&kfx_close)>(::dlsym(lib, "kfx_close"));
    ASSERT_TRUE(open && recognise && message && close);
    kfx_fax* h = nullptr;
    ASSERT_EQ(open(&h, fax.c_str()), KFX_OK);
    kfx_recognise_options o;
    kfx_recognise_options_init(&o);
    o.languages = "zzz"; // a language nobody has: the recogniser answers at once
    kfx_page_text* text = nullptr;
    // Only with no recogniser installed can the copy be expected to find none.
    if (::access(INSTALLED_RECOGNISER, X_OK) != 0) {
        EXPECT_EQ(recognise(h, 1, &o, &text), KFX_ERR_NO_RECOGNISER);
        EXPECT_STREQ(message(h), "text recognition is not installed: install the package kestrixfax-ocr");
    }
    fs::create_directories(dir.path("tree/ocr"));
    // A recogniser now lies beside the copy; the same open handle finds it, and it refuses the
    // unknown language.
    fs::create_symlink(kRecogniser, dir.path("tree/ocr/kestrixfax-ocr"));
    EXPECT_EQ(recognise(h, 1, &o, &text), KFX_ERR_NO_LANGUAGE) << message(h);
    EXPECT_EQ(text, nullptr);
    // Closed through the copy's own function, before the copy is unloaded.
    close(h);
    ::dlclose(lib);
}

} // namespace
