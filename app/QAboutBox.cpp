#include "QAboutBox.h"

#include <QPushButton>

QAboutBox::QAboutBox(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setupUi(this);
    // A box of fixed text: it neither grows nor offers to be minimised or maximised.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowMinMaxButtonsHint));
    connect(m_wdgPB_OK, &QPushButton::clicked, this, &QDialog::accept);
}

QAboutBox::~QAboutBox() = default;
