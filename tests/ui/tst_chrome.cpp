/*
 * Checks the frameless windows' own borders and title bars, from pure functions up to live
 * windows. The hit test is run on plain numbers, the overlay is painted into images and read back
 * pixel by pixel, and the dialogs, pages and resizer are shown and driven with made-up mouse
 * events. Tests that depend on a real window wait until it is exposed before they measure or drag.
 * Geometry that may settle only through the event loop is compared with the retrying macros.
 */
#include "ui/dialogchrome.h"
#include "ui/framehittest.h"
#include "ui/frameresizer.h"
#include "ui/panelresizewatch.h"
#include "ui/paneltitlebar.h"
#include "ui/tabbutton.h"
#include "ui/theme.h"
#include "ui/windowframeoverlay.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

// Lets the zone travel through the test table as a column type and be fetched again by QFETCH.
Q_DECLARE_METATYPE(FrameZone)

namespace {

void sendMouse(QObject *target, QEvent::Type type, const QPointF &local, const QPointF &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local point also serves as the scene position. Local and global points are given
    // separately and need not agree, so a test can tell which of them the receiver uses.
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    // Delivered directly, so the handler has run by the time this returns.
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class TestChrome : public QObject {
    Q_OBJECT

private slots:
    // Set once for the whole run, because the overlay test compares painted pixels with the
    // current palette.
    void initTestCase() { setUiTheme(Theme::Dark); }

    void hitTest_data()
    {
        // The window spans (100, 100) to (899, 699); the header is 40 px high.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("overControl");
        QTest::addColumn<FrameZone>("zone");
        QTest::newRow("5,5 top-left") << QPoint(105, 105) << false << false << FrameZone::TopLeft;
        // One column further in than the row above, the point leaves the corner and only the top
        // border remains.
        QTest::newRow("6,3 top") << QPoint(106, 103) << false << false << FrameZone::Top;
        QTest::newRow("3,100 left") << QPoint(103, 200) << false << false << FrameZone::Left;
        QTest::newRow("top-right") << QPoint(895, 101) << false << false << FrameZone::TopRight;
        QTest::newRow("bottom-left") << QPoint(100, 699) << false << false << FrameZone::BottomLeft;
        QTest::newRow("bottom-right") << QPoint(899, 694) << false << false << FrameZone::BottomRight;
        // The last column is 899, so x from 894 to 899 makes a border of six pixels; 893 in the
        // next row is already inside.
        QTest::newRow("right") << QPoint(894, 400) << false << false << FrameZone::Right;
        QTest::newRow("just inside right") << QPoint(893, 400) << false << false << FrameZone::Client;
        QTest::newRow("bottom") << QPoint(500, 694) << false << false << FrameZone::Bottom;
        QTest::newRow("header label") << QPoint(500, 120) << false << false << FrameZone::Caption;
        // The same point as the row above. Only the control flag differs, and it keeps a click on
        // a button from becoming a window drag.
        QTest::newRow("header button") << QPoint(500, 120) << false << true << FrameZone::Client;
        // The header covers y from 100 to 139, so 140 is the first row below it.
        QTest::newRow("below header") << QPoint(500, 140) << false << false << FrameZone::Client;
        // A maximised window has no resize borders: the corner counts as header here, and the left
        // edge further down as plain client area.
        QTest::newRow("max 5,5") << QPoint(105, 105) << true << false << FrameZone::Caption;
        QTest::newRow("max 3,100") << QPoint(103, 200) << true << false << FrameZone::Client;
        QTest::newRow("max over button") << QPoint(105, 105) << true << true << FrameZone::Client;
    }

    void hitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, maximized);
        QFETCH(bool, overControl);
        QFETCH(FrameZone, zone);
        QCOMPARE(frameHitTest(QRect(100, 100, 800, 600), point, maximized, 40, overControl), zone);
    }

    void zoneEdges()
    {
        QCOMPARE(frameZoneEdges(FrameZone::TopLeft), Qt::TopEdge | Qt::LeftEdge);
        // A single edge is wrapped in Qt::Edges so that both sides of the comparison have the same
        // type.
        QCOMPARE(frameZoneEdges(FrameZone::Bottom), Qt::Edges(Qt::BottomEdge));
        QCOMPARE(frameZoneEdges(FrameZone::Caption), Qt::Edges());
        QCOMPARE(frameZoneCursor(FrameZone::TopRight), Qt::SizeBDiagCursor);
    }

