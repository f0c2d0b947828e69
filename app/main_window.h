// The main window of the viewer application: the fax viewer over a one-line
// status bar, the menus and the commands.
#pragma once

#include "app/find_bar.h"
#include "app/page_thumbnails.h"
#include "app/prompter.h"
#include "app/reading_positions.h"
#include "app/upright_bar.h"
#include "app/view_logic.h"
#include "app/viewer_settings.h"
#include "app/window_rules.h"
#include "export/fax_unpacker.h"
#include "printing/fax_printer.h"
#include "printing/qt/print_status_window.h"
#include "viewer/qt/fax_viewer_widget.h"

#include <QMainWindow>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

class TViewForm : public QMainWindow {
public:
    TViewForm(kfx::app::AppGlobals& globals, kfx::app::Prompter& prompter,
              QWidget* parent = nullptr);
    ~TViewForm() override;

    // ---- Components ----
    QLabel* StatusText;
    QLabel* ZoomText; // the zoom in percent, beside the page text
    // The page box of the toolbar: type a number, Enter goes there.
    QLineEdit* PageBox;
    QToolBar* PagesBar = nullptr; // the page box and the zoom box
    QLabel* PageCountText; // "of N"
    // The zoom box of the toolbar: the zoom shown (a fit's too), its presets
    // and the two fits to choose, or a percentage to type.
    QComboBox* ZoomBox = nullptr;
    QAction* GoToPageItem;
    QAction* PageThumbnailsItem; // shows or hides the side panel
    kfx::app::PageThumbnails* Thumbnails = nullptr;
    DUdaDidOvirer* FaxViewer;
    // File > Open Recent: the last faxes opened, kept with the settings.
    QMenu* RecentMenu;
    QAction* ClearRecentItem;

    QAction *OpenItem, *BMPfile1, *PCXFile1, *DCXFile1, *TiffFile1, *PdfFile1, *FaxTiffFile1, *CloseItem, *PrintSetupItem,
        *PrintItem, *PrintPreviewItem, *DefaultDirectory1, *ExitItem;
    QAction *SelectAllItem, *CopyItem;
    // Edit > Find: the find bar under the page, and the steps from match to
    // match (F3, Shift+F3).
    QAction *FindItem, *FindNextItem, *FindPreviousItem;
    // Edit > Text Recognition Languages: those Find reads in, kept with
    // the settings.
    QAction* LanguagesItem;
    kfx::app::FindBar* FindPanel = nullptr;
    kfx::app::FaxFinder* Finder = nullptr;
    // A page that appears turned: the bar above the page offers to show it
    // upright, as does View > Show Pages Upright while it does.
    kfx::app::UprightBar* UprightPanel = nullptr;
    kfx::app::UprightWatcher* Upright = nullptr;
    QAction* ShowUprightItem;
    // The text recogniser Find and the upright offer run (its path): the
    // installed one unless set.
    void setRecogniserProgram(const std::string& program)
    {
        Finder->setProgram(program);
        Upright->setProgram(program);
    }
    // The marked area at the fax's own pixels, whatever the zoom.
    QAction* CopyFullItem;
    // The page's right-click menu: copying, turning, zooming, properties.
    QMenu* PageMenu;
    QAction *ZoomInItem, *ZoomOutItem, *N25PercentItem, *N50PercentItem, *N75PercentItem,
        *N100PercentItem, *N200PercentItem, *N400PercentItem, *OtherSizeItem;
    QAction *NoRotateItem, *Rotate90Item, *Rotate180Item, *Rotate270Item;
    QAction *RotateLeftItem, *RotateRightItem; // a quarter turn from the one shown
    QAction* WhitespaceCompOption;
    QAction *FitWidthItem, *FitPageItem, *InvertColorsItem;
    // How the pages lie: one under another, scrolled through as one; two
    // side by side. Kept with the settings.
    QAction *ContinuousItem, *TwoPagesItem;
    QAction *PrevPage, *NextPage, *Open1, *Clo1, *Print1;
    QAction* FullScreenItem = nullptr;
    QAction *PropertiesItem, *ShortcutsItem, *AboutItem;

