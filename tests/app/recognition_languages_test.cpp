// The languages Find may recognise in: those whose data is installed, found
// where the recognition library looks (TESSDATA_PREFIX honoured as it
// does), the one chosen when none is kept, and the list the dialog offers
// and makes.
#include "ocr/recognition_languages.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using kfx::ocr::LanguageOffer;
using kfx::test::TempDir;

namespace {

// Sets an environment variable for a scope, then puts back what was.
class ScopedEnv {
public:
    // Remembers the variable's value before changing it; a null value unsets the variable instead
    // of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* was = std::getenv(name))
            was_ = was;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Only the name's pointer is kept, so the string it points to must outlive this object.
    ~ScopedEnv()
    {
        if (was_)
            setenv(name_, was_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was unset before, so the destructor unsets it rather than setting an
    // empty value.
    std::optional<std::string> was_;
};

} // namespace

TEST(RecognitionLanguages, InstalledAreTheDataFilesWithoutOrientation)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path("tessdata/configs"));
    std::filesystem::create_directories(dir.path("other"));
    // The files are written empty: only their names decide what counts as a language here.
    for (const char* name : {"tessdata/eng.traineddata", "tessdata/deu.traineddata", "tessdata/osd.traineddata",
                             "tessdata/chi_sim.traineddata", "tessdata/pdf.ttf", "tessdata/eng.traineddata.bak",
                             "tessdata/.traineddata", "tessdata/bad name.traineddata", "other/eng.traineddata",
                             "other/fra.traineddata"})
        dir.write(name, {});
    // Sorted by name, with osd, other suffixes, an empty stem and a name with a space all left
    // out.
    const std::vector<std::string> want = {"chi_sim", "deu", "eng"};
    EXPECT_EQ(kfx::ocr::installedLanguages({dir.path("tessdata")}), want);
    // Eng lies in both folders yet appears once, and fra from the second folder joins the sorted
    // list.
    EXPECT_EQ(kfx::ocr::installedLanguages({dir.path("tessdata"), dir.path("other")}),
              (std::vector<std::string>{"chi_sim", "deu", "eng", "fra"}))
        << "each once, from every folder";
    EXPECT_TRUE(kfx::ocr::installedLanguages({dir.path("missing")}).empty());

    {
        // The library's own variable names the data's folder: it alone counts.
        const ScopedEnv prefix("TESSDATA_PREFIX", dir.path("tessdata").c_str());
        EXPECT_EQ(kfx::ocr::languageDataFolders(), std::vector<std::string>{dir.path("tessdata")});
        EXPECT_EQ(kfx::ocr::installedLanguages(), want);
    }
    // With the variable unset, every default folder must start with the system prefix and end in
    // "/tessdata"; an empty list also passes.
    const ScopedEnv none("TESSDATA_PREFIX", nullptr);
    for (const std::string& folder : kfx::ocr::languageDataFolders()) {
        // rfind from position 0 tests for a prefix, and the 9 below is the length of "/tessdata".
        EXPECT_EQ(folder.rfind("/usr/share/tesseract-ocr/", 0), 0u) << folder;
        EXPECT_EQ(folder.substr(folder.size() - 9), "/tessdata") << folder;
    }
}

TEST(RecognitionLanguages, ChosenOfferedAndTicked)
{
    struct Chosen {
        const char* name;
        std::string kept;
        std::vector<std::string> installed;
        std::string want;
    };
    // A well-formed kept choice wins even when not installed; only an empty or malformed one falls
    // back to eng, then to the first installed.
    const Chosen chosen[] = {
        {"kept", "deu+eng", {"eng"}, "deu+eng"},
        {"kept, though not installed: the recogniser names its package", "fra", {"eng"}, "fra"},
        {"none kept: eng", "", {"deu", "eng"}, "eng"},
        {"none kept, no eng: the first installed", "", {"deu", "fra"}, "deu"},
        {"none kept, none installed: eng, for the recogniser to ask for", "", {}, "eng"},
        {"kept badly", "../x", {"deu"}, "deu"},
    };
    for (const Chosen& c : chosen)
        EXPECT_EQ(kfx::ocr::chosenLanguages(c.kept, c.installed), c.want) << c.name;

    // The second flag follows installed and the third follows chosen; the list is the sorted union
    // of both.
    EXPECT_EQ(kfx::ocr::languageOffers({"deu", "eng"}, "fra+eng"),
              (std::vector<LanguageOffer>{{"deu", true, false}, {"eng", true, true}, {"fra", false, true}}))
        << "one chosen but not installed is offered, to be let go";

    struct Ticked {
        const char* name;
        std::string before;
        std::vector<std::string> ticked;
        std::string want;
    };
    // Kept languages stay in their earlier order and newly ticked ones follow: "eng+deu" with deu
    // and fra ticked keeps deu, then appends fra.
    const Ticked ticked[] = {
        {"as before", "eng+deu", {"deu", "eng"}, "eng+deu"},
        {"one added after those kept", "eng", {"deu", "eng"}, "eng+deu"},
        {"the first let go", "eng+deu", {"deu", "fra"}, "deu+fra"},
        {"none", "eng", {}, ""},
    };
    for (const Ticked& t : ticked)
        EXPECT_EQ(kfx::ocr::tickedLanguages(t.before, t.ticked), t.want) << t.name;
}
