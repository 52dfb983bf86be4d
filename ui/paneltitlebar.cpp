/*
 * Builds the row of title and close button and moves the window with the mouse. A left press
 * stores the pointer's offset within the window's frame, and later moves subtract it, so a press
 * must come first. Both handlers ask draggedWindow what to move.
 */
#include "ui/paneltitlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {
constexpr int titleBarHeight = 26;
}

PanelTitleBar::PanelTitleBar(QWidget *window, const QString &title) : QWidget(window)
{
    setObjectName(QStringLiteral("panelTitleBar"));
    setFixedHeight(titleBarHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 4, 0);
    layout->setSpacing(4);
    auto *label = new QLabel(title, this);
    // The style sheet picks the title's bold text by this name together with the QLabel type.
    label->setObjectName(QStringLiteral("panelTitleBar"));
    layout->addWidget(label, 1);
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("panelTitleClose"));
    layout->addWidget(close, 0);
    connect(close, &QToolButton::clicked, window, &QWidget::close);
}

QWidget *PanelTitleBar::draggedWindow() const
{
    return window();
}

void PanelTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (QWidget *w = draggedWindow())
            dragOffset = event->globalPosition().toPoint() - w->frameGeometry().topLeft();
    }
}

void PanelTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // A press at (310, 205) on a window at (300, 200) stores (10, 5); a pointer at (400, 300) then
    // puts the window at (390, 295).
    if (QWidget *w = draggedWindow())
        w->move(event->globalPosition().toPoint() - dragOffset);
}

TitleBar::TitleBar(QWidget *dialog_) : PanelTitleBar(dialog_, dialog_->windowTitle()), dialog(dialog_)
{
}

QWidget *TitleBar::draggedWindow() const
{
    return dialog;
}

PanelTitleBar *makePanelTitleBar(QWidget *window, const QString &title)
{
    return new PanelTitleBar(window, title);
}
