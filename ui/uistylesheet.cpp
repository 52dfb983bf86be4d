// The application style sheet: one template whose "@name@" placeholders are
// replaced by palette entries 0 to 12. Check boxes draw their own box, and
// keyboard focus is framed in the heading colour, the one entry that stands
// out at 3:1 or more from every background and from the plain border in
// both themes.
#include "ui/theme.h"

#include <QLatin1String>

namespace {

// Qt weighs these rules by specificity and, where that ties, by order, so the order of the states
// counts: a checked button that is disabled takes the disabled colours because that rule comes
// later. A rule with an object name outranks the plain type's rules even in their states, so
// bigButton needs its own hover, pressed and disabled rules. The first rule matches every widget,
// hence the transparent background of labels and check boxes, which lets their parent show. Names
// after # must equal the widgets' object names, as with panelTitleClose. The close buttons' hover
// red is the same in both themes.
const char *const styleTemplate = R"QSS(QWidget { background-color: @windowBg@; color: @text@; }
QMainWindow { background-color: @windowBg@; }
QMenuBar { background-color: @barBg@; color: @text@; }
QMenuBar::item:selected { background-color: @hoverBg@; }
QMenu { background-color: @panelBg@; color: @text@; border: 1px solid @border@; }
QMenu::item:selected { background-color: @accent@; color: @accentText@; }
QMenu::item:disabled, QMenu::item:disabled:selected { background-color: transparent; color: @textDim@; }
QToolBar { background-color: @windowBg@; border: none; spacing: 4px; padding: 3px; }
QLabel { background: transparent; color: @text@; }
QPushButton { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 3px; padding: 4px 10px; color: @textBright@; }
QPushButton:hover { background-color: @hoverBg@; }
QPushButton:pressed, QPushButton:checked { background-color: @accent@; color: @accentText@; }
QPushButton:focus { border: 1px solid @headerText@; }
QPushButton:disabled { background-color: @buttonBg@; color: @textDim@; }
QComboBox, QSpinBox, QDoubleSpinBox { background-color: @fieldBg@; border: 1px solid @border@; border-radius: 3px; padding: 2px 6px; color: @textBright@; }
QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled { color: @textDim@; }
QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid @headerText@; }
QComboBox QAbstractItemView { background-color: @fieldBg@; color: @textBright@; selection-background-color: @accent@; }
QCheckBox { background: transparent; color: @text@; }
QCheckBox:disabled { color: @textDim@; }
QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid @textDim@; border-radius: 2px; background-color: @fieldBg@; }
QCheckBox::indicator:checked { background-color: @accent@; border: 1px solid @accent@; image: url(:/ui/check.png); }
QCheckBox::indicator:disabled { background-color: @buttonBg@; }
QCheckBox::indicator:checked:disabled { background-color: @textDim@; border: 1px solid @textDim@; }
QCheckBox::indicator:focus { border: 1px solid @headerText@; }
QTableWidget { background-color: @fieldBg@; color: @text@; gridline-color: @border@; border: 1px solid @border@; }
QHeaderView::section { background-color: @panelBg@; color: @headerText@; border: none; border-bottom: 1px solid @border@; padding: 3px 6px; font-weight: bold; }
QTableWidget::item:selected { background-color: @accent@; color: @accentText@; }
QScrollArea { background: transparent; border: none; }
QSplitter::handle { background-color: @border@; }
QStatusBar { background-color: @barBg@; color: @textDim@; border-top: 1px solid @border@; }
QStatusBar::item { border: none; }
QPlainTextEdit#logView { background-color: @barBg@; color: @text@; font-family: Consolas, monospace; font-size: 11px; border: 1px solid @border@; }
QPushButton#bigButton { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 6px; padding: 12px 14px; text-align: left; font-size: 15px; font-weight: bold; color: @textBright@; }
QPushButton#bigButton:hover { background-color: @hoverBg@; }
QPushButton#bigButton:pressed, QPushButton#bigButton:checked { background-color: @accent@; color: @accentText@; }
QPushButton#bigButton:focus { border: 1px solid @headerText@; }
QPushButton#bigButton:disabled { background-color: @buttonBg@; color: @textDim@; }
QPushButton#sectionHeader { background: transparent; border: none; color: @headerText@; font-weight: bold; text-align: left; padding: 4px 2px; }
QPushButton#sectionHeader:hover { color: @textBright@; }
QWidget#sectionContent { background: transparent; }
QLabel#subHeader { color: @headerText@; font-weight: bold; }
QLabel#groupHead { color: @headerText@; font-weight: bold; padding-top: 6px; }
QLabel#dimLabel { color: @textDim@; }
QLabel#markerSummary { background-color: @fieldBg@; border: 1px solid @border@; border-radius: 3px; padding: 4px 6px; color: @textBright@; font-family: Consolas, "DejaVu Sans Mono", monospace; font-size: 11px; }
QLabel#panelTitleBar { background: transparent; color: @textBright@; font-weight: 700; font-size: 12px; }
QWidget#panelTitleBar { background: @windowBg@; border-bottom: 1px solid @border@; }
QLabel#labelStrong { color: @text@; font-weight: bold; }
QToolButton#panelTitleClose { background: transparent; border: none; color: @textDim@; padding: 0px 7px; }
QToolButton#panelTitleClose:hover { background: #c42b1c; color: #ffffff; }
QToolButton#logoBtn { color: @textBright@; font-size: 14px; font-weight: 700; padding: 2px 10px; border: none; background: transparent; }
QToolButton#logoBtn:hover { color: @accent@; }
QToolButton#logoBtn:disabled { color: @textDim@; }
QToolButton#winBtn { background: transparent; border: none; color: @text@; font-size: 13px; padding: 0px 9px; }
QToolButton#winBtn:hover { background: @hoverBg@; color: @textBright@; }
QToolButton#winClose { background: transparent; border: none; color: @text@; font-size: 13px; padding: 0px 9px; }
QToolButton#winClose:hover { background: #c42b1c; color: #ffffff; }
QToolButton#chartTool { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 3px; padding: 1px 5px; color: @text@; font-size: 11px; min-width: 16px; }
QToolButton#chartTool:hover { background-color: @hoverBg@; color: @textBright@; }
QToolButton#chartTool:pressed, QToolButton#chartTool:checked { background-color: @accent@; color: @accentText@; }
QToolButton#chartTool:focus { border: 1px solid @headerText@; }
QToolButton#chartTool:disabled { background-color: @buttonBg@; color: @textDim@; }
QToolButton#panelBarBtn { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 3px; padding: 0px 4px; color: @text@; font-size: 11px; min-width: 16px; }
QToolButton#panelBarBtn:hover { background-color: @hoverBg@; color: @textBright@; }
QToolButton#panelBarBtn:pressed { background-color: @accent@; color: @accentText@; }
QToolButton#panelBarBtn:focus { border: 1px solid @headerText@; }
QToolButton#panelBarBtn:disabled { background-color: @buttonBg@; color: @textDim@; }
QComboBox#chartScale { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 3px; font-size: 11px; padding: 0px 2px; color: @text@; }
QComboBox#chartScale:focus { border: 1px solid @headerText@; }
QComboBox#chartScale:disabled { color: @textDim@; }
QToolButton#panelTool { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 3px; padding: 2px 5px; color: @text@; font-size: 11px; }
QToolButton#panelTool:hover { background-color: @hoverBg@; }
QToolButton#panelTool:pressed, QToolButton#panelTool:checked { background-color: @accent@; color: @accentText@; }
QToolButton#panelTool:focus { border: 1px solid @headerText@; }
QToolButton#panelTool:disabled { background-color: @buttonBg@; color: @textDim@; }
QLineEdit { background-color: @fieldBg@; border: 1px solid @border@; border-radius: 3px; padding: 2px 6px; color: @textBright@; }
QLineEdit:focus { border: 1px solid @headerText@; }
QLineEdit:disabled { color: @textDim@; }
QLabel#chartNo { color: @textDim@; }
QLabel#chartTitle { color: @headerText@; font-weight: bold; background: transparent; }
QLabel#headerInfo { color: @textDim@; }
QComboBox#headerCombo { background-color: @buttonBg@; border: 1px solid @border@; border-radius: 3px; padding: 0px 4px; color: @text@; font-size: 11px; min-height: 16px; }
QComboBox#headerCombo:focus { border: 1px solid @headerText@; }
QComboBox#headerCombo:disabled { color: @textDim@; }
QComboBox#headerCombo QAbstractItemView { background-color: @fieldBg@; color: @textBright@; selection-background-color: @accent@; }
)QSS";

