// The two small dialogs of the View menu.
#include "app/zoom_dialog.h"
#include "app/whitespace_dialog.h"
#include "app/view_logic.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const char* const kNumberMessage = "You must enter a number here.";
const char* const kPercentMessage = "You must enter a percentage between 25 and 400.";
const char* const kNotNegativeMessage = "You must enter a number of 0 or more here.";
const char* const kToAboveFromMessage =
    "Blank lines can only be compressed to fewer lines: the second number must not be greater "
    "than the first.";

template <class W>
W* place(W* w, int x, int y, int width = -1, int height = -1)
{
    if (width < 0)
        w->move(x, y);
    else
        w->setGeometry(x, y, width, height);
    return w;
}

QFrame* bevel(QWidget* parent, int top, int width)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(0, top, width, 2);
    return f;
}

void useDialogFont(QWidget* w)
{
    QFont font = w->font();
    font.setPixelSize(11);
    w->setFont(font);
}

} // namespace

TPercentForm::TPercentForm(QWidget* parent, kfx::app::Prompter& prompter)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle("Custom Scaling");
    useDialogFont(this);
    setFixedSize(320, 92);
    Label1 = place(new QLabel("At what percentage of its original", this), 8, 8);
    Label2 = place(new QLabel("size should the fax be displayed?", this), 8, 24);
    PercentEdit = place(new QLineEdit("100", this), 232, 12, 81, 21);
    PercentEdit->setMaxLength(3);
    Bevel1 = bevel(this, 44, 320);
    OkBtn = place(new QPushButton("OK", this), 27, 56, 77, 27);
    OkBtn->setDefault(true);
    CancelBtn = place(new QPushButton("Cancel", this), 121, 56, 77, 27);
    HelpBtn = place(new QPushButton("&Help", this), 217, 56, 77, 27);
    HelpBtn->setEnabled(false);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPercentForm::OkBtnClick()
{
    const auto value = kfx::app::parseInteger(PercentEdit->text().toStdString());
    if (!value) {
        prompter_.error(this, kNumberMessage);
        PercentEdit->setFocus();
        return;
    }
    if (*value < kfx::app::kMinPercent || *value > kfx::app::kMaxPercent) {
        prompter_.error(this, kPercentMessage);
        PercentEdit->setFocus();
        return;
    }
    accept();
}

TWhitespaceCompForm::TWhitespaceCompForm(QWidget* parent, kfx::app::Prompter& prompter)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle("Whitespace Compression");
    useDialogFont(this);
    setFixedSize(424, 133);
    CompEnabledBox = place(new QCheckBox("Compression enabled", this), 8, 8, 177, 17);
    FromEdit = place(new QLineEdit(this), 8, 40, 49, 21);
    FromEdit->setMaxLength(3);
    Label1 = place(new QLabel("white lines will be compressed to ", this), 64, 44);
    ToEdit = place(new QLineEdit(this), 288, 40, 49, 21);
    ToEdit->setMaxLength(3);
    Label2 = place(new QLabel("white lines", this), 344, 44);
    Bevel1 = bevel(this, 76, 424);
    OkBtn = place(new QPushButton("OK", this), 61, 92, 77, 27);
    OkBtn->setDefault(true);
    CancelBtn = place(new QPushButton("Cancel", this), 173, 92, 77, 27);
    HelpBtn = place(new QPushButton("&Help", this), 285, 92, 77, 27);
    HelpBtn->setEnabled(false);
    connect(CompEnabledBox, &QCheckBox::clicked, this, [this] { CompEnabledBoxClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TWhitespaceCompForm::CompEnabledBoxClick()
{
    FromEdit->setEnabled(CompEnabledBox->isChecked());
    ToEdit->setEnabled(CompEnabledBox->isChecked());
}

void TWhitespaceCompForm::OkBtnClick()
{
    if (CompEnabledBox->isChecked()) {
        const auto from = kfx::app::parseInteger(FromEdit->text().toStdString());
        if (!from || *from < 0) {
            prompter_.error(this, from ? kNotNegativeMessage : kNumberMessage);
            FromEdit->setFocus();
            return;
        }
        const auto to = kfx::app::parseInteger(ToEdit->text().toStdString());
        if (!to || *to < 0) {
            prompter_.error(this, to ? kNotNegativeMessage : kNumberMessage);
            ToEdit->setFocus();
            return;
        }
        // The viewer would not take such a pair, and say nothing.
        if (*to > *from) {
            prompter_.error(this, kToAboveFromMessage);
            ToEdit->setFocus();
            return;
        }
    }
    accept();
}
