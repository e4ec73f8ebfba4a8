#pragma once

#include "Ui_QAboutBoxBase.h"

#include <QDialog>

// The modal About dialog; its "Ok" button accepts it.
class QAboutBox : public QDialog, public Ui::QAboutBoxBase {
    Q_OBJECT
public:
    explicit QAboutBox(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~QAboutBox() override;
};
