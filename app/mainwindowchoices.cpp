// The window's language and theme switches, the choice combos that show them,
// the Files page's connections, the "Saved to" notice and the about box.
#include "app/mainwindow.h"

#include "app/calbadge.h"
#include "app/chartgrid.h"
#include "app/dialogs/aboutbox.h"
#include "app/headerbar.h"
#include "app/pages/devicepage.h"
#include "app/pages/filespage.h"
#include "app/readoutpanels.h"
#include "core/logsink.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "ui/panelhost.h"
#include "ui/windowframeoverlay.h"
#include "workflow/windowmodels.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int toastMs = 3500;
constexpr int toastRightMargin = 20;
constexpr int toastBottomMargin = 28;

void selectData(QComboBox *combo, const QString &key)
{
    if (!combo)
        return;
    // Case-insensitive: "DE" from older settings shows "Deutsch".
    const int index = combo->findData(key, Qt::UserRole, Qt::MatchFixedString);
    if (index < 0 || index == combo->currentIndex())
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}

} // namespace

void MainWindow::connectChoicesAndFiles()
{
    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, this, [this] {
        if (m_savedToast)
            m_savedToast->hide();
    });
    connect(&m_models->exports, &TraceExport::saved, this, &MainWindow::showSavedToast);

    ProfileModel *profiles = &m_models->profiles;
    connect(profiles, &ProfileModel::settingsExported, this, &MainWindow::showSavedToast);
    connect(profiles, &ProfileModel::languageApplied, this, &MainWindow::showProfileLanguage);
    connect(profiles, &ProfileModel::settingsReset, this, &MainWindow::afterSettingsReset);
    QComboBox *language = m_headerBar->languageCombo();
    connect(language, &QComboBox::currentIndexChanged, this,
            [this, language](int index) { setUiLanguage(language->itemData(index).toString()); });
    QComboBox *theme = m_headerBar->themeCombo();
    connect(theme, &QComboBox::currentIndexChanged, this,
            [this, theme](int index) { setUiThemeChoice(uiThemeFromName(theme->itemData(index).toString())); });
    connect(m_headerBar->logoButton(), &QToolButton::clicked, this, &MainWindow::showAbout);
}

void MainWindow::connectFilesPage()
{
    connect(m_filesPage, &FilesPage::languageChosen, this, &MainWindow::setUiLanguage);
    ProfileModel *profiles = &m_models->profiles;
    for (QPushButton *button : {m_filesPage->exportSettingsButton(), m_filesPage->importSettingsButton(),
                                m_filesPage->resetSettingsButton(), m_filesPage->importReferenceButton()})
        button->setEnabled(true);
    connect(m_filesPage->exportSettingsButton(), &QPushButton::clicked, profiles, &ProfileModel::exportSettingsFile);
    connect(m_filesPage->importSettingsButton(), &QPushButton::clicked, profiles, &ProfileModel::importSettingsFile);
    connect(m_filesPage->resetSettingsButton(), &QPushButton::clicked, profiles, &ProfileModel::resetSettings);
    connect(m_filesPage->importReferenceButton(), &QPushButton::clicked, &m_models->display,
            &DisplayModel::importReference);
}

QList<QComboBox *> MainWindow::languageCombos() const
{
    return {m_filesPage ? m_filesPage->filesLanguageCombo() : nullptr, m_headerBar->languageCombo()};
}

void MainWindow::syncUiChoiceCombos()
{
    const QString key = m_models->session.uiLanguageComboKey();
    for (QComboBox *combo : languageCombos())
        selectData(combo, key);
    selectData(m_headerBar->themeCombo(), uiThemeKey(uiThemeChoice()));
}

void MainWindow::retranslateWindow()
{
    const QList<PanelHost *> panels = {m_readoutPanels->markersPanel(), m_readoutPanels->analysisPanel(),
                                       m_readoutPanels->logPanel()};
    // The walk translates every text from the English source it keeps; then
    // the widgets whose texts code builds from the models (hints, marks,
    // states) build them again on LanguageChange, after the walk, which
    // would otherwise take them for texts of their own.
    retranslateWidgets(this);
    for (PanelHost *panel : panels)
        retranslateWidgets(panel);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(this, &change);
    for (PanelHost *panel : panels) {
        if (panel && !isAncestorOf(panel))
            QCoreApplication::sendEvent(panel, &change);
    }
}

