// The "Custom Scaling" dialog (defined in dialogs.cpp, beside the
// whitespace dialog).
#pragma once

#include "app/prompter.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TPercentForm : public QDialog {
public:
    TPercentForm(QWidget* parent, kfx::app::Prompter& prompter);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* PercentEdit;
    QFrame* Bevel1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    void OkBtnClick();

private:
    kfx::app::Prompter& prompter_;
};
