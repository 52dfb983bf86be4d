/*
 * Builds the side panel's pages on demand and wires each to the models and windows it works with.
 * The constructor registers one builder per page id; opening a page, or calling its accessor,
 * makes the side panel run that builder, which ends in buildPage(). There the page is created, its
 * pointer stored, its present state read from the models and its signals connected, so a page
 * built late still shows what happened before. The Device and Files pages get a further binding
 * step after their texts are translated. The electronic calibration runs from here too, as a modal
 * dialog between a begin and a finish call on the calibration model.
 */
#include "app/windowpages.h"

#include "app/chartgrid.h"
#include "app/dialogs/ecaldialog.h"
#include "app/firmwarewindows.h"
#include "app/languagecombo.h"
#include "app/pages/calibratepage.h"
#include "app/pages/devicepage.h"
#include "app/pages/displaypage.h"
#include "app/pages/filespage.h"
#include "app/pages/markerspage.h"
#include "app/pages/measurepage.h"
#include "app/pages/stimuluspage.h"
#include "app/readoutpanels.h"
#include "app/sidepanel.h"
#include "i18n/retranslate.h"
#include "ui/panelhost.h"
#include "workflow/models/ecalsession.h"
#include "workflow/windowmodels.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QLabel>
#include <QPushButton>

// The loop steps through the ids as integers, so they must be consecutive from Device to Files,
// and each needs a case in buildPage(). The builders capture `this`, so the side panel must not
// run one after this object is gone. The window is the parent and deletes it.
WindowPages::WindowPages(const Parts &parts) : QObject(parts.window), m_parts(parts)
{
    // The pages are built when first opened (or asked for by their accessor).
    for (int id = PanelPageId::Device; id <= PanelPageId::Files; ++id)
        parts.sidePanel->setPageBuilder(id, [this, id](QWidget *host) { return buildPage(id, host); });
}

// The panel does not hand the page back: its builder calls buildPage(), which stores the pointer
// returned here. The order therefore matters, as reading the member first would give null on the
// first call. The other six accessors work the same way.
StimulusPage *WindowPages::stimulusPage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Stimulus);
    return m_stimulusPage;
}

DevicePage *WindowPages::devicePage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Device);
    return m_devicePage;
}

CalibratePage *WindowPages::calibratePage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Calibrate);
    return m_calibratePage;
}

DisplayPage *WindowPages::displayPage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Display);
    return m_displayPage;
}

FilesPage *WindowPages::filesPage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Files);
    return m_filesPage;
}

MarkersPage *WindowPages::markersPage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Markers);
    return m_markersPage;
}

MeasurePage *WindowPages::measurePage()
{
    m_parts.sidePanel->buildPageContent(PanelPageId::Measure);
    return m_measurePage;
}

// Unlike filesPage(), this never triggers a build, so it suits callers that only want to update a
// combo that already exists.
QComboBox *WindowPages::filesLanguageCombo() const
{
    return m_filesPage ? m_filesPage->filesLanguageCombo() : nullptr;
}

// Nothing is lost when the page is not built yet: bindDevicePage() reads the state of the Log
// action when it is.
void WindowPages::setShowLogChecked(bool on)
{
    if (m_devicePage)
        m_devicePage->setShowLogChecked(on);
}

// Creates the page for `id` as a child of `host`, stores its typed pointer and connects it, then
// applies the steps common to all pages. An unknown id gives null.
QWidget *WindowPages::buildPage(int id, QWidget *host)
{
    WindowModels &m = *m_parts.models;
    ChartGrid *grid = m_parts.chartGrid;
    QWidget *page = nullptr;
    switch (id) {
    case PanelPageId::Device:
        page = m_devicePage = new DevicePage(&m, m_parts.prompts, host);
        break;
    case PanelPageId::Stimulus:
        page = m_stimulusPage = new StimulusPage(&m.stimulus, host);
        // The signal below reports later changes only, so a continuous sweep started before the
        // page existed has to be read here.
        m_stimulusPage->setContinuousChecked(m.sweep.continuousMode());
        connect(m_stimulusPage, &StimulusPage::sweepRequested, &m.sweep, &SweepControl::sweepOnce);
        connect(m_stimulusPage, &StimulusPage::continuousToggled, &m.sweep, &SweepControl::toggleContinuous);
        // Together with the line above this forms a circle from button to control and back. It
        // ends only if setContinuousChecked() does not cause another toggle.
        connect(&m.sweep, &SweepControl::continuousChanged, m_stimulusPage, &StimulusPage::setContinuousChecked);
        break;
    case PanelPageId::Calibrate:
        page = m_calibratePage = new CalibratePage(&m.calibration, &m.calSlots, host);
        connect(m_calibratePage, &CalibratePage::ecalRequested, this, &WindowPages::openEcal);
        break;
    case PanelPageId::Display:
        page = m_displayPage = new DisplayPage(&m.display, grid->chartLayout(), host);
        // As with the continuous state, the current summary is set once and the signals carry the
        // changes from then on.
        m_displayPage->setChartSummary(grid->chartSummary());
        connect(m_displayPage, &DisplayPage::layoutChosen, grid, &ChartGrid::onLayoutChosen);
        connect(grid, &ChartGrid::chartLayoutChanged, m_displayPage, &DisplayPage::setChartLayout);
        connect(grid, &ChartGrid::chartSummaryChanged, m_displayPage, &DisplayPage::setChartSummary);
        // A memory holds the sweep as received; the charts correct it like the live one.
        connect(m_displayPage, &DisplayPage::storeMemoryRequested, &m.display,
                [&m](int slot) { m.display.storeMemory(slot, m.sweep.lastRawSweep()); });
        break;
    case PanelPageId::Files:
        page = m_filesPage = new FilesPage(&m.exports, host);
        break;
    case PanelPageId::Markers:
        page = m_markersPage = new MarkersPage(&m.markers, host);
        break;
    case PanelPageId::Measure:
        page = m_measurePage = new MeasurePage(&m.analysis, &m.limits, host);
        break;
    default:
        // Leaves before the common steps, which dereference `page`.
        return nullptr;
    }
    // No spin box of the window shows step arrows.
    const QList<QAbstractSpinBox *> spins = page->findChildren<QAbstractSpinBox *>();
    // The search covers nested children but only those that exist now; a spin box the page creates
    // later would keep its arrows.
    for (QAbstractSpinBox *spin : spins)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Built in the language in force, as the window's own texts were.
    retranslateWidgets(page);
    // These steps need the stored page pointers. They also follow the translation, so a status
    // text shown by bindDevicePage() is not passed through retranslateWidgets().
    if (id == PanelPageId::Device)
        bindDevicePage();
    else if (id == PanelPageId::Files)
        bindFilesPage();
    return page;
}

