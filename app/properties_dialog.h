// File > Properties: what the fax is and what each of its pages holds
// (defined in dialogs.cpp). It shows texts made without a window
// (fax_properties.h).
#pragma once

#include "app/fax_properties.h"

#include <QDialog>

class QTableWidget;

class PropertiesDialog : public QDialog {
public:
    PropertiesDialog(QWidget* parent, const kfx::app::FaxProperties& properties);

    // A field's text by its name ("Station"), for the window's tests.
    QString field(const QString& name) const;
    QTableWidget* PagesTable;
};
