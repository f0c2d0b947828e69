/*
 * Finds the recognition languages installed and converts between the '+'-joined list kept for the
 * user and lists of separate names. languageDataFolders picks the folders and installedLanguages
 * scans them for NAME.traineddata files. chosenLanguages falls back when the kept list is not
 * valid. languageOffers and tickedLanguages turn the chosen list into ticked entries and back. No
 * state is shared between calls.
 */
#include "ocr/recognition_languages.h"

#include "ocr/page_text.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string_view>

namespace kfx::ocr {

namespace {

constexpr const char* kDataRoot = "/usr/share/tesseract-ocr";

// The names of the entries of `folder`; none when it cannot be read.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    // readdir also yields "." and ".."; callers drop them by name or by the suffix test.
    while (const dirent* d = readdir(dir))
        names.emplace_back(d->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// "eng+deu" from its languages, and back.
std::string joinLanguages(const std::vector<std::string>& languages)
{
    std::string out;
    for (const std::string& l : languages) {
        if (!out.empty())
            out += '+';
        out += l;
    }
    return out;
}

std::vector<std::string> splitLanguages(const std::string& languages)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= lets the piece after the last '+' be taken, and end > start skips empty pieces:
    // "eng++deu" gives eng and deu, and "" gives nothing.
    while (start <= languages.size()) {
        const std::size_t end = std::min(languages.find('+', start), languages.size());
        if (end > start)
            out.push_back(languages.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

std::vector<std::string> languageDataFolders()
{
    // The library takes a set TESSDATA_PREFIX as the folder of the data.
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // A set prefix replaces the versioned folders entirely.
    if (prefix != nullptr && prefix[0] != '\0')
        return {prefix};
    std::vector<std::string> folders;
    // Every other entry becomes VERSION/tessdata; one that is not a folder simply yields no names
    // in installedLanguages.
    for (const std::string& version : entriesOf(kDataRoot))
        if (version != "." && version != "..")
            folders.push_back(std::string(kDataRoot).append("/").append(version).append("/tessdata"));
    return folders;
}

std::vector<std::string> installedLanguages(const std::vector<std::string>& folders)
{
    constexpr std::string_view kSuffix = ".traineddata";
    std::vector<std::string> languages;
    for (const std::string& folder : folders)
        for (const std::string& name : entriesOf(folder)) {
            if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
                continue;
            const std::string language = name.substr(0, name.size() - kSuffix.size());
            if (language != "osd" && language.find('+') == std::string::npos && validLanguages(language))
                languages.push_back(language);
        }
    std::sort(languages.begin(), languages.end());
    // The same language can lie in several version folders; sorting and then dropping equal
    // neighbours keeps each name once.
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

std::vector<std::string> installedLanguages()
{
    return installedLanguages(languageDataFolders());
}

std::string chosenLanguages(const std::string& kept, const std::vector<std::string>& installed)
{
    // A valid kept list is returned even when its languages are not installed; languageOffers then
    // shows those as not installed.
    if (validLanguages(kept))
        return kept;
    if (installed.empty() || std::find(installed.begin(), installed.end(), "eng") != installed.end())
        return "eng";
    return installed.front();
}

std::vector<LanguageOffer> languageOffers(const std::vector<std::string>& installed, const std::string& chosen)
{
    const std::vector<std::string> picked = splitLanguages(chosen);
    std::vector<LanguageOffer> offers;
    for (const std::string& l : installed)
        offers.push_back({l, true, std::find(picked.begin(), picked.end(), l) != picked.end()});
    // Chosen names missing from installed are added once each, with installed false, so they can
    // be unticked; a name repeated in chosen is caught by the none_of test.
    for (const std::string& l : picked)
        if (std::none_of(offers.begin(), offers.end(), [&](const LanguageOffer& o) { return o.name == l; }))
            offers.push_back({l, false, true});
    return offers;
}

std::string tickedLanguages(const std::string& before, const std::vector<std::string>& ticked)
{
    std::vector<std::string> out;
    const auto add = [&](const std::string& l) {
        if (std::find(out.begin(), out.end(), l) == out.end())
            out.push_back(l);
    };
    // For example, before "deu+eng" and ticked {eng, fra, deu} give deu and eng from before, then
    // fra, so "deu+eng+fra"; add drops repeats.
    for (const std::string& l : splitLanguages(before))
        if (std::find(ticked.begin(), ticked.end(), l) != ticked.end())
            add(l);
    for (const std::string& l : ticked)
        add(l);
    return joinLanguages(out);
}

} // namespace kfx::ocr
