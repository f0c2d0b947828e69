// Edit > Find: the slim bar under the page (the words to find, Previous and
// Next, what was found, a close button) and what drives it: the fax's text
// read in the background, the matches highlighted over the pages, the steps
// from match to match across pages.
#pragma once

#include "app/text_find.h"
#include "app/text_reading.h"
#include "viewer/qt/fax_viewer_widget.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kfx::app {

class FindBar : public QWidget {
public:
    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* Edit;
    QPushButton* PreviousButton;
    QPushButton* NextButton;
    QLabel* Status;
    QToolButton* CloseButton;

    // Enter and Shift+Enter in the box, the buttons; Escape and the button.
    std::function<void()> onNext, onPrevious, onClose;
    std::function<void(const QString&)> onQuery;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The fax's text and its matches, for the bar and the viewer.
class FaxFinder : public QObject {
public:
    FaxFinder(DUdaDidOvirer& viewer, FindBar& bar, QObject* parent = nullptr);
    ~FaxFinder() override;

    // The recogniser to run (its path); recogniserPath()'s when empty.
    void setProgram(const std::string& program) { program_ = program; }
    // The languages pages are read in ("eng+deu"). Changed while a fax is
    // read, its pages are read again in them: those kept in the cache in
    // them at once, the others through the recogniser.
    void setLanguages(const std::string& languages);
    const std::string& languages() const { return languages_; }
    // The text cache's folder; ocr::textCacheFolder() unless set.
    void setCacheFolder(const std::string& folder) { cacheFolder_ = folder; }

    // Edit > Find: the bar shown, its box ready to type in, the fax's text
    // read if it is not yet.
    void open();
    // The bar hidden and the highlights gone; the reading goes on.
    void close();
    bool isOpen() const;
    void next();
    void previous();
    // Another fax shown, or none: what was read of the last one is let go.
    void faxChanged();
    // The page shown changed: it is read next if it is not yet.
    void pageShown(unsigned page);

    // The words inside the marked area, lines kept; empty when nothing is
    // marked or its page's text is not known.
    std::string markedText() const;

    // For tests and the window.
    const std::vector<std::optional<ocr::PageText>>& texts() const { return texts_; }
    const FindMatches& matches() const { return matches_; }
    bool reading() const { return reading_ != nullptr && !readingDone_; }
    std::optional<std::size_t> currentHighlight() const { return currentHighlight_; }
    const std::string& failure() const { return failed_; }

private:
    void startReading();
    void stopReading();
    void pageRead(unsigned generation, unsigned page, ocr::PageText text, bool fine);
    void queryChanged(const QString& query);
    // The matches found anew, the highlights and the bar following them.
    void refresh();
    void showHighlights(bool reveal);
    void showStatus();
    void step(bool forward);

    DUdaDidOvirer& viewer_;
    FindBar& bar_;
    std::string program_, languages_ = "eng", cacheFolder_;
    std::string fax_; // whose text is read
    unsigned generation_ = 0;
    std::unique_ptr<TextReading> reading_;
    std::vector<std::unique_ptr<TextReading>> retiring_; // stopped, finishing their pages
    bool readingDone_ = false;
    unsigned readingPage_ = 0;
    std::string failed_; // why recognition cannot start
    std::vector<std::optional<ocr::PageText>> texts_;
    std::vector<bool> fine_;
    FindMatches matches_;
    // A query typed goes to its first match as soon as one is found.
    bool goToFirst_ = false;
    std::optional<std::size_t> currentHighlight_;
    unsigned matchPage_ = 0; // the page shown with the last match shown
};

} // namespace kfx::app
