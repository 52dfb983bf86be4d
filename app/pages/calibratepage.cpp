/*
 * Builds the calibration page and keeps it in step with the calibration session and the slot
 * store. The constructor creates the sections, connects them and then reads the model's state
 * once. From there clicks and edits go to the model, and its signals come back to methods that
 * rewrite the widgets. Those rewrites run under a guard flag or a signal blocker, so that showing
 * a value is not taken for an edit. The extension lengths exist on the page alone and are
 * converted to and from the delays that the model holds.
 */
#include "app/pages/calibratepage.h"
#include "ui/numberentry.h"

#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/models/calibrationsession.h"
#include "workflow/models/calslotstore.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// A standard button's English text, on which its " ✓" mark goes.
const char *const markSourceProperty = "calMarkSource";
constexpr int pageSpacing = 4;
constexpr int rowSpacing = 3;
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 2;
constexpr int groupTopMargin = 6;
constexpr int kitLabelColumnWidth = 96;
constexpr int kitFieldDecimals = 4;
constexpr int kitFieldMinWidth = 76;
constexpr int spinMinWidth = 84;
constexpr int delaySpinMinWidth = 150;
// Twelve decimals resolve one picosecond. addSpinRow also takes this count as the sign of a delay
// field.
constexpr int delayDecimals = 12;
constexpr double delayStep = 1e-12;
constexpr double maxDelaySeconds = 0.001;
constexpr double maxLengthMetres = 1000.0;
constexpr double maxLossDb = 100.0;
constexpr double maxLossFrequencyHz = 1e12;
constexpr double maxVelocityFactor = 1.0;
// The velocity factor is not part of the correction the model holds, so the page supplies its
// starting value.
constexpr double initialVelocityFactor = 0.66;
constexpr int extensionDecimals = 6;
constexpr int deleteButtonWidth = 26;

// The object name gives a style sheet something to select the heading by.
QLabel *heading(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

// A negative spacing leaves the style's default in place. The layout has no parent until the
// caller adds it to another one.
QHBoxLayout *row(int spacing = -1)
{
    auto *layout = new QHBoxLayout;
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

QGridLayout *grid()
{
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(gridHSpacing);
    g->setVerticalSpacing(gridVSpacing);
    return g;
}

// The unit line of a kit label sits under the name in small type and never
// breaks inside.
QLabel *kitFieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int open = text.indexOf(QLatin1Char('('));
    // Without a parenthesis the index is -1, and with one at the very start it is 0. Either way
    // there is no name to put above a unit, so the text stays on one line.
    if (open <= 0) {
        label->setText(text);
        return label;
    }
    QString unit = text.mid(open);
    // A no-break space replaces each space, and a word joiner follows each slash, so a unit such
    // as "(ohm / m)" cannot wrap at either.
    unit.replace(QLatin1Char(' '), QChar(0x00A0));
    unit.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    label->setTextFormat(Qt::RichText);
    label->setText(text.left(open).trimmed() + QStringLiteral("<br><span style='font-size:9px'>") + unit
                   + QStringLiteral("</span>"));
    return label;
}

// Skips a value the field already shows. It does not block signals itself, so the callers hold
// their guard flag around it.
void setValueGuarded(QDoubleSpinBox *spin, double value)
{
    if (spin->value() != value)
        spin->setValue(value);
}

} // namespace

// The sections are built before the connections, because the slots reach for the widgets. The port
// extension fields are connected after all the sections exist, and the model's signals come last.
CalibratePage::CalibratePage(CalibrationSession *session, CalSlotStore *store, QWidget *parent)
    : QWidget(parent),
      m_session(session),
      m_store(store)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(pageSpacing);
    buildStandards(page);
    buildApplyRows(page);
    buildKit(page);
    buildPortExtension(page);
    buildSlots(page);
    connectPortExtensionFields();
    // The fields are already connected here; the guard inside this call keeps the first fill from
    // being sent to the kit as an edit.
    writeKitFields();
    page->addStretch(1);
    // Enter in a field never presses a button of the page.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    connect(m_session, &CalibrationSession::stateChanged, this, &CalibratePage::updateCalBadge);
    connect(m_session, &CalibrationSession::deviceControlsChanged, this, &CalibratePage::syncDeviceControls);
    connect(&m_session->kit(), &CalKitEditor::kitReplaced, this, &CalibratePage::writeKitFields);
    connect(&m_session->kit(), &CalKitEditor::kitLabelChanged, this, &CalibratePage::showKitName);
    connect(&m_session->portExtension(), &PortExtension::portCorrectionReplaced, this,
            &CalibratePage::syncPortExtensionWidgets);
    // The box is set with its signals blocked, or its toggled signal would pass the same value
    // back to the model. The app's own calibration box is then enabled or greyed to match.
    connect(&m_session->applied(), &AppliedCalibration::useDeviceCalibrationChanged, this, [this](bool on) {
        const QSignalBlocker block(m_deviceCalibrationBox);
        m_deviceCalibrationBox->setChecked(on);
        syncCalibratedToggle();
    });
    connect(&m_session->applied(), &AppliedCalibration::switchesChanged, this, &CalibratePage::showSwitches);
    connect(m_store, &CalSlotStore::slotsChanged, this, &CalibratePage::rebuildCalSlotList);
    // The name is cleared on the store's signal and not on the click, so it stays in the field
    // until a save is reported.
    connect(m_store, &CalSlotStore::slotSaved, m_calSlotNameEdit, &QLineEdit::clear);

    // The signals above tell of later changes, so the present state is fetched once here.
    syncDeviceControls();
    showSwitches();
    showKitName();
    syncPortExtensionWidgets();
    updateCalBadge();
}

