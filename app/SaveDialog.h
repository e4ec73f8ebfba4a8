#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The save dialog of Save Image and Save Pose: a name typed without a suffix
// gets the chosen filter's, as Qt's dialogs do with a default suffix, so that
// the overwrite question is asked of the name that will be written.
namespace SaveDialog {

// The first suffix a filter lists: "PNG image (*.png *.PNG)" gives "png"; empty
// for "All files (*)".
QString filterSuffix(const QString& filter);

// Asks for a name to save under, starting at `startPath`; empty when cancelled.
QString askFileName(QWidget* parent, const QString& title, const QString& startPath,
                    const QStringList& filters);

} // namespace SaveDialog
