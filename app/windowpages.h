// The main window's seven side-panel pages, each built over the models the
// first time it is opened or asked for, and bound to the models, the chart
// grid, the read-out panels, the Log action and the firmware windows. What a
// page shows when it is built late comes from the models. GUI thread.
#pragma once

#include <QObject>

class CalibratePage;
class ChartGrid;
class DevicePage;
class DisplayPage;
class FilesPage;
class FirmwareWindows;
class MarkersPage;
class MeasurePage;
class QAction;
class QComboBox;
class QWidget;
class ReadoutPanels;
class SidePanel;
class StimulusPage;
class UserPrompts;
class WindowModels;

class WindowPages : public QObject {
    Q_OBJECT

public:
    // What the pages are bound to; none is owned, all outlive the pages.
    struct Parts {
        QWidget *window;
        WindowModels *models;
        UserPrompts *prompts;
        SidePanel *sidePanel;
        ChartGrid *chartGrid;
        ReadoutPanels *readoutPanels;
        QAction *showLogAction;
        FirmwareWindows *firmware;
    };
    // Hands the side panel a builder for every page.
    explicit WindowPages(const Parts &parts);

    // Each page, built on its first call unless it was opened before.
    StimulusPage *stimulusPage();
    DevicePage *devicePage();
    CalibratePage *calibratePage();
    DisplayPage *displayPage();
    FilesPage *filesPage();
    MarkersPage *markersPage();
    MeasurePage *measurePage();

    // The Files page's language combo; null while the page is not built.
    QComboBox *filesLanguageCombo() const;
    // The Log check box of a built Device page, without a change signal.
    void setShowLogChecked(bool on);

private:
    // Makes the page `id` in its host and binds it.
    QWidget *buildPage(int id, QWidget *host);
    void bindDevicePage();
    void bindFilesPage();
    // Runs the electronic calibration dialog and hands its result over.
    void openEcal();

    Parts m_parts;
    StimulusPage *m_stimulusPage = nullptr;
    DevicePage *m_devicePage = nullptr;
    CalibratePage *m_calibratePage = nullptr;
    DisplayPage *m_displayPage = nullptr;
    FilesPage *m_filesPage = nullptr;
    MarkersPage *m_markersPage = nullptr;
    MeasurePage *m_measurePage = nullptr;
};
