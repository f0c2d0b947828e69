/*
 * Builds a dialog of checkable recognition languages and reads the ticked ones back as one
 * language string. The OK button is enabled only while that string is non-empty, and it is
 * rechecked on every tick.
 */
#include "app/languages_dialog.h"

#include "ocr/page_text.h"
#include "ocr/recognition_languages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kfx::app {

LanguagesDialog::LanguagesDialog(QWidget* parent, const std::vector<std::string>& installed,
                                 const std::string& chosen)
    : QDialog(parent), chosen_(chosen)
{
    setObjectName("LanguagesDialog");
    setWindowTitle("Text Recognition Languages");
    auto* layout = new QVBoxLayout(this);
    Note = new QLabel(this);
    Note->setWordWrap(true);
    // With nothing installed, the note names the package to install instead of explaining the
    // ticks.
    Note->setText(installed.empty()
                      ? QString("No recognition data is installed: install the package tesseract-ocr-eng, or "
                                "tesseract-ocr- and the language's code for another.")
                      : QString("Find reads the pages in the languages ticked; pages not read in them yet "
                                "are read again."));
    layout->addWidget(Note);
    List = new QListWidget(this);
    List->setObjectName("LanguagesList");
    for (const ocr::LanguageOffer& o : ocr::languageOffers(installed, chosen)) {
        const QString name = QString::fromStdString(o.name);
        auto* item = new QListWidgetItem(
            o.installed ? name
                        : QString("%1 (not installed: package %2)")
                              .arg(name, QString::fromStdString(ocr::languagePackage(o.name))),
            List);
        // The item text may carry a package note, so the bare name is kept in its data for
        // languages() to read.
        item->setData(Qt::UserRole, name);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(o.chosen ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(List);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the items are ticked, so the first ticks raise no signal; the explicit
    // ticksChanged() below sets OK's first state.
    connect(List, &QListWidget::itemChanged, this, [this] { ticksChanged(); });
    ticksChanged();
}

std::string LanguagesDialog::languages() const
{
    std::vector<std::string> ticked;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            ticked.push_back(List->item(i)->data(Qt::UserRole).toString().toStdString());
    // The ticked names go in list order, together with the earlier choice.
    return ocr::tickedLanguages(chosen_, ticked);
}

void LanguagesDialog::ticksChanged()
{
    // Recognition needs a language.
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!languages().empty());
}

} // namespace kfx::app
