#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QLabel;
class QMenuBar;
class QWidget;

// Text laid over the viewer as child widgets, so it never reaches the GL picture
// or a saved one: a hint on how to start while no light field is shown, and an
// overview of every key and mouse action.
class ViewerOverlays : public QObject {
    Q_OBJECT
public:
    // Keys or buttons, and what they do.
    using Binding = QPair<QString, QString>;

    explicit ViewerOverlays(QWidget* viewer);

    // The view's own keys and mouse actions.
    static QList<Binding> viewBindings();
    // Every action in the menus that has a shortcut, in menu order.
    static QList<Binding> menuBindings(const QMenuBar* menus);

    // The hint shows while there is nothing to see and the overview is hidden.
    void setNothingShown(bool nothingShown);
    // Why the light field shown draws nothing, in place of the hint; empty for none.
    void setNothingToDraw(const QString& why);
    // Shows the overview of the view's keys and the menus' shortcuts, or hides it.
    void showKeyOverview(bool shown, const QMenuBar* menus);
    bool keyOverviewShown() const;

    QLabel* hint() const { return m_hint; }
    QLabel* keyOverview() const { return m_keyOverview; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHint();
    // Centres both labels in the viewer, at most as large as it.
    void place();

    QLabel* m_hint = nullptr;
    QLabel* m_keyOverview = nullptr;
    bool m_nothingShown = true;
    QString m_nothingToDraw;
    QString m_startHint;
};