// Keeps the page's Log check box and the Log action in step in both directions, and connects the
// firmware buttons. `m_devicePage` must be set.
void WindowPages::bindDevicePage()
{
    QAction *showLog = m_parts.showLogAction;
    ReadoutPanels *panels = m_parts.readoutPanels;
    // What was said and set before the page was built.
    m_devicePage->setShowLogChecked(showLog->isChecked());
    // With no status yet, the page keeps the text it was built with.
    if (m_parts.models->statusLine().kind() != UiText::Kind::Empty)
        m_devicePage->showStatus();
    // Setting the action comes first, so whatever is directly connected to its toggled signal has
    // run before the panel is raised. The action then sets the check box again, which ends there
    // because that setter gives no change signal.
    connect(m_devicePage, &DevicePage::showLogToggled, this, [showLog, panels](bool on) {
        showLog->setChecked(on);
        if (on)
            panels->logPanel()->raise();
    });
    connect(showLog, &QAction::toggled, m_devicePage, &DevicePage::setShowLogChecked);
    // The page is the context object, so this connection disappears with it.
    connect(panels, &ReadoutPanels::logPanelClosed, m_devicePage, [this] { m_devicePage->setShowLogChecked(false); });
    FirmwareWindows *firmware = m_parts.firmware;
    connect(m_devicePage->dfuFirmwareButton(), &QPushButton::clicked, firmware, &FirmwareWindows::openDfu);
    connect(m_devicePage->keldorFirmwareButton(), &QPushButton::clicked, firmware,
            &FirmwareWindows::onSerialFlashButton);
}

// Connects the settings and reference buttons to their models and enables them at the same point.
// `m_filesPage` must be set.
void WindowPages::bindFilesPage()
{
    WindowModels &m = *m_parts.models;
    connect(m_filesPage, &FilesPage::languageChosen, &m.choices, &UiChoices::setLanguage);
    ProfileModel *profiles = &m.profiles;
    for (QPushButton *button : {m_filesPage->exportSettingsButton(), m_filesPage->importSettingsButton(),
                                m_filesPage->resetSettingsButton(), m_filesPage->importReferenceButton()})
        button->setEnabled(true);
    connect(m_filesPage->exportSettingsButton(), &QPushButton::clicked, profiles, &ProfileModel::exportSettingsFile);
    connect(m_filesPage->importSettingsButton(), &QPushButton::clicked, profiles, &ProfileModel::importSettingsFile);
    connect(m_filesPage->resetSettingsButton(), &QPushButton::clicked, profiles, &ProfileModel::resetSettings);
    connect(m_filesPage->importReferenceButton(), &QPushButton::clicked, &m.display, &DisplayModel::importReference);
    // Shows the language already in force. Should the selection be reported as a choice,
    // setLanguage() merely receives the current key.
    selectComboData(m_filesPage->filesLanguageCombo(), m.choices.languageKey());
}

// Once the begin call has succeeded, the finish call follows whether the dialog was accepted or
// cancelled, with the same context. When begin refuses, there is nothing to finish.
void WindowPages::openEcal()
{
    WindowModels &m = *m_parts.models;
    CalibrationSession::EcalContext context;
    if (!m.calibration.beginElectronicCalibration(&context))
        return;
    const StimulusModel &stimulus = m.stimulus;
    // The model holds MHz and the session takes Hz: 10 MHz is passed as 1e7. The range is read
    // once, before the dialog opens.
    EcalSession session(m.service, stimulus.startMHz() * 1e6, stimulus.stopMHz() * 1e6, stimulus.points());
    // Declared after the session it points to, so it is destroyed first.
    ECalDialog dialog(&session, m_parts.window);
    retranslateWidgets(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The results are read while the dialog is still in scope; `accepted` tells the model whether
    // they count.
    m.calibration.finishElectronicCalibration(context, accepted, dialog.calibration(), dialog.twelveTerm());
}
