#pragma once

#include <QString>

#include <optional>
#include <utility>

// Turning what the system throws into a message: QException (its message),
// plain text exceptions (const char*, as the image codes throw), QString,
// std::bad_alloc ("not enough memory") and std::exception (what()).

// The message of the exception being handled. Call it only inside a catch
// block; an exception of any other kind is thrown on unchanged.
QString currentExceptionMessage();

// Runs `work`: nothing when it returns, the message of what it threw otherwise.
template <typename Work> std::optional<QString> failureMessage(Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (...) {
        return currentExceptionMessage();
    }
    return std::nullopt;
}