    void overlayPaintsNestedOutlines()
    {
        QWidget host;
        WindowFrameOverlay overlay(&host, 2);
        QCOMPARE(overlay.objectName(), QStringLiteral("windowFrame"));
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        overlay.resize(10, 10);
        QImage image(10, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out the window background flag keeps the pixels that the overlay does not paint
        // transparent, which the alpha checks below rely on.
        overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRgb frame = uiPalette()[UiColour::WindowFrame].rgb();
        QCOMPARE(image.pixel(0, 0), frame);
        QCOMPARE(image.pixel(9, 9), frame);
        QCOMPARE(image.pixel(1, 1), frame);
        // In a width of 10 the two-pixel frame takes columns 0, 1, 8 and 9; this is the inner line
        // on the right side.
        QCOMPARE(image.pixel(8, 5), frame);
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(image.pixel(5, 5)), 0);

        // One pixel of width has no room for the frame, and nothing at all may be painted.
        overlay.resize(1, 100);
        QImage thin(1, 100, QImage::Format_ARGB32);
        thin.fill(Qt::transparent);
        overlay.render(&thin, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(thin.pixel(0, 0)), 0);
    }

    void dialogChromeKeepsSideMargins()
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Firmware"));
        auto *layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(new QLabel(QStringLiteral("body")));
        applyDialogChrome(&dialog);
        // An existing vertical layout keeps its side margins of 12, while top and bottom go to 0
        // so that the bar sits flush with the upper edge.
        QCOMPARE(layout->contentsMargins(), QMargins(12, 0, 12, 0));
        QCOMPARE(layout->spacing(), 0);
        // The bar has to come first, ahead of the body that was already in the layout.
        auto *bar = dynamic_cast<TitleBar *>(layout->itemAt(0)->widget());
        QVERIFY(bar);
        QCOMPARE(bar->objectName(), QStringLiteral("panelTitleBar"));
        QCOMPARE(bar->height(), 26);
        // The text comes from the window title, which was set before the chrome was applied.
        QCOMPARE(bar->findChild<QLabel *>()->text(), QStringLiteral("Firmware"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.property("vnaChrome").toBool());
    }

