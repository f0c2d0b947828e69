#include "app/main_window.h"

#include "app/zoom_dialog.h"
#include "app/whitespace_dialog.h"
#include "app/languages_dialog.h"
#include "ocr/page_text.h"
#include "ocr/recognition_languages.h"
#include "app/fax_properties.h"
#include "app/full_resolution_copy.h"
#include "app/properties_dialog.h"
#include "app/shortcuts_dialog.h"
#include "export/fax_info.h"
#include "export/writers.h"
#include "platform/file_io.h"
#include "printing/page_layout.h"
#include "printing/print_job.h"
#include "printing/qt/qt_printer.h"
#include "export/fax_damage.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QIntValidator>
#include <QToolBar>
#include <QScreen>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

using kfx::app::AppGlobals;
using kfx::app::Prompter;

namespace {

// The status line: a text longer than the room left beside the zoom figure
// is shortened in its middle (the page and the reason at its end stay in
// view), and shown whole as the tooltip. The figure keeps its room.
class StatusLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
        setToolTip(shown == text() ? QString() : text());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
    }
};

} // namespace

// ---- Creation ----------------------------------------------------------------------------

TViewForm::TViewForm(AppGlobals& globals, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), globals_(globals), prompter_(prompter)
{
    // Components, in the order the printer looks for its companions.
    statusOwned_ = std::make_unique<TDuzFaxPrinterStatus>(&Components, this);
    PrinterStatus = statusOwned_.get();
    PrinterStatus->SetName("PrinterStatus");
    PrinterStatus->SetCaption("Print Status");
    PrinterStatus->SetPosition(poScreenCenter);
    logOwned_ = std::make_unique<TDuzFaxPrinterLog>(&Components);
    FaxPrinterLog1 = logOwned_.get();
    printerOwned_ = std::make_unique<TDuzFaxPrinter>(&Components);
    FaxPrinter = printerOwned_.get();
    kfx::printing::applyPrintJob(*FaxPrinter, kfx::printing::viewerPrintJob(""));
    FaxPrinter->SetStatusDisplay(PrinterStatus);
    // A print log that cannot be written is said once, in the status line,
    // and does not stop the print.
    FaxPrinter->OnLogFailed = [this](TComponent*, const std::string& why) {
        if (!std::exchange(logTold_, true))
            setStatus("  The print log could not be written: " + why);
    };
    // A job the printing system took and lost later is told when it says so.
    FaxPrinter->OnJobLost = [this](TComponent*, const std::string& fax, const std::string& why) {
        prompter_.error(this, QString::fromStdString("Error printing fax file " + fax + ": " + why));
    };
    unpackerOwned_ = std::make_unique<TDuzFaxUnpacker>(&Components);
    DuzFaxUnpacker1 = unpackerOwned_.get();
    DuzFaxUnpacker1->SetAutoScaleMode(asDoubleHeight);

    setObjectName("ViewForm");
    setWindowTitle(kfx::app::kWindowTitle);
    restoreWindow();
    QFont arial("Arial");
    arial.setPixelSize(13);
    setFont(arial);

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    UprightPanel = new kfx::app::UprightBar(client);
    UprightPanel->hide();
    layout->addWidget(UprightPanel);
    FaxViewer = new DUdaDidOvirer(client, nullptr);
    FaxViewer->SetName("FaxViewer");
    layout->addWidget(FaxViewer);
    FindPanel = new kfx::app::FindBar(client);
    FindPanel->hide();
    layout->addWidget(FindPanel);
    Finder = new kfx::app::FaxFinder(*FaxViewer, *FindPanel, this);
    // Find reads in the languages kept, else in eng (or the one installed).
    const std::string languages = settings_.recognitionLanguages();
    Finder->setLanguages(kfx::ocr::validLanguages(languages)
                             ? languages
                             : kfx::ocr::chosenLanguages({}, kfx::ocr::installedLanguages()));
    Upright = new kfx::app::UprightWatcher(*FaxViewer, *UprightPanel, this);
    setCentralWidget(client);
    QFont bold = arial;
    bold.setBold(true);
    FaxViewer->setFont(bold);
    // Normal-resolution pages doubled in height: the same size on screen
    // as fine pages at the same zoom.
    FaxViewer->SetAutoScaleMode(asDoubleHeight);
    FaxViewer->installEventFilter(this);
    FaxViewer->viewport()->installEventFilter(this); // the right-click menu
    FaxViewer->SetBusyCursor(crHourGlass);
    FaxViewer->OnDropFile = [this](TComponent*, const std::string& name) {
        guarded([&] { FaxViewerDropFile(name); });
    };
    FaxViewer->OnPageChange = [this](TComponent*) { guarded([&] { FaxViewerPageChange(); }); };
    FaxViewer->OnDropFailed = [this](TComponent*, const std::string& name, int code) {
        openFailed(name, code == ecOutOfMemory ? ErrorMsg(code) : kfx::exporting::faxProblem(name, code, 1));
    };
    FaxViewer->OnWheelZoom = [this](TComponent*, int steps, int x, int y) {
        guarded([&] { wheelZoom(steps, QPoint(x, y)); });
    };
    FaxViewer->OnViewerError = [this](TComponent*, std::int32_t code) {
        guarded([&] { FaxViewerViewerError(code); });
    };

    StatusText = new StatusLabel(this);
    StatusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusText->setObjectName("StatusText");
    statusBar()->setObjectName("StatusBar");
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(StatusText, 1);
    ZoomText = new QLabel(this);
    ZoomText->setObjectName("ZoomText");
    ZoomText->setContentsMargins(0, 0, 6, 0); // clear of the window's edge
    statusBar()->addPermanentWidget(ZoomText);

    makeActions();
    // Show Upright turns the view as the rotation items do, so that their
    // check marks follow.
    Upright->onShowUpright = [this](int degrees) {
        guarded([&] {
            const int quarters = degrees / 90 % 4;
            SetRotationItem(static_cast<TViewerRotation>(quarters), rotateGroup()[quarters]);
        });
    };
    Upright->onOfferChanged = [this] { ShowUprightItem->setEnabled(Upright->offer().has_value()); };
    // The pages lie as the user last chose.
    ContinuousItem->setChecked(settings_.continuousView());
    TwoPagesItem->setChecked(settings_.twoPages());
    FaxViewer->SetContinuous(ContinuousItem->isChecked());
    FaxViewer->SetTwoPages(TwoPagesItem->isChecked());
    Thumbnails = new kfx::app::PageThumbnails(this);
    addDockWidget(Qt::LeftDockWidgetArea, Thumbnails);
    Thumbnails->hide();
    connect(Thumbnails, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (!shown && Thumbnails->isHidden())
            PageThumbnailsItem->setChecked(false);
    });
    Thumbnails->onPageChosen = [this](unsigned page) { guarded([&] { FaxViewer->SetActivePage(page); }); };

    QToolBar* pages = PagesBar = addToolBar("Pages");
    pages->setObjectName("PagesToolBar");
    pages->setMovable(false);
    pages->addWidget(new QLabel(" Page ", pages));
    PageBox = new QLineEdit(pages);
    PageBox->setObjectName("PageBox");
    PageBox->setFixedWidth(PageBox->fontMetrics().horizontalAdvance("000000") + 12);
    PageBox->setAlignment(Qt::AlignRight);
    PageBox->setValidator(new QIntValidator(0, 99999, PageBox)); // digits; the range is checked on Enter
    pages->addWidget(PageBox);
    PageCountText = new QLabel(pages);
    PageCountText->setObjectName("PageCountText");
    pages->addWidget(PageCountText);
    connect(PageBox, &QLineEdit::returnPressed, this, [this] { guarded([this] { goToTypedPage(); }); });
    pages->addSeparator();
    ZoomBox = new QComboBox(pages);
    ZoomBox->setObjectName("ZoomBox");
    ZoomBox->setEditable(true);
    ZoomBox->setInsertPolicy(QComboBox::NoInsert);
    ZoomBox->setCompleter(nullptr); // a typed "1" is not to become "125%" by itself
    for (int preset : kfx::app::kZoomPresets)
        ZoomBox->addItem(QString::fromStdString(kfx::app::zoomText(preset)));
    ZoomBox->insertSeparator(ZoomBox->count());
    ZoomBox->addItem(kfx::app::kFitWidthText);
    ZoomBox->addItem(kfx::app::kFitPageText);
    ZoomBox->setMinimumContentsLength(9);
    ZoomBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ZoomBox->setToolTip("Zoom: choose one, or type a percentage from 25 to 400 and press Enter");
    pages->addWidget(ZoomBox);
    // A choice from the list; Enter in the box is taken by the event filter,
    // so that a typed text is judged once, whether it names an item or not.
    connect(ZoomBox, &QComboBox::activated, this,
            [this](int index) { guarded([&] { zoomBoxEntered(ZoomBox->itemText(index)); }); });
    ZoomBox->installEventFilter(this);
    ZoomBox->lineEdit()->installEventFilter(this);
    readSettings();
    fillRecentMenu();
    showFaxState();
    // The paging keys work from the start, and the menu bar's keyboard
    // navigation hands the focus back here when it ends.
    FaxViewer->setFocus();
}

