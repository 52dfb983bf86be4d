/*
 * Checks the theme code from name parsing up to drawn pixels. Table-driven tests pin how a theme
 * name, key or desktop preference maps to the dark or light palette, and that the application's
 * style sheet is the one rendered from that palette. Later tests show real widgets, render them
 * into images and count pixels near a palette colour, so a rule that is in the sheet but has no
 * effect still fails. The theme is application-wide state shared by all tests, so cleanup() puts
 * it back to Auto after each one. The first test must stay first, because it reads the palette
 * before any theme was applied.
 */
#include "tests/support/contrast.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Each channel is compared on its own and alpha is ignored. With tolerance 16, a red of 28 accepts
// 12 to 44, and one channel outside its range is enough to reject the pixel.
bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Pixels of the area close to the colour.
int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 16)
{
    int n = 0;
    // Clipping keeps pixel() inside the image. QRect's right() and bottom() are the last column
    // and row, hence the <= in the loops. An empty intersection counts 0, so a check for zero
    // matches means something only if the area is known to overlap the image.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    }
    return n;
}

// The widget as it shows on the window's background.
QImage shot(QWidget *w)
{
    // A new QImage has undefined pixels, so the fill must come before render(): parts the widget
    // leaves unpainted then show the window colour. The image has a device pixel ratio of 1, so
    // widget coordinates can be used as pixel coordinates.
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(uiPalette()[UiColour::WindowBg]);
    w->render(&image);
    return image;
}

} // namespace

// A slot named with _data fills the table for the slot of the same name without it, which then
// runs once for each row. Qt Test runs the slots in the order they are declared.
class TestTheme : public QObject {
    Q_OBJECT

private slots:
    // Runs first, before anything applied a theme: the palette read then is
    // the one the dark/light decision stands for, as trace colours assume.
    void paletteBeforeFirstApply()
    {
        const bool dark = !systemPrefersLightTheme();
        QCOMPARE(uiThemeIsDark(), dark);
        QCOMPARE(uiPalette()[UiColour::ChartBackground],
                 (dark ? darkUiPalette() : lightUiPalette())[UiColour::ChartBackground]);
        // darker(145) divides the brightness by 1.45, so on the light palette pure red (255, 0, 0)
        // becomes about (176, 0, 0). On the dark palette it stays unchanged.
        QCOMPARE(themedTraceColor(Qt::red), dark ? QColor(Qt::red) : QColor(Qt::red).darker(145));
    }

    // Qt Test calls this after every test function and every data row, also when a check failed,
    // so a forced Dark or Light does not leak into the next one.
    void cleanup() { setUiTheme(Theme::Auto); }

