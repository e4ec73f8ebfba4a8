#pragma once

#include "AboutDetails.h"
#include "Ui_QAboutBoxBase.h"

#include <QDialog>

// The modal About dialog: the details a bug report needs (see aboutDetails),
// "Copy" puts them on the clipboard, "Ok" accepts it.
class QAboutBox : public QDialog, public Ui::QAboutBoxBase {
    Q_OBJECT
public:
    // `gl` describes the context the viewer draws with.
    explicit QAboutBox(QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                       const GLDriverStrings& gl = currentGLDriverStrings());
    ~QAboutBox() override;

    QString details() const;
    void copyDetails() const;
};
