// The main window's menus and commands, made from one table: each item's
// menu, name, caption, shortcuts, handler, and when it can act.
#include "app/main_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <map>

using kfx::app::EnableRule;

namespace {

// The menus, in the order the menu bar shows them; a submenu is made in its
// parent where its first item goes.
struct MenuRow {
    const char* key;
    const char* parent; // nullptr: the menu bar
    const char* caption;
    const char* name;
};
constexpr MenuRow kMenus[] = {
    {"File", nullptr, "&File", "FileItem"},
    {"Convert", "File", "Convert To", "SaveAs1"},
    {"Edit", nullptr, "&Edit", "EditItem"},
    {"View", nullptr, "&View", "ViewItem"},
    {"Help", nullptr, "&Help", "HelpItem"},
};

} // namespace

void TViewForm::makeActions()
{
    struct ActionRow {
        QAction* TViewForm::*field; // nullptr: the window keeps no pointer
        const char* menu;           // a key of kMenus; "" the menu bar; nullptr a window shortcut only
        bool separatorBefore;
        const char* name;
        const char* caption;
        QList<QKeySequence> shortcuts;
        std::function<void(TViewForm&)> handler;
        EnableRule rule;
        bool checkable;
    };
    using F = TViewForm;
    constexpr auto always = EnableRule::Always, withFax = EnableRule::WithFax;
    const ActionRow rows[] = {
        {&F::OpenItem, "File", false, "OpenItem", "&Open...", {QKeySequence::Open}, &F::OpenItemClick, always, false},
        {&F::BMPfile1, "Convert", false, "BMPfile1", "BMP file", {}, &F::BMPfile1Click, withFax, false},
        {&F::PCXFile1, "Convert", false, "PCXFile1", "PCX File", {}, &F::PCXFile1Click, withFax, false},
        {&F::DCXFile1, "Convert", false, "DCXFile1", "DCX File", {}, &F::DCXFile1Click, withFax, false},
        {&F::TiffFile1, "Convert", false, "TiffFile1", "TIFF File", {}, &F::TiffFile1Click, withFax, false},
        // Beyond the four image formats: the fax's pages kept apart, at
        // their resolution.
        {&F::PdfFile1, "Convert", false, "PdfFile1", "PDF File", {}, &F::PdfFile1Click, withFax, false},
        {&F::FaxTiffFile1, "Convert", false, "FaxTiffFile1", "Fax TIFF File", {}, &F::FaxTiffFile1Click, withFax,
         false},
        {&F::CloseItem, "File", false, "CloseItem", "&Close", {}, &F::CloseItemClick, withFax, false},
        {&F::PrintSetupItem, "File", true, "PrintSetupItem", "&Print setup...", {}, &F::PrintSetupItemClick, always,
         false},
        {&F::PrintItem, "File", false, "PrintItem", "&Print...", {QKeySequence::Print}, &F::PrintItemClick, withFax,
         false},
        {&F::PrintPreviewItem, "File", false, "PrintPreviewItem", "Print Pre&view...", {}, &F::PrintPreviewItemClick,
         withFax, false},
        {&F::DefaultDirectory1, "File", false, "DefaultDirectory1", "Default Directory", {},
         &F::DefaultDirectory1Click, always, false},
        {&F::PropertiesItem, "File", true, "PropertiesItem", "P&roperties...", {QKeySequence("Alt+Return")},
         &F::PropertiesItemClick, withFax, false},
        {&F::ExitItem, "File", true, "ExitItem", "E&xit", {QKeySequence("Alt+F4")}, &F::ExitItemClick, always, false},

        {&F::SelectAllItem, "Edit", false, "SelectAllItem", "&Select all...", {QKeySequence::SelectAll},
         &F::SelectAllItemClick, withFax, false},
        // Escape lets go of the selection.
        // Escape leaves full screen; else it lets go of the selection.
        {nullptr, nullptr, false, "DeselectItem", "Leave full screen, or clear the selection",
         {QKeySequence(Qt::Key_Escape)},
         [](F& f) {
             if (f.FindPanel->isVisible() && f.FindPanel->isAncestorOf(QApplication::focusWidget()))
                 f.Finder->close();
             else if (f.isFullScreen())
                 f.setFullScreen(false);
             else
                 f.FaxViewer->ClearSelection();
         },
         always, false},
        {&F::CopyItem, "Edit", false, "CopyItem", "&Copy", {QKeySequence("Ctrl+C")}, &F::CopyItemClick, withFax,
         false},
        {&F::CopyFullItem, "Edit", false, "CopyFullItem", "Copy at &Full Resolution", {QKeySequence("Ctrl+Shift+C")},
         &F::CopyFullItemClick, withFax, false},
        // Find in the fax's text, read from its pages when first asked.
        {&F::FindItem, "Edit", true, "FindItem", "&Find...", {QKeySequence::Find}, [](F& f) { f.Finder->open(); },
         withFax, false},
        {&F::FindNextItem, "Edit", false, "FindNextItem", "Find &Next", {QKeySequence(Qt::Key_F3)},
         [](F& f) { f.Finder->next(); }, withFax, false},
        {&F::FindPreviousItem, "Edit", false, "FindPreviousItem", "Find Pre&vious",
         {QKeySequence(Qt::SHIFT | Qt::Key_F3)}, [](F& f) { f.Finder->previous(); }, withFax, false},
        {&F::LanguagesItem, "Edit", false, "LanguagesItem", "Text Recognition &Languages...", {},
         &F::LanguagesItemClick, always, false},

        // The usual zoom keys; Page Up and Down, Home and End stay the viewer's.
        {&F::ZoomInItem, "View", false, "ZoomInItem", "&Zoom in", {QKeySequence::ZoomIn, QKeySequence("Ctrl+=")},
         &F::ZoomInItemClick, withFax, false},
        {&F::ZoomOutItem, "View", false, "ZoomOutItem", "Zoom &out", {QKeySequence::ZoomOut}, &F::ZoomOutItemClick,
         withFax, false},
        {&F::N25PercentItem, "View", true, "N25PercentItem", "25%", {}, [](F& f) { f.zoomAtCentre(25); }, withFax,
         true},
        {&F::N50PercentItem, "View", false, "N50PercentItem", "50%", {}, [](F& f) { f.zoomAtCentre(50); }, withFax,
         true},
        {&F::N75PercentItem, "View", false, "N75PercentItem", "75%", {}, [](F& f) { f.zoomAtCentre(75); }, withFax,
         true},
        // Ctrl+0: the fax at its actual size, as document viewers have it.
        {&F::N100PercentItem, "View", false, "N100PercentItem", "100% (&Actual Size)", {QKeySequence("Ctrl+0")},
         [](F& f) { f.zoomAtCentre(100); }, withFax, true},
        {&F::N200PercentItem, "View", false, "N200PercentItem", "200%", {}, [](F& f) { f.zoomAtCentre(200); },
         withFax, true},
        {&F::N400PercentItem, "View", false, "N400PercentItem", "400%", {}, [](F& f) { f.zoomAtCentre(400); },
         withFax, true},
        {&F::OtherSizeItem, "View", false, "OtherSizeItem", "&Other...", {}, &F::OtherSizeItemClick, withFax, true},
        {&F::RotateLeftItem, "View", true, "RotateLeftItem", "Rotate &Left", {QKeySequence("Ctrl+Left")},
         [](F& f) { f.turn(-1); }, withFax, false},
        {&F::RotateRightItem, "View", false, "RotateRightItem", "Rotate &Right", {QKeySequence("Ctrl+Right")},
         [](F& f) { f.turn(1); }, withFax, false},
        {&F::NoRotateItem, "View", true, "NoRotateItem", "No rotation", {},
         [](F& f) { f.SetRotationItem(vr0, f.NoRotateItem); }, withFax, true},
        {&F::Rotate90Item, "View", false, "Rotate90Item", "Rotate 90 degrees", {},
         [](F& f) { f.SetRotationItem(vr90, f.Rotate90Item); }, withFax, true},
        {&F::Rotate180Item, "View", false, "Rotate180Item", "Rotate 180 degrees", {},
         [](F& f) { f.SetRotationItem(vr180, f.Rotate180Item); }, withFax, true},
        {&F::Rotate270Item, "View", false, "Rotate270Item", "Rotate 270 degrees", {},
         [](F& f) { f.SetRotationItem(vr270, f.Rotate270Item); }, withFax, true},
        // Enabled while the bar above the page offers it (the window sees to it).
        {&F::ShowUprightItem, "View", false, "ShowUprightItem", "Show Pages &Upright", {},
         [](F& f) { f.Upright->showUpright(); }, withFax, false},
        {&F::WhitespaceCompOption, "View", true, "WhitespaceCompOption", "&Whitespace compression...", {},
         &F::WhitespaceCompOptionClick, always, false},
        // Beyond the classic items: fitting the page to the window, and
        // exchanging the viewer's colours.
        {&F::FitWidthItem, "View", true, "FitWidthItem", "Fit &Width", {}, &F::FitWidthItemClick, withFax, true},
        {&F::FitPageItem, "View", false, "FitPageItem", "Fit &Page", {}, &F::FitPageItemClick, withFax, true},
        {&F::InvertColorsItem, "View", false, "InvertColorsItem", "&Invert Colors", {}, &F::InvertColorsItemClick,
         always, true},
        // How the pages lie, a setting kept whether a fax is shown or not.
        {&F::ContinuousItem, "View", true, "ContinuousItem", "&Continuous", {}, &F::ContinuousItemClick, always,
         true},
        {&F::TwoPagesItem, "View", false, "TwoPagesItem", "Two Pages &Side by Side", {}, &F::TwoPagesItemClick,
         always, true},
        {&F::GoToPageItem, "View", true, "GoToPageItem", "&Go To Page...", {QKeySequence("Ctrl+G")},
         [](F& f) {
             f.PageBox->setFocus(Qt::ShortcutFocusReason);
             f.PageBox->selectAll();
         },
         withFax, false},
        {&F::PageThumbnailsItem, "View", false, "PageThumbnailsItem", "Page &Thumbnails", {QKeySequence(Qt::Key_F9)},
         [](F& f) { f.Thumbnails->setVisible(f.PageThumbnailsItem->isChecked()); }, always, true},
        {&F::FullScreenItem, "View", true, "FullScreenItem", "&Full Screen", {QKeySequence(Qt::Key_F11)},
         [](F& f) { f.setFullScreen(f.FullScreenItem->isChecked()); }, always, true},

        // On the menu bar itself.
        {&F::PrevPage, "", false, "PrevPage", "<<", {}, &F::PrevPageClick, EnableRule::NotFirstPage, false},
        {&F::NextPage, "", false, "NextPage", ">>", {}, &F::NextPageClick, EnableRule::NotLastPage, false},
        {&F::Open1, "", false, "Open1", "Open", {}, &F::Open1Click, always, false},
        {&F::Clo1, "", false, "Clo1", "Close", {}, &F::Clo1Click, withFax, false},
        {&F::Print1, "", false, "Print1", "Print", {}, &F::Print1Click, withFax, false},

        {&F::ShortcutsItem, "Help", false, "ShortcutsItem", "&Keyboard Shortcuts", {QKeySequence(Qt::Key_F1)},
         &F::ShortcutsItemClick, always, false},
        {&F::AboutItem, "Help", false, "AboutItem", "&About KestrixFax Viewer", {}, &F::AboutItemClick, always,
         false},
    };

    std::map<std::string, QMenu*> menus;
    std::function<QMenu*(const std::string&)> menuFor = [&](const std::string& key) -> QMenu* {
        if (auto found = menus.find(key); found != menus.end())
            return found->second;
        for (const MenuRow& m : kMenus) {
            if (key != m.key)
                continue;
            QMenu* menu = m.parent ? menuFor(m.parent)->addMenu(m.caption) : menuBar()->addMenu(m.caption);
            menu->setObjectName(m.name);
            return menus[key] = menu;
        }
        return nullptr;
    };
    menuBar()->setObjectName("ViewMenu");
    for (const ActionRow& row : rows) {
        QAction* a = new QAction(row.caption, this);
        a->setObjectName(row.name);
        a->setShortcuts(row.shortcuts);
        a->setCheckable(row.checkable);
        const auto handler = row.handler;
        // After a command, from a menu or its dialog, the keys page the fax
        // again; Go To Page and the thumbnails' panel keep the focus they take.
        const bool keepsFocus = row.field == &F::GoToPageItem || row.field == &F::PageThumbnailsItem ||
                                row.field == &F::FindItem || row.field == &F::FindNextItem ||
                                row.field == &F::FindPreviousItem;
        connect(a, &QAction::triggered, this, [this, handler, keepsFocus] {
            guarded([&] { handler(*this); });
            if (!keepsFocus)
                FaxViewer->setFocus();
        });
        // Every item is the window's too, so that its keys still work with
        // the menu bar hidden (full screen).
        addAction(a);
        if (row.menu && !*row.menu) {
            menuBar()->addAction(a);
        } else if (row.menu) {
            QMenu* menu = menuFor(row.menu);
            if (row.separatorBefore)
                menu->addSeparator();
            menu->addAction(a);
        }
        if (row.field)
            this->*row.field = a;
        enabling_.push_back({a, row.rule});
    }

    // The page's right-click menu: the items of the menus, so that their
    // keys and states are the same.
    PageMenu = new QMenu(this);
    PageMenu->setObjectName("PageMenu");
    for (QAction* a : {CopyItem, CopyFullItem, static_cast<QAction*>(nullptr), RotateLeftItem, RotateRightItem,
                       static_cast<QAction*>(nullptr), ZoomInItem, ZoomOutItem, FitWidthItem, FitPageItem,
                       static_cast<QAction*>(nullptr), PropertiesItem})
        if (a)
            PageMenu->addAction(a);
        else
            PageMenu->addSeparator();

    // File > Open Recent, after Open: the last faxes opened.
    RecentMenu = new QMenu("Open &Recent", this);
    RecentMenu->setObjectName("RecentMenu");
    menuFor("File")->insertMenu(menuFor("Convert")->menuAction(), RecentMenu);
    // Made anew each time it opens, so that it shows which files are still there.
    connect(RecentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    ClearRecentItem = new QAction("&Clear List", this);
    ClearRecentItem->setObjectName("ClearRecentItem");
    connect(ClearRecentItem, &QAction::triggered, this, [this] {
        settings_.clearRecent();
        fillRecentMenu();
    });
}