void TViewForm::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::bad_alloc&) {
        prompter_.exception(this, QString::fromStdString(ErrorMsg(ecOutOfMemory)));
    } catch (const std::exception& e) {
        prompter_.exception(this, QString::fromUtf8(e.what()));
    }
}

void TViewForm::readSettings()
{
    if (!globals_.DefaultDirectory.empty())
        return;
    // No settings yet: no prompt; the Open dialog starts in the current
    // folder, and File > Default Directory sets one when the user wants.
    globals_.DefaultDirectory = settings_.defaultDirectory();
}

// ---- Menu groups and zoom ------------------------------------------------------------------

QList<QAction*> TViewForm::scaleGroup() const
{
    return {N25PercentItem, N50PercentItem, N75PercentItem, N100PercentItem, N200PercentItem,
            N400PercentItem, OtherSizeItem};
}

QList<QAction*> TViewForm::rotateGroup() const
{
    return {NoRotateItem, Rotate90Item, Rotate180Item, Rotate270Item};
}

void TViewForm::UncheckZoomItems()
{
    for (QAction* a : scaleGroup())
        a->setChecked(false);
}

void TViewForm::UncheckRotateItems()
{
    for (QAction* a : rotateGroup())
        a->setChecked(false);
}

void TViewForm::SetZoomPercent(int percent)
{
    if (percent != CurrentPercent) {
        CurrentPercent = percent;
        if (percent == 100) {
            FaxViewer->SetScaling(false);
        } else {
            FaxViewer->BeginUpdate();
            FaxViewer->SetScaling(true);
            FaxViewer->SetHorizMult(static_cast<std::uint32_t>(percent));
            FaxViewer->SetHorizDiv(100);
            FaxViewer->SetVertMult(static_cast<std::uint32_t>(percent));
            FaxViewer->SetVertDiv(100);
            FaxViewer->EndUpdate();
        }
    }
    // The check mark follows even when the zoom stays: an item picked again
    // has just unchecked itself.
    UncheckZoomItems();
    QAction* check = OtherSizeItem;
    switch (percent) {
    case 25: check = N25PercentItem; break;
    case 50: check = N50PercentItem; break;
    case 75: check = N75PercentItem; break;
    case 100: check = N100PercentItem; break;
    case 200: check = N200PercentItem; break;
    case 400: check = N400PercentItem; break;
    default: break;
    }
    check->setChecked(true);
    showZoom();
}

