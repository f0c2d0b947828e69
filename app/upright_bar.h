// The slim bar above the page that offers to show a turned page upright,
// and what drives it: each page's orientation detected in the background
// as it is shown, the offer decided by UprightOffer.
#pragma once

#include "app/upright_offer.h"
#include "viewer/qt/fax_viewer_widget.h"

#include <QFrame>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace kfx::app {

class UprightBar : public QFrame {
public:
    explicit UprightBar(QWidget* parent = nullptr);

    QLabel* Message;
    QPushButton* ShowButton;
    QPushButton* DismissButton;
};

class UprightWatcher : public QObject {
public:
    UprightWatcher(DUdaDidOvirer& viewer, UprightBar& bar, QObject* parent = nullptr);
    ~UprightWatcher() override;

    // The recogniser to run (its path); recogniserPath()'s when empty.
    void setProgram(const std::string& program) { program_ = program; }

    // Sets the view's rotation (clockwise degrees), as the window's items do.
    std::function<void(int degrees)> onShowUpright;
    // The offer came or went.
    std::function<void()> onOfferChanged;

    // Another fax shown, or none.
    void faxChanged();
    // The page shown changed: its orientation is detected if it is not yet.
    void pageShown(unsigned page);
    // The view turned: the offer follows.
    void rotationChanged() { refresh(); }
    // The bar's buttons.
    void showUpright();
    void dismiss();

    const std::optional<UprightOffer::Offer>& offer() const { return shown_; }

private:
    void refresh();

    DUdaDidOvirer& viewer_;
    UprightBar& bar_;
    std::string program_;
    UprightOffer offer_;
    std::optional<UprightOffer::Offer> shown_;
    unsigned generation_ = 0;
    std::unique_ptr<OrientationReading> reading_;
    std::vector<std::unique_ptr<OrientationReading>> retiring_; // stopped, finishing their page
};

} // namespace kfx::app
