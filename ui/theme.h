// The colour theme: the user's choice (auto, light, dark), the 28-colour
// palette every window, chart and panel reads, and the application style
// sheet rendered from it. Process-wide state, used from the GUI thread only.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <array>
#include <functional>

enum class Theme : int {
    Auto = 0,
    Light = 1,
    Dark = 2,
};
Q_DECLARE_METATYPE(Theme)

// The palette's entries by role, usable wherever an entry number is: the
// first thirteen fill the style sheet's placeholders in this order, the rest
// are read directly by charts, panels and frames.
namespace UiColour {
enum Role : int {
    WindowBg = 0,         // "@windowBg@"
    BarBg = 1,            // "@barBg@"
    PanelBg = 2,          // "@panelBg@"
    FieldBg = 3,          // "@fieldBg@"
    ButtonBg = 4,         // "@buttonBg@"
    HoverBg = 5,          // "@hoverBg@"
    Border = 6,           // "@border@"
    Text = 7,             // "@text@"
    TextBright = 8,       // "@textBright@"
    TextDim = 9,          // "@textDim@"
    Accent = 10,          // "@accent@"
    AccentText = 11,      // "@accentText@": text on the accent colour
    HeaderText = 12,      // "@headerText@": headings
    ChartBackground = 13, // also the Analysis panel's background
    SmithBackground = 14, // also the marker badges' background
    Grid = 15,            // chart grid and sub-tick lines
    SmithOuterCircle = 16,
    AxisLine = 17,
    AxisTick = 18,
    ChartText = 19, // tick labels; also the Analysis panel's text
    AxisLabel = 20,
    LegendBackground = 21, // legends and badges
    ReadoutBox = 22,       // the hover read-out box (translucent)
    Pass = 23,             // green
    Warning = 24,          // amber
    Fail = 25,             // red
    ChartToolStrip = 26,   // chart tool strip background (translucent)
    WindowFrame = 27,      // window and dialog frame
    Count = 28,
};
} // namespace UiColour

struct UiPalette {
    static constexpr int size = UiColour::Count;
    std::array<QColor, size> colours;

    const QColor &operator[](int index) const { return colours.at(index); }
    QColor &operator[](int index) { return colours.at(index); }
};

UiPalette darkUiPalette();
UiPalette lightUiPalette();

// What the desktop prefers for the automatic choice: true for light.
bool systemPrefersLightTheme();
// Asked once per theme application for the automatic choice. A palette read
// before any application asks the desktop.
using SystemThemeProbe = std::function<bool()>;

Theme uiThemeChoice();
void setUiTheme(Theme theme, const SystemThemeProbe &systemPrefersLight = systemPrefersLightTheme);
// Decides the effective theme, replaces the palette and installs the style
// sheet on the application and on every frameless window marked "vnaChrome".
void applyUiTheme(const SystemThemeProbe &systemPrefersLight = systemPrefersLightTheme);
const UiPalette &uiPalette();
bool uiThemeIsDark();
QColor themedTraceColor(const QColor &colour);

QString renderUiStyleSheet(const UiPalette &palette);
Theme uiThemeFromName(const QString &name);
QString uiThemeKey(Theme theme);
QString uiThemeName(Theme theme);
