// Gives a dialog the program's frameless chrome: title bar, border, size grip
// and the watch that keeps them in place. Call once, after the dialog's own
// layout is built. GUI thread.
#pragma once

class QWidget;

void applyDialogChrome(QWidget *dialog);