// The style sheet's placeholders and the palette entries that fill them, in
// the order they are replaced.
struct Placeholder {
    // Includes both @ signs. The closing one keeps @text@ from matching inside @textBright@, and
    // @accent@ from matching inside @accentText@. Without it, replacing the shorter name first
    // would leave a colour with stray letters behind it, such as #d4d4d8Bright@ in the dark theme.
    const char *name;
    // An unscoped enum value, so it converts to the int index that UiPalette takes; at() throws
    // for an index outside 0 to 27.
    UiColour::Role role;
};
// Thirteen rows, one for each distinct placeholder in the template. A new placeholder needs a row
// here as well as its use above, since a name without a row stays in the sheet as literal text for
// Qt's parser. Only opaque roles fit, because the substitution drops alpha: both built-in palettes
// give entries 0 to 12 an alpha of 255, while ReadoutBox has 235 in the dark one and would lose
// its translucency.
const Placeholder placeholders[] = {
    {"@windowBg@", UiColour::WindowBg},     {"@barBg@", UiColour::BarBg},       {"@panelBg@", UiColour::PanelBg},
    {"@fieldBg@", UiColour::FieldBg},       {"@buttonBg@", UiColour::ButtonBg}, {"@hoverBg@", UiColour::HoverBg},
    {"@border@", UiColour::Border},         {"@text@", UiColour::Text},         {"@textBright@", UiColour::TextBright},
    {"@textDim@", UiColour::TextDim},       {"@accent@", UiColour::Accent},     {"@accentText@", UiColour::AccentText},
    {"@headerText@", UiColour::HeaderText},
};

} // namespace

// Keeps no state, so equal palettes give equal text. applyUiTheme depends on this: it compares the
// result with the sheet already set and skips the costly re-polish when they match. Anything that
// varied between calls, such as a counter in the text, would make each call restyle every widget.
// The check mark's image path also needs the library's resources registered before the sheet is
// used, which applyUiTheme does first; a caller that installs the text by itself has to see to
// that.
QString renderUiStyleSheet(const UiPalette &palette)
{
    // A fresh copy for each call: replace edits the string in place, while the template keeps its
    // placeholders for the next theme.
    QString sheet = QString::fromUtf8(styleTemplate);
    // The name of a colour is its #rrggbb form, so the dark accent (47, 107, 255) puts #2f6bff
    // wherever @accent@ stands; replace changes all occurrences, not just the first. Inserted
    // colours hold no @, so a later pass cannot match inside one, and the order of the rows does
    // not affect the result.
    for (const Placeholder &p : placeholders)
        sheet.replace(QLatin1String(p.name), palette[p.role].name());
    return sheet;
}
