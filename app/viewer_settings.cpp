/*
 * Keeps the viewer's settings in two files under the folder given at construction: the default
 * directory goes through readSettings and writeSettings as the fixed 180-byte record, and
 * everything else goes into an INI file through QSettings. Every accessor opens its own QSettings
 * through ini(), so the folder is the only state held between calls, and a value written by
 * another ViewerSettings on the same folder is seen by the next call. Getters give empty or false
 * when a key is missing.
 */
#include "app/viewer_settings.h"

#include "errors/exceptions.h"

#include <QSettings>
#include <QStringList>

namespace kfx::app {

namespace {
// QSettings splits each key at the slash in the INI file, so "recent/files" is the key files in
// the [recent] section.
constexpr const char* kRecentKey = "recent/files";
constexpr const char* kGeometryKey = "window/geometry";
constexpr const char* kPrintFolderKey = "print/folder";
constexpr const char* kContinuousKey = "view/continuous";
constexpr const char* kTwoPagesKey = "view/twoPages";
constexpr const char* kLanguagesKey = "find/languages";
} // namespace

ViewerSettings::ViewerSettings(std::string folder) : folder_(std::move(folder)) {}

// A fresh object each time: what another window kept is seen at once.
std::unique_ptr<QSettings> ViewerSettings::ini() const
{
    // QSettings writes unsaved changes when it is destroyed, so a setValue through this temporary
    // reaches the file when the unique_ptr dies at the end of the caller's statement.
    return std::make_unique<QSettings>(QString::fromStdString(folder_ + "/kestrixfax-viewer.ini"),
                                       QSettings::IniFormat);
}

std::string ViewerSettings::defaultDirectory() const
{
    std::string directory;
    // The false return of readSettings is not looked at; `directory` starts empty, which is what
    // the header promises when nothing is kept.
    readSettings(directory, folder_);
    return directory;
}

std::optional<std::string> ViewerSettings::saveDefaultDirectory(const std::string& folder) const
{
    // The record keeps a terminating NUL in its 180 bytes, so 179 characters is the longest name
    // taken: a 180-character folder is refused here rather than cut.
    if (folder.size() >= kBufferSize)
        return "The folder " + folder + " cannot be the default directory: its name is longer than " +
               std::to_string(kBufferSize - 1) + " characters. Choose a folder with a shorter name.";
    // writeSettings gives 0 on success, so any nonzero value is an error; it is passed to ErrorMsg
    // negated.
    if (const int e = writeSettings(folder, folder_))
        return "The default directory could not be saved in " + folder_ + "/" + kSettingsFileName + ": " +
               ErrorMsg(-e);
    return std::nullopt;
}

std::vector<std::string> ViewerSettings::recentFiles() const
{
    std::vector<std::string> list;
    // Blank entries are skipped and the list stops at kRecentFiles (8), so an edited file with
    // more names still gives at most 8; a missing key gives an empty list.
    for (const QString& name : ini()->value(kRecentKey).toStringList())
        if (!name.isEmpty() && list.size() < kRecentFiles)
            list.push_back(name.toStdString());
    return list;
}

void ViewerSettings::addRecent(const std::string& path) const
{
    QStringList names;
    // The free function is named in full so that the member of the same name is not called. The
    // stored list is read first and the whole new list written back, leaving `path` once, at the
    // front.
    for (const std::string& name : kfx::app::addRecent(recentFiles(), path))
        names << QString::fromStdString(name);
    ini()->setValue(kRecentKey, names);
}

void ViewerSettings::clearRecent() const
{
    // Removing the key makes recentFiles return an empty list.
    ini()->remove(kRecentKey);
}

std::string ViewerSettings::printFolder() const
{
    return ini()->value(kPrintFolderKey).toString().toStdString();
}

void ViewerSettings::setPrintFolder(const std::string& folder) const
{
    ini()->setValue(kPrintFolderKey, QString::fromStdString(folder));
}

bool ViewerSettings::continuousView() const
{
    return ini()->value(kContinuousKey, false).toBool();
}

void ViewerSettings::setContinuousView(bool on) const
{
    ini()->setValue(kContinuousKey, on);
}

bool ViewerSettings::twoPages() const
{
    return ini()->value(kTwoPagesKey, false).toBool();
}

void ViewerSettings::setTwoPages(bool on) const
{
    ini()->setValue(kTwoPagesKey, on);
}

std::string ViewerSettings::recognitionLanguages() const
{
    return ini()->value(kLanguagesKey).toString().toStdString();
}

void ViewerSettings::setRecognitionLanguages(const std::string& languages) const
{
    ini()->setValue(kLanguagesKey, QString::fromStdString(languages));
}

QByteArray ViewerSettings::windowGeometry() const
{
    return ini()->value(kGeometryKey).toByteArray();
}

void ViewerSettings::setWindowGeometry(const QByteArray& geometry) const
{
    ini()->setValue(kGeometryKey, geometry);
}

} // namespace kfx::app