// Creates the buttons for both ports and ties each to its standard kind. What is marked and
// enabled is left to updateCalBadge.
void CalibratePage::buildStandards(QVBoxLayout *page)
{
    page->addWidget(heading(QStringLiteral("Port 1"), "groupHead", this));
    m_openButton = new QPushButton(QStringLiteral("Open"), this);
    m_shortButton = new QPushButton(QStringLiteral("Short"), this);
    m_loadButton = new QPushButton(QStringLiteral("Load"), this);
    m_isolationButton = new QPushButton(QStringLiteral("Isolation (optional)"), this);
    m_thruButton = new QPushButton(QStringLiteral("Thru"), this);
    const std::pair<QPushButton *, const char *> port1[] = {
        {m_openButton, "Open standard on port 1"},
        {m_shortButton, "Short standard on port 1"},
        {m_loadButton, "50 ohm load on port 1"},
        {m_thruButton, "Cable/adapter from port 1 to port 2"},
        {m_isolationButton,
         "Optional. Measure with both ports left open (no through connected); it only improves "
         "S21 on leaky setups."},
    };
    // The plain English text is stored now, before a translation or a check mark changes what the
    // button shows; updateCalBadge builds each label from it.
    for (const auto &[button, tip] : port1) {
        button->setProperty(markSourceProperty, button->text());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolTip(QString::fromUtf8(tip));
    }
    QHBoxLayout *standards = row(rowSpacing);
    for (QPushButton *b : {m_openButton, m_shortButton, m_loadButton})
        standards->addWidget(b, 1);
    page->addLayout(standards);

    // The port 2 buttons sit in a widget of their own, so syncDeviceControls can hide heading and
    // buttons together.
    m_port2StandardGroup = new QWidget(this);
    auto *port2 = new QVBoxLayout(m_port2StandardGroup);
    port2->setContentsMargins(0, groupTopMargin, 0, 0);
    port2->setSpacing(rowSpacing);
    port2->addWidget(heading(QStringLiteral("Port 2"), "groupHead", m_port2StandardGroup));
    QHBoxLayout *port2Row = row(rowSpacing);
    // The order Open, Short, Load is relied on: a button's index in m_port2StandardButtons is its
    // offset from StandardKind::Port2Open, both for the click below and for the marks in
    // updateCalBadge.
    for (const char *text : {"Open", "Short", "Load"}) {
        auto *b = new QPushButton(QString::fromLatin1(text), m_port2StandardGroup);
        b->setProperty(markSourceProperty, b->text());
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        port2Row->addWidget(b, 1);
        m_port2StandardButtons.append(b);
    }
    port2->addLayout(port2Row);
    page->addWidget(m_port2StandardGroup);

    QHBoxLayout *thru = row(rowSpacing);
    thru->addWidget(m_isolationButton, 1);
    thru->addWidget(m_thruButton, 1);
    page->addLayout(thru);

    // The capture object is the context of these connections, so Qt drops them when it is
    // destroyed and the captured pointer is not used after that.
    CalibrationCapture *c = &m_session->capture();
    connect(m_openButton, &QPushButton::clicked, c, [c] { c->measureStandard(StandardKind::Open); });
    connect(m_shortButton, &QPushButton::clicked, c, [c] { c->measureStandard(StandardKind::Short); });
    connect(m_loadButton, &QPushButton::clicked, c, [c] { c->measureStandard(StandardKind::Load); });
    connect(m_isolationButton, &QPushButton::clicked, c, [c] { c->measureStandard(StandardKind::Isolation); });
    connect(m_thruButton, &QPushButton::clicked, c, [c] { c->measureStandard(StandardKind::Thru); });
    for (int k = 0; k < m_port2StandardButtons.size(); ++k) {
        // Index 0 measures Port2Open, index 1 the kind after it and index 2 the one after that, so
        // the three kinds have to stay consecutive.
        connect(m_port2StandardButtons[k], &QPushButton::clicked, c,
                [c, k] { c->measureStandard(StandardKind::Port2Open + k); });
    }
}