void TViewForm::showZoom()
{
    const bool open = !FaxViewer->FileName().empty() && CurrentPercent > 0;
    const QString text = open ? QString::fromStdString(kfx::app::zoomText(CurrentPercent)) : QString();
    ZoomText->setText(text);
    if (ZoomBox)
        ZoomBox->setEditText(text);
}

bool TViewForm::SaveDefaultDirectory(const std::string& folder)
{
    if (const auto why = settings_.saveDefaultDirectory(folder)) {
        prompter_.error(this, QString::fromStdString(*why));
        return false;
    }
    globals_.DefaultDirectory = folder;
    return true;
}

std::string TViewForm::openFolder() const
{
    if (!lastFolder_.empty())
        return lastFolder_;
    if (!globals_.DefaultDirectory.empty())
        return globals_.DefaultDirectory;
    return QDir::currentPath().toStdString();
}

std::vector<std::string> TViewForm::recentFiles() const
{
    return settings_.recentFiles();
}

void TViewForm::rememberOpened(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    lastFolder_ = info.absolutePath().toStdString();
    settings_.addRecent(info.absoluteFilePath().toStdString());
    fillRecentMenu();
}

void TViewForm::fillRecentMenu()
{
    RecentMenu->clear();
    const std::vector<std::string> list = recentFiles();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString path = QString::fromStdString(list[i]);
        // "&1 name.apf", the whole path as its tip. A file gone since (moved,
        // deleted, its disk not mounted) stays listed, marked and out of
        // reach, until it is back or the list is cleared.
        const bool there = kfx::platform::fileExists(list[i].c_str());
        QAction* a = RecentMenu->addAction(QString("&%1 %2%3")
                                               .arg(i + 1)
                                               .arg(QFileInfo(path).fileName(), there ? "" : " (not found)"));
        a->setEnabled(there);
        a->setToolTip(path);
        a->setStatusTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { guarded([&] { openRecent(path.toStdString()); }); });
    }
    if (!list.empty()) {
        RecentMenu->addSeparator();
        RecentMenu->addAction(ClearRecentItem);
    }
    RecentMenu->setEnabled(!list.empty());
}

void TViewForm::openRecent(const std::string& path)
{
    OpenFaxFile(path);
}

// ---- File commands -------------------------------------------------------------------------


void TViewForm::restoreWindow()
{
    if (restoreGeometry(settings_.windowGeometry()))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const kfx::app::WindowSize size =
        kfx::app::firstWindowSize(area.width(), area.height(), style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    resize(size.width, size.height);
    move(area.center() - QPoint(size.width / 2, size.height / 2));
}

void TViewForm::closeEvent(QCloseEvent* event)
{
    keepPageRead();
    // The next start opens in a window, at the size it had before.
    if (isFullScreen())
        setFullScreen(false);
    settings_.setWindowGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

void TViewForm::setFullScreen(bool on)
{
    setWindowState(on ? windowState() | Qt::WindowFullScreen : windowState() & ~Qt::WindowFullScreen);
    followWindowState();
}

void TViewForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Whoever changed the state (the item, Escape, the window manager), the
    // bars follow it.
    if (event->type() == QEvent::WindowStateChange)
        followWindowState();
}

void TViewForm::followWindowState()
{
    if (!PagesBar || !FullScreenItem)
        return; // still being made
    const bool full = isFullScreen();
    menuBar()->setVisible(!full);
    PagesBar->setVisible(!full);
    statusBar()->setVisible(!full);
    FullScreenItem->setChecked(full);
}

void TViewForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // After the window is on the screen, so that dialogs open over it.
    QTimer::singleShot(0, this, [this] { guarded([this] { FormShow(); }); });
}

void TViewForm::FormShow()
{
    const std::string& line = globals_.StartupCommandLine;
    if (globals_.DefaultDirectory.empty() && line.empty())
        return; // a first start: an empty window, no dialog
    if (line.empty()) {
        Open1Click();
        return;
    }
    OpenFaxFile(kfx::app::firstShowPath(globals_.DefaultDirectory, line, [](const std::string& p) {
        return kfx::platform::fileExists(p.c_str());
    }));
}

void TViewForm::OpenItemClick()
{
    const QString name = prompter_.openFile(this, "Open File for Viewing", QString::fromStdString(openFolder()),
                                            "APF Files (*.APF *.apf)");
    if (!name.isEmpty())
        OpenFaxFile(name.toStdString());
}

void TViewForm::showFaxState()
{
    const bool open = !FaxViewer->FileName().empty() && FaxViewer->NumPages() > 0;
    const kfx::app::FaxShown shown{open, open ? FaxViewer->ActivePage() : 0, open ? FaxViewer->NumPages() : 0};
    Thumbnails->setCurrent(shown.page);
    for (const Enabling& e : enabling_)
        e.action->setEnabled(kfx::app::itemEnabled(e.rule, shown));
    ShowUprightItem->setEnabled(Upright->offer().has_value());
    setWindowTitle(QString::fromStdString(kfx::app::windowTitle(open ? FaxViewer->FileName() : std::string())));
    PageBox->setEnabled(open);
    PageBox->setText(open ? QString::number(FaxViewer->ActivePage()) : QString());
    PageCountText->setText(open ? QString(" of %1 ").arg(FaxViewer->NumPages()) : QString());
    ZoomBox->setEnabled(open);
    // No fax, no zoom to tell of; the next fax's fit sets it again.
    if (!open)
        showZoom();
}

void TViewForm::followFaxInPrinter(const std::string& name)
{
    if (name == FaxPrinter->FileName())
        return;
    try {
        kfx::printing::applyPrintJob(*FaxPrinter, kfx::printing::viewerPrintJob(name));
    } catch (const std::exception&) {
        // Said when the user prints; until then the printer has no fax.
        kfx::printing::applyPrintJob(*FaxPrinter, kfx::printing::viewerPrintJob(""));
    }
}

