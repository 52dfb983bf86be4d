// The Files page: the Touchstone number format and file-name prefix of the
// exports, the interface language, auto-save and its folder, and the file
// actions, bound to the export model. It keeps no state beyond its widgets.
// GUI thread.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TraceExport;

class FilesPage : public QWidget {
    Q_OBJECT

public:
    explicit FilesPage(TraceExport *model, QWidget *parent = nullptr);

    QComboBox *touchstoneFormatCombo() const { return m_touchstoneFormatCombo; }
    QComboBox *filesLanguageCombo() const { return m_filesLanguageCombo; }
    QLineEdit *filePrefixEdit() const { return m_filePrefixEdit; }
    QCheckBox *autoSaveBox() const { return m_autoSaveBox; }
    QLabel *autoSaveFolderLabel() const { return m_autoSaveFolderLabel; }
    QPushButton *folderButton() const { return m_folderButton; }
    QPushButton *saveS1pButton() const { return m_saveS1pButton; }
    QPushButton *saveS2pButton() const { return m_saveS2pButton; }
    QPushButton *saveCsvButton() const { return m_saveCsvButton; }
    // Disabled until their handlers are part of the window.
    QPushButton *importReferenceButton() const { return m_importReferenceButton; }
    QPushButton *exportSettingsButton() const { return m_exportSettingsButton; }
    QPushButton *importSettingsButton() const { return m_importSettingsButton; }
    QPushButton *resetSettingsButton() const { return m_resetSettingsButton; }

signals:
    // The item data of the chosen language: "auto" or a language code.
    void languageChosen(const QString &code);

private:
    void showFormat(int format);
    void showPrefix(const QString &text);
    void showAutoSave(bool on);
    void showFolder(const QString &dir);

    TraceExport *m_model;
    QComboBox *m_touchstoneFormatCombo = nullptr;
    QComboBox *m_filesLanguageCombo = nullptr;
    QLineEdit *m_filePrefixEdit = nullptr;
    QCheckBox *m_autoSaveBox = nullptr;
    QLabel *m_autoSaveFolderLabel = nullptr;
    QPushButton *m_folderButton = nullptr;
    QPushButton *m_saveS1pButton = nullptr;
    QPushButton *m_saveS2pButton = nullptr;
    QPushButton *m_saveCsvButton = nullptr;
    QPushButton *m_importReferenceButton = nullptr;
    QPushButton *m_exportSettingsButton = nullptr;
    QPushButton *m_importSettingsButton = nullptr;
    QPushButton *m_resetSettingsButton = nullptr;
};