// Adds the status line, the apply and discard buttons, and the switches that choose which
// calibration is shown. The check boxes take their state from the session before they are
// connected.
void CalibratePage::buildApplyRows(QVBoxLayout *page)
{
    CalibrationSession *s = m_session;
    QHBoxLayout *state = row();
    m_calStatusLabel = new QLabel(QStringLiteral("CAL: none"), this);
    m_calResetButton = new QPushButton(QStringLiteral("Reset"), this);
    m_calResetButton->setToolTip(QStringLiteral("Drop the staged measurements and the active calibration"));
    state->addWidget(m_calStatusLabel, 1);
    state->addWidget(m_calResetButton, 0);
    page->addLayout(state);

    QHBoxLayout *apply = row();
    m_calApplyButton = new QPushButton(QStringLiteral("Done (apply)"), this);
    m_calDiscardButton = new QPushButton(QStringLiteral("Discard"), this);
    m_calDiscardButton->setToolTip(QStringLiteral("Throw away the standards measured since the last apply"));
    apply->addWidget(m_calApplyButton, 0);
    apply->addWidget(m_calDiscardButton, 0);
    page->addLayout(apply);
    connect(m_calApplyButton, &QPushButton::clicked, s, &CalibrationSession::applyCalStaged);
    connect(m_calDiscardButton, &QPushButton::clicked, s, &CalibrationSession::discardCalStaged);

    m_applyCalibrationBox = new QCheckBox(QStringLiteral("Apply calibration"), this);
    // Set before the connection below, so the first state is not sent back to the model as a
    // change by the user.
    m_applyCalibrationBox->setChecked(s->showCalibrated());
    m_applyCalibrationBox->setToolTip(QStringLiteral("Show calibrated traces; turn off to see the raw measurement"));
    connect(m_applyCalibrationBox, &QCheckBox::toggled, &s->applied(), &AppliedCalibration::setShowCalibrated);
    page->addWidget(m_applyCalibrationBox);

    m_deviceCalibrationBox = new QCheckBox(QStringLiteral("Use device's own calibration"), this);
    m_deviceCalibrationBox->setChecked(s->useDeviceCalibration());
    m_deviceCalibrationBox->setToolTip(QStringLiteral(
        "Read the data calibrated by the device's own firmware (Orvane DATA_MODE 3, Tamsel masked scan)"));
    // The model answers through useDeviceCalibrationChanged, whose handler in the constructor sets
    // the box again with its signals blocked.
    connect(m_deviceCalibrationBox, &QCheckBox::toggled, &s->applied(), &AppliedCalibration::setUseDeviceCalibration);
    page->addWidget(m_deviceCalibrationBox);

    auto *range = new QPushButton(QStringLiteral("Cal range \u2192 sweep"), this);
    range->setToolTip(QStringLiteral("Set the sweep to the range the calibration covers"));
    connect(range, &QPushButton::clicked, s, &CalibrationSession::rangeFromCalibration);
    page->addWidget(range);

    m_enhancedResponseBox = new QCheckBox(QStringLiteral("Enhanced response (S21)"), this);
    m_enhancedResponseBox->setChecked(s->enhancedResponse());
    page->addWidget(m_enhancedResponseBox);
    m_ecalButton = new QPushButton(QStringLiteral("Electronic calibration..."), this);
    page->addWidget(m_ecalButton);

    connect(m_calResetButton, &QPushButton::clicked, s, &CalibrationSession::clearCal);
    connect(m_enhancedResponseBox, &QCheckBox::toggled, s, &CalibrationSession::toggleEnhanced);
    // The page does not run the electronic calibration itself; it passes the request on as a
    // signal.
    connect(m_ecalButton, &QPushButton::clicked, this, &CalibratePage::ecalRequested);
}