void TViewForm::openFailed(const std::string& name, const std::string& why)
{
    prompter_.error(this, QString::fromStdString("Error opening fax file " + name + ": " + why));
}

void TViewForm::goToTypedPage()
{
    bool ok = false;
    const unsigned page = PageBox->text().toUInt(&ok);
    if (!ok || page < 1 || page > FaxViewer->NumPages()) {
        prompter_.beep();
        showFaxState();
        // A number out of range is said with the range; an empty box only beeps.
        if (ok)
            setStatus(kfx::app::statusNoSuchPage(page, FaxViewer->NumPages()));
        return;
    }
    FaxViewer->SetActivePage(page);
    FaxViewer->setFocus();
}

void TViewForm::enableFileItems(bool on)
{
    followFaxInPrinter(on ? FaxViewer->FileName() : std::string());
    // The panel lists the pages of the fax now shown.
    if (on)
        Thumbnails->setFax(FaxViewer->FileName(), FaxViewer->NumPages());
    else
        Thumbnails->setFax({}, 0);
    showFaxState();
    // Find reads the fax now shown.
    Finder->faxChanged();
    Upright->faxChanged();
    // A fax just shown is paged at once, wherever the focus was.
    if (on)
        FaxViewer->setFocus();
}

namespace {

// Why a fax could not be opened: a load decodes the first page.
std::string openProblem(const std::string& path, const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ErrorMsg(ecOutOfMemory);
    return kfx::exporting::faxProblem(path, XlatException(e), 1);
}

} // namespace

void TViewForm::OpenFaxFile(const std::string& path)
{
    if (!kfx::platform::fileExists(path.c_str())) {
        openFailed(path, kfx::exporting::faxProblem(path, ecFileNotFound, 0));
        return;
    }
    // The viewer takes the new fax only once its first page has decoded; a
    // failure leaves the shown fax, and everything the window shows of it.
    keepPageRead();
    try {
        FaxViewer->SetFileName(path);
    } catch (const std::exception& e) {
        openFailed(path, openProblem(path, e));
        return;
    }
    try {
        FaxViewer->BeginUpdate();
        FaxViewer->SetScaling(true);
        FaxViewer->SetHorizMult(1);
        FaxViewer->SetHorizDiv(1);
        FaxViewer->SetVertMult(1);
        FaxViewer->SetVertDiv(1);
        FaxViewer->EndUpdate();
        UncheckZoomItems();
        UncheckRotateItems();
        enableFileItems(true);
        NoRotateItem->setChecked(true);
        CurrentPercent = 0; // whatever the fit gives is set
        const std::string problem = FaxViewer->PageProblem();
        setStatus(kfx::app::statusFirstPage(FaxViewer->NumPages(), FaxViewer->FileName()) +
                  (problem.empty() ? std::string() : ": " + problem));
        // A fax opens at the width of its paper.
        setFitMode(FitMode::Width);
    } catch (const std::exception& e) {
        CloseFaxFile();
        openFailed(path, openProblem(path, e));
        return;
    }
    rememberOpened(path);
    goToLastPageRead();
}

void TViewForm::CloseFaxFile()
{
    keepPageRead();
    readFax_.reset();
    FaxViewer->SetFileName("");
    // The empty window in the normal colours.
    if (InvertColorsItem->isChecked()) {
        InvertColorsItem->setChecked(false);
        InvertColorsItemClick();
    }
    enableFileItems(false);
    setStatus(kfx::app::kStatusNoFile);
    FaxViewer->viewport()->update();
}

void TViewForm::PrevPageClick()
{
    if (FaxViewer->ActivePage() > 1)
        FaxViewer->SetActivePage(FaxViewer->ActivePage() - 1);
}

void TViewForm::NextPageClick()
{
    if (FaxViewer->ActivePage() < FaxViewer->NumPages())
        FaxViewer->SetActivePage(FaxViewer->ActivePage() + 1);
}

void TViewForm::setStatus(const std::string& text)
{
    StatusText->setText(QString::fromStdString(text));
}

QString TViewForm::statusText() const
{
    return StatusText->text();
}

void TViewForm::goToLastPageRead()
{
    readName_ = FaxViewer->FileName();
    readFax_ = kfx::app::faxIdentity(readName_);
    const unsigned last = readFax_ ? positions_.lastPage(*readFax_) : 0;
    if (last > 1 && last <= FaxViewer->NumPages())
        FaxViewer->SetActivePage(last);
    readPage_ = FaxViewer->ActivePage();
}

void TViewForm::keepPageRead()
{
    // A state folder that cannot be written costs only this convenience.
    if (readFax_ && readPage_ > 0)
        positions_.remember(*readFax_, readPage_);
}

void TViewForm::FaxViewerPageChange()
{
    // Pages of a fax being loaded in its place are not this fax's. The
    // viewer's own name, since the component learns a dropped fax's name
    // only once it is loaded.
    const TViewer* v = FaxViewer->Viewer();
    if (readFax_ && v && v->FaxName == readName_)
        readPage_ = FaxViewer->ActivePage();
    const int percent = CurrentPercent;
    // The continuous view's page follows the scroll: its zoom stays put
    // (a fit to each page in turn would change it under the reader).
    if (!FaxViewer->Continuous())
        applyFit();
    // The viewer tells of a page while still laying it out, and keeps the
    // size it measured at the old zoom: a fit that changed the zoom (a page
    // of another height, as whitespace compression makes) lays the page out
    // again once the viewer is done, else its ends would be cut off.
    if (CurrentPercent != percent && !FaxViewer->FileName().empty())
        QTimer::singleShot(0, this, [this] {
            guarded([this] {
                FaxViewer->BeginUpdate();
                FaxViewer->EndUpdate();
            });
        });
    showFaxState();
    Finder->pageShown(FaxViewer->ActivePage());
    Upright->pageShown(FaxViewer->ActivePage());
    if (!FaxViewer->FileName().empty()) {
        // A page that did not decode says why; the page shows the same.
        const std::string problem = FaxViewer->PageProblem();
        setStatus(kfx::app::statusPage(FaxViewer->ActivePage(), FaxViewer->NumPages(), FaxViewer->FileName()) +
                  (problem.empty() ? std::string() : ": " + problem));
    } else
        setStatus(kfx::app::kStatusNoFile);
}