void MainWindow::showProfileLanguage()
{
    // Translating every widget costs; a profile in the language on screen
    // (the usual case) needs only the combos.
    if (uiLanguageId() != m_shownLanguageId)
        showLanguage();
    else
        syncUiChoiceCombos();
}

void MainWindow::setUiLanguage(const QString &code)
{
    WindowModels &m = *m_models;
    if (!m.session.setUiLanguage(code, m.profiles.activeFamily()))
        return;
    // The family's stored profile carries the language too.
    if (!m.profiles.profileLoading())
        ProfileModel::saveProfileSettings(m.profiles.activeFamily(), m.profiles.collectSettingsProfile());
    showLanguage();
}

void MainWindow::showLanguage()
{
    WindowModels &m = *m_models;
    m_shownLanguageId = uiLanguageId();
    retranslateWindow();
    const QString automatic = uiTr(QStringLiteral("Auto"));
    for (QComboBox *combo : languageCombos()) {
        if (!combo || combo->count() == 0)
            continue;
        const QSignalBlocker block(combo);
        combo->setItemText(0, automatic);
    }
    syncUiChoiceCombos();
    // The device's texts (header state and information line, Device page)
    // are built from the connection's state: built again in the new language.
    m.connection.updateDeviceInfo();
    showCalChip(m_headerBar->calBadge(), m.calibration.calChip());
    m_chartGrid->updatePlots();
    scheduleHeaderFit();
}

void MainWindow::afterSettingsReset()
{
    m_chartGrid->setMaximizedSlot(-1);
    syncUiChoiceCombos();
    m_readoutPanels->redockPanels();
    m_readoutPanels->setLogVisible(false);
    {
        const QSignalBlocker block(m_showLogAction);
        m_showLogAction->setChecked(false);
    }
    if (m_devicePage)
        m_devicePage->setShowLogChecked(false);
}

void MainWindow::setUiThemeChoice(Theme theme)
{
    setUiTheme(theme);
    QSettings().setValue(QStringLiteral("ui/theme"), uiThemeKey(theme));
    // The panes take their colours when they are built.
    m_chartGrid->rebuildCharts();
    syncUiChoiceCombos();
    // The chip's colour is the theme's pass, warning or fail colour.
    showCalChip(m_headerBar->calBadge(), m_models->calibration.calChip());
    m_readoutPanels->refreshTheme();
    if (m_frameOverlay)
        m_frameOverlay->update();
    update();
}

void MainWindow::showSavedToast(const QString &path)
{
    const QString text = QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path));
    logMessage(LogLevel::Info, text);
    if (!m_savedToast) {
        // A window of its own that stays on top: the page window the file
        // was saved from would cover a notice inside the main window.
        m_savedToast = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_savedToast->setObjectName(QStringLiteral("savedToast"));
        m_savedToast->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_savedToast->setAttribute(Qt::WA_ShowWithoutActivating);
        m_savedToast->setAttribute(Qt::WA_TranslucentBackground);
        m_savedToast->setStyleSheet(QStringLiteral("QLabel#savedToast { background: rgba(20,20,24,210); color: white; "
                                                   "border-radius: 5px; padding: 8px 12px; }"));
        m_savedToast->hide();
    }
    m_savedToast->setText(text);
    m_savedToast->adjustSize();
    placeSavedToast();
    m_savedToast->show();
    m_savedToast->raise();
    m_toastTimer->start(toastMs);
}

void MainWindow::placeSavedToast()
{
    if (m_savedToast)
        m_savedToast->move(mapToGlobal(QPoint(width() - toastRightMargin - m_savedToast->width(),
                                              height() - toastBottomMargin - m_savedToast->height())));
}

void MainWindow::showAbout()
{
    showAboutBox(this);
}
