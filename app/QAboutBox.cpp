#include "QAboutBox.h"

#include <QPushButton>

QAboutBox::QAboutBox(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setupUi(this);
    // A box of fixed text: it neither grows nor offers to be maximised.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    connect(m_wdgPB_OK, &QPushButton::clicked, this, &QDialog::accept);
}

QAboutBox::~QAboutBox() = default;