void TViewForm::FaxViewerDropFile(const std::string&)
{
    // The fax dropped is shown already; the one it replaced keeps its page
    // (the same fax dropped again starts from its first).
    keepPageRead();
    // A drop that left the viewer without a fax is a closed file.
    if (FaxViewer->FileName().empty() || FaxViewer->NumPages() == 0) {
        CloseFaxFile();
        return;
    }
    enableFileItems(true);
    UncheckRotateItems();
    NoRotateItem->setChecked(true);
    CurrentPercent = 0; // whatever the fit gives is set
    setStatus(kfx::app::statusFirstPage(FaxViewer->NumPages(), FaxViewer->FileName()));
    setFitMode(FitMode::Width);
    rememberOpened(FaxViewer->FileName());
    goToLastPageRead();
}

void TViewForm::FaxViewerViewerError(std::int32_t errorCode)
{
    // A page the viewer could not hand out (to copy or print); the fax and
    // the page shown stay.
    const std::string name = FaxViewer->FileName();
    const unsigned page = FaxViewer->ActivePage();
    std::string text = "The viewer failed: " + ErrorMsg(errorCode);
    if (!name.empty())
        text = "Page " + std::to_string(page) + " of " + name + " could not be shown: " +
               kfx::exporting::faxProblem(name, errorCode, page);
    prompter_.error(this, QString::fromStdString(text));
}

void TViewForm::DefaultDirectory1Click()
{
    const QString start = QString::fromStdString(
        globals_.DefaultDirectory.empty() ? QDir::currentPath().toStdString() : globals_.DefaultDirectory);
    const QString chosen = prompter_.chooseDirectory(this, "Default Directory", start);
    if (!chosen.isEmpty())
        SaveDefaultDirectory(QDir::cleanPath(chosen).toStdString());
}

void TViewForm::CopyItemClick()
{
    FaxViewer->CopyToClipBoard();
    const std::string text = Finder->markedText();
    if (text.empty())
        return;
    // One piece of data with both: the picture, and the words as text.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard->image();
    auto* data = new QMimeData;
    if (!image.isNull())
        data->setImageData(image);
    data->setText(QString::fromStdString(text));
    clipboard->setMimeData(data);
}