// Builds the coefficient buttons and one spin box per kit field. The values come later, from
// writeKitFields, once every box exists.
void CalibratePage::buildKit(QVBoxLayout *page)
{
    CalibrationSession *s = m_session;
    page->addWidget(heading(QStringLiteral("Calibration coefficients"), "subHeader", this));
    QHBoxLayout *buttons = row();
    auto *ideal = new QPushButton(QStringLiteral("Ideal"), this);
    auto *import = new QPushButton(QStringLiteral("Import"), this);
    auto *exportKit = new QPushButton(QStringLiteral("Export"), this);
    for (QPushButton *b : {ideal, import, exportKit})
        buttons->addWidget(b, 0);
    page->addLayout(buttons);
    CalKitEditor *kit = &s->kit();
    connect(ideal, &QPushButton::clicked, kit, &CalKitEditor::resetIdealKit);
    connect(import, &QPushButton::clicked, kit, &CalKitEditor::importKit);
    connect(exportKit, &QPushButton::clicked, kit, &CalKitEditor::exportKit);

    QGridLayout *fields = grid();
    fields->setColumnMinimumWidth(0, kitLabelColumnWidth);
    fields->setColumnMinimumWidth(2, kitLabelColumnWidth);
    const QList<QString> &labels = kitFieldLabels();
    for (int i = 0; i < kitFieldCount; ++i) {
        // Two fields share a row, each taking a label column and a value column. Field 5 goes to
        // row 2, with its label in column 2 and its box in column 3.
        const int r = i / 2;
        const int column = (i % 2) * 2;
        fields->addWidget(kitFieldLabel(labels.at(i), this), r, column);
        auto *spin = new NumberEntryDoubleSpinBox(this);
        spin->setDecimals(kitFieldDecimals);
        spin->setRange(kitFieldMinimum(i), kitFieldMaximum);
        spin->setMinimumWidth(kitFieldMinWidth);
        fields->addWidget(spin, r, column + 1);
        // A box's index in this list is its field's index in KitFieldValues; writeKitFields and
        // onKitFieldChanged both rely on that.
        m_kitFieldSpins.append(spin);
        // Connected after the range is set, so that setting up a box reports no edit.
        connect(spin, &QDoubleSpinBox::valueChanged, this, &CalibratePage::onKitFieldChanged);
    }
    page->addLayout(fields);
    m_loadCapFirstBox = new QCheckBox(QStringLiteral("Load C first (C\u2212 before L)"), this);
    connect(m_loadCapFirstBox, &QCheckBox::toggled, this, &CalibratePage::onKitFieldChanged);
    page->addWidget(m_loadCapFirstBox);
    // A first text, replaced by showKitName at the end of the constructor.
    m_kitNameLabel = new QLabel(QStringLiteral("Coefficients: Ideal"), this);
    page->addWidget(m_kitNameLabel);
}

// Adds a label and a number field to row r and returns the field for the caller to keep. It
// connects nothing; connectPortExtensionFields does that later.
QDoubleSpinBox *CalibratePage::addSpinRow(QGridLayout *g, QWidget *parent, const QString &label, int r, double minimum,
                                          double maximum, int decimals)
{
    g->addWidget(new QLabel(label, parent), r, 0);
    auto *spin = new NumberEntryDoubleSpinBox(parent);
    spin->setRange(minimum, maximum);
    // Delay fields are told apart by their decimals alone. They also get a step of one picosecond
    // and more width, as a value like 0.000000000125 needs the room.
    if (decimals >= delayDecimals) {
        spin->setDecimals(delayDecimals);
        spin->setSingleStep(delayStep);
        spin->setMinimumWidth(delaySpinMinWidth);
    } else {
        spin->setDecimals(decimals);
        spin->setMinimumWidth(spinMinWidth);
    }
    g->addWidget(spin, r, 1);
    return spin;
}

