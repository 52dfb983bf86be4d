/*
 * Lays out the serial flashing window and keeps it in step with a SerialFlashSession, which holds
 * the mode, image, status and permissions. Button clicks are handed to the session, and its
 * signals bring the results back: showSession and showStatus read the current state again, while
 * log lines and progress go straight to their widgets. setDeviceStatus is to be called on each
 * opening, as it has the session choose its mode and then renews the texts that depend on it.
 */
#include "app/dialogs/serialflashdialog.h"

#include "app/qtuserprompts.h"
#include "i18n/retranslate.h"
#include "i18n/uitext.h"
#include "i18n/uitr.h"
#include "ui/dialogchrome.h"
#include "workflow/models/serialflashsession.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int textMaxWidth = 560;
constexpr int dialogWidth = 620;
constexpr int dialogHeight = 520;

// Turning auto-default off keeps Enter from pressing a button, such as Flash, that the user did
// not choose.
QPushButton *makeButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

SerialFlashDialog::SerialFlashDialog(DeviceService *service, QWidget *parent, UserPrompts *prompts) : QDialog(parent)
{
    if (!prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>(this);
        prompts = m_ownPrompts.get();
    }
    // The session gets either the caller's prompts or the window's own, so those must exist before
    // it is made.
    m_session = std::make_unique<SerialFlashSession>(service, prompts);

    const SerialFlashModeTexts texts = m_session->modeTexts();
    setWindowTitle(texts.title);
    setModal(false);
    // Closing hides the window, so the session, the chosen image and the log are still there on
    // the next opening.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);

    m_deviceLabel = new QLabel(this);
    m_deviceLabel->setWordWrap(true);
    // The device's own name: never read as rich text.
    m_deviceLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_deviceLabel);

    m_instructionLabel = new QLabel(texts.instructions, this);
    m_instructionLabel->setWordWrap(true);
    m_instructionLabel->setMaximumWidth(textMaxWidth);
    // Room for two wrapped lines plus slack: a line spacing of 16 gives 16 * 2 + 6 = 38 pixels.
    m_instructionLabel->setMinimumHeight(m_instructionLabel->fontMetrics().lineSpacing() * 2 + 6);
    layout->addWidget(m_instructionLabel);

    auto *warning = new QLabel(QStringLiteral("Do not disconnect the device while flashing."), this);
    warning->setWordWrap(true);
    warning->setMaximumWidth(textMaxWidth);
    warning->setMinimumHeight(warning->fontMetrics().lineSpacing() + 2);
    warning->setObjectName(QStringLiteral("warnLabel"));
    layout->addWidget(warning);

    auto *fileRow = new QHBoxLayout;
    m_pathEdit = new QLineEdit(this);
    // The path is a display of the session's image. Typing here would not reach the session, so a
    // file is chosen through browse().
    m_pathEdit->setReadOnly(true);
    fileRow->addWidget(m_pathEdit, 1);
    m_chooseButton = makeButton(QStringLiteral("Choose firmware file..."), this);
    fileRow->addWidget(m_chooseButton);
    layout->addLayout(fileRow);

    auto *actionRow = new QHBoxLayout;
    m_flashButton = makeButton(QStringLiteral("Flash firmware"), this);
    // Stays off until showSession finds that the session allows a flash.
    m_flashButton->setEnabled(false);
    actionRow->addWidget(m_flashButton, 1);
    m_closeButton = makeButton(QStringLiteral("Close"), this);
    actionRow->addWidget(m_closeButton, 1);
    layout->addLayout(actionRow);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    m_progressBar->setMinimumHeight(16);
    m_progressBar->setValue(0);
    layout->addWidget(m_progressBar);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("dimLabel"));
    // Carries the service's error texts.
    m_statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusLabel);

    m_logView = new QPlainTextEdit(this);
    m_logView->setReadOnly(true);
    m_logView->setObjectName(QStringLiteral("logView"));
    layout->addWidget(m_logView, 1);

    connect(m_chooseButton, &QPushButton::clicked, this, &SerialFlashDialog::browse);
    connect(m_flashButton, &QPushButton::clicked, this, &SerialFlashDialog::flash);
    applyDialogChrome(this);
    resize(dialogWidth, dialogHeight);
    // QDialog answers a close event by calling reject(), so this button obeys the same check as
    // Escape.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    connect(m_session.get(), &SerialFlashSession::changed, this, &SerialFlashDialog::showSession);
    connect(m_session.get(), &SerialFlashSession::logLine, m_logView, &QPlainTextEdit::appendPlainText);
    connect(m_session.get(), &SerialFlashSession::statusChanged, this, &SerialFlashDialog::showStatus);
    connect(m_session.get(), &SerialFlashSession::progressChanged, m_progressBar, &QProgressBar::setValue);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
// m_session is declared after m_ownPrompts and so is destroyed first, while the prompts it was
// given still exist.
SerialFlashDialog::~SerialFlashDialog() = default;

void SerialFlashDialog::setDeviceStatus(const QString &status)
{
    // Must come before modeTexts(), whose title and instructions follow the mode chosen here.
    m_session->chooseMode();
    const SerialFlashModeTexts texts = m_session->modeTexts();
    // Recorded as English sources, so that a later language change follows.
    setTranslatableText(this, texts.title);
    setWindowTitle(uiTr(texts.title));
    // The chrome's title bar keeps the title it was made with; the mode
    // changes the title afterwards.
    if (auto *titleBarLabel = findChild<QLabel *>(QStringLiteral("panelTitleBar")))
        setTranslatableText(titleBarLabel, texts.title);
    setTranslatableText(m_instructionLabel, texts.instructions);
    setTranslatableText(m_deviceLabel, status);
    // Called directly, so the path and buttons match the session even if choosing the mode gave no
    // signal.
    showSession();
}

void SerialFlashDialog::browse()
{
    m_session->browse();
}

void SerialFlashDialog::flash()
{
    m_session->flash();
}

void SerialFlashDialog::reject()
{
    // Returning early leaves the window visible, and QDialog then ignores the close event that led
    // here.
    if (!m_session->mayClose())
        return;
    QDialog::reject();
}

// The session keeps the status in translatable form and it is translated on each display, so the
// same status can be shown again in another language.
void SerialFlashDialog::showStatus()
{
    m_statusLabel->setText(uiTrText(m_session->status()));
}

// The label holds text that is already translated, so a language change has to build it again from
// the session. The base class still gets every event.
void SerialFlashDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        showStatus();
    QDialog::changeEvent(event);
}

// Reads everything afresh instead of tracking what changed, so it can be called at any time after
// construction. Choosing a file is blocked during a flash, while the Flash button follows the
// session's own rule.
void SerialFlashDialog::showSession()
{
    m_pathEdit->setText(m_session->imagePath());
    m_chooseButton->setEnabled(!m_session->flashing());
    m_flashButton->setEnabled(m_session->flashEnabled());
}