void TViewForm::CopyFullItemClick()
{
    const TViewer* v = FaxViewer->Viewer();
    if (!v || FaxViewer->FileName().empty())
        return;
    // The page the mark lies on: in the continuous view not always the
    // page the view is on.
    const unsigned page = v->MarkPage != 0 ? v->MarkPage : FaxViewer->ActivePage();
    std::unique_ptr<kfx::platform::MonoBitmap> shown = v->Marked ? FaxViewer->PageBitmaps(page) : nullptr;
    const kfx::app::ImageArea area =
        shown ? kfx::app::markedImageArea(v->MarkRect.left, v->MarkRect.top, v->MarkRect.right, v->MarkRect.bottom,
                                          {v->HMult, v->HDiv, v->VMult, v->VDiv}, shown->width(), shown->height())
              : kfx::app::ImageArea{};
    if (area.empty()) {
        prompter_.beep();
        setStatus(kfx::app::kStatusNothingMarked);
        return;
    }
    TPageHeaderRec header{};
    const std::uint16_t flags = upGetPageHeader(nullptr, FaxViewer->FileName().c_str(), page, header) == 0
                                    ? header.PageFlags
                                    : FaxViewer->PageFlags();
    const kfx::app::Resolution resolution =
        kfx::app::shownResolution(flags & pfHighResolution,
                                  FaxViewer->AutoScaleMode() == asDoubleHeight, v->CurRotation);
    const kfx::app::FullResolutionCopy copy = kfx::app::fullResolutionCopy(*shown, area, resolution);
    if (!copy.image || copy.png.empty())
        throw std::bad_alloc();
    QImage image = TDuzCustomFaxViewer::toQImage(*copy.image);
    constexpr double kInchesPerMetre = 1 / 0.0254;
    image.setDotsPerMeterX(static_cast<int>(std::lround(resolution.across * kInchesPerMetre)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(resolution.down * kInchesPerMetre)));
    auto* data = new QMimeData;
    data->setImageData(image);
    // The PNG of our own writer: 1-bit, its resolution in pHYs, whichever
    // way the platform would have converted the image.
    data->setData("image/png", QByteArray(reinterpret_cast<const char*>(copy.png.data()),
                                          static_cast<qsizetype>(copy.png.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    setStatus(kfx::app::statusCopied(area, resolution));
}

void TViewForm::PropertiesItemClick()
{
    const std::string fax = FaxViewer->FileName();
    if (fax.empty())
        return;
    kfx::exporting::FaxInfo info;
    {
        // A decode of every page: linear, and on a large fax a moment.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        try {
            info = kfx::exporting::readFaxInfo(fax);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            throw std::runtime_error("The properties of " + fax + " cannot be read: " +
                                     kfx::exporting::faxProblem(fax, XlatException(e), 0));
        }
    }
    const QFileInfo file(QString::fromStdString(fax));
    PropertiesDialog dialog(
        this, kfx::app::faxProperties(file.absoluteFilePath().toStdString(), static_cast<std::uint64_t>(file.size()),
                                      info));
    dialog.exec();
}

QList<QPair<QString, QString>> TViewForm::shortcutRows() const
{
    QList<QPair<QString, QString>> rows;
    for (const Enabling& e : enabling_) {
        if (e.action->shortcuts().isEmpty())
            continue;
        QString what = e.action->text();
        what.remove(QRegularExpression("&(?!&)"));
        if (what.endsWith("..."))
            what.chop(3);
        QStringList keys;
        for (const QKeySequence& key : e.action->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        rows.append(qMakePair(what, keys.join(", ")));
    }
    for (const kfx::app::KeyHelp& key : kfx::app::kPageKeys)
        rows.append(qMakePair(QString(key.does), QString(key.keys)));
    return rows;
}

void TViewForm::ShortcutsItemClick()
{
    ShortcutsDialog dialog(this, shortcutRows());
    dialog.exec();
}

void TViewForm::AboutItemClick()
{
    prompter_.message(this, QString::fromStdString(kfx::app::aboutText(KFX_VERSION)), "About KestrixFax Viewer");
}

// ---- View commands -------------------------------------------------------------------------

void TViewForm::ZoomInItemClick()
{
    if (const int next = kfx::app::zoomInStep(CurrentPercent))
        zoomAtCentre(next);
    else
        prompter_.beep();
}

void TViewForm::ZoomOutItemClick()
{
    if (const int next = kfx::app::zoomOutStep(CurrentPercent))
        zoomAtCentre(next);
    else
        prompter_.beep();
}

void TViewForm::OtherSizeItemClick()
{
    TPercentForm dialog(this, prompter_);
    if (dialog.exec() == QDialog::Accepted)
        if (const auto value = kfx::app::parseInteger(dialog.PercentEdit->text().toStdString()))
            zoomAtCentre(static_cast<int>(*value));
}

void TViewForm::zoomBoxEntered(const QString& text)
{
    const kfx::app::ZoomEntry entry = kfx::app::zoomEntry(text.toStdString());
    switch (entry.kind) {
    case kfx::app::ZoomEntry::Kind::Percent: zoomAtCentre(entry.percent); break;
    case kfx::app::ZoomEntry::Kind::FitWidth: setFitMode(FitMode::Width); break;
    case kfx::app::ZoomEntry::Kind::FitPage: setFitMode(FitMode::Page); break;
    case kfx::app::ZoomEntry::Kind::Refused:
        showZoom();
        prompter_.error(this, QString::fromStdString(entry.message));
        break;
    }
    // A fit that gives the zoom already shown sets nothing: the box still
    // shows the figure, not the fit's name.
    showZoom();
}

void TViewForm::SetRotationItem(TViewerRotation rotation, QAction* item)
{
    FaxViewer->SetRotation(rotation);
    UncheckRotateItems();
    item->setChecked(true);
    applyFit();
    Upright->rotationChanged();
}

void TViewForm::turn(int quarters)
{
    const int next = ((static_cast<int>(FaxViewer->Rotation()) + quarters) % 4 + 4) % 4;
    SetRotationItem(static_cast<TViewerRotation>(next), rotateGroup()[next]);
}

void TViewForm::FitWidthItemClick()
{
    setFitMode(FitMode::Width);
}

void TViewForm::FitPageItemClick()
{
    setFitMode(FitMode::Page);
}

void TViewForm::setFitMode(FitMode mode)
{
    fitMode_ = mode;
    applyFit();
}

void TViewForm::chooseZoom(int percent)
{
    fitMode_ = FitMode::None;
    FitWidthItem->setChecked(false);
    FitPageItem->setChecked(false);
    SetZoomPercent(percent);
}

void TViewForm::zoomAtCentre(int percent)
{
    zoomAbout(percent, FaxViewer->viewport()->rect().center());
}

void TViewForm::zoomAbout(int percent, QPoint at)
{
    const TViewer* v = FaxViewer->Viewer();
    if (!v || FaxViewer->FileName().empty()) {
        chooseZoom(percent);
        return;
    }
    // In the page shown's coordinates: in the continuous view the gaps
    // between pages do not scale.
    const unsigned page = FaxViewer->ActivePage();
    const TViewerPoint scroll = v->pageScrollPos();
    const kfx::app::ScrollPosition before{scroll.x, scroll.y};
    const kfx::app::ScaleFactors from{v->HMult, v->HDiv, v->VMult, v->VDiv};
    chooseZoom(percent);
    const kfx::app::ScaleFactors to{v->HMult, v->HDiv, v->VMult, v->VDiv};
    const kfx::app::ScrollPosition next = kfx::app::scrollKeepingPoint(before, from, to, {at.x(), at.y()});
    FaxViewer->ScrollTo(next.x, next.y, page);
}

void TViewForm::wheelZoom(int notches, QPoint at)
{
    // A wheel that cannot zoom further changes nothing, fit modes included.
    const int percent = kfx::app::wheelZoom(CurrentPercent, notches);
    if (percent != CurrentPercent)
        zoomAbout(percent, at);
}

void TViewForm::applyFit()
{
    FitWidthItem->setChecked(fitMode_ == FitMode::Width);
    FitPageItem->setChecked(fitMode_ == FitMode::Page);
    if (fitMode_ == FitMode::None || FaxViewer->FileName().empty())
        return;
    const int w = FaxViewer->PageWidth(), h = FaxViewer->PageHeight();
    if (w <= 0 || h <= 0)
        return;
    // The fit is to the paper, not to the bitmap the decoder trimmed. The
    // viewer's sizes are of the page as turned.
    const bool turned = FaxViewer->Rotation() == vr90 || FaxViewer->Rotation() == vr270;
    const kfx::printing::PaperSize paper =
        kfx::printing::pagePaper(FaxViewer->PageFlags(), turned ? h : w, turned ? w : h, turned);
    const QSize area = FaxViewer->maximumViewportSize();
    const int bar = FaxViewer->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FaxViewer);
    // The page keeps the desk's margin around it (two side by side, the gap
    // between them), and a continuous view of more than a row its bar.
    const kfx::viewer::FitRoom room = kfx::viewer::fitRoom(area.width(), area.height(), bar, FaxViewer->Continuous(),
                                                           FaxViewer->TwoPages(), FaxViewer->NumPages());
    SetZoomPercent(kfx::app::fitPercent(fitMode_ == FitMode::Page, paper.width * room.columns, paper.height,
                                        room.width, room.height, room.barAlways ? 0 : bar));
    // A fit is its own item, not one of the steps.
    UncheckZoomItems();
}

bool TViewForm::eventFilter(QObject* watched, QEvent* event)
{
    // The box hands its keys and focus to its line edit without filters: both
    // are watched, whichever gets them.
    if (ZoomBox && (watched == ZoomBox || watched == ZoomBox->lineEdit())) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                guarded([&] { zoomBoxEntered(ZoomBox->lineEdit()->text()); });
                FaxViewer->setFocus();
                return true;
            }
            if (key == Qt::Key_Escape) {
                showZoom();
                FaxViewer->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            showZoom(); // a text left unentered is not the zoom
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // A right click reaches the viewport; the menu key (or Shift+F10) the
    // viewer that has the focus, and opens the menu over the view's middle.
    if ((watched == FaxViewer->viewport() || watched == FaxViewer) && event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        QWidget* vp = FaxViewer->viewport();
        PageMenu->popup(menu->reason() == QContextMenuEvent::Keyboard ? vp->mapToGlobal(vp->rect().center())
                                                                      : menu->globalPos());
        return true;
    }
    // A fit follows the window's size, once the layout has settled.
    if (watched == FaxViewer && event->type() == QEvent::Resize && fitMode_ != FitMode::None)
        QTimer::singleShot(0, this, [this] { guarded([this] { applyFit(); }); });
    return QMainWindow::eventFilter(watched, event);
}

void TViewForm::ContinuousItemClick()
{
    FaxViewer->SetContinuous(ContinuousItem->isChecked());
    settings_.setContinuousView(ContinuousItem->isChecked());
    applyFit();
}

void TViewForm::TwoPagesItemClick()
{
    FaxViewer->SetTwoPages(TwoPagesItem->isChecked());
    settings_.setTwoPages(TwoPagesItem->isChecked());
    applyFit();
}

void TViewForm::InvertColorsItemClick()
{
    const QColor fore = FaxViewer->FGColor();
    FaxViewer->SetFGColor(FaxViewer->BGColor());
    FaxViewer->SetBGColor(fore);
}

void TViewForm::WhitespaceCompOptionClick()
{
    TWhitespaceCompForm dialog(this, prompter_);
    dialog.CompEnabledBox->setChecked(FaxViewer->WhitespaceCompression());
    if (FaxViewer->WhitespaceCompression()) {
        dialog.FromEdit->setText(QString::number(FaxViewer->WhitespaceFrom()));
        dialog.ToEdit->setText(QString::number(FaxViewer->WhitespaceTo()));
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    FaxViewer->SetWhitespaceCompression(dialog.CompEnabledBox->isChecked());
    if (FaxViewer->WhitespaceCompression()) {
        FaxViewer->SetWhitespaceFrom(static_cast<std::uint32_t>(
            kfx::app::parseInteger(dialog.FromEdit->text().toStdString()).value_or(0)));
        FaxViewer->SetWhitespaceTo(static_cast<std::uint32_t>(
            kfx::app::parseInteger(dialog.ToEdit->text().toStdString()).value_or(0)));
    }
}

void TViewForm::LanguagesItemClick()
{
    kfx::app::LanguagesDialog dialog(this, kfx::ocr::installedLanguages(), Finder->languages());
    if (dialog.exec() != QDialog::Accepted || dialog.languages().empty())
        return;
    settings_.setRecognitionLanguages(dialog.languages());
    Finder->setLanguages(dialog.languages());
}

// ---- Convert and print commands ----------------------------------------------------

bool TViewForm::acceptDamage(unsigned first, unsigned& last, const char* verb)
{
    const std::string fax = FaxViewer->FileName();
    // A fax that cannot be read at all fails in the job itself, named so.
    TFaxHeaderRec header{};
    if (upGetFaxHeader(nullptr, fax.c_str(), header) < 0)
        return true;
    kfx::exporting::FaxDamage found;
    {
        // A walk over the pages: linear, and on a large fax a moment.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        found = kfx::exporting::findDamage(fax, first, last);
    }
    if (!found.any())
        return true;
    std::vector<std::string> problems;
    for (const auto& page : found.pages)
        problems.push_back(page.problem);
    const kfx::app::DamageNotice notice = kfx::app::damageNotice(fax, problems, first, found.wholeUpTo, verb);
    setStatus(kfx::app::statusPage(FaxViewer->ActivePage(), FaxViewer->NumPages(), fax) + ": " +
              kfx::exporting::pagesNamed(found.pages) + " damaged");
    if (notice.action.empty()) {
        prompter_.error(this, QString::fromStdString(notice.text));
        return false;
    }
    if (!prompter_.confirm(this, QString::fromStdString(notice.text), QString::fromStdString(notice.action)))
        return false;
    last = found.wholeUpTo;
    return true;
}

void TViewForm::convert(const char* extension, const char* filter,
                        void (TDuzFaxUnpacker::*operation)())
{
    const std::string fax = FaxViewer->FileName();
    if (fax.empty())
        return;
    const QString suggested = QString::fromStdString(upOutputName("", fax, extension));
    const QString chosen = prompter_.saveFile(this, QString(), suggested, filter, extension);
    if (chosen.isEmpty())
        return;
    // The message names the file: it may not be the one the user chose
    // last (an extension added).
    const std::string out = upOutputName(chosen.toStdString(), fax, extension);
    const unsigned pages = FaxViewer->NumPages();
    unsigned last = pages;
    if (!acceptDamage(1, last, "Convert"))
        return;
    // The whole pages before the damage are converted from a copy of
    // their own; the fax itself stays protected from the output.
    QTemporaryDir part;
    std::string in = fax;
    if (last < pages) {
        if (!part.isValid())
            throw std::runtime_error(out + ": no temporary folder could be made for the whole pages");
        in = QDir(part.path()).filePath("part.apf").toStdString();
        if (const int e = kfx::exporting::copyFirstPages(fax, last, in); e < 0)
            throw std::runtime_error(fax + ": " + kfx::exporting::faxProblem(fax, e, 0));
        if (kfx::platform::sameFile(out.c_str(), fax.c_str()))
            throw std::runtime_error(out + ": " + ErrorMsg(ecOutputIsInput));
    }
    DuzFaxUnpacker1->SetInFileName(in);
    DuzFaxUnpacker1->SetOutFileName(out);
    struct Restore {
        TDuzFaxUnpacker* unpacker;
        const std::string& fax;
        ~Restore() { unpacker->SetInFileName(fax); }
    } restore{DuzFaxUnpacker1, fax};
    try {
        (DuzFaxUnpacker1->*operation)();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(out + ": " + e.what());
    }
}

void TViewForm::BMPfile1Click()
{
    convert("BMP", "Bitmap File (*.bmp *.BMP)", &TDuzFaxUnpacker::UnpackFileToBmp);
}

void TViewForm::TiffFile1Click()
{
    convert("TIF", "TIFF File (*.tif *.TIF)", &TDuzFaxUnpacker::UnpackFileToTiff);
}

void TViewForm::PCXFile1Click()
{
    convert("PCX", "PCX File (*.pcx *.PCX)", &TDuzFaxUnpacker::UnpackFileToPcx);
}

void TViewForm::DCXFile1Click()
{
    convert("DCX", "DCX File (*.dcx *.DCX)", &TDuzFaxUnpacker::UnpackFileToDcx);
}

void TViewForm::PdfFile1Click()
{
    convert("PDF", "PDF File (*.pdf *.PDF)", &TDuzFaxUnpacker::UnpackFileToPdf);
}

void TViewForm::FaxTiffFile1Click()
{
    convert("TIF", "Fax TIFF File (*.tif *.TIF)", &TDuzFaxUnpacker::UnpackFileToFaxTiff);
}

void TViewForm::PrintSetupItemClick()
{
    kfx::printing::PrintDialog* dialog = FaxPrinter->Dialog();
    if (!dialog)
        return;
    dialog->SetupOnly = true;
    struct Restore {
        kfx::printing::PrintDialog* d;
        ~Restore() { d->SetupOnly = false; }
    } restore{dialog};
    FaxPrinter->PrintSetup();
}

void TViewForm::PrintItemClick()
{
    if (FaxViewer->FileName().empty())
        return;
    const std::string fax = FaxViewer->FileName();
    try {
        FaxPrinter->SetFileName(fax);
        kfx::printing::Printer* device = FaxPrinter->Device();
        // Print to File offers the folder the last one went to.
        const std::string folder = settings_.printFolder();
        if (device && !folder.empty() && std::filesystem::is_directory(folder))
            device->ProposeOutputFile(folder + "/" + kfx::app::baseName(upOutputName("", fax, "pdf")));
        // The platform's print dialog: printer, copies, pages (the page
        // shown among them), pages a sheet, size, Print to File.
        if (kfx::printing::PrintDialog* dialog = FaxPrinter->Dialog()) {
            dialog->CurrentPage = static_cast<int>(FaxViewer->ActivePage());
            if (!FaxPrinter->PrintSetup())
                return;
        }
        unsigned last = FaxPrinter->LastPageToPrint;
        if (!acceptDamage(FaxPrinter->FirstPageToPrint, last, "Print"))
            return;
        FaxPrinter->LastPageToPrint = static_cast<std::uint16_t>(last);
        FaxPrinterLog1->SetLogFileName(kfx::app::printLogPath());
        logTold_ = false;
        FaxPrinter->PrintFax();
        if (device && !device->OutputFileName().empty()) {
            const std::string written = std::filesystem::path(device->OutputFileName()).parent_path().string();
            if (!written.empty())
                settings_.setPrintFolder(written);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error("Error printing fax file " + fax + ": " + e.what());
    }
}

void TViewForm::PrintPreviewItemClick()
{
    const std::string fax = FaxViewer->FileName();
    if (fax.empty())
        return;
    QPrinter preview(QPrinter::HighResolution);
    // The paper and orientation the next print uses.
    if (auto* process = dynamic_cast<kfx::printing::QtPrinter*>(kfx::printing::platformPrinter()))
        preview.setPageLayout(process->qprinter().pageLayout());
    QPrintPreviewDialog dialog(&preview, this);
    dialog.setWindowTitle(QString::fromStdString(kfx::app::baseName(fax)) + " - Print Preview");
    std::string failed;
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        try {
            kfx::printing::QtPrinter device(*target);
            TComponent owner;
            TDuzFaxPrinter pages(&owner, &device, nullptr);
            // The job the next print would be.
            kfx::printing::PrintJob job = kfx::printing::printJobOf(*FaxPrinter);
            if (job.fax != fax)
                job = kfx::printing::viewerPrintJob(fax);
            kfx::printing::applyPrintJob(pages, job);
            pages.PrintFax();
        } catch (const std::bad_alloc&) {
            failed = ErrorMsg(ecOutOfMemory);
        } catch (const std::exception& e) {
            failed = e.what();
        }
    });
    dialog.exec();
    if (!failed.empty())
        throw std::runtime_error("Error printing fax file " + fax + ": " + failed);
}

TViewForm::~TViewForm()
{
    // The reading's threads end while the viewer they feed is whole.
    delete Finder;
    Finder = nullptr;
    delete Upright;
    Upright = nullptr;
    // Closing the window hides the page thumbnails, whose signal would
    // reach this window after its own part of it is gone.
    if (Thumbnails)
        Thumbnails->disconnect(this);
}
