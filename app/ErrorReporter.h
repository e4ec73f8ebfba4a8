#pragma once

#include <QString>

#include <functional>

// Receives a problem's box title and text (the main window shows a warning box).
using ErrorReporter = std::function<void(const QString& title, const QString& text)>;
