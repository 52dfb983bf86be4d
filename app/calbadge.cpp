/*
 * Puts the calibration chip's translated text, tooltip and theme colour on a header button. The
 * text and the style sheet are set only when they differ from what the button has, so repeated
 * calls with the same chip do not restyle it.
 */
#include "app/calbadge.h"

#include "i18n/uitr.h"
#include "ui/theme.h"
#include "workflow/rules/calibrationrules.h"

#include <QPushButton>

void showCalChip(QPushButton *badge, const CalChip &chip)
{
    if (!badge)
        return;
    // A tone other than Pass or Warning takes the Fail colour.
    const int role = chip.tone == CalTone::Pass ? UiColour::Pass
        : chip.tone == CalTone::Warning         ? UiColour::Warning
                                                : UiColour::Fail;
    const QString text = uiTr(chip.text);
    if (badge->text() != text)
        badge->setText(text);
    badge->setToolTip(chip.tooltip());
    const QString style = QStringLiteral("QPushButton { background:transparent; border:none; color:%1; "
                                         "font-weight:700; padding:0px 6px; } "
                                         "QPushButton:hover { text-decoration:underline; }")
                              .arg(uiPalette()[role].name(QColor::HexRgb).toLower());
    if (badge->styleSheet() != style)
        badge->setStyleSheet(style);
}