// Lays out the fields for port 1, port 2 and both ports, and connects the buttons. The fields stay
// unconnected until connectPortExtensionFields, so the values set while building start nothing.
void CalibratePage::buildPortExtension(QVBoxLayout *page)
{
    PortExtension *e = &m_session->portExtension();
    page->addWidget(heading(QStringLiteral("Port extension / electrical delay"), "subHeader", this));
    page->addWidget(heading(QStringLiteral("Port 1"), "groupHead", this));
    QGridLayout *port1 = grid();
    page->addLayout(port1);
    m_s11DelaySpin =
        addSpinRow(port1, this, QStringLiteral("S11 delay (s)"), 0, -maxDelaySeconds, maxDelaySeconds, delayDecimals);
    m_s11ExtensionSpin = addSpinRow(port1, this, QStringLiteral("S11 port extension (m)"), 1, -maxLengthMetres,
                                    maxLengthMetres, extensionDecimals);
    m_s11DcLossSpin =
        addSpinRow(port1, this, QStringLiteral("S11 DC loss (dB)"), 2, -maxLossDb, maxLossDb, extensionDecimals);
    m_s11LossSpin =
        addSpinRow(port1, this, QStringLiteral("S11 loss (dB)"), 3, -maxLossDb, maxLossDb, extensionDecimals);
    m_s11LossFreqSpin =
        addSpinRow(port1, this, QStringLiteral("S11 loss freq (Hz)"), 4, 0.0, maxLossFrequencyHz, extensionDecimals);
    QHBoxLayout *measure1 = row();
    auto *open1 = new QPushButton(QStringLiteral("Open"), this);
    open1->setToolTip(QStringLiteral("Measure an open at the far end of port 1's extension"));
    auto *short1 = new QPushButton(QStringLiteral("Short"), this);
    short1->setToolTip(QStringLiteral("Measure a short at the far end of port 1's extension"));
    measure1->addWidget(open1, 0);
    measure1->addWidget(short1, 0);
    page->addLayout(measure1);

    // One parent for all the port 2 fields and buttons, which syncDeviceControls shows or hides as
    // a whole.
    m_port2ExtensionGroup = new QWidget(this);
    auto *group = new QVBoxLayout(m_port2ExtensionGroup);
    group->setContentsMargins(0, groupTopMargin, 0, 0);
    group->setSpacing(gridVSpacing);
    group->addWidget(heading(QStringLiteral("Port 2"), "groupHead", m_port2ExtensionGroup));
    QGridLayout *port2 = grid();
    group->addLayout(port2);
    QWidget *g2 = m_port2ExtensionGroup;
    m_s22DelaySpin =
        addSpinRow(port2, g2, QStringLiteral("S22 delay (s)"), 0, -maxDelaySeconds, maxDelaySeconds, delayDecimals);
    m_s22ExtensionSpin = addSpinRow(port2, g2, QStringLiteral("S22 port extension (m)"), 1, -maxLengthMetres,
                                    maxLengthMetres, extensionDecimals);
    m_s22DcLossSpin =
        addSpinRow(port2, g2, QStringLiteral("S22 DC loss (dB)"), 2, -maxLossDb, maxLossDb, extensionDecimals);
    m_s22LossSpin = addSpinRow(port2, g2, QStringLiteral("S22 loss (dB)"), 3, -maxLossDb, maxLossDb, extensionDecimals);
    m_s22LossFreqSpin =
        addSpinRow(port2, g2, QStringLiteral("S22 loss freq (Hz)"), 4, 0.0, maxLossFrequencyHz, extensionDecimals);
    QHBoxLayout *measure2 = row();
    auto *open2 = new QPushButton(QStringLiteral("Open"), g2);
    open2->setToolTip(QStringLiteral("Measure an open at the far end of port 2's extension"));
    auto *short2 = new QPushButton(QStringLiteral("Short"), g2);
    short2->setToolTip(QStringLiteral("Measure a short at the far end of port 2's extension"));
    measure2->addWidget(open2, 0);
    measure2->addWidget(short2, 0);
    group->addLayout(measure2);
    page->addWidget(m_port2ExtensionGroup);

    page->addWidget(heading(QStringLiteral("Both ports"), "groupHead", this));
    QGridLayout *both = grid();
    page->addLayout(both);
    m_portExtVelocitySpin = addSpinRow(both, this, QStringLiteral("Velocity factor"), 0, minVelocityFactor,
                                       maxVelocityFactor, extensionDecimals);
    m_s21DelaySpin =
        addSpinRow(both, this, QStringLiteral("S21 delay (s)"), 1, -maxDelaySeconds, maxDelaySeconds, delayDecimals);
    m_s21OffsetSpin =
        addSpinRow(both, this, QStringLiteral("S21 offset (dB)"), 2, -maxLossDb, maxLossDb, extensionDecimals);
    // Set before its connection exists, so it starts no conversion.
    m_portExtVelocitySpin->setValue(initialVelocityFactor);

    QHBoxLayout *reset = row();
    auto *resetExtension = new QPushButton(QStringLiteral("Reset extension"), this);
    reset->addWidget(resetExtension, 1);
    page->addLayout(reset);
    auto *note = new QLabel(QStringLiteral("Assumes an ideal open/short."), this);
    note->setWordWrap(true);
    page->addWidget(note);

    // The first argument is the port; the second is 0 for an open and 1 for a short.
    connect(open1, &QPushButton::clicked, e, [e] { e->measurePortExtension(1, 0); });
    connect(short1, &QPushButton::clicked, e, [e] { e->measurePortExtension(1, 1); });
    connect(open2, &QPushButton::clicked, e, [e] { e->measurePortExtension(2, 0); });
    connect(short2, &QPushButton::clicked, e, [e] { e->measurePortExtension(2, 1); });
    connect(resetExtension, &QPushButton::clicked, e, &PortExtension::resetPortExtension);
}

// Adds the name field, the list of saved slots and the file buttons. The Save button and Enter in
// the name field share one handler.
void CalibratePage::buildSlots(QVBoxLayout *page)
{
    CalSlotStore *store = m_store;
    page->addWidget(heading(QStringLiteral("Save / recall"), "subHeader", this));
    QHBoxLayout *save = row();
    m_calSlotNameEdit = new QLineEdit(this);
    m_calSlotNameEdit->setPlaceholderText(uiTr(QStringLiteral("Name")));
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    save->addWidget(m_calSlotNameEdit, 1);
    save->addWidget(saveButton, 0);
    page->addLayout(save);

    // Holds nothing but the slot rows, so rebuildCalSlotList can empty its layout without touching
    // the rest of the page.
    m_calSlotList = new QWidget(this);
    m_calSlotListLayout = new QVBoxLayout(m_calSlotList);
    m_calSlotListLayout->setContentsMargins(0, 0, 0, 0);
    m_calSlotListLayout->setSpacing(gridVSpacing);
    page->addWidget(m_calSlotList);

    QHBoxLayout *files = row();
    auto *exportFile = new QPushButton(QStringLiteral("Export file"), this);
    auto *importFile = new QPushButton(QStringLiteral("Import file"), this);
    files->addWidget(exportFile, 1);
    files->addWidget(importFile, 1);
    page->addLayout(files);

    connect(saveButton, &QPushButton::clicked, this, &CalibratePage::onSaveCalSlotClicked);
    connect(m_calSlotNameEdit, &QLineEdit::returnPressed, this, &CalibratePage::onSaveCalSlotClicked);
    connect(exportFile, &QPushButton::clicked, store, &CalSlotStore::exportCalSlotFile);
    connect(importFile, &QPushButton::clicked, store, &CalSlotStore::loadCalSlotFile);
    // Called directly, because the store's slotsChanged signal is connected later, in the
    // constructor.
    rebuildCalSlotList();
}

