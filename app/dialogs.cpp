// The dialogs of the main window: the two small ones of the View menu,
// the fax's properties and the keyboard shortcuts.
#include "app/zoom_dialog.h"
#include "app/whitespace_dialog.h"
#include "app/properties_dialog.h"
#include "app/shortcuts_dialog.h"
#include "app/view_logic.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Texts the two View dialogs give the prompter when they refuse what was typed.
const char* const kNumberMessage = "You must enter a number here.";
const char* const kPercentMessage = "You must enter a percentage between 25 and 400.";
const char* const kNotNegativeMessage = "You must enter a number of 0 or more here.";
const char* const kToAboveFromMessage =
    "Blank lines can only be compressed to fewer lines: the second number must not be greater "
    "than the first.";

// Puts a child at fixed pixel coordinates. With no width it only moves the widget and keeps its
// current size. It returns the same pointer, so a widget can be made, placed and stored in one
// line.
template <class W>
W* place(W* w, int x, int y, int width = -1, int height = -1)
{
    if (width < 0)
        w->move(x, y);
    else
        w->setGeometry(x, y, width, height);
    return w;
}

// A 2-pixel sunken line across the dialog at height `top`, dividing the fields from the buttons;
// the dialog owns it as its parent.
QFrame* bevel(QWidget* parent, int top, int width)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(0, top, width, 2);
    return f;
}

// Sets an 11-pixel font on the dialog, which Qt passes on to the child widgets that do not set
// their own.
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
    // The box starts at 100 and takes at most three characters, so no four-digit number can be
    // typed.
    PercentEdit = place(new QLineEdit("100", this), 232, 12, 81, 21);
    PercentEdit->setMaxLength(3);
    Bevel1 = bevel(this, 44, 320);
    OkBtn = place(new QPushButton("OK", this), 27, 56, 77, 27);
    OkBtn->setDefault(true);
    CancelBtn = place(new QPushButton("Cancel", this), 121, 56, 77, 27);
    HelpBtn = place(new QPushButton("&Help", this), 217, 56, 77, 27);
    // Help is shown but disabled, and nothing is connected to it.
    HelpBtn->setEnabled(false);
    // OK runs the checks in OkBtnClick and closes the dialog only if they pass; Cancel closes it
    // at once with reject.
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Only a successful check calls accept; on any error the dialog stays open and focus goes back to
// the box. Both bounds are inclusive, so exactly kMinPercent or kMaxPercent is accepted.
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
    // QCheckBox::clicked comes only from the user, not from setChecked. A caller that sets the box
    // in code must enable or disable the two fields itself.
    connect(CompEnabledBox, &QCheckBox::clicked, this, [this] { CompEnabledBoxClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TWhitespaceCompForm::CompEnabledBoxClick()
{
    // Both fields follow the box, so they cannot be edited while compression is off.
    FromEdit->setEnabled(CompEnabledBox->isChecked());
    ToEdit->setEnabled(CompEnabledBox->isChecked());
}

void TWhitespaceCompForm::OkBtnClick()
{
    // With compression off, nothing is checked, and whatever the fields hold is accepted as it is.
    if (CompEnabledBox->isChecked()) {
        const auto from = kfx::app::parseInteger(FromEdit->text().toStdString());
        // A number that parses but is negative gets the not-negative message; text that is not a
        // number gets the number message. From is checked first, so only the first bad field gets
        // focus.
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

namespace {

// A read-only table of texts, its columns as wide as their texts.
QTableWidget* textTable(QWidget* parent, const QStringList& headers, const QList<QStringList>& rows)
{
    // The size is fixed from the inputs. Cells of a row past the header count are dropped, and a
    // short row leaves its last cells empty.
    auto* table = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    // Each row is the font's height plus 8 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    // Columns are first sized to their texts, and then the last one stretches to fill any width
    // left over.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QDialogButtonBox* closeButton(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button has the reject role, so it closes the dialog through reject.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The keys start on Close, not on a cell of the table.
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    // As the default button, Close is pressed by Enter.
    close->setDefault(true);
    close->setFocus();
    return buttons;
}

} // namespace

PropertiesDialog::PropertiesDialog(QWidget* parent, const kfx::app::FaxProperties& properties) : QDialog(parent)
{
    setObjectName("PropertiesDialog");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The form rows follow the order of the fields.
    for (const auto& [name, text] : properties.fields) {
        // A fax's texts are anyone's bytes: shown as they are, never as markup.
        auto* value = new QLabel(QString::fromStdString(text), this);
        // The label is named after its field; field() finds it again by that name.
        value->setObjectName(QString::fromStdString(name));
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromStdString(name) + ":", value);
        // The title uses the label's text, so it shows the same safe text as the File row.
        if (name == "File")
            setWindowTitle(value->text() + " - Properties");
    }
    layout->addLayout(form);
    QStringList headers;
    for (const char* column : kfx::app::FaxProperties::kColumns)
        headers << column;
    QList<QStringList> rows;
    for (const auto& page : properties.pages) {
        QStringList row;
        for (const std::string& cell : page)
            row << QString::fromStdString(cell);
        rows << row;
    }
    PagesTable = textTable(this, headers, rows);
    PagesTable->setObjectName("PagesTable");
    layout->addWidget(PagesTable, 1);
    layout->addWidget(closeButton(this));
    // At least 560 wide, or wider so all the columns fit, with 40 pixels for the frame. Columns
    // totalling 600 make the dialog 640 wide.
    resize(std::max(560, PagesTable->horizontalHeader()->length() + 40), 420);
}

// Returns an empty string when no label has that name.
QString PropertiesDialog::field(const QString& name) const
{
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

ShortcutsDialog::ShortcutsDialog(QWidget* parent, const QList<QPair<QString, QString>>& rows) : QDialog(parent)
{
    setObjectName("ShortcutsDialog");
    setWindowTitle("Keyboard Shortcuts");
    auto* layout = new QVBoxLayout(this);
    QList<QStringList> cells;
    // The pairs arrive as (what, keys), but the table shows the keys first.
    for (const auto& [what, keys] : rows)
        cells << QStringList{keys, what};
    KeysTable = textTable(this, {"Keys", "What they do"}, cells);
    KeysTable->setObjectName("KeysTable");
    layout->addWidget(KeysTable, 1);
    layout->addWidget(closeButton(this));
    // Sized by the same rule as the properties dialog: at least 480 wide and 520 high.
    resize(std::max(480, KeysTable->horizontalHeader()->length() + 40), 520);
}
