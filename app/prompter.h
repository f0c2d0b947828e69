// The application's message boxes, file dialogs and beep, behind one
// interface so that tests can answer them.
#pragma once

#include <QString>

class QWidget;

namespace kfx::app {

class Prompter {
public:
    virtual ~Prompter() = default;
    // A plain message box with one OK button and no icon.
    virtual void message(QWidget* parent, const QString& text, const QString& caption) = 0;
    // An error message dialog: error icon, OK button, the application's
    // name as its title.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // The box for an exception that left a command: titled with the
    // application's title.
    virtual void exception(QWidget* parent, const QString& text) = 0;
    // A question before a job: warning icon, a button that says what it
    // does (`action`) and Cancel. True for the action.
    virtual bool confirm(QWidget* parent, const QString& text, const QString& action) = 0;
    // The chosen file's full name, or empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& directory,
                             const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& name,
                             const QString& filter, const QString& defaultSuffix) = 0;
    // A folder chosen in the platform's folder dialog (OK and Cancel),
    // starting in `directory`; empty when cancelled.
    virtual QString chooseDirectory(QWidget* parent, const QString& title, const QString& directory) = 0;
    virtual void beep() = 0;
};

// The real dialogs.
class WidgetPrompter : public Prompter {
public:
    void message(QWidget* parent, const QString& text, const QString& caption) override;
    void error(QWidget* parent, const QString& text) override;
    void exception(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text, const QString& action) override;
    QString openFile(QWidget* parent, const QString& title, const QString& directory,
                     const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& name,
                     const QString& filter, const QString& defaultSuffix) override;
    QString chooseDirectory(QWidget* parent, const QString& title, const QString& directory) override;
    void beep() override;
};

} // namespace kfx::app
