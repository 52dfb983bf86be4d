/*
 * Builds the page's controls in its constructor and binds them in both directions to the export
 * model, which holds the values. An edit goes from the widget to the model, and a change signal of
 * the model comes back to a show method. The show methods write to a widget with its signals
 * blocked, and skip a format, prefix or check state it already shows, so a change cannot circle
 * between page and model. A chosen language does not go to the model: the page emits it for its
 * owner to act on. The widgets take the model's values before the format and prefix edits are
 * connected.
 */
#include "app/pages/filespage.h"

#include "app/languagecombo.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/models/traceexport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int pageSpacing = 4;

// The left widget keeps its natural width and the right one takes the spare width, since the
// stretch factors are 0 and 1. The row layout becomes a child of the page layout, which deletes
// it.
QHBoxLayout *addRow(QVBoxLayout *page, QWidget *left, QWidget *right)
{
    auto *row = new QHBoxLayout;
    row->addWidget(left, 0);
    row->addWidget(right, 1);
    page->addLayout(row);
    return row;
}

} // namespace

FilesPage::FilesPage(TraceExport *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(pageSpacing);

    // The item data, not the position, is the number exchanged with the model: the edit handler
    // sends currentData() and showFormat looks the number up again. Items can be moved or
    // relabelled as long as each keeps its number.
    m_touchstoneFormatCombo = new QComboBox(this);
    m_touchstoneFormatCombo->addItem(QStringLiteral("Real/Imag"), 0);
    m_touchstoneFormatCombo->addItem(QStringLiteral("Mag/Angle"), 1);
    m_touchstoneFormatCombo->addItem(QStringLiteral("dB/Angle"), 2);
    addRow(page, new QLabel(QStringLiteral("Touchstone format"), this), m_touchstoneFormatCombo);

    m_filesLanguageCombo = new QComboBox(this);
    populateLanguageCombo(m_filesLanguageCombo);
    addRow(page, new QLabel(QStringLiteral("Language"), this), m_filesLanguageCombo);
    // Connected after the combo is filled, because adding the first item to an empty combo changes
    // its current index, which would be emitted as if the user had chosen a language.
    connect(m_filesLanguageCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { emit languageChosen(m_filesLanguageCombo->itemData(index).toString()); });

    // This text is a placeholder value: showPrefix replaces it with the model's prefix further
    // down, before textChanged is connected, so it is never sent to the model.
    m_filePrefixEdit = new QLineEdit(QStringLiteral("Pelorix"), this);
    addRow(page, new QLabel(QStringLiteral("File name prefix"), this), m_filePrefixEdit);

    m_autoSaveBox = new QCheckBox(QStringLiteral("Save every sweep as Touchstone"), this);
    page->addWidget(m_autoSaveBox);
    m_folderButton = new QPushButton(QStringLiteral("Folder..."), this);
    m_autoSaveFolderLabel = new QLabel(QStringLiteral("not set"), this);
    m_autoSaveFolderLabel->setObjectName(QStringLiteral("dimLabel"));
    m_autoSaveFolderLabel->setToolTip(QStringLiteral("Auto-save folder"));
    addRow(page, m_folderButton, m_autoSaveFolderLabel);
    // With the model as context object the connection ends when the model is destroyed. The label
    // is not touched here; a new folder reaches it through autoSaveDirChanged.
    connect(m_folderButton, &QPushButton::clicked, m_model, [this] { m_model->chooseAutoSaveFolder(); });
    // This connection exists before showAutoSave sets the first state below, so it is the signal
    // blocker in that method that keeps the initial value from being sent back.
    connect(m_autoSaveBox, &QCheckBox::toggled, m_model, &TraceExport::setAutoSave);

    m_saveS1pButton = new QPushButton(QStringLiteral("Save S1P"), this);
    m_saveS2pButton = new QPushButton(QStringLiteral("Save S2P"), this);
    m_saveCsvButton = new QPushButton(QStringLiteral("Save CSV"), this);
    m_importReferenceButton = new QPushButton(QStringLiteral("Import .s1p/.s2p as reference..."), this);
    m_exportSettingsButton = new QPushButton(QStringLiteral("Export settings..."), this);
    m_importSettingsButton = new QPushButton(QStringLiteral("Import settings..."), this);
    m_resetSettingsButton = new QPushButton(QStringLiteral("Reset all settings"), this);
    for (QPushButton *button : {m_saveS1pButton, m_saveS2pButton, m_saveCsvButton, m_importReferenceButton,
                                m_exportSettingsButton, m_importSettingsButton, m_resetSettingsButton})
        page->addWidget(button);
    for (QPushButton *button :
         {m_importReferenceButton, m_exportSettingsButton, m_importSettingsButton, m_resetSettingsButton})
        button->setEnabled(false);

    auto *exportNote = new QLabel(QStringLiteral("Exports use the calibrated data when a calibration is applied. An "
                                                 "instrument that measures one direction writes .s2p with S12 = S21 "
                                                 "and S22 = 0."),
                                  this);
    exportNote->setObjectName(QStringLiteral("dimLabel"));
    exportNote->setWordWrap(true);
    page->addWidget(exportNote);
    auto *referenceHint = new QLabel(
        QStringLiteral("To show a Touchstone file as a trace, disconnect the device first, then connect the Simulator "
                       "and import the file in the Device panel - the sweep range then follows the file."),
        this);
    referenceHint->setObjectName(QStringLiteral("hint"));
    referenceHint->setWordWrap(true);
    page->addWidget(referenceHint);

    // Enter in a field never presses a button of the page.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    connect(m_saveS1pButton, &QPushButton::clicked, m_model, &TraceExport::saveS1P);
    connect(m_saveS2pButton, &QPushButton::clicked, m_model, &TraceExport::saveS2P);
    connect(m_saveCsvButton, &QPushButton::clicked, m_model, &TraceExport::saveCsv);

    // The first values are read directly, since the model's change signals report later changes
    // only. This comes before the two edit connections below, so that filling the widgets does not
    // count as an edit.
    showFormat(m_model->touchstoneFormat());
    showPrefix(m_model->filePrefix());
    showAutoSave(m_model->autoSaveEnabled());
    showFolder(m_model->autoSaveDir());
    connect(m_touchstoneFormatCombo, &QComboBox::currentIndexChanged, m_model,
            [this] { m_model->setTouchstoneFormat(m_touchstoneFormatCombo->currentData().toInt()); });
    connect(m_filePrefixEdit, &QLineEdit::textChanged, m_model, &TraceExport::setFilePrefix);
    connect(m_model, &TraceExport::touchstoneFormatChanged, this, &FilesPage::showFormat);
    connect(m_model, &TraceExport::filePrefixChanged, this, &FilesPage::showPrefix);
    connect(m_model, &TraceExport::autoSaveChanged, this, &FilesPage::showAutoSave);
    connect(m_model, &TraceExport::autoSaveDirChanged, this, &FilesPage::showFolder);
}