// Links each S11 and S22 delay with its length in both directions, so editing one rewrites the
// other. The remaining fields, S21 delay included, have no such partner and go straight to
// applyPortExtension. All the fields must exist before this runs.
void CalibratePage::connectPortExtensionFields()
{
    connect(m_s11DelaySpin, &QDoubleSpinBox::valueChanged, this,
            [this] { onPortExtDelay(m_s11DelaySpin, m_s11ExtensionSpin); });
    connect(m_s11ExtensionSpin, &QDoubleSpinBox::valueChanged, this,
            [this] { onPortExtLength(m_s11ExtensionSpin, m_s11DelaySpin); });
    connect(m_s22DelaySpin, &QDoubleSpinBox::valueChanged, this,
            [this] { onPortExtDelay(m_s22DelaySpin, m_s22ExtensionSpin); });
    connect(m_s22ExtensionSpin, &QDoubleSpinBox::valueChanged, this,
            [this] { onPortExtLength(m_s22ExtensionSpin, m_s22DelaySpin); });
    connect(m_portExtVelocitySpin, &QDoubleSpinBox::valueChanged, this, &CalibratePage::onVelocityFactorChanged);
    for (QDoubleSpinBox *spin : {m_s11DcLossSpin, m_s11LossSpin, m_s11LossFreqSpin, m_s22DcLossSpin, m_s22LossSpin,
                                 m_s22LossFreqSpin, m_s21DelaySpin, m_s21OffsetSpin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &CalibratePage::applyPortExtension);
}

// --- Model to widgets -----------------------------------------------------------

void CalibratePage::updateCalBadge()
{
    // Redraws the check marks, the status text and the enabled state of the buttons from the
    // session. It runs on every stateChanged and again from syncDeviceControls.
    const std::array<bool, StandardKind::count> marks = m_session->standardMarks();
    const std::pair<QPushButton *, int> port1[] = {
        {m_openButton, StandardKind::Open},           {m_shortButton, StandardKind::Short},
        {m_loadButton, StandardKind::Load},           {m_thruButton, StandardKind::Thru},
        {m_isolationButton, StandardKind::Isolation},
    };
    // The mark goes on the translation of the button's English text, which
    // stays its source for the retranslation walk.
    auto mark = [](QPushButton *button, bool on) {
        const QString source = button->property(markSourceProperty).toString();
        const QString translation = uiTr(source);
        // Both the English source and the translation without its mark are recorded on the button,
        // so the mark never becomes part of the text to translate.
        button->setProperty(kEnTextProperty, source);
        button->setProperty(kAppliedTextProperty, translation);
        const QString text = checkMarkedText(translation, on);
        // An unchanged text is not set again, which spares the button a needless update on each
        // state change.
        if (text != button->text())
            button->setText(text);
    };
    for (const auto &[button, kind] : port1)
        mark(button, marks[kind]);
    for (int i = 0; i < m_port2StandardButtons.size(); ++i)
        mark(m_port2StandardButtons[i], marks[StandardKind::Port2Open + i]);
    m_calStatusLabel->setText(m_session->calBadgeText());

    // The model decides what can be pressed; the standards of both ports share a single flag.
    const CalButtons live = m_session->calButtons();
    for (QPushButton *b : {m_openButton, m_shortButton, m_loadButton, m_isolationButton, m_thruButton})
        b->setEnabled(live.standards);
    for (QPushButton *b : std::as_const(m_port2StandardButtons))
        b->setEnabled(live.standards);
    m_calApplyButton->setEnabled(live.apply);
    m_calDiscardButton->setEnabled(live.discard);
    m_calResetButton->setEnabled(live.reset);
    m_ecalButton->setEnabled(live.ecal);
}

// Translates again the texts this class composes itself: the placeholder, the tool tips, the
// marked buttons and the slot rows. The pointer test passes over an event that arrives before the
// name field exists.
void CalibratePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_calSlotNameEdit) {
        m_calSlotNameEdit->setPlaceholderText(uiTr(QStringLiteral("Name")));
        syncDeviceControls();
        // The rows get their translated texts when they are made, so a new language means making
        // them again.
        rebuildCalSlotList();
    }
    QWidget::changeEvent(event);
}

