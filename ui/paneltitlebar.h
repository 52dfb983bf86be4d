// The 26-px title bar of the frameless page windows and chrome dialogs: a
// title, a close button, and dragging of its window. GUI thread.
#pragma once

#include <QPoint>
#include <QWidget>

class PanelTitleBar : public QWidget {
public:
    // Builds the bar inside `window`; the close button closes `window`.
    PanelTitleBar(QWidget *window, const QString &title);

    QPoint dragOffset;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    virtual QWidget *draggedWindow() const;
};

// The title bar of a chrome dialog; shows the dialog's title at construction.
class TitleBar : public PanelTitleBar {
public:
    explicit TitleBar(QWidget *dialog);

    QWidget *dialog = nullptr;

protected:
    QWidget *draggedWindow() const override;
};

PanelTitleBar *makePanelTitleBar(QWidget *window, const QString &title);
