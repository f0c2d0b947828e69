// The "Whitespace Compression" dialog (defined in dialogs.cpp, beside the
// zoom dialog).
#pragma once

#include "app/prompter.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The widgets are public so that dialogs.cpp can build and read them. The Prompter is held by
// reference, so the one passed in must outlive the dialog.
class TWhitespaceCompForm : public QDialog {
public:
    TWhitespaceCompForm(QWidget* parent, kfx::app::Prompter& prompter);

    QCheckBox* CompEnabledBox;
    QLineEdit* FromEdit;
    QLabel* Label1;
    QLineEdit* ToEdit;
    QLabel* Label2;
    QFrame* Bevel1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    void CompEnabledBoxClick();
    void OkBtnClick();

private:
    kfx::app::Prompter& prompter_;
};