// Shows or hides the parts that depend on the device. It ends with the toggle and the badge, so a
// single call brings the device-dependent state of the page up to date.
void CalibratePage::syncDeviceControls()
{
    const CalibrateControls c = m_session->calibrateControls();
    m_port2StandardGroup->setVisible(c.port2Shown);
    for (QPushButton *b : std::as_const(m_port2StandardButtons))
        b->setVisible(c.port2Shown);
    m_port2ExtensionGroup->setVisible(c.port2Shown);
    m_enhancedResponseBox->setVisible(c.enhancedShown);
    m_deviceCalibrationBox->setVisible(c.deviceCalibrationShown);
    m_ecalButton->setToolTip(c.ecalTip);
    syncCalibratedToggle();
    updateCalBadge();
}

// Copies the three switches from the session to their boxes with signals blocked, so that none of
// them reports the copy as a click.
void CalibratePage::showSwitches()
{
    const std::pair<QCheckBox *, bool> boxes[] = {{m_applyCalibrationBox, m_session->showCalibrated()},
                                                  {m_enhancedResponseBox, m_session->enhancedResponse()},
                                                  {m_deviceCalibrationBox, m_session->useDeviceCalibration()}};
    for (const auto &[box, on] : boxes) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    syncCalibratedToggle();
}

// Greys the app's calibration box while the device's own calibration is in use and explains why in
// the tool tip. The tick is not touched, so the user's choice is still there when the box is
// enabled again.
void CalibratePage::syncCalibratedToggle()
{
    const bool device = m_session->deviceCalibrationInUse();
    m_applyCalibrationBox->setEnabled(!device);
    m_applyCalibrationBox->setToolTip(
        device
            ? uiTr(QStringLiteral("The device's own calibration is in use, so the app's calibration is not applied."))
            : uiTr(QStringLiteral("Show calibrated traces; turn off to see the raw measurement")));
}

// Copies the kit's values into the fields. It does nothing until all the boxes exist, because it
// indexes the list up to kitFieldCount.
void CalibratePage::writeKitFields()
{
    if (m_kitFieldSpins.size() < kitFieldCount)
        return;
    // The guard covers the whole copy. Without it the first changed box would call
    // onKitFieldChanged, which reads every field and would send the kit a mixture of new and old
    // values.
    m_kitFieldsGuard = true;
    const KitFieldValues values = kitFieldValues(m_session->kit().kit());
    for (int i = 0; i < kitFieldCount; ++i)
        setValueGuarded(m_kitFieldSpins[i], values[i]);
    m_loadCapFirstBox->setChecked(m_session->kit().kit().load.Cfirst);
    m_kitFieldsGuard = false;
}

void CalibratePage::showKitName()
{
    m_kitNameLabel->setText(m_session->kit().labelText());
}

// Shows the model's correction in the fields, then works out the two lengths from its delays. The
// guard holds throughout, so a half-filled set of fields is not applied.
void CalibratePage::syncPortExtensionWidgets()
{
    if (!m_s11DelaySpin)
        return;
    m_portExtensionGuard = true;
    const PortCorrection &p = m_session->portExtension().correction();
    const std::pair<QDoubleSpinBox *, double> fields[] = {
        {m_s11DelaySpin, p.s11Delay},       {m_s11DcLossSpin, p.s11DcLossDb},   {m_s11LossSpin, p.s11LossDb},
        {m_s11LossFreqSpin, p.s11LossFreq}, {m_s22DelaySpin, p.s22Delay},       {m_s22DcLossSpin, p.s22DcLossDb},
        {m_s22LossSpin, p.s22LossDb},       {m_s22LossFreqSpin, p.s22LossFreq}, {m_s21DelaySpin, p.s21Delay},
        {m_s21OffsetSpin, p.s21OffsetDb},
    };
    for (const auto &[spin, value] : fields)
        setValueGuarded(spin, value);
    // The velocity factor is read from its own field, since the correction does not carry one.
    const double vf = m_portExtVelocitySpin->value();
    setValueGuarded(m_s11ExtensionSpin, portExtensionLength(p.s11Delay, vf));
    setValueGuarded(m_s22ExtensionSpin, portExtensionLength(p.s22Delay, vf));
    m_portExtensionGuard = false;
}

