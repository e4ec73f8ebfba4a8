#include "QAboutBox.h"

#include <QPushButton>

QAboutBox::QAboutBox(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setupUi(this);
    connect(m_wdgPB_OK, &QPushButton::clicked, this, &QDialog::accept);
}

QAboutBox::~QAboutBox() = default;
