/*
 * Builds the about text as HTML from translated pieces and shows it in a message box. The text is
 * put together afresh on each call, so it follows the interface language of the moment.
 */
#include "app/dialogs/aboutbox.h"

#include "core/version.h"
#include "i18n/uitr.h"

#include <QMessageBox>

namespace {

// Source texts, translated one by one when aboutHtml writes the list.
const char *const deviceLines[] = {
    "Tamsel-Q / Tamsel-Q7 (USB serial, 101 / 401 points)",
    "Orvane (USB, binary protocol, up to 6.3 GHz)",
    "Keldor (USB, two-port S11/S21/S12/S22, 12-term calibration)",
    "Fennix (electronic-calibration module)",
};

QString section(const char *title, const char *text)
{
    // Both texts are inserted as HTML, so a literal < or & in them must be written as an entity.
    // The two-argument arg fills both places in one pass, so a %2 inside the title would stay as
    // it is.
    return QStringLiteral("<b>%1</b><br>%2<br><br>").arg(uiTr(QString::fromUtf8(title)), uiTr(QString::fromUtf8(text)));
}

} // namespace

QString buildTimestamp()
{
    return QStringLiteral(PELORIX_BUILD_STAMP);
}

QString aboutHtml()
{
    QString html = QStringLiteral("<b>Pelorix %1</b><br>").arg(QStringLiteral(PELORIX_VERSION));
    html += uiTr(QStringLiteral("Vector network analyser for the Tamsel, Orvane and Keldor families."));
    html += QStringLiteral("<br><br><b>%1</b><ul>").arg(uiTr(QStringLiteral("Supported devices")));
    for (const char *line : deviceLines)
        html += QStringLiteral("<li>%1</li>").arg(uiTr(QString::fromUtf8(line)));
    html += QStringLiteral("</ul>");
    html += section("Calibration",
                    "SOL / SOLT, 12-term two-port SOLT, electronic calibration with a Fennix module, "
                    "port extension, one slot set per device family.");
    html += section("Firmware update",
                    "STM32 DFU (Tamsel), serial bootloader (Orvane), .vnafw (Keldor); the device "
                    "restarts into the new firmware when the update is done.");
    html += uiTrArgs(QStringLiteral("Build {0}"), {buildTimestamp()});
    return html;
}

void showAboutBox(QWidget *parent)
{
    QMessageBox::about(parent, uiTr(QStringLiteral("About Pelorix")), aboutHtml());
}
