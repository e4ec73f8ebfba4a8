// What each kind of exception the system throws becomes as a message, and
// that other kinds pass through untouched.
#include "ExceptionMessage.h"
#include "QException.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// One row of the table: the thrower is run inside failureMessage, and the message is the text
// expected back.
struct MessageCase {
    const char* name;
    std::function<void()> thrower;
    const char* message;
};

TEST(ExceptionMessage, EachKindGivesItsText) {
    const MessageCase cases[] = {
        {"QException", [] { throw QException(QStringLiteral("Read error!")); }, "Read error!"},
        {"plain text", [] { throw "unknown image format!"; }, "unknown image format!"},
        {"QString", [] { throw QStringLiteral("no main window factory!"); },
         "no main window factory!"},
        {"std::exception", [] { throw std::runtime_error("out of range"); }, "out of range"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an optional, so a missing message fails the comparison just as a wrong
        // text does.
        EXPECT_EQ(failureMessage(c.thrower), QString::fromUtf8(c.message));
    }
    // A call that throws nothing gives no value at all, which differs from an exception with an
    // empty text.
    EXPECT_EQ(failureMessage([] {}), std::nullopt);
}

TEST(ExceptionMessage, OtherKindsAreThrownOnUnchanged) {
    // An int is none of the kinds in the table, so it must reach the caller with its type intact.
    EXPECT_THROW(failureMessage([] { throw 42; }), int);
}

} // namespace