// Throws away all the rows and makes one for each name the store lists, in the store's order.
void CalibratePage::rebuildCalSlotList()
{
    if (!m_calSlotList || !m_calSlotListLayout)
        return;
    // Taking item 0 moves the rest up, so the loop ends when takeAt finds none and returns null.
    while (QLayoutItem *item = m_calSlotListLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // The rebuild can be set off by a click on a button in one of these rows. Deleting
            // later lets that click finish first, and hiding takes the old row off the page
            // meanwhile.
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller; deleting it does not delete the row widget.
        delete item;
    }
    for (const QString &name : m_store->slotNames()) {
        auto *rowWidget = new QWidget(m_calSlotList);
        auto *layout = new QHBoxLayout(rowWidget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(rowSpacing);
        auto *label = new QLabel(name, rowWidget);
        // The name was typed by the user, so any markup in it is shown as written and not
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        auto *recall = new QPushButton(uiTr(QStringLiteral("Recall")), rowWidget);
        auto *remove = new QPushButton(QStringLiteral("\u00D7"), rowWidget);
        remove->setFixedWidth(deleteButtonWidth);
        remove->setToolTip(uiTr(QStringLiteral("Delete this calibration slot")));
        // Enter in the name field saves; it never recalls or deletes a row.
        recall->setAutoDefault(false);
        remove->setAutoDefault(false);
        layout->addWidget(label, 1);
        layout->addWidget(recall, 0);
        layout->addWidget(remove, 0);
        m_calSlotListLayout->addWidget(rowWidget);
        CalSlotStore *store = m_store;
        // The name is copied into the handler, so it does not depend on the row, which may be
        // replaced while the click is being handled.
        connect(recall, &QPushButton::clicked, store, [store, name] { store->loadNamedCalSlot(name); });
        connect(remove, &QPushButton::clicked, store, [store, name] { store->deleteCalSlot(name); });
    }
}

// --- Widgets to model -------------------------------------------------------------

void CalibratePage::onKitFieldChanged()
{
    // The guard is set while writeKitFields fills the boxes. The size test covers the time before
    // all of them are built, when the loop below would run past the end of the list.
    if (m_kitFieldsGuard || m_kitFieldSpins.size() < kitFieldCount)
        return;
    KitFieldValues values{};
    for (int i = 0; i < kitFieldCount; ++i)
        values[i] = m_kitFieldSpins[i]->value();
    // The whole kit is sent for any one edit, the order of the load's elements included, so this
    // one slot serves every box.
    m_session->kit().onKitChanged(values, m_loadCapFirstBox->isChecked());
}

// Gathers the fields into one correction and sends it whole. The lengths are left out on purpose:
// each is another view of a delay that is already included.
void CalibratePage::applyPortExtension()
{
    // Returns while the fields are being filled or converted, so callers must clear the guard
    // before they call this.
    if (m_portExtensionGuard)
        return;
    PortCorrection p;
    p.s11Delay = m_s11DelaySpin->value();
    p.s11DcLossDb = m_s11DcLossSpin->value();
    p.s11LossDb = m_s11LossSpin->value();
    p.s11LossFreq = m_s11LossFreqSpin->value();
    p.s22Delay = m_s22DelaySpin->value();
    p.s22DcLossDb = m_s22DcLossSpin->value();
    p.s22LossDb = m_s22LossSpin->value();
    p.s22LossFreq = m_s22LossFreqSpin->value();
    p.s21Delay = m_s21DelaySpin->value();
    p.s21OffsetDb = m_s21OffsetSpin->value();
    m_session->portExtension().setCorrection(p);
}

// An edited delay rewrites the length beside it. With the guard set, the length's own signal
// returns at once from onPortExtLength; otherwise the two would keep converting each other, with
// rounding at each turn.
void CalibratePage::onPortExtDelay(QDoubleSpinBox *delay, QDoubleSpinBox *length)
{
    if (m_portExtensionGuard)
        return;
    m_portExtensionGuard = true;
    length->setValue(portExtensionLength(delay->value(), m_portExtVelocitySpin->value()));
    // Cleared before the next call, which would return without applying anything if the guard were
    // still set.
    m_portExtensionGuard = false;
    applyPortExtension();
}

// The reverse of onPortExtDelay: the typed length stays as it is and the delay follows. The delay
// field rounds to 12 decimals, and that rounded value is the one applied.
void CalibratePage::onPortExtLength(QDoubleSpinBox *length, QDoubleSpinBox *delay)
{
    if (m_portExtensionGuard)
        return;
    m_portExtensionGuard = true;
    delay->setValue(portExtensionDelay(length->value(), m_portExtVelocitySpin->value()));
    m_portExtensionGuard = false;
    applyPortExtension();
}

// A new velocity factor keeps both delays and recomputes the lengths shown for them, so the delays
// sent to the model do not change.
void CalibratePage::onVelocityFactorChanged()
{
    if (m_portExtensionGuard)
        return;
    m_portExtensionGuard = true;
    const double vf = m_portExtVelocitySpin->value();
    m_s11ExtensionSpin->setValue(portExtensionLength(m_s11DelaySpin->value(), vf));
    m_s22ExtensionSpin->setValue(portExtensionLength(m_s22DelaySpin->value(), vf));
    m_portExtensionGuard = false;
    applyPortExtension();
}

// Spaces around the name are removed, so " A " and "A" mean the same slot. An empty name is passed
// on like any other, and the field is not cleared here.
void CalibratePage::onSaveCalSlotClicked()
{
    m_store->saveNamedCalSlot(m_calSlotNameEdit->text().trimmed());
}
