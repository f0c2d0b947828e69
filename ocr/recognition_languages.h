// The languages text recognition can read here: those whose recognition
// data (Tesseract's NAME.traineddata) is installed, found where the
// recogniser's library looks for it.
#pragma once

#include <string>
#include <vector>

namespace kfx::ocr {

// The folders that hold the recognition data: $TESSDATA_PREFIX when it is
// set (the folder itself, as the library takes it), else every
// /usr/share/tesseract-ocr/VERSION/tessdata there is.
std::vector<std::string> languageDataFolders();

// The languages whose data lies in `folders`: each NAME.traineddata's NAME,
// sorted, each once, without "osd" (orientation, no language) and without
// names that are no language name (validLanguages).
std::vector<std::string> installedLanguages(const std::vector<std::string>& folders);
// Those of languageDataFolders().
std::vector<std::string> installedLanguages();

// The languages Find reads in: `kept` when it is a list of languages, else
// eng when its data is installed (or nothing is, so that the recogniser
// says what to install), else the first installed.
std::string chosenLanguages(const std::string& kept, const std::vector<std::string>& installed);

// The languages to offer: those installed, then those of `chosen` that are
// not (so that they can be let go), each with whether it is installed and
// whether it is chosen.
struct LanguageOffer {
    std::string name;
    bool installed = false;
    bool chosen = false;
    bool operator==(const LanguageOffer&) const = default;
};
std::vector<LanguageOffer> languageOffers(const std::vector<std::string>& installed, const std::string& chosen);

// The languages ticked, as the recogniser takes them: those of `before`
// still ticked first, in their order (the first leads), then the others in
// the order ticked gives. Empty when none is ticked.
std::string tickedLanguages(const std::string& before, const std::vector<std::string>& ticked);

} // namespace kfx::ocr
