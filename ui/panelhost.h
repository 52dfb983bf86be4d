// A read-out panel of the main window (marker table, analysis text, log) with
// a slim title bar. Docked it sits in the window's layout; floated it becomes
// a frameless, always-on-top, translucent tool window of fixed height whose
// background transparency is set from its title bar. GUI thread.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;
class QSizeGrip;
class QSlider;
class QSplitter;
class QToolButton;
class QVBoxLayout;

class PanelHost : public QWidget {
    Q_OBJECT

public:
    // `content` may be null and given later by setContent.
    PanelHost(const QString &title, QWidget *content, QWidget *parent = nullptr);

    // Puts the content below the title bar; only when the panel has none
    // yet. Content made with the panel as its parent is not styled again.
    void setContent(QWidget *widget);

    void setFloating(bool on);
    void setFloatingGeometry(const QPoint &pos, int width);
    void setFloatAnchor(QWidget *anchor);
    void setClosable(bool on);
    void setExpandable(bool on);
    void setExpanded(bool on);
    void setColors(const QColor &background, const QColor &text);
    void setTitle(const QString &title);
    void setTransparency(int value);
    void refreshTheme();
    void applyPanelStyle();

    bool isFloating() const { return floating; }
    QPoint floatingPos() const { return floatPos; }
    QSize floatingSize() const { return floatSize; }
    int transparency() const;

    QWidget *contentWidget() const { return content; }
    // Alpha of the floating background for a transparency of 0 to 90.
    static int backgroundAlpha(int transparency);

signals:
    void closed();
    void floatingChanged(bool on);
    void expandRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeGrip();
    // The two halves of setFloating, and their steps.
    void tearOff();
    void rememberDockPlace();
    void sizeForFloating();
    void dockBack();
    // Puts the panel back where it was docked; the splitter it went back
    // into, if any.
    QSplitter *returnToDockPlace();

    QVBoxLayout *mainLayout = nullptr;
    QWidget *panelBar = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *transparencyLabel = nullptr;
    QSlider *transparencySlider = nullptr;
    QToolButton *hideButton = nullptr;
    QToolButton *fillButton = nullptr;
    QToolButton *floatButton = nullptr;
    QSizeGrip *grip = nullptr;
    QWidget *content = nullptr;

    bool floating = false;
    bool dragging = false;
    bool expandable = false;
    bool expanded = false;
    QColor dockedBackground;
    QColor dockedText;
    QPointer<QWidget> dockParent;
    QPointer<QVBoxLayout> dockLayout;
    int dockIndex = -1;
    QList<int> dockSplitterSizes; // sizes of a splitter the panel left
    QPointer<QWidget> floatAnchor;
    QPoint floatPos;
    QSize floatSize;
    bool hasFloatGeometry = false;
    int dockedMinHeight = 0;
    QPoint dragPressGlobal;
    QPoint dragStartPos;
};
