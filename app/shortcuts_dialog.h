// Help > Keyboard Shortcuts (defined in dialogs.cpp): a table of what each
// key does, the window's items first, then the page's own keys.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QTableWidget;

class ShortcutsDialog : public QDialog {
public:
    // Each row: what is done, and its keys as shown ("Ctrl+O").
    ShortcutsDialog(QWidget* parent, const QList<QPair<QString, QString>>& rows);

    QTableWidget* KeysTable;
};
