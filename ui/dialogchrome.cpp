/*
 * Builds a dialog's frame from child widgets. The title bar takes a place in the dialog's layout,
 * while the border overlay and the size grip lie outside it and are placed by geometry. A null
 * dialog is left alone.
 */
#include "ui/dialogchrome.h"

#include "ui/chromewatch.h"
#include "ui/paneltitlebar.h"
#include "ui/shownpositionsync.h"
#include "ui/windowframeoverlay.h"

#include <QSizeGrip>
#include <QVBoxLayout>

namespace {
constexpr int dialogGripSize = 16;
}

void applyDialogChrome(QWidget *dialog)
{
    if (!dialog)
        return;
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    dialog->setProperty("vnaChrome", true);

    auto *bar = new TitleBar(dialog);
    if (auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout())) {
        layout->insertWidget(0, bar, 0);
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(m.left(), 0, m.right(), 0);
        layout->setSpacing(0);
    } else {
        // Qt refuses a second layout on a widget: a layout of another kind
        // moves into a body widget below the title bar instead.
        QWidget *body = nullptr;
        // The old layout has to leave the dialog before the new QVBoxLayout is created on it.
        if (QLayout *existing = dialog->layout()) {
            body = new QWidget(dialog);
            body->setLayout(existing);
        }
        auto *fresh = new QVBoxLayout(dialog);
        fresh->setContentsMargins(1, 0, 1, 1);
        fresh->setSpacing(0);
        fresh->addWidget(bar);
        if (body)
            fresh->addWidget(body, 1);
    }

    auto *frame = new FrameOverlay(dialog);
    frame->setGeometry(dialog->rect());
    frame->raise();

    auto *grip = new QSizeGrip(dialog);
    grip->resize(dialogGripSize, dialogGripSize);
    // Raised after the overlay, so the grip lies above it.
    grip->raise();

    // The dialog owns the filter, which moves the grip into its corner at the next resize.
    dialog->installEventFilter(new ChromeWatch(dialog));
    keepShownPosition(dialog);
}
