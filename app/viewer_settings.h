// What the viewer keeps between runs, in the user's configuration folder:
// the default directory (the 180-byte record of KestrixView.cfg), and the
// recent files, the window's place, the pages' layout and the languages of
// text recognition (kestrixfax-viewer.ini beside it).
#pragma once

#include "app/view_logic.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace kfx::app {

class ViewerSettings {
public:
    // The settings in `folder`, by default the user's configuration folder.
    explicit ViewerSettings(std::string folder = settingsFolder());

    // The default directory kept; empty when none is.
    std::string defaultDirectory() const;
    // Keeps `folder` as the default directory. Nothing when kept, else the
    // message that says why not: a name the record cannot hold is refused,
    // not cut into another folder's name.
    std::optional<std::string> saveDefaultDirectory(const std::string& folder) const;

    // The faxes opened last, the most recent first, kRecentFiles at most.
    std::vector<std::string> recentFiles() const;
    // Puts `path` (a whole path) first in the list.
    void addRecent(const std::string& path) const;
    void clearRecent() const;

    // The folder the last print to a file went to; empty when none.
    std::string printFolder() const;
    void setPrintFolder(const std::string& folder) const;

    // How the viewer lays out the pages: every page one under another, and
    // two side by side. Both off when not kept.
    bool continuousView() const;
    void setContinuousView(bool on) const;
    bool twoPages() const;
    void setTwoPages(bool on) const;

    // The languages Find recognises pages in ("eng+deu"); empty when not
    // kept.
    std::string recognitionLanguages() const;
    void setRecognitionLanguages(const std::string& languages) const;

    // The window's size and place as Qt saves them; empty when not kept.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry) const;

private:
    std::unique_ptr<QSettings> ini() const;
    std::string folder_;
};

} // namespace kfx::app
