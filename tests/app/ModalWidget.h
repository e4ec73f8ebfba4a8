#pragma once

// Lets a test act on a modal dialog that the code under test opens and runs
// with exec(): the handler runs inside the dialog's own event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace apptest {

// Polls for the next active modal widget and hands it to `handle`. Whatever the
// handler does (or if it fails an assertion), the widget is closed afterwards so
// that the test cannot hang in the dialog's exec().
inline void onNextModalWidget(std::function<void(QWidget*)> handle, int timeoutMs = 10000) {
    auto* poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, handle, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            if (clock->elapsed() < timeoutMs) return;
            ADD_FAILURE() << "no modal widget appeared";
        } else {
            handle(modal);
            if (modal->isVisible()) modal->close();
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
}

// Runs `open`, which must bring up a modal widget of type Widget, and hands that
// widget to `handle` inside its event loop.
template <typename Widget>
void inNextModal(const std::function<void()>& open, const std::function<void(Widget*)>& handle) {
    bool seen = false;
    onNextModalWidget([&](QWidget* modal) {
        auto* widget = qobject_cast<Widget*>(modal);
        ASSERT_NE(widget, nullptr);
        seen = true;
        handle(widget);
    });
    open();
    EXPECT_TRUE(seen) << "no " << Widget::staticMetaObject.className() << " came up";
}

// Chooses `path` in a file dialog as a user typing it into the name field would.
// QFileDialog::selectFile leaves that field alone while it has the keyboard
// focus, which it takes as soon as the dialog is active: on a busy machine that
// happens before the handler runs, and the dialog then accepted the name it came
// up with, in the folder it came up in.
inline void chooseFile(QFileDialog* dialog, const QString& path) {
    dialog->selectFile(path);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
}

} // namespace apptest
