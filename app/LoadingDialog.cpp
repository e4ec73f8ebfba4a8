/*
 * Words the loading label and sizes the progress dialog around it. The texts are set before the
 * width is worked out, so the dialog's own size hint already counts the new label.
 */
#include "LoadingDialog.h"

#include <QFont>
#include <QFontMetrics>
#include <QProgressDialog>

#include <algorithm>

namespace LoadingDialog {

QString label(const QFontMetrics& metrics, const QString& fileName, int64_t bytes) {
    const QString name =
        metrics.elidedText(fileName, Qt::ElideMiddle, 40 * metrics.averageCharWidth());
    // Both texts go in with one arg() call, so a "%2" within a file name stays as it is. 1572864
    // bytes read as "1.5".
    return QStringLiteral("Loading %1 (%2 MiB)…")
        .arg(name, QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

void fit(QProgressDialog& dialog, const QString& title, const QString& fileName, int64_t bytes) {
    const QFontMetrics metrics = dialog.fontMetrics();
    const QString text = label(metrics, fileName, bytes);
    dialog.setWindowTitle(title);
    dialog.setLabelText(text);
    // The label within the dialog's margins; the title as window managers
    // draw it, in bold, beside an icon and three buttons.
    QFont titleFont = dialog.font();
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const int labelWidth = metrics.horizontalAdvance(text) + 4 * metrics.averageCharWidth() + 24;
    const int titleWidth = titleMetrics.horizontalAdvance(title) + 4 * titleMetrics.height() + 40;
    // The widest of the three wins, so the minimum never falls below the dialog's own hint.
    dialog.setMinimumWidth(std::max({labelWidth, titleWidth, dialog.minimumSizeHint().width()}));
}

} // namespace LoadingDialog
