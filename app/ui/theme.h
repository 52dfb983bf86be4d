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

// Palette entries are referred to by number everywhere; 0 to 12 fill the style
// sheet's placeholders, 13 to 27 are read directly by charts, panels and frames.
struct UiPalette {
    static constexpr int size = 28;
    std::array<QColor, size> colours;

    const QColor &operator[](int index) const { return colours.at(index); }
    QColor &operator[](int index) { return colours.at(index); }
};

UiPalette darkUiPalette();
UiPalette lightUiPalette();

Theme uiThemeChoice();
void setUiTheme(Theme theme);
// Decides the effective theme, replaces the palette and installs the style
// sheet on the application and on every frameless window marked "vnaChrome".
void applyUiTheme();
const UiPalette &uiPalette();
bool uiThemeIsDark();
QColor themedTraceColor(const QColor &colour);

// What the desktop prefers for the automatic choice: true for light. Asked once
// per theme application; tests replace the question through the hook.
bool systemPrefersLightTheme();
using SystemThemeProbe = std::function<bool()>;
void setSystemThemeProbeForTesting(SystemThemeProbe probe);

QString renderUiStyleSheet(const UiPalette &palette);
Theme uiThemeFromName(const QString &name);
QString uiThemeKey(Theme theme);
QString uiThemeName(Theme theme);