    // The owner of the window's components, so that the printer finds its
    // status display and log among them.
    TComponent Components;
    TDuzFaxPrinterStatus* PrinterStatus;
    TDuzFaxPrinterLog* FaxPrinterLog1;
    TDuzFaxPrinter* FaxPrinter;
    TDuzFaxUnpacker* DuzFaxUnpacker1;

    int CurrentPercent = 50;

    // ---- Shared operations ----
    void UncheckZoomItems();
    void UncheckRotateItems();
    void SetZoomPercent(int percent);
    // Keeps `folder` as the default directory, in the settings record; a
    // message and false when it cannot be kept.
    bool SaveDefaultDirectory(const std::string& folder);

    // ---- File commands ----
    void FormShow();
    void OpenItemClick();
    void Open1Click() { OpenItemClick(); }
    void OpenFaxFile(const std::string& path);
    void CloseItemClick() { CloseFaxFile(); }
    void CloseFaxFile();
    // The menu bar's Close closes the fax, as File > Close does; File > Exit
    // ends the program.
    void Clo1Click() { CloseFaxFile(); }
    void ExitItemClick() { close(); }
    void PrevPageClick();
    void NextPageClick();
    void FaxViewerPageChange();
    void FaxViewerDropFile(const std::string& fileName);
    void FaxViewerViewerError(std::int32_t errorCode);
    void DefaultDirectory1Click();
    void openRecent(const std::string& path);
    std::vector<std::string> recentFiles() const;
    // The folder the Open dialog starts in: the last one a fax was opened
    // from, else the default directory, else the current folder.
    std::string openFolder() const;

    // File > Properties: the fax's file, station, date and pages, and what a
    // decode finds on each page.
    void PropertiesItemClick();
    // Help > Keyboard Shortcuts: every item's keys, from the table of
    // items, and the page's own keys.
    void ShortcutsItemClick();
    QList<QPair<QString, QString>> shortcutRows() const;
    void AboutItemClick();

    // ---- View commands ----
    void ZoomInItemClick();
    void ZoomOutItemClick();
    void OtherSizeItemClick();
    void SetRotationItem(TViewerRotation rotation, QAction* item);
    // A quarter turn clockwise (1) or counter-clockwise (-1) from the
    // rotation shown.
    void turn(int quarters);
    void WhitespaceCompOptionClick();
    void LanguagesItemClick();
    void SelectAllItemClick() { FaxViewer->SelectImage(); }
    // Full screen: the page alone, without menus, toolbar and status line;
    // they come back when it ends.
    void setFullScreen(bool on);
    // ---- Convert and print commands ----
    void BMPfile1Click();
    void TiffFile1Click();
    void PCXFile1Click();
    void DCXFile1Click();
    void PdfFile1Click();
    void FaxTiffFile1Click();
    // The print dialog, to choose and keep; the print waits for File > Print.
    void PrintSetupItemClick();
    void PrintItemClick();
    // The pages as they will print, in Qt's print preview.
    void PrintPreviewItemClick();
    void Print1Click() { PrintItemClick(); }
    // The marked area as a picture and, when the page's text is known, the
    // words inside it as text, both on the clipboard.
    void CopyItemClick();
    // Puts the marked area on the clipboard at the pixels the page image
    // has (the view's scale undone), with their resolution: an image and a
    // 1-bit PNG.
    void CopyFullItemClick();
    // Beyond the classic items: fitting the page to the window, and
    // exchanging the viewer's colours.
    void FitWidthItemClick();
    void FitPageItemClick();
    void InvertColorsItemClick();
    void ContinuousItemClick();
    void TwoPagesItemClick();

