#pragma once

#include <QString>

#include <cstdint>

class QFontMetrics;
class QProgressDialog;

// The text of the progress dialog a large file's loading shows, and a width
// that holds it whole.
namespace LoadingDialog {

// "Loading NAME (SIZE MiB)…": a long file name shortened in its middle to about
// 40 characters, the rest never cut.
QString label(const QFontMetrics& metrics, const QString& fileName, int64_t bytes);

// Sets `dialog`'s title, label and a minimum width that holds both whole (the
// title with room for the window manager's icon and buttons).
void fit(QProgressDialog& dialog, const QString& title, const QString& fileName, int64_t bytes);

} // namespace LoadingDialog
