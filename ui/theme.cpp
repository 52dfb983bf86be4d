#include "ui/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <optional>

namespace {

// Darkening factor for trace colours on a light background.
constexpr int lightTraceDarkerFactor = 145;
// Window colours at or above this lightness count as a light desktop.
constexpr int lightWindowLightness = 128;

struct ThemeState {
    Theme choice = Theme::Auto;
    UiPalette palette;
    std::optional<bool> effectiveDark; // decided by the last applyUiTheme
};

ThemeState &state()
{
    static ThemeState s;
    return s;
}

UiPalette makePalette(const int (&rgba)[UiPalette::size][4])
{
    UiPalette p;
    for (int i = 0; i < UiPalette::size; ++i)
        p[i] = QColor(rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]);
    return p;
}

bool decideDark(Theme choice, const SystemThemeProbe &systemPrefersLight)
{
    if (choice == Theme::Dark)
        return true;
    if (choice == Theme::Light)
        return false;
    return !(systemPrefersLight ? systemPrefersLight() : systemPrefersLightTheme());
}

// The palette in use and the dark/light decision are made together, so that
// trace colours always match the background they are drawn on. A palette
// that was never applied is chosen on first use (without a style sheet).
ThemeState &applied()
{
    ThemeState &s = state();
    if (!s.effectiveDark) {
        s.effectiveDark = decideDark(s.choice, systemPrefersLightTheme);
        s.palette = *s.effectiveDark ? darkUiPalette() : lightUiPalette();
    }
    return s;
}

bool effectiveDark()
{
    return *applied().effectiveDark;
}

} // namespace

UiPalette darkUiPalette()
{
    static const int rgba[UiPalette::size][4] = {
        {28, 28, 33, 255},    {22, 22, 26, 255},    {34, 34, 40, 255},    {38, 38, 44, 255},    {46, 46, 54, 255},
        {56, 56, 64, 255},    {69, 69, 79, 255},    {212, 212, 216, 255}, {230, 230, 234, 255}, {144, 144, 150, 255},
        {47, 107, 255, 255},  {255, 255, 255, 255}, {159, 208, 255, 255}, {22, 22, 26, 255},    {16, 16, 20, 255},
        {80, 80, 88, 255},    {128, 128, 136, 255}, {144, 144, 150, 255}, {112, 112, 118, 255}, {192, 192, 196, 255},
        {212, 212, 216, 255}, {34, 34, 38, 255},    {28, 28, 34, 235},    {88, 214, 141, 255},  {255, 204, 102, 255},
        {255, 107, 107, 255}, {24, 24, 30, 90},     {76, 76, 88, 255},
    };
    return makePalette(rgba);
}

UiPalette lightUiPalette()
{
    static const int rgba[UiPalette::size][4] = {
        {236, 238, 243, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {238, 240, 244, 255},
        {226, 229, 236, 255}, {198, 201, 210, 255}, {36, 36, 43, 255},    {16, 16, 20, 255},    {100, 100, 111, 255},
        {47, 107, 255, 255},  {255, 255, 255, 255}, {28, 95, 184, 255},   {255, 255, 255, 255}, {255, 255, 255, 255},
        {210, 213, 221, 255}, {154, 158, 168, 255}, {106, 106, 118, 255}, {154, 154, 164, 255}, {58, 58, 68, 255},
        {42, 42, 51, 255},    {241, 242, 246, 255}, {255, 255, 255, 240}, {31, 143, 77, 255},   {168, 107, 0, 255},
        {194, 59, 50, 255},   {255, 255, 255, 200}, {195, 198, 207, 255},
    };
    return makePalette(rgba);
}

Theme uiThemeChoice()
{
    return state().choice;
}

void setUiTheme(Theme theme, const SystemThemeProbe &systemPrefersLight)
{
    state().choice = theme;
    applyUiTheme(systemPrefersLight);
}

// The style sheet's images (the check box's mark) live in this library's
// resources, which a static library must register itself.
static void registerStyleImages()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
    Q_UNUSED(registered);
}

void applyUiTheme(const SystemThemeProbe &systemPrefersLight)
{
    registerStyleImages();
    ThemeState &s = state();
    s.effectiveDark = decideDark(s.choice, systemPrefersLight);
    s.palette = *s.effectiveDark ? darkUiPalette() : lightUiPalette();

    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // The same sheet set again would only re-polish every widget there is.
    const QString sheet = renderUiStyleSheet(s.palette);
    if (app->styleSheet() != sheet)
        app->setStyleSheet(sheet);
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->property("vnaChrome").toBool() && w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
    }
}

const UiPalette &uiPalette()
{
    return applied().palette;
}

bool uiThemeIsDark()
{
    return effectiveDark();
}

QColor themedTraceColor(const QColor &colour)
{
    return effectiveDark() ? colour : colour.darker(lightTraceDarkerFactor);
}

bool systemPrefersLightTheme()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    // Qt 6.4 has no colour-scheme query; the platform theme's window colour
    // tells a dark desktop from a light one.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    if (!window.isValid())
        return true;
    return window.lightness() >= lightWindowLightness;
}

Theme uiThemeFromName(const QString &name)
{
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("light"))
        return Theme::Light;
    if (key == QLatin1String("dark"))
        return Theme::Dark;
    return Theme::Auto;
}

QString uiThemeKey(Theme theme)
{
    switch (theme) {
    case Theme::Light:
        return QStringLiteral("light");
    case Theme::Dark:
        return QStringLiteral("dark");
    default:
        return QStringLiteral("auto");
    }
}

QString uiThemeName(Theme theme)
{
    switch (theme) {
    case Theme::Light:
        return QStringLiteral("Light");
    case Theme::Dark:
        return QStringLiteral("Dark");
    default:
        return QStringLiteral("Auto theme");
    }
}
