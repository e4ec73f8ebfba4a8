#pragma once

#include <QObject>

class QWidget;

// Keeps a dialog centred on a window while both exist: when the dialog is shown
// or resized and when the window moves or resizes (a window manager may place a
// window only after a dialog of it has opened, as at start-up).
class CentredOnWindow : public QObject {
public:
    CentredOnWindow(QWidget* dialog, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();
    QWidget* m_dialog;
    QWidget* m_window;
};
