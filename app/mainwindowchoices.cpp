// The window's side of the language and theme choices: the combos that show
// and take them, and what a switch carries through every window, chart and
// panel; the "Saved to" notice, the about box and the reset of the window's
// own state.
#include "app/mainwindow.h"

#include "app/calbadge.h"
#include "app/chartgrid.h"
#include "app/dialogs/aboutbox.h"
#include "app/headerbar.h"
#include "app/languagecombo.h"
#include "app/readoutpanels.h"
#include "app/savednotice.h"
#include "app/windowpages.h"
#include "i18n/retranslate.h"
#include "ui/panelhost.h"
#include "ui/theme.h"
#include "ui/windowframeoverlay.h"
#include "workflow/windowmodels.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QToolButton>

void MainWindow::connectChoices()
{
    auto showSaved = [this](const QString &path) {
        if (!m_savedToast)
            m_savedToast = new SavedNotice(this);
        m_savedToast->showSaved(path);
    };
    connect(&m_models->exports, &TraceExport::saved, this, showSaved);
    ProfileModel *profiles = &m_models->profiles;
    connect(profiles, &ProfileModel::settingsExported, this, showSaved);
    connect(profiles, &ProfileModel::settingsReset, this, &MainWindow::afterSettingsReset);

    UiChoices *choices = &m_models->choices;
    connect(choices, &UiChoices::languageChanged, this, &MainWindow::showLanguage);
    connect(choices, &UiChoices::choicesChanged, this, &MainWindow::syncUiChoiceCombos);
    connect(choices, &UiChoices::themeChanged, this, &MainWindow::showTheme);
    QComboBox *language = m_headerBar->languageCombo();
    connect(language, &QComboBox::currentIndexChanged, choices,
            [choices, language](int index) { choices->setLanguage(language->itemData(index).toString()); });
    QComboBox *theme = m_headerBar->themeCombo();
    connect(theme, &QComboBox::currentIndexChanged, choices,
            [choices, theme](int index) { choices->setTheme(theme->itemData(index).toString()); });
    connect(m_headerBar->logoButton(), &QToolButton::clicked, this, [this] { showAboutBox(this); });
}

void MainWindow::syncUiChoiceCombos()
{
    const QString key = m_models->choices.languageKey();
    selectComboData(m_pages->filesLanguageCombo(), key);
    m_headerBar->showChoices(key, uiThemeKey(uiThemeChoice()));
}

void MainWindow::showLanguage()
{
    WindowModels &m = *m_models;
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
    retranslateLanguageCombo(m_pages->filesLanguageCombo());
    retranslateLanguageCombo(m_headerBar->languageCombo());
    syncUiChoiceCombos();
    // The device's texts (header state and information line, Device page)
    // are built from the connection's state: built again in the new language.
    m.connection.updateDeviceInfo();
    showCalChip(m_headerBar->calBadge(), m.calibration.calChip());
    m_chartGrid->updatePlots();
    scheduleHeaderFit();
}

void MainWindow::showTheme(const QString &key)
{
    setUiTheme(uiThemeFromName(key));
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
    m_pages->setShowLogChecked(false);
}
