/*
 * Builds the About dialog's widgets in code and stacks them in one column, with a button row at
 * the bottom. setupUi creates and names everything, then calls retranslateUi for the texts and
 * lastly connects slots by object name, so it has to run once before any member is used. The
 * dialog passed in becomes the parent of the widgets and deletes them; the pointers kept here are
 * for access only.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

// The About dialog's form: title, maker and where to read more, the details a
// bug report needs, and "Copy" and "Ok" buttons at the right. The members are in the order setupUi
// creates them.
class Ui_QAboutBoxBase {
public:
    // This and the pointers below stay null until setupUi runs, and dangle once the dialog is
    // destroyed, because the dialog and its layouts own what they point to.
    QVBoxLayout* vboxLayout = nullptr;
    QLabel* label = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_6 = nullptr;
    QSpacerItem* spacerItem1 = nullptr;
    QLabel* m_details = nullptr; // the version, Qt, OpenGL and build lines
    QSpacerItem* spacerItem3 = nullptr;
    QLabel* label_7 = nullptr;
    QSpacerItem* spacerItem4 = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    QSpacerItem* spacerItem5 = nullptr;
    QPushButton* m_wdgPB_Copy = nullptr;
    QPushButton* m_wdgPB_OK = nullptr;

    // Call this once per dialog: a second call would overwrite these pointers and try to give the
    // dialog a second layout, which Qt refuses.
    void setupUi(QDialog* QAboutBoxBase) {
        // A name the caller has already set is kept, so style sheets or lookups that rely on it go
        // on working.
        if (QAboutBoxBase->objectName().isEmpty())
            QAboutBoxBase->setObjectName(QStringLiteral("QAboutBoxBase"));
        // A starting size only; the user can resize the dialog, and the expanding spacers take up
        // added height.
        QAboutBoxBase->resize(385, 195);

        // Shared by the bold labels. QFont::Bold (700) is the weight that
        // the older integer scale called 75.
        QFont boldFont;
        boldFont.setBold(true);
        boldFont.setWeight(QFont::Bold);

        // Constructed with the dialog as its parent, the layout installs itself as the dialog's
        // own, so no setLayout call follows.
        vboxLayout = new QVBoxLayout(QAboutBoxBase);
        vboxLayout->setSpacing(6);
        vboxLayout->setContentsMargins(9, 9, 9, 9);
        vboxLayout->setObjectName(QStringLiteral("vboxLayout"));

        label = new QLabel(QAboutBoxBase);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(boldFont);
        vboxLayout->addWidget(label);

        // The vertical spacers expand in height and keep a minimal width, so the labels stay
        // together at their natural heights while the gaps between them grow.
        spacerItem = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        vboxLayout->addItem(spacerItem);

        label_2 = new QLabel(QAboutBoxBase);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setFont(boldFont);
        vboxLayout->addWidget(label_2);

        label_6 = new QLabel(QAboutBoxBase);
        label_6->setObjectName(QStringLiteral("label_6"));
        vboxLayout->addWidget(label_6);

        spacerItem1 = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
        vboxLayout->addItem(spacerItem1);

        // retranslateUi gives this label no text, so it stays empty until the dialog's own code
        // fills it in, and a language change does not wipe it.
        m_details = new QLabel(QAboutBoxBase);
        m_details->setObjectName(QStringLiteral("m_details"));
        // Lets the user mark part of the details with the mouse, besides copying them with the
        // button.
        m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        vboxLayout->addWidget(m_details);

        spacerItem3 = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
        vboxLayout->addItem(spacerItem3);

        label_7 = new QLabel(QAboutBoxBase);
        label_7->setObjectName(QStringLiteral("label_7"));
        // Only the WindowText role is set, the one a label draws its text with; the other colours
        // still come from the dialog. Active and Inactive share the red so that the text does not
        // change colour when the window loses focus.
        QPalette palette;
        QBrush red(QColor(170, 0, 0, 255));
        red.setStyle(Qt::SolidPattern);
        palette.setBrush(QPalette::Active, QPalette::WindowText, red);
        palette.setBrush(QPalette::Inactive, QPalette::WindowText, red);
        QBrush grey(QColor(118, 116, 108, 255));
        grey.setStyle(Qt::SolidPattern);
        palette.setBrush(QPalette::Disabled, QPalette::WindowText, grey);
        label_7->setPalette(palette);
        label_7->setFont(boldFont);
        label_7->setAlignment(Qt::AlignCenter);
        vboxLayout->addWidget(label_7);

        spacerItem4 = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
        vboxLayout->addItem(spacerItem4);

        // Created without a parent because it is nested: addLayout below hands it to vboxLayout.
        hboxLayout1 = new QHBoxLayout();
        hboxLayout1->setSpacing(6);
        // Zero margins, since the outer layout's 9 pixels already surround the row and would
        // otherwise be added to.
        hboxLayout1->setContentsMargins(0, 0, 0, 0);
        hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));

        // Expands in width, unlike the spacers above, and so pushes both buttons to the right
        // edge.
        spacerItem5 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        hboxLayout1->addItem(spacerItem5);

        m_wdgPB_Copy = new QPushButton(QAboutBoxBase);
        m_wdgPB_Copy->setObjectName(QStringLiteral("m_wdgPB_Copy"));
        hboxLayout1->addWidget(m_wdgPB_Copy);

        m_wdgPB_OK = new QPushButton(QAboutBoxBase);
        m_wdgPB_OK->setObjectName(QStringLiteral("m_wdgPB_OK"));
        hboxLayout1->addWidget(m_wdgPB_OK);

        vboxLayout->addLayout(hboxLayout1);

        // Needs every label and button to exist, so it follows their creation.
        retranslateUi(QAboutBoxBase);
        // Connects slots of the dialog named on_<object name>_<signal>, such as
        // on_m_wdgPB_OK_clicked, to the matching child. It finds children by object name, so it
        // must come after the setObjectName calls, and renaming a button silently breaks such a
        // connection.
        QMetaObject::connectSlotsByName(QAboutBoxBase);
    }

    // Sets only texts, so it can be called again after a language change without rebuilding the
    // form.
    void retranslateUi(QDialog* QAboutBoxBase) {
        QAboutBoxBase->setWindowTitle(
            QCoreApplication::translate("QAboutBoxBase", "About Orbicon"));
        // The version is put in after translation, so translators see a fixed key and can place %1
        // where they need it. ORBICON_VERSION must be a string literal, as QStringLiteral
        // requires.
        label->setText(QCoreApplication::translate("QAboutBoxBase", "Orbicon %1")
                           .arg(QStringLiteral(ORBICON_VERSION)));
        label_2->setText(QCoreApplication::translate("QAboutBoxBase", "The Orbicon developers"));
        label_6->setText(QCoreApplication::translate("QAboutBoxBase",
                                                     "See README.md in the source distribution"));
        label_7->setText(
            QCoreApplication::translate("QAboutBoxBase", "Spherical light field viewer"));
        // The ampersand makes C the button's keyboard shortcut and is not shown as a character.
        m_wdgPB_Copy->setText(QCoreApplication::translate("QAboutBoxBase", "&Copy"));
        m_wdgPB_Copy->setToolTip(QCoreApplication::translate(
            "QAboutBoxBase", "Copy these details to the clipboard, for a bug report"));
        m_wdgPB_OK->setText(QCoreApplication::translate("QAboutBoxBase", "Ok"));
    }
};

namespace Ui {
class QAboutBoxBase : public Ui_QAboutBoxBase {};
} // namespace Ui