    void themeFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("theme");
        // The numbers are the Theme values: 0 auto, 1 light, 2 dark. Surrounding spaces and letter
        // case do not matter, and an unknown or empty name gives auto.
        QTest::newRow("dark spaced") << QStringLiteral("  DARK ") << 2;
        QTest::newRow("Light") << QStringLiteral("Light") << 1;
        QTest::newRow("blue") << QStringLiteral("blue") << 0;
        QTest::newRow("empty") << QString() << 0;
    }

    void themeFromName()
    {
        QFETCH(QString, name);
        QFETCH(int, theme);
        QCOMPARE(int(uiThemeFromName(name)), theme);
    }

    void keysAndNames_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("auto") << 0 << "auto"
                              << "Auto theme";
        QTest::newRow("light") << 1 << "light"
                               << "Light";
        QTest::newRow("dark") << 2 << "dark"
                              << "Dark";
        // 7 is none of the three values above; such a value must be treated as auto, not give an
        // empty key or name.
        QTest::newRow("unknown") << 7 << "auto"
                                 << "Auto theme";
    }

    void keysAndNames()
    {
        QFETCH(int, theme);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(uiThemeKey(Theme(theme)), key);
        QCOMPARE(uiThemeName(Theme(theme)), name);
    }

    // Choice and desktop preference (-1 none given) to the palette in use.
    void effectiveTheme_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("systemLight");
        QTest::addColumn<bool>("dark");
        // The first two rows set the desktop against the choice, to show that an explicit choice
        // wins. The desktop preference decides only for choice 0.
        QTest::newRow("light") << 1 << 0 << false;
        QTest::newRow("dark") << 2 << 1 << true;
        QTest::newRow("auto, desktop dark") << 0 << 0 << true;
        QTest::newRow("auto, desktop light") << 0 << 1 << false;
        QTest::newRow("auto, offscreen default") << 0 << -1 << false;
    }

    void effectiveTheme()
    {
        QFETCH(int, choice);
        QFETCH(int, systemLight);
        QFETCH(bool, dark);
        // A negative preference passes no probe at all, so the default one of setUiTheme() is what
        // gets tested. The lambda copies systemLight, so it does not depend on this function's
        // variable.
        if (systemLight >= 0)
            setUiTheme(Theme(choice), [systemLight] { return systemLight == 1; });
        else
            setUiTheme(Theme(choice));
        QCOMPARE(uiThemeChoice(), Theme(choice));
        QCOMPARE(uiThemeIsDark(), dark);
        const UiPalette expected = dark ? darkUiPalette() : lightUiPalette();
        // Comparing every entry, not just a few, also catches a palette that was switched only in
        // part.
        for (int i = 0; i < UiPalette::size; ++i)
            QCOMPARE(uiPalette()[i], expected[i]);
        QCOMPARE(qApp->styleSheet(), renderUiStyleSheet(expected));
        QCOMPARE(themedTraceColor(QColor(255, 0, 0)), dark ? QColor(255, 0, 0) : QColor(255, 0, 0).darker(145));
    }

    // The decision holds until the next switch, so trace colours never
    // disagree with the palette when the desktop changes in between.
    void autoDecidedOncePerSwitch()
    {
        bool light = true;
        // The probe captures light by reference, so changing the variable below acts as the
        // desktop changing its preference.
        const SystemThemeProbe desktop = [&light] { return light; };
        setUiTheme(Theme::Auto, desktop);
        QVERIFY(!uiThemeIsDark());
        light = false;
        QVERIFY(!uiThemeIsDark());
        QCOMPARE(themedTraceColor(Qt::red), QColor(Qt::red).darker(145));
        // applyUiTheme() keeps the choice, Auto, but asks the probe again. Only now does the
        // flipped preference take effect.
        applyUiTheme(desktop);
        QVERIFY(uiThemeIsDark());
        QCOMPARE(uiPalette()[UiColour::WindowBg], QColor(28, 28, 33));
    }

    void paletteSpotChecks()
    {
        // Plain indices are used on purpose in place of UiColour names: an entry inserted or moved
        // in the palette shifts these positions and fails here. The fourth number, as in 235, is
        // the alpha.
        QCOMPARE(darkUiPalette()[22], QColor(28, 28, 34, 235));
        QCOMPARE(lightUiPalette()[26], QColor(255, 255, 255, 200));
        QCOMPARE(darkUiPalette()[27], QColor(76, 76, 88));
        QCOMPARE(lightUiPalette()[27], QColor(195, 198, 207));
        QCOMPARE(lightUiPalette()[12], QColor(28, 95, 184));
    }

    void styleSheetHasNoPlaceholder_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void styleSheetHasNoPlaceholder()
    {
        QFETCH(bool, dark);
        const UiPalette p = dark ? darkUiPalette() : lightUiPalette();
        const QString sheet = renderUiStyleSheet(p);
        QVERIFY(!sheet.contains(QLatin1Char('@')));
        QVERIFY(sheet.contains(QStringLiteral("QMainWindow { background-color: %1; }").arg(p[0].name())));
        QVERIFY(sheet.contains(QStringLiteral("QLabel#headerInfo { color: %1; }").arg(p[9].name())));
        // "@text@" must not have eaten the start of "@textBright@".
        QVERIFY(sheet.contains(QStringLiteral("QLineEdit:focus { border: 1px solid %1; }").arg(p[12].name())));
        QVERIFY(sheet.contains(QStringLiteral("color: %1; font-size: 11px; min-height: 16px;").arg(p[7].name())));
        // Every colour is written as #rrggbb.
        const QRegularExpression badColour(QStringLiteral("#[0-9a-f]{6}[0-9a-f]"));
        // The pattern finds a # followed by seven lower-case hex digits. "#1c1c21;" passes, while
        // an eight-digit colour with alpha such as "#eb1c1c22" matches and fails.
        QVERIFY(!badColour.match(sheet).hasMatch());
    }

    // Disabled buttons, combos and menu items are drawn in the dim text
    // colour, and the mouse does not light them up, in both themes.
    void disabledControlsLookDisabled_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void disabledControlsLookDisabled()
    {
        QFETCH(bool, dark);
        // The theme is set before the palette is read, so p holds the colours the widgets below
        // are drawn with.
        setUiTheme(dark ? Theme::Dark : Theme::Light);
        const UiPalette &p = uiPalette();
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        auto *button = new QPushButton(QStringLiteral("Connect"), &host);
        auto *combo = new QComboBox(&host);
        // Object names are what the sheet's # selectors match, so they must be set for rules
        // written for these names to apply.
        combo->setObjectName(QStringLiteral("headerCombo"));
        combo->addItem(QStringLiteral("Auto theme"));
        auto *logo = new QToolButton(&host);
        logo->setObjectName(QStringLiteral("logoBtn"));
        logo->setText(QStringLiteral("Pelorix"));
        for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(combo), static_cast<QWidget *>(logo)})
            row->addWidget(w);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // In the order of the loop below: button, combo, logo. The index i ties the two lists
        // together, so both must change together.
        const QColor enabledText[] = {p[UiColour::TextBright], p[UiColour::Text], p[UiColour::TextBright]};
        int i = 0;
        for (QWidget *w :
             {static_cast<QWidget *>(button), static_cast<QWidget *>(combo), static_cast<QWidget *>(logo)}) {
            const QColor shown = enabledText[i++];
            const char *name = w->metaObject()->className();
            // The enabled colour must be found first; otherwise its absence after disabling would
            // prove nothing.
            QVERIFY2(countNear(shot(w), w->rect(), shown) > 0, name);
            w->setEnabled(false);
            // Qt reports a widget as hovered from this attribute, so hover rules can be tested
            // without moving a real pointer.
            w->setAttribute(Qt::WA_UnderMouse, true);
            const QImage off = shot(w);
            QVERIFY2(countNear(off, off.rect(), shown) == 0, name);
            // The wider tolerance of 24 also takes antialiased strokes that do not quite reach the
            // dim colour.
            QVERIFY2(countNear(off, off.rect(), p[UiColour::TextDim], 24) > 0, name);
        }
        // No hover background behind the disabled button's text.
        QVERIFY(near(shot(button).pixel(4, button->height() / 2), p[UiColour::ButtonBg], 2));

        QMenu menu;
        QAction *save = menu.addAction(QStringLiteral("Save S1P..."));
        save->setEnabled(false);
        menu.addAction(QStringLiteral("Quit"));
        // popup() returns at once, unlike exec(), which would block the test until the menu
        // closes.
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Makes the disabled item the current one, as pointing at it would. It must then show
        // neither the accent highlight nor the normal text colour.
        menu.setActiveAction(save);
        const QImage shot = menu.grab().toImage();
        const QRect item = menu.actionGeometry(save);
        QCOMPARE(countNear(shot, item, p[UiColour::Accent], 8), 0);
        QCOMPARE(countNear(shot, item, p[UiColour::Text]), 0);
        QVERIFY(countNear(shot, item, p[UiColour::TextDim], 24) > 0);
        menu.close();
    }

    // What marks a check box and keyboard focus stands out at 3:1 or more
    // from every background it is drawn on, and focus from the plain border.
    void markingsContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void markingsContrast()
    {
        QFETCH(bool, dark);
        const UiPalette p = dark ? darkUiPalette() : lightUiPalette();
        // The values index the palette directly, and the failing index is added to the message
        // through where.
        const int backgrounds[] = {UiColour::WindowBg, UiColour::BarBg, UiColour::PanelBg, UiColour::FieldBg,
                                   UiColour::ButtonBg};
        for (int bg : backgrounds) {
            const QByteArray where = QByteArray::number(bg);
            QVERIFY2(contrastRatio(p[UiColour::TextDim], p[bg]) >= 3.0, "box border " + where);
            QVERIFY2(contrastRatio(p[UiColour::HeaderText], p[bg]) >= 3.0, "focus frame " + where);
        }
        for (int bg : {UiColour::WindowBg, UiColour::PanelBg, UiColour::BarBg})
            QVERIFY2(contrastRatio(p[UiColour::Accent], p[bg]) >= 3.0, "checked box");
        QVERIFY(contrastRatio(p[UiColour::HeaderText], p[UiColour::Border]) >= 3.0);
        QVERIFY(contrastRatio(p[UiColour::AccentText], p[UiColour::Accent]) >= 3.0);
        const QString sheet = renderUiStyleSheet(p);
        // Each rule is searched as literal text, so the border must be its only declaration and
        // spacing counts. A focus rule that gains a second property fails here even if it looks
        // right.
        for (const char *rule :
             {"QPushButton:focus", "QDoubleSpinBox:focus", "QLineEdit:focus", "QCheckBox::indicator:focus",
              "QToolButton#chartTool:focus", "QPushButton#bigButton:focus"})
            QVERIFY2(sheet.contains(QStringLiteral("%1 { border: 1px solid %2; }")
                                        .arg(QLatin1String(rule), p[UiColour::HeaderText].name())),
                     rule);
    }

    // A check box shows its box in every state: the box's edge, as drawn,
    // stands out at 3:1 from the window behind it.
    void checkBoxShowsItsBox_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        for (bool dark : {true, false}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("%s unchecked", theme) << dark << false << true;
            QTest::addRow("%s checked", theme) << dark << true << true;
            QTest::addRow("%s unchecked disabled", theme) << dark << false << false;
        }
    }

    void checkBoxShowsItsBox()
    {
        QFETCH(bool, dark);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        setUiTheme(dark ? Theme::Dark : Theme::Light);
        const UiPalette &p = uiPalette();
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        auto *box = new QCheckBox(QStringLiteral("Enable limit test"), &host);
        row->addWidget(box);
        box->setChecked(checked);
        box->setEnabled(enabled);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QStyleOptionButton option;
        option.initFrom(box);
        // initFrom() copies the box's size and state into the option, from which the style works
        // out where the indicator sits inside the widget.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // The samples below need this size: a 10 pixel indicator inset by 2 on each side still
        // leaves 6, and a point 3 pixels in lies inside the box.
        QVERIFY(indicator.width() >= 10 && indicator.height() >= 10);
        const QImage image = shot(box);
        // Half-way down the left side avoids the corners, which may be rounded. The inside sample
        // is taken near the top left corner, away from the mark in the middle.
        const QColor edge = image.pixelColor(indicator.left(), indicator.center().y());
        const QColor inside = image.pixelColor(indicator.left() + 3, indicator.top() + 3);
        QVERIFY2(contrastRatio(edge, p[UiColour::WindowBg]) >= 3.0, qPrintable(edge.name()));
        if (checked)
            QCOMPARE(inside, p[UiColour::Accent]);
        // Checked: the box is filled with the accent and carries the mark.
        const QRect inner = indicator.adjusted(2, 2, -2, -2);
        // This works both ways: a checked box must show accent pixels, and an unchecked one must
        // show none.
        QCOMPARE(countNear(image, inner, p[UiColour::Accent], 8) > 0, checked);
        if (checked)
            QVERIFY(countNear(image, inner, p[UiColour::AccentText], 40) > 0);
    }

    // Dialogs with the vnaChrome property carry the sheet themselves, on top of the application's.
    // Both dialogs are already open at the switch, so it has to reach existing windows, and the
    // one without the property must keep its own sheet empty.
    void chromeWindowsRestyled()
    {
        QDialog chrome;
        chrome.setProperty("vnaChrome", true);
        QDialog plain;
        chrome.show();
        plain.show();
        setUiTheme(Theme::Dark);
        QCOMPARE(chrome.styleSheet(), qApp->styleSheet());
        QVERIFY(plain.styleSheet().isEmpty());
        setUiTheme(Theme::Light);
        QCOMPARE(chrome.styleSheet(), renderUiStyleSheet(lightUiPalette()));
    }

    // The same sheet once more leaves every widget as it is (re-polishing
    // them all took close to half of a start-up); another sheet re-polishes them.
    void sameSheetNotSetAgain()
    {
        // Counts the style changes a widget is told of: each re-polish sends one.
        class StyleChanges : public QObject {
        public:
            int count = 0;

        protected:
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::StyleChange)
                    ++count;
                // Returning false passes the event on, so counting does not keep the child from
                // being restyled.
                return false;
            }
        };
        setUiTheme(Theme::Dark);
        QDialog chrome;
        chrome.setProperty("vnaChrome", true);
        QWidget child(&chrome);
        chrome.show();
        // The dialog was made after the switch to Dark, so this call may still have to give it the
        // sheet. The counter is installed afterwards so that this first styling is not counted.
        applyUiTheme();
        StyleChanges changes;
        child.installEventFilter(&changes);
        applyUiTheme();
        QCOMPARE(changes.count, 0);
        QCOMPARE(chrome.styleSheet(), qApp->styleSheet());
        // A different sheet must reach the child through its parent. This also shows that the
        // counter works, so the zero above is not just a filter that hears nothing.
        setUiTheme(Theme::Light);
        QVERIFY(changes.count > 0);
    }
};

// Creates a QApplication, which the widgets and qApp->styleSheet() need, before running the slots.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
