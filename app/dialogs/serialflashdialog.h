// The window that flashes firmware through the device service rather than
// over DFU: a .vnafw image for the connected Keldor, or a raw image for an
// Orvane in its bootloader. It shows the session's mode, image, progress,
// status and log; the session decides. Closing only hides it, except that a
// Keldor flash cannot be left. GUI thread.
#pragma once

#include <QDialog>
#include <memory>

class DeviceService;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QtUserPrompts;
class SerialFlashSession;
class UserPrompts;

class SerialFlashDialog : public QDialog {
    Q_OBJECT

public:
    // `service` (not owned) may be null: the window then shows but never
    // flashes. `prompts` (not owned) answers the file choice and the Keldor
    // confirmation; null uses Qt's dialogs over this window.
    explicit SerialFlashDialog(DeviceService *service, QWidget *parent = nullptr, UserPrompts *prompts = nullptr);
    ~SerialFlashDialog() override;

    // Chooses the mode from the service as it is now and shows `status`, the
    // device's name, translated, on the top line. Called on every opening.
    void setDeviceStatus(const QString &status);

    SerialFlashSession &session() const { return *m_session; }
    QLabel *deviceLabel() const { return m_deviceLabel; }
    QLabel *instructionLabel() const { return m_instructionLabel; }
    QLineEdit *pathEdit() const { return m_pathEdit; }
    QPushButton *chooseButton() const { return m_chooseButton; }
    QPushButton *flashButton() const { return m_flashButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPlainTextEdit *logView() const { return m_logView; }

public slots:
    void browse();
    void flash();
    // Escape, Close and the title bar's close end here.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showSession();
    // The session's status in the current language.
    void showStatus();

    std::unique_ptr<QtUserPrompts> m_ownPrompts;
    std::unique_ptr<SerialFlashSession> m_session;
    QLabel *m_deviceLabel = nullptr;
    QLabel *m_instructionLabel = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_chooseButton = nullptr;
    QPushButton *m_flashButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPlainTextEdit *m_logView = nullptr;
};
