/*
 * Checks a panel that can sit in a layout or splitter, or float as its own window. The tests
 * switch it between the two states with setFloating(), by dragging its bar or by double-clicking
 * it, then compare position, size, signals, buttons and style sheets. Going back must restore what
 * floating changed: the place among the siblings, the height limits and the docked style. Painting
 * is checked by rendering into images and reading single pixels, with helpers that compute
 * contrast from colours.
 */
#include "ui/panelhost.h"
#include "ui/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>

namespace {

void sendMouse(QObject *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local point is fixed at (5, 5), so a drag is described by the global position alone.
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The bar's buttons share one object name and are told apart by their glyph. The result is null
// when no button shows the text, and callers use it unchecked.
QToolButton *barButton(PanelHost *panel, const QString &text)
{
    const QList<QToolButton *> buttons = panel->findChildren<QToolButton *>(QStringLiteral("panelBarBtn"));
    for (QToolButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// A content widget whose panel has a minimum size hint of 300 x 80.
QWidget *sizedContent()
{
    auto *content = new QWidget;
    // The panel's own bar takes 22 pixels, so content of 58 gives a total of 80.
    content->setMinimumSize(300, 80 - 22);
    return content;
}

// These must equal the button texts exactly, since barButton() finds the buttons by them.
const QString floatGlyph = QStringLiteral("\u274F");
const QString fillGlyph = QStringLiteral("\u25A3");
const QString hideGlyph = QStringLiteral("\u2715");

double luminance(const QColor &c)
{
    // Undoes the sRGB curve, because the weights below apply to linear light.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The larger luminance goes on top, so the order of the colours does not matter. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

class TestPanelHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUiTheme(Theme::Dark); }

    void construction()
    {
        QWidget parent;
        auto *panel = new PanelHost(QStringLiteral("Log"), new QPlainTextEdit, &parent);
        QVERIFY(!panel->isFloating());
        QCOMPARE(panel->transparency(), 80);
        // Asked relative to the panel, because the parent is never shown and plain isVisible()
        // would be false for each button.
        QVERIFY(!barButton(panel, hideGlyph)->isVisibleTo(panel));
        QVERIFY(!barButton(panel, fillGlyph)->isVisibleTo(panel));
        QVERIFY(barButton(panel, floatGlyph)->isVisibleTo(panel));
        QCOMPARE(panel->findChild<QWidget *>(QStringLiteral("panelBar"))->height(), 22);
        QCOMPARE(panel->contentWidget()->parentWidget(), panel);
    }

    // The bar buttons draw glyphs of the program's own font, not the box of a
    // missing one.
    void barGlyphsExistInTheFont()
    {
        QWidget parent;
        auto *panel = new PanelHost(QStringLiteral("Log"), new QPlainTextEdit, &parent);
        const QList<QToolButton *> buttons = panel->findChildren<QToolButton *>(QStringLiteral("panelBarBtn"));
        // Fixes the count first; with no buttons found the loop below would pass without checking
        // anything.
        QCOMPARE(buttons.size(), 3);
        for (QToolButton *b : buttons) {
            // A raw font answers for itself alone, whereas normal text drawing may take a missing
            // glyph from another font.
            const QRawFont font = QRawFont::fromFont(b->font());
            QVERIFY(font.isValid());
            for (const uint ucs4 : b->text().toUcs4())
                QVERIFY2(font.supportsCharacter(ucs4),
                         qPrintable(QStringLiteral("U+%1 is not in %2").arg(ucs4, 4, 16).arg(font.familyName())));
        }
    }

    void floatsAtAnchorCorner()
    {
        QWidget anchor;
        anchor.setGeometry(100, 100, 1000, 600);
        anchor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anchor));
        QWidget dock;
        auto *layout = new QVBoxLayout(&dock);
        auto *panel = new PanelHost(QStringLiteral("Markers"), sizedContent(), &dock);
        layout->addWidget(panel);
        // Confirms the starting value that the floating size below is worked out from.
        QCOMPARE(panel->minimumSizeHint(), QSize(300, 80));
        panel->setFloatAnchor(&anchor);
        QSignalSpy spy(panel, &PanelHost::floatingChanged);
        panel->setFloating(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(panel->isWindow());
        // The width equals half of the anchor's 1000 pixels, and the height is the hint of 80 plus
        // 10.
        QCOMPARE(panel->size(), QSize(500, 90));
        // Ten pixels in from the anchor's lower left corner: x is 100 + 10 and y is 700 - 90 - 10
        // = 600.
        QCOMPARE(panel->pos(), QPoint(110, 600));
        // Equal lower and upper limits fix the height, so only the width can change while
        // floating.
        QCOMPARE(panel->minimumHeight(), 90);
        QCOMPARE(panel->maximumHeight(), 90);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Markers"));
        QVERIFY(panel->findChild<QSlider *>()->isVisible());
        // Asking for the state the panel already has must not emit the signal a second time.
        panel->setFloating(true);
        QCOMPARE(spy.count(), 1);
        delete panel;
    }

    void rememberedWidthWins()
    {
        QWidget dock;
        auto *layout = new QVBoxLayout(&dock);
        auto *panel = new PanelHost(QStringLiteral("Analysis"), new QLabel(QStringLiteral("text")), &dock);
        layout->addWidget(panel);
        // A precondition: with a docked hint below 200, the lower limit in the check further down
        // has something to act on.
        QVERIFY(panel->minimumSizeHint().width() < 200);
        // 150 is deliberately too narrow, so the floating width has to be raised to at least 200.
        panel->setFloatingGeometry(QPoint(50, 60), 150);
        panel->setFloating(true);
        // The remembered width wins over the anchor rule; only the floating
        // title bar's own minimum (slider shown) can make it wider.
        QCOMPARE(panel->floatingSize().width(), qMax(200, panel->minimumSizeHint().width()));
        QVERIFY(panel->width() < 360);
        QCOMPARE(panel->pos(), QPoint(50, 60));
        QCOMPARE(panel->floatingPos(), QPoint(50, 60));
        // While floating the geometry applies at once.
        panel->setFloatingGeometry(QPoint(70, 80), 320);
        QCOMPARE(panel->width(), 320);
        QCOMPARE(panel->pos(), QPoint(70, 80));
        QCOMPARE(panel->floatingSize().width(), 320);
        panel->setFloating(false);
        QCOMPARE(panel->parentWidget(), &dock);
        // Docking keeps the last floating position, so the next float can return to it.
        QCOMPARE(panel->floatingPos(), QPoint(70, 80));
    }

    void docksBackIntoItsPlace()
    {
        QWidget dock;
        auto *layout = new QVBoxLayout(&dock);
        auto *above = new QLabel(QStringLiteral("above"));
        auto *below = new QLabel(QStringLiteral("below"));
        auto *panel = new PanelHost(QStringLiteral("Log"), new QPlainTextEdit, &dock);
        // Floating replaces the height limits with its own fixed height. This value lets the test
        // see that docking brings the old minimum back.
        panel->setMinimumHeight(100);
        layout->addWidget(above);
        layout->addWidget(panel);
        layout->addWidget(below);
        panel->setFloating(true);
        // While floating, the panel is out of the layout, and the labels around it close up.
        QCOMPARE(layout->indexOf(panel), -1);
        panel->setFloating(false);
        QCOMPARE(layout->indexOf(panel), 1);
        QCOMPARE(panel->minimumHeight(), 100);
        // Qt's largest widget size, meaning no upper limit.
        QCOMPARE(panel->maximumHeight(), 16777215);
        QVERIFY(!panel->isWindow());

        // With fewer items than the saved index it goes to the end.
        panel->setFloating(true);
        delete above;
        delete below;
        // The saved index is 1 but the layout is empty by now, so the panel ends up at 0 as the
        // only item.
        panel->setFloating(false);
        QCOMPARE(layout->indexOf(panel), 0);
        QCOMPARE(layout->count(), 1);
    }

    void docksBackIntoSplitterWithSizes()
    {
        QSplitter splitter(Qt::Vertical);
        splitter.addWidget(new QLabel(QStringLiteral("charts")));
        auto *panel = new PanelHost(QStringLiteral("Markers"), new QLabel(QStringLiteral("table")));
        splitter.addWidget(panel);
        splitter.addWidget(new QLabel(QStringLiteral("log")));
        splitter.resize(400, 900);
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        splitter.setSizes({500, 250, 150});
        // Read back rather than taken from the call above, because the splitter handles use part
        // of the 900 pixels.
        const QList<int> sizes = splitter.sizes();
        panel->setFloating(true);
        QCOMPARE(splitter.count(), 2);
        panel->setFloating(false);
        QCOMPARE(splitter.indexOf(panel), 1);
        const QList<int> after = splitter.sizes();
        QCOMPARE(after.size(), 3);
        // A few pixels of difference are allowed, as the splitter shares out the space anew when
        // the panel returns.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(after[i] - sizes[i]) <= 4, qPrintable(QString::number(after[i])));
    }

    void transparency()
    {
        // The alpha is the opaque remainder of 255, rounded: 90 percent transparency leaves 25.5
        // and so 26, 80 percent leaves 51.
        QCOMPARE(PanelHost::backgroundAlpha(90), 26);
        QCOMPARE(PanelHost::backgroundAlpha(80), 51);
        QCOMPARE(PanelHost::backgroundAlpha(0), 255);
        QWidget parent;
        auto *panel = new PanelHost(QStringLiteral("Log"), new QPlainTextEdit, &parent);
        auto *slider = panel->findChild<QSlider *>();
        QSignalSpy spy(slider, &QSlider::valueChanged);
        // Equal to the starting value, so the slider must not report a change.
        panel->setTransparency(80);
        QCOMPARE(spy.count(), 0);
        // Values above the limit are cut to 90, so a panel cannot become fully invisible.
        panel->setTransparency(120);
        QCOMPARE(panel->transparency(), 90);
    }

    // The floating panel paints its background at the slider's alpha and its
    // border 90 steps more opaque.
    void floatingPaint()
    {
        auto *panel = new PanelHost(QStringLiteral("Log"), sizedContent());
        panel->setFloating(true);
        panel->setTransparency(90);
        QImage image(panel->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Without the flag for children only the panel's own painting lands in the image, and the
        // content cannot cover the sampled pixels.
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QCOMPARE(qAlpha(image.pixel(panel->width() / 2, panel->height() - 20)), 26);
        // The antialiased border row also covers a little of the background.
        QVERIFY(qAbs(qAlpha(image.pixel(panel->width() / 2, 0)) - 116) <= 10);
        // The panel was made without a parent, so the test has to delete it.
        delete panel;
    }

    // A floating panel's title bar keeps its palette texts readable in both
    // themes, even where a dark desktop (or no compositor) shows through.
    void floatingTitleReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void floatingTitleReadable()
    {
        QFETCH(bool, dark);
        // The theme is switched before the panel is built, so its colours come from the palette
        // under test.
        setUiTheme(dark ? Theme::Dark : Theme::Light);
        auto *panel = new PanelHost(QStringLiteral("Markers"), sizedContent());
        panel->setFloating(true);
        auto *title = panel->findChild<QLabel *>(QStringLiteral("panelBarTitle"));
        auto *label = panel->findChild<QLabel *>(QStringLiteral("panelBarLabel"));
        QVERIFY(label->isVisibleTo(panel));
        const UiPalette &p = uiPalette();
        QCOMPARE(title->palette().color(QPalette::WindowText), p[UiColour::TextBright]);
        QCOMPARE(label->palette().color(QPalette::WindowText), p[UiColour::Text]);
        QImage image(panel->size(), QImage::Format_RGB32);
        // Black stands for the dark desktop: the half-transparent bar is blended over it, and the
        // sampled colour is what a user would see behind the text.
        image.fill(Qt::black);
        panel->render(&image);
        // Near the right end of the title label at half its height, to catch the bar's background
        // rather than a letter.
        const QPoint behindTitle = title->mapTo(panel, QPoint(title->width() - 3, title->height() / 2));
        const QColor background = image.pixelColor(behindTitle);
        QVERIFY2(contrast(p[UiColour::TextBright], background) >= 4.5, qPrintable(background.name()));
        QVERIFY2(contrast(p[UiColour::Text], background) >= 4.5, qPrintable(background.name()));
        delete panel;
        // Back to the theme that the other tests start with.
        setUiTheme(Theme::Dark);
    }

    void dragTearsOffBeyond24Pixels()
    {
        QWidget dock;
        dock.setGeometry(300, 300, 600, 300);
        auto *layout = new QVBoxLayout(&dock);
        auto *panel = new PanelHost(QStringLiteral("Markers"), sizedContent(), &dock);
        layout->addWidget(panel);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));
        QWidget *bar = panel->findChild<QWidget *>(QStringLiteral("panelBar"));
        const QPoint g0 = bar->mapToGlobal(QPoint(20, 10));
        sendMouse(bar, QEvent::MouseButtonPress, g0, Qt::LeftButton, Qt::LeftButton);
        // Exactly 24 pixels is still within the limit; one more, in the next move, tears the panel
        // off.
        sendMouse(bar, QEvent::MouseMove, g0 + QPoint(24, 0), Qt::NoButton, Qt::LeftButton);
        QVERIFY(!panel->isFloating());
        const QPoint g1 = g0 + QPoint(25, 0);
        sendMouse(bar, QEvent::MouseMove, g1, Qt::NoButton, Qt::LeftButton);
        QVERIFY(panel->isFloating());
        // The torn-off panel is centred under the pointer, which sits halfway down the 22-pixel
        // bar.
        const QPoint torn(g1.x() - panel->width() / 2, g1.y() - 11);
        QCOMPARE(panel->pos(), torn);
        // The same press goes on as a window drag, so the panel follows without being grabbed
        // again.
        sendMouse(bar, QEvent::MouseMove, g1 + QPoint(7, 3), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(panel->pos(), torn + QPoint(7, 3));
        sendMouse(bar, QEvent::MouseButtonRelease, g1, Qt::LeftButton, Qt::NoButton);
        // After the release a move must leave the panel where it is.
        sendMouse(bar, QEvent::MouseMove, g1 + QPoint(50, 50), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel->pos(), torn + QPoint(7, 3));

        // A double click on the bar docks the panel again, at its old index.
        sendMouse(bar, QEvent::MouseButtonDblClick, g1, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!panel->isFloating());
        QCOMPARE(layout->indexOf(panel), 0);
    }

    void buttonsFollowState()
    {
        QWidget dock;
        auto *layout = new QVBoxLayout(&dock);
        auto *panel = new PanelHost(QStringLiteral("Log"), new QPlainTextEdit, &dock);
        layout->addWidget(panel);
        // The dock has to be shown, since the checks below use isVisible(), which needs visible
        // parents.
        dock.show();
        QToolButton *fill = barButton(panel, fillGlyph);
        QToolButton *hide = barButton(panel, hideGlyph);
        panel->setFloating(true);
        panel->setExpandable(true);
        // Filling makes sense only in the dock, so the button stays hidden while the panel floats,
        // even though expanding is allowed.
        QVERIFY(!fill->isVisible());
        panel->setFloating(false);
        QVERIFY(fill->isVisible());
        panel->setExpanded(true);
        QCOMPARE(fill->toolTip(), QStringLiteral("Restore the readout split"));
        // Only the tooltip tells the expanded state; the glyph stays, which also keeps barButton()
        // able to find the button.
        QCOMPARE(fill->text(), fillGlyph);
        QSignalSpy expand(panel, &PanelHost::expandRequested);
        // The click only asks, through the signal; changing the split is left to whoever listens.
        fill->click();
        QCOMPARE(expand.count(), 1);

        panel->setClosable(true);
        panel->setFloating(true);
        QSignalSpy closed(panel, &PanelHost::closed);
        hide->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!panel->isVisible());
        // Closing hides the panel but does not dock it, so it is still in the floating state.
        QVERIFY(panel->isFloating());
        // Docked again, the panel belongs to the dock and is deleted with it.
        panel->setFloating(false);
    }

    void floatingStyleIsTransparent()
    {
        QWidget dock;
        auto *layout = new QVBoxLayout(&dock);
        auto *edit = new QPlainTextEdit;
        auto *panel = new PanelHost(QStringLiteral("Analysis"), edit, &dock);
        layout->addWidget(panel);
        panel->setColors(uiPalette()[UiColour::ChartBackground], uiPalette()[UiColour::ChartText]);
        // While docked, the background goes on the viewport, the part of the editor on which the
        // text is drawn.
        QCOMPARE(edit->viewport()->styleSheet(),
                 QStringLiteral("background-color: %1;").arg(uiPalette()[UiColour::ChartBackground].name()));
        panel->setFloating(true);
        QVERIFY(edit->styleSheet().contains(uiPalette()[UiColour::ChartText].name()));
        QVERIFY(panel->styleSheet().contains(QStringLiteral("PanelHost { background: transparent;")));
        // A percent sign left over would mean a placeholder of the style template was not filled
        // in.
        QVERIFY(!panel->styleSheet().contains(QStringLiteral("%")));
        panel->setFloating(false);
        // Docking has to remove the floating style sheets completely, or their transparency would
        // remain in the dock.
        QVERIFY(panel->styleSheet().isEmpty());
        QVERIFY(edit->styleSheet().isEmpty());
    }
};

QTEST_MAIN(TestPanelHost)
#include "tst_panelhost.moc"
