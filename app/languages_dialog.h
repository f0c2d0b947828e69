// Edit > Text Recognition Languages: the languages whose recognition data
// is installed, those Find reads in ticked.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QListWidget;

namespace kfx::app {

class LanguagesDialog : public QDialog {
public:
    // `installed` as installedLanguages() finds them, `chosen` the
    // languages read in now ("eng+deu").
    LanguagesDialog(QWidget* parent, const std::vector<std::string>& installed, const std::string& chosen);

    QLabel* Note;
    QListWidget* List;
    QDialogButtonBox* Buttons;

    // The languages ticked, the earlier ones first; empty when none is.
    std::string languages() const;

private:
    void ticksChanged();
    std::string chosen_;
};

} // namespace kfx::app