    // Without a vertical layout the dialog gets a new one holding the title
    // bar, with whatever the dialog had laid out below it.
    void dialogChromeWithoutLayout_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no layout") << QString();
        QTest::newRow("grid layout") << QStringLiteral("grid");
        QTest::newRow("horizontal layout") << QStringLiteral("hbox");
    }

    void dialogChromeWithoutLayout()
    {
        QFETCH(QString, kind);
        QDialog dialog;
        QLabel *body = nullptr;
        if (!kind.isEmpty()) {
            body = new QLabel(QStringLiteral("body"));
            if (kind == QLatin1String("grid"))
                (new QGridLayout(&dialog))->addWidget(body, 0, 0);
            else
                (new QHBoxLayout(&dialog))->addWidget(body);
        }
        applyDialogChrome(&dialog);
        // The cast gives null if the grid or horizontal layout is still the dialog's top layout.
        auto *layout = qobject_cast<QVBoxLayout *>(dialog.layout());
        QVERIFY(layout);
        // A newly made layout leaves one pixel free at the sides and the bottom, unlike the reused
        // one, which keeps its side margins.
        QCOMPARE(layout->contentsMargins(), QMargins(1, 0, 1, 1));
        QVERIFY(dynamic_cast<TitleBar *>(layout->itemAt(0)->widget()));
        // A null dialog must be accepted quietly; getting past this call is the check.
        applyDialogChrome(nullptr);
        if (!body)
            return;
        // The body's place is final only after the dialog was shown and laid out, hence the wait
        // before measuring.
        dialog.resize(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect bodyRect(body->mapTo(&dialog, QPoint(0, 0)), body->size());
        // The title bar takes rows 0 to 25, so the body may start at 26 at the earliest.
        QVERIFY2(bodyRect.top() >= 26, qPrintable(QString::number(bodyRect.top())));
        QVERIFY(body->isVisible());
    }

    void dialogGripAndFrameFollowResize()
    {
        QDialog dialog;
        new QVBoxLayout(&dialog);
        applyDialogChrome(&dialog);
        dialog.resize(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(420, 330);
        // The new size may arrive through the event loop, so the geometry checks below wait for
        // it.
        QTRY_COMPARE(dialog.size(), QSize(420, 330));
        auto *grip = dialog.findChild<QSizeGrip *>();
        QVERIFY(grip);
        // QRect's bottom right is the last pixel inside, (419, 329) for the dialog. The grip ends
        // one pixel before that.
        QCOMPARE(grip->geometry().bottomRight(), QPoint(420 - 2, 330 - 2));
        auto *frame = dialog.findChild<QWidget *>(QStringLiteral("windowFrame"));
        QCOMPARE(frame->geometry(), dialog.rect());
    }

    void pageWatchKeepsFrameOnEdge()
    {
        QDialog page;
        auto *frame = new WindowFrameOverlay(&page, 2);
        // The overlay is in no layout, so it has to follow the page by other means; here the
        // page's events go through this filter.
        page.installEventFilter(new PanelResizeWatch(&page));
        page.resize(400, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(frame->geometry(), page.rect());
        page.resize(300, 200);
        QTRY_COMPARE(frame->geometry(), QRect(0, 0, 300, 200));
    }

    void titleBarDragsItsWindow()
    {
        QDialog page;
        page.setWindowFlag(Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&page);
        PanelTitleBar *bar = makePanelTitleBar(&page, QStringLiteral("Device"));
        layout->addWidget(bar);
        page.setGeometry(200, 150, 300, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Read back after the window is shown, since the window system may have placed it
        // elsewhere than asked.
        const QPoint start = page.frameGeometry().topLeft();
        const QPoint grab = start + QPoint(40, 10);
        sendMouse(bar, QEvent::MouseButtonPress, QPointF(30, 10), grab, Qt::LeftButton, Qt::LeftButton);
        // The local x was 30 but the offset is 40: it is measured from the window's corner to the
        // global pointer position.
        QCOMPARE(bar->dragOffset, QPoint(40, 10));
        // Without the left button held nothing moves.
        sendMouse(bar, QEvent::MouseMove, QPointF(60, 10), grab + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
        QCOMPARE(page.frameGeometry().topLeft(), start);
        // The window goes to the pointer less the stored offset, so a pointer moved by (30, 25)
        // moves the corner by just as much.
        sendMouse(bar, QEvent::MouseMove, QPointF(60, 10), grab + QPoint(30, 25), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(page.frameGeometry().topLeft(), start + QPoint(30, 25));
    }

    void closeButtonHidesPage()
    {
        QDialog page;
        auto *bar = makePanelTitleBar(&page, QStringLiteral("Files"));
        page.show();
        auto *close = bar->findChild<QToolButton *>(QStringLiteral("panelTitleClose"));
        QVERIFY(close);
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        close->click();
        // The page is hidden rather than deleted, so it can still be asked here.
        QVERIFY(!page.isVisible());
    }

    void tabButtonHintIsTall()
    {
        TabButton button(QStringLiteral("Stimulus"));
        QVERIFY(button.sizeHint().height() >= 54);
    }

    // The offscreen window system refuses a system resize, so the window is
    // resized by hand from the border press.
    void edgeResizeFallsBackToManual()
    {
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setMinimumSize(200, 150);
        window.setGeometry(100, 100, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FrameResizer resizer(&window);
        resizer.attach();
        // The native window exists only once the widget was shown. The events go to it and not to
        // the widget.
        QWindow *handle = window.windowHandle();
        // Column 398 of 400 lies in the right border and row 150 is far from both corners, so only
        // the right edge is gripped.
        const QPoint local(398, 150);
        const QPoint global = window.geometry().topLeft() + local;
        sendMouse(handle, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(resizer.manualResizeActive());
        // The 20 pixels downwards must have no effect while the right edge is dragged: the width
        // grows to 450 and the height stays at 300.
        sendMouse(handle, QEvent::MouseMove, local, global + QPoint(50, 20), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(window.geometry(), QRect(100, 100, 450, 300));
        // Never below the minimum size.
        sendMouse(handle, QEvent::MouseMove, local, global - QPoint(500, 0), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(window.geometry().width(), 200);
        sendMouse(handle, QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!resizer.manualResizeActive());

        // A press inside the window is left to the widgets.
        sendMouse(handle, QEvent::MouseButtonPress, QPointF(100, 100), window.geometry().topLeft() + QPoint(100, 100),
                  Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!resizer.manualResizeActive());
    }
};

QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
