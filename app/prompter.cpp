/*
 * Puts up the real Qt dialogs behind the Prompter interface. Each method builds a modal box or
 * file dialog, runs it with exec, and turns the user's answer into a return value, where false or
 * an empty string stands for a cancel. Except for message, whose caller gives the caption, every
 * box is titled with the application's display name.
 */
#include "app/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kfx::app {

void WidgetPrompter::message(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void WidgetPrompter::error(QWidget* parent, const QString& text)
{
    // Every message of the application carries its name as the title.
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

void WidgetPrompter::exception(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

bool WidgetPrompter::confirm(QWidget* parent, const QString& text, const QString& action)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text, QMessageBox::NoButton, parent);
    // The action's button takes the accept role and is made the default, so Enter chooses it; only
    // a click on it returns true, and Cancel or closing the box gives false.
    QPushButton* go = box.addButton(action, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(go);
    box.exec();
    return box.clickedButton() == go;
}

QString WidgetPrompter::openFile(QWidget* parent, const QString& title, const QString& directory,
                                 const QString& filter)
{
    QFileDialog dialog(parent, title, directory, filter);
    // Only a file that exists can be accepted, so the caller never gets a name to create.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("APF");
    // Empty when the dialog is cancelled or, by any chance, nothing is selected; otherwise the
    // first selected file's full name.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QString WidgetPrompter::saveFile(QWidget* parent, const QString& title, const QString& name,
                                 const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Proposes the caller's name in the dialog; a name typed without a suffix gets
    // `defaultSuffix`.
    dialog.selectFile(name);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QString WidgetPrompter::chooseDirectory(QWidget* parent, const QString& title, const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent, title, directory, QFileDialog::ShowDirsOnly);
}

void WidgetPrompter::beep()
{
    QApplication::beep();
}

} // namespace kfx::app
