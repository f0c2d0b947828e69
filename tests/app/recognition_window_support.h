// What the window tests of recognition (Find, the upright offer) share: a
// prompter that keeps what it is told, and pages drawn with Qt's text.
#pragma once

#include "app/prompter.h"
#include "engine/mh_encoder.h"

#include <QImage>
#include <QStringList>

namespace kfx::test {

struct QuietPrompter : kfx::app::Prompter {
    QStringList said;
    void message(QWidget*, const QString& text, const QString&) override { said << text; }
    void error(QWidget*, const QString& text) override { said << text; }
    void exception(QWidget*, const QString& text) override { said << text; }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    void beep() override {}
};

// A fine page of a grey drawing: black where it is darker than mid grey.
inline RasterPage blackWhereDark(const QImage& grey)
{
    RasterPage page(static_cast<unsigned>(grey.width()), static_cast<unsigned>(grey.height()), true);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (row[x] < 128)
                page.setPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
    }
    return page;
}

} // namespace kfx::test
