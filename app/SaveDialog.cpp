/*
 * Runs a modal save dialog whose default suffix follows the chosen name filter.
 */
#include "SaveDialog.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace SaveDialog {

QString filterSuffix(const QString& filter) {
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = firstPattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString askFileName(QWidget* parent, const QString& title, const QString& startPath,
                    const QStringList& filters) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The signal below reports later choices only, so the first filter's suffix is set here. With
    // no filters, value(0) is an empty string and no suffix is added.
    dialog.setDefaultSuffix(filterSuffix(filters.value(0)));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& filter) { dialog.setDefaultSuffix(filterSuffix(filter)); });
    dialog.selectFile(startPath);
    // Cancelling and accepting without a name both give a null string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

} // namespace SaveDialog
