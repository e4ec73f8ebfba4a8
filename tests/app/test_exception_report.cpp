// Exceptions that escape an event handler are shown in a warning box and the
// application keeps running.
#include "ModalWidget.h"
#include "QException.h"
#include "QGLApplication.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Throws three kinds of exception from functors queued on the application object, so that each
// escapes while an event is being delivered and not in the test body. For each kind a hook for the
// next modal widget is armed, the throw is queued, and the event loop runs until the hook has read
// and closed the box. A second queued functor then shows that events are still delivered.
TEST(ExceptionReport, ThrowInAQueuedSlotShowsErrorBoxAndAppGoesOn) {
    struct ThrowCase {
        const char* kind;
        std::function<void()> raise;
    };
    const ThrowCase cases[] = {
        {"QException", [] { throw QException("boom!"); }},
        {"std::runtime_error", [] { throw std::runtime_error("boom!"); }},
        {"const char*", [] { throw "boom!"; }},
    };
    QGLApplication* app = QGLApplication::s_pApp;
    ASSERT_NE(app, nullptr);
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The count runs on through all three cases, so each case compares with its own start.
        const int reported = app->reportedExceptionCount();
        QString title, text;
        apptest::onNextModalWidget([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        auto raise = c.raise;
        QMetaObject::invokeMethod(
            app, [raise] { raise(); }, Qt::QueuedConnection);
        // Only the hook fills the text, so a box that never comes up ends here as a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000));
        EXPECT_EQ(title, "Error");
        EXPECT_EQ(text, "boom!");
        EXPECT_EQ(app->reportedExceptionCount(), reported + 1);

        bool ranLater = false;
        QMetaObject::invokeMethod(
            app, [&ranLater] { ranLater = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ranLater; }, 5000));
    }
}

} // namespace
