/*
 * Fills the form with the driver details, fixes the size of the box and wires its buttons; the
 * label's text is also what details() returns and the clipboard receives.
 */
#include "QAboutBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

QAboutBox::QAboutBox(QWidget* parent, Qt::WindowFlags flags, const GLDriverStrings& gl)
    : QDialog(parent, flags) {
    setupUi(this);
    // Set before the size is fixed below, so that the minimum size hint counts this text.
    m_details->setText(aboutDetails(gl));
    // A box of fixed text: it neither grows nor offers to be minimised or maximised.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowMinMaxButtonsHint));
    connect(m_wdgPB_Copy, &QPushButton::clicked, this, &QAboutBox::copyDetails);
    connect(m_wdgPB_OK, &QPushButton::clicked, this, &QDialog::accept);
}

QAboutBox::~QAboutBox() = default;

QString QAboutBox::details() const {
    return m_details->text();
}

void QAboutBox::copyDetails() const {
    QGuiApplication::clipboard()->setText(details());
}