// A number that no item carries gives index -1 and leaves the combo as it is. For example, format
// 2 finds the item "dB/Angle" and selects it, unless it is already current.
void FilesPage::showFormat(int format)
{
    const int index = m_touchstoneFormatCombo->findData(format);
    if (index < 0 || index == m_touchstoneFormatCombo->currentIndex())
        return;
    // Without the blocker the new index would run the edit handler and write the model's own value
    // back to it.
    const QSignalBlocker block(m_touchstoneFormatCombo);
    m_touchstoneFormatCombo->setCurrentIndex(index);
}

void FilesPage::showPrefix(const QString &text)
{
    // Setting the text moves the cursor to the end. When the model reports the very prefix being
    // typed, returning here leaves the cursor where the user is editing, for instance in the
    // middle of the word.
    if (m_filePrefixEdit->text() == text)
        return;
    const QSignalBlocker block(m_filePrefixEdit);
    m_filePrefixEdit->setText(text);
}

void FilesPage::showAutoSave(bool on)
{
    if (m_autoSaveBox->isChecked() == on)
        return;
    const QSignalBlocker block(m_autoSaveBox);
    m_autoSaveBox->setChecked(on);
}

// An empty path shows the "not set" text. Otherwise the label shows the last part of the path and
// the tooltip all of it: "/data/sweeps" reads "sweeps".
void FilesPage::showFolder(const QString &dir)
{
    if (dir.isEmpty()) {
        setTranslatableText(m_autoSaveFolderLabel, QStringLiteral("not set"));
        const QString tip = QStringLiteral("Auto-save folder");
        m_autoSaveFolderLabel->setToolTip(uiTr(tip));
        // The English tip and the translation now on display are kept as properties of the label,
        // as marks for a later language change. The second is read back from the label, so
        // setToolTip has to run first.
        m_autoSaveFolderLabel->setProperty(kEnTipProperty, tip);
        m_autoSaveFolderLabel->setProperty(kAppliedTipProperty, m_autoSaveFolderLabel->toolTip());
        return;
    }
    // The folder's name and path are data, not English texts: their marks go.
    m_autoSaveFolderLabel->setText(QDir(dir).dirName());
    m_autoSaveFolderLabel->setToolTip(dir);
    // Setting an invalid QVariant removes a dynamic property. Marks left from the "not set" state
    // would otherwise still describe texts that the label no longer shows.
    for (const char *mark : {kEnTextProperty, kAppliedTextProperty, kEnTipProperty, kAppliedTipProperty})
        m_autoSaveFolderLabel->setProperty(mark, QVariant());
}