    // Fit Width and Fit Page stay in force across pages, turns and window
    // sizes until the user picks a zoom.
    enum class FitMode { None, Width, Page };
    FitMode fitMode() const { return fitMode_; }

    QString statusText() const;
    kfx::app::Prompter& prompter() { return prompter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Runs a command; an exception that leaves it is shown and the program
    // goes on.
    void guarded(const std::function<void()>& command);

    kfx::app::AppGlobals& globals_;
    kfx::app::Prompter& prompter_;

private:
    // The menus and commands, from the table in main_window_actions.cpp.
    void makeActions();
    void readSettings();
    // A fax is shown from `path`: its folder is the last used and it heads
    // the recent files.
    void rememberOpened(const std::string& path);
    void fillRecentMenu();
    // The page last read of each fax: the fax just shown goes to its own
    // (if it still has it), and the fax left keeps the page it was on.
    void goToLastPageRead();
    void keepPageRead();
    void setStatus(const std::string& text);
    // A fax shown, or none: the printer and the thumbnails take it, and
    // the window follows it.
    void enableFileItems(bool on);
    QList<QAction*> scaleGroup() const;
    QList<QAction*> rotateGroup() const;

    void convert(const char* extension, const char* filter,
                 void (TDuzFaxUnpacker::*operation)());
    // Before a job over pages `first` to `last` of the fax shown: their
    // damaged pages are named and the user chooses to go on with the whole
    // ones before the damage (`last` lowered to them) or not. True to go on.
    bool acceptDamage(unsigned first, unsigned& last, const char* verb);
    // The size and place the user last left the window at, else about 80 %
    // of the screen's height with a page's proportions; kept in the user's
    // configuration folder.
    void restoreWindow();
    // The window follows the page shown: the page box and its count, the
    // thumbnails' highlight, which items can act (each by its rule), the
    // title.
    void showFaxState();
    // The printer knows the fax shown from the moment it is opened, so that
    // print setup offers its pages; the job is named after it.
    void followFaxInPrinter(const std::string& name);
    void openFailed(const std::string& name, const std::string& why);
    void goToTypedPage();
    // A zoom the user picks: any fit mode ends.
    void chooseZoom(int percent);
    // A zoom picked from a menu or the zoom box: the page point at the
    // view's centre stays there.
    void zoomAtCentre(int percent);
    // What the zoom box was given, typed or chosen; a text it cannot take
    // is refused with the range it takes.
    void zoomBoxEntered(const QString& text);
    // The zoom box and the status line's figure show the zoom; without a
    // fax, nothing.
    void showZoom();
    // Zooms keeping the page point at the viewport point `at` where it is
    // (the mouse for the wheel, the view's centre for the keys).
    void zoomAbout(int percent, QPoint at);
    void wheelZoom(int notches, QPoint at);
    // Sets the zoom the fit mode asks for, and ticks its item.
    void applyFit();
    void setFitMode(FitMode mode);
    // The menu bar, toolbar and status line shown, or not in full screen.
    void followWindowState();

    kfx::app::ViewerSettings settings_;
    // Each item with the rule that says when it can act.
    struct Enabling {
        QAction* action;
        kfx::app::EnableRule rule;
    };
    std::vector<Enabling> enabling_; // in the table's order
    std::unique_ptr<TDuzFaxPrinterStatus> statusOwned_;
    std::unique_ptr<TDuzFaxPrinterLog> logOwned_;
    std::unique_ptr<TDuzFaxPrinter> printerOwned_;
    std::unique_ptr<TDuzFaxUnpacker> unpackerOwned_;
    bool shown_ = false;
    std::string lastFolder_;
    bool logTold_ = false; // the log's failure is in the status line for this print
    FitMode fitMode_ = FitMode::None;
    kfx::app::ReadingPositions positions_;
    // The fax whose page is followed, by its name as shown and its identity
    // when it was opened, and the page it is on.
    std::string readName_;
    std::optional<kfx::app::FaxIdentity> readFax_;
    unsigned readPage_ = 0;
};
