// Live retranslation of widget trees: sources kept across language changes,
// texts the program changes in between, combo refills, table headers, and a
// repeated walk that touches nothing.

#include "i18n/retranslate.h"
#include "i18n/uitr.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Walks small widget trees with retranslateWidgets() in Chinese, German and English, and compares
// the texts shown and the sources kept beside them with the expected ones. Window builds a tree
// with many kinds of text, and its texts() pairs each with its English source for the walk through
// the languages. ChangeCounter and signal spies show whether a repeated walk calls setters. The
// language is state shared by the tests: each sets the one it needs before walking, and cleanup()
// puts English back.
constexpr int kEnglish = 0;
constexpr int kChinese = 1;
constexpr int kGerman = 8;

// Counts the change events that tooltip and title setters send.
class ChangeCounter : public QObject {
public:
    int changes = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both events go to the widget whose text is set, so the filter has to sit on each widget
        // that is to be counted.
        if (event->type() == QEvent::ToolTipChange || event->type() == QEvent::WindowTitleChange)
            ++changes;
        // The base class returns false, so the event still reaches the widget and counting changes
        // nothing.
        return QObject::eventFilter(watched, event);
    }
};

// A window as the program builds it: English texts, set plainly.
struct Window {
    // Owns the whole tree: the widgets and actions below hang from it directly or through the menu
    // bar, so the plain pointers hold as long as root does.
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QPushButton *button = nullptr;
    QLabel *label = nullptr;
    QCheckBox *check = nullptr;
    QToolButton *stepButton = nullptr;
    QComboBox *combo = nullptr;
    QComboBox *fixedCombo = nullptr;
    QTableWidget *table = nullptr;
    QDockWidget *dock = nullptr;
    QDialog *dialog = nullptr;
    QMenu *menu = nullptr;
    QAction *quit = nullptr;
    QAction *saveCsv = nullptr;

    Window()
    {
        auto *layout = new QVBoxLayout(root.get());
        root->setWindowTitle("About Pelorix");
        root->setToolTip("Menu");
        auto *menuBar = new QMenuBar(root.get());
        menu = menuBar->addMenu("&File");
        saveCsv = menu->addAction("Save CSV...");
        quit = menu->addAction("&Quit");
        button = new QPushButton("Device", root.get());
        button->setToolTip("Start one sweep (Space)");
        label = new QLabel("Connect", root.get());
        check = new QCheckBox("Enabled", root.get());
        stepButton = new QToolButton(root.get());
        // The arrow has no translation, which lets a test see that the walk leaves such a text
        // alone while the tooltip of the same button changes.
        stepButton->setText("◀");
        stepButton->setToolTip("Move the marker one sweep point down");
        combo = new QComboBox(root.get());
        // Item data and a selection other than the first entry are set so that a refill of the
        // box, instead of a change of its item texts, would show.
        combo->addItem("Logarithmic", 1);
        combo->addItem("Off", 2);
        combo->addItem("Rectangular", 3);
        combo->setCurrentIndex(2);
        fixedCombo = new QComboBox(root.get());
        fixedCombo->addItems({"Logarithmic", "Off"});
        // Keeps the items of this box out of the walk. Its tooltip is still translated, as texts()
        // expects.
        fixedCombo->setProperty(kNoTranslateProperty, true);
        fixedCombo->setToolTip("Language");
        // Four columns but three header items: the walk also meets a column whose header item is
        // null.
        table = new QTableWidget(0, 4, root.get());
        table->setHorizontalHeaderItem(0, new QTableWidgetItem("Frequency"));
        table->setHorizontalHeaderItem(1, new QTableWidgetItem("Tracking"));
        // The ampersand is expected to go: texts() gives "Search" as the source of this header.
        table->setHorizontalHeaderItem(2, new QTableWidgetItem("Sea&rch"));
        dock = new QDockWidget("Markers", root.get());
        // A child of root but not in the layout, since a dialog is a window of its own. The walk
        // has to reach it through the parent.
        dialog = new QDialog(root.get());
        dialog->setWindowTitle("Firmware update (DFU)");
        for (QWidget *w :
             {static_cast<QWidget *>(menuBar), static_cast<QWidget *>(button), static_cast<QWidget *>(label),
              static_cast<QWidget *>(check), static_cast<QWidget *>(stepButton), static_cast<QWidget *>(combo),
              static_cast<QWidget *>(fixedCombo), static_cast<QWidget *>(table), static_cast<QWidget *>(dock)})
            layout->addWidget(w);
    }

    // Every walked text with its English source.
    QList<std::pair<std::function<QString()>, QString>> texts() const
    {
        // The getters read the widgets when called, so one list serves after any walk. They
        // capture this, so the Window must outlive the list and stay where it is.
        return {
            {[this] { return root->windowTitle(); }, "About Pelorix"},
            {[this] { return root->toolTip(); }, "Menu"},
            {[this] { return menu->title(); }, "&File"},
            {[this] { return saveCsv->text(); }, "Save CSV..."},
            {[this] { return quit->text(); }, "&Quit"},
            {[this] { return button->text(); }, "Device"},
            {[this] { return button->toolTip(); }, "Start one sweep (Space)"},
            {[this] { return label->text(); }, "Connect"},
            {[this] { return check->text(); }, "Enabled"},
            {[this] { return stepButton->toolTip(); }, "Move the marker one sweep point down"},
            {[this] { return combo->itemText(0); }, "Logarithmic"},
            {[this] { return combo->itemText(1); }, "Off"},
            {[this] { return combo->itemText(2); }, "Rectangular"},
            {[this] { return fixedCombo->toolTip(); }, "Language"},
            {[this] { return table->horizontalHeaderItem(0)->text(); }, "Frequency"},
            {[this] { return table->horizontalHeaderItem(1)->text(); }, "Tracking"},
            {[this] { return table->horizontalHeaderItem(2)->text(); }, "Search"},
            {[this] { return dock->windowTitle(); }, "Markers"},
            {[this] { return dialog->windowTitle(); }, "Firmware update (DFU)"},
        };
    }
};

} // namespace

class TstRetranslate : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also after a failed one, so that no
    // language leaks into the next.
    void cleanup() { setUiLanguageId(kEnglish); }

    void walkThroughLanguages();
    void secondWalkCallsNoSetter();
    void textRule_data();
    void textRule();
    void programChangedText();
    void alreadyTranslatedTextIsItsOwnSource();
    void emptyTextGetsNoProperties();
    void comboRefilled();
    void comboAsRoot();
    void headerChangedByProgram();
    void translatableText();
    void outsideTheTree();
};

void TstRetranslate::walkThroughLanguages()
{
    // Set before the window is built: the first walk must take the plain English texts as sources
    // although the interface is not in English.
    setUiLanguageId(kGerman);
    Window window;
    // Goes through English and another language and back to German, so a walk that took a
    // translation as its new source would show in a later round.
    for (int language : {kGerman, kEnglish, kChinese, kGerman}) {
        setUiLanguageId(language);
        retranslateWidgets(window.root.get());
        for (const auto &[shown, english] : window.texts()) {
            const QString expected = translateText(english);
            QCOMPARE(shown(), expected);
            // A source missing from the table would come back unchanged and let the comparison
            // above pass with nothing translated.
            if (language != kEnglish)
                QVERIFY2(expected != english, qPrintable(english));
        }
        // Untouched: the tool button's arrow, item data, the selection and the
        // items of the box marked "noTranslate".
        QCOMPARE(window.stepButton->text(), QStringLiteral("◀"));
        // Selection and data belong to the items and must survive the change of their texts.
        QCOMPARE(window.combo->currentIndex(), 2);
        QCOMPARE(window.combo->itemData(1).toInt(), 2);
        QCOMPARE(window.fixedCombo->itemText(0), QStringLiteral("Logarithmic"));
        QCOMPARE(window.fixedCombo->itemText(1), QStringLiteral("Off"));
        // A box left out must not get a list of sources either, or its items would look as if they
        // had been walked.
        QVERIFY(!window.fixedCombo->property(kEnItemsProperty).isValid());
        // Header sources are kept in a data role of the item, without the ampersand.
        QCOMPARE(window.table->horizontalHeaderItem(2)->data(kHeaderSourceRole).toString(), QStringLiteral("Search"));
    }
    // Written out, because the loop takes its expected texts from translateText() and would not
    // notice a wrong lookup. The last language was German.
    QCOMPARE(window.menu->title(), QStringLiteral("&Datei"));
    // After four walks the source is still the first English text, and the applied text is what
    // the button shows.
    QCOMPARE(window.button->property(kEnTextProperty).toString(), QStringLiteral("Device"));
    QCOMPARE(window.button->property(kAppliedTextProperty).toString(), window.button->text());
}

void TstRetranslate::secondWalkCallsNoSetter()
{
    Window window;
    ChangeCounter counter;
    // findChildren() leaves out the widget it is called on, so root is added for its own title and
    // tooltip.
    const QList<QWidget *> widgets = window.root->findChildren<QWidget *>() << window.root.get();
    for (QWidget *widget : widgets)
        widget->installEventFilter(&counter);
    // Item texts, header texts and actions do not send the two events the counter looks for, so
    // their own signals are watched.
    QSignalSpy comboItems(window.combo->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy header(window.table->model(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy quitChanged(window.quit, &QAction::changed);

    setUiLanguageId(kChinese);
    retranslateWidgets(window.root.get());
    // Each counter must see the first walk; otherwise the zeros below would prove nothing.
    QVERIFY(counter.changes > 0);
    QVERIFY(comboItems.count() > 0);
    QVERIFY(header.count() > 0);
    QVERIFY(quitChanged.count() > 0);

    counter.changes = 0;
    comboItems.clear();
    header.clear();
    quitChanged.clear();
    // Same language and unchanged texts: each wanted text is already shown, so no setter may run.
    // A needless setter call would cause repaints and change signals in the program.
    retranslateWidgets(window.root.get());
    QCOMPARE(counter.changes, 0);
    QCOMPARE(comboItems.count(), 0);
    QCOMPARE(header.count(), 0);
    QCOMPARE(quitChanged.count(), 0);
}

void TstRetranslate::textRule_data()
{
    // A row gives the two kept texts and the shown one before the step, then the source expected
    // after it and whether the setter runs.
    QTest::addColumn<QString>("source");  // "enText" before the step
    QTest::addColumn<QString>("applied"); // "appliedText" before the step
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newSource");
    QTest::addColumn<bool>("setterCalled");

    // In Chinese: "Connect" is 连接, "Disconnect" is 断开.
    QTest::newRow("first walk") << ""
                                << ""
                                << "Connect"
                                << "Connect" << true;
    // The source is recorded even without a translation. The setter stays quiet because the wanted
    // text, "◀", is already shown.
    QTest::newRow("first walk, unknown text") << ""
                                              << ""
                                              << "◀"
                                              << "◀" << false;
    // The shown text equals the applied one, so the program has not touched it: 连接 must not become
    // a source, and "Connect" stays.
    QTest::newRow("still the applied text") << "Connect"
                                            << "连接"
                                            << "连接"
                                            << "Connect" << false;
    // Differs from the applied text but equals the source, so the source stays and the setter gets
    // 连接 again.
    QTest::newRow("back to the source") << "Connect"
                                        << "连接"
                                        << "Connect"
                                        << "Connect" << true;
    // With no applied text to compare with, the kept source wins over the shown text: "Disconnect"
    // gives way to 连接.
    QTest::newRow("source without applied") << "Connect"
                                            << ""
                                            << "Disconnect"
                                            << "Connect" << true;
    // Neither the source nor the applied text, so the program has set a new one: it becomes the
    // source and the setter gets 断开.
    QTest::newRow("program changed it") << "Connect"
                                        << "连接"
                                        << "Disconnect"
                                        << "Disconnect" << true;
}

void TstRetranslate::textRule()
{
    QFETCH(QString, source);
    QFETCH(QString, applied);
    QFETCH(QString, current);
    QFETCH(QString, newSource);
    QFETCH(bool, setterCalled);
    setUiLanguageId(kChinese);
    QObject object;
    // An empty cell stands for a property that was never set, which is not the same as one holding
    // an empty string.
    if (!source.isEmpty())
        object.setProperty(kEnTextProperty, source);
    if (!applied.isEmpty())
        object.setProperty(kAppliedTextProperty, applied);
    QStringList calls;
    // A plain object has no text of its own: the shown text is passed in and the setter just
    // records. The list tells whether it ran, how often and with what.
    retranslateText(&object, current, [&calls](const QString &text) { calls << text; });
    QCOMPARE(object.property(kEnTextProperty).toString(), newSource);
    // The applied text is recorded in the rows without a setter call too, so that the next walk
    // can tell a change by the program from its own text.
    QCOMPARE(object.property(kAppliedTextProperty).toString(), translateText(newSource));
    QCOMPARE(calls, setterCalled ? QStringList{translateText(newSource)} : QStringList{});
}

void TstRetranslate::programChangedText()
{
    setUiLanguageId(kChinese);
    QWidget root;
    auto *label = new QLabel("Connect", &root);
    retranslateWidgets(&root);
    QCOMPARE(label->text(), QStringLiteral("连接"));
    // A plain setText() leaves the kept texts as they were, here "Connect" and 连接. The next walk
    // has to notice that the label shows neither.
    label->setText("Disconnect");
    QCOMPARE(label->text(), QStringLiteral("Disconnect"));
    retranslateWidgets(&root);
    QCOMPARE(label->text(), QStringLiteral("断开"));
    // English shows the source itself, so this tells that "Disconnect" has replaced "Connect" as
    // the source and was not just translated once.
    setUiLanguageId(kEnglish);
    retranslateWidgets(&root);
    QCOMPARE(label->text(), QStringLiteral("Disconnect"));
}

void TstRetranslate::alreadyTranslatedTextIsItsOwnSource()
{
    setUiLanguageId(kChinese);
    QWidget root;
    auto *label = new QLabel(&root);
    // uiTr() returns the Chinese text, so the walk sees 已连接 and takes it as the source.
    label->setText(uiTr("Connected"));
    retranslateWidgets(&root);
    setUiLanguageId(kGerman);
    retranslateWidgets(&root);
    // No German entry has a Chinese key, so the label stays Chinese. A text that is to follow the
    // language has to be set in English or through setTranslatableText().
    QCOMPARE(label->text(), QStringLiteral("已连接"));
}

void TstRetranslate::emptyTextGetsNoProperties()
{
    setUiLanguageId(kGerman);
    QWidget root;
    auto *label = new QLabel(&root);
    auto *button = new QPushButton(&root);
    retranslateWidgets(&root);
    for (QObject *object : {static_cast<QObject *>(label), static_cast<QObject *>(button)}) {
        // Nothing is kept for an empty text or tooltip, so a text set later is handled as on a
        // first walk.
        QVERIFY(!object->property(kEnTextProperty).isValid());
        QVERIFY(!object->property(kAppliedTextProperty).isValid());
        QVERIFY(!object->property(kEnTipProperty).isValid());
    }
}

void TstRetranslate::comboRefilled()
{
    setUiLanguageId(kGerman);
    QWidget root;
    auto *combo = new QComboBox(&root);
    combo->addItems({"Off", "Linear", "Logarithmic"});
    retranslateWidgets(&root);
    QCOMPARE(combo->itemText(0), QStringLiteral("Aus"));

    // Same count: index 0 shows its last translation, index 1 its source,
    // index 2 a new English text that becomes its source.
    combo->setItemText(2, "Rectangular");
    setUiLanguageId(kChinese);
    retranslateWidgets(&root);
    // The kept list changes at index 2 alone. Index 0 showed "Aus", the applied text, so its
    // source is still "Off" and not the German word.
    QCOMPARE(combo->property(kEnItemsProperty).toStringList(), (QStringList{"Off", "Linear", "Rectangular"}));
    QCOMPARE(combo->itemText(0), QStringLiteral("关"));
    QCOMPARE(combo->itemText(2), QStringLiteral("直角坐标"));

    // Refilled with another count: the items as they are become the sources.
    combo->clear();
    combo->addItems({"Dark", "Light"});
    retranslateWidgets(&root);
    QCOMPARE(combo->property(kEnItemsProperty).toStringList(), (QStringList{"Dark", "Light"}));
    // Both lists are replaced together, so that they go on matching the items by index.
    QCOMPARE(combo->property(kAppliedItemsProperty).toStringList(), (QStringList{"深色", "浅色"}));
    QCOMPARE(combo->itemText(1), QStringLiteral("浅色"));
}

void TstRetranslate::comboAsRoot()
{
    setUiLanguageId(kGerman);
    // The box is the root here: the walk has to handle the widget it is given as well as the
    // children, with items, tooltip and title.
    QComboBox combo;
    combo.addItems({"Off", "Dark"});
    combo.setToolTip("Theme");
    combo.setWindowTitle("Language");
    retranslateWidgets(&combo);
    QCOMPARE(combo.itemText(0), QStringLiteral("Aus"));
    QCOMPARE(combo.itemText(1), QStringLiteral("Dunkel"));
    QCOMPARE(combo.toolTip(), QStringLiteral("Design"));
    QCOMPARE(combo.windowTitle(), QStringLiteral("Sprache"));

    // Set after a German walk, the mark freezes the items as they are: they stay "Aus" in English,
    // while the tooltip goes back to its source.
    combo.setProperty(kNoTranslateProperty, true);
    setUiLanguageId(kEnglish);
    retranslateWidgets(&combo);
    QCOMPARE(combo.itemText(0), QStringLiteral("Aus"));
    QCOMPARE(combo.toolTip(), QStringLiteral("Theme"));
    // A null root is accepted and does nothing.
    retranslateWidgets(nullptr);
}

void TstRetranslate::headerChangedByProgram()
{
    setUiLanguageId(kGerman);
    QWidget root;
    auto *table = new QTableWidget(0, 2, &root);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem("Frequency"));
    retranslateWidgets(&root);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Frequenz"));

    // Changes the text but not the source kept in the item's data role, so the next walk puts
    // "Frequenz" back. Unlike a label, a header does not take a changed text as a new source.
    table->horizontalHeaderItem(0)->setText("Markers");
    // A new item has no source yet, so its own text becomes one. Replacing the item is thus the
    // way to give a column a new header.
    table->setHorizontalHeaderItem(1, new QTableWidgetItem("Markers"));
    retranslateWidgets(&root);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Frequenz"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Marker"));
    QCOMPARE(table->horizontalHeaderItem(1)->data(kHeaderSourceRole).toString(), QStringLiteral("Markers"));
}

void TstRetranslate::translatableText()
{
    setUiLanguageId(kChinese);
    QWidget root;
    auto *button = new QPushButton("Connect", &root);
    auto *label = new QLabel(&root);
    retranslateWidgets(&root);

    // The button already has "Connect" as its source from the walk, the label has none because it
    // was empty. Both must show the translation at once, without another walk.
    setTranslatableText(button, "Disconnect");
    setTranslatableText(label, "Not connected");
    QCOMPARE(button->text(), QStringLiteral("断开"));
    QCOMPARE(label->text(), QStringLiteral("未连接"));
    // Source and applied text are stored together, which lets the walk below translate from
    // "Disconnect" and not from the Chinese text.
    QCOMPARE(button->property(kEnTextProperty).toString(), QStringLiteral("Disconnect"));
    QCOMPARE(button->property(kAppliedTextProperty).toString(), QStringLiteral("断开"));

    setUiLanguageId(kGerman);
    retranslateWidgets(&root);
    QCOMPARE(button->text(), QStringLiteral("Trennen"));
    QCOMPARE(label->text(), QStringLiteral("Nicht verbunden"));

    // An object without a text property cannot show anything, but its source and its applied text
    // are recorded all the same.
    QObject plain;
    setTranslatableText(&plain, "Connect");
    QCOMPARE(plain.property(kEnTextProperty).toString(), QStringLiteral("Connect"));
    QCOMPARE(plain.property(kAppliedTextProperty).toString(), QStringLiteral("Verbinden"));
    // Null is accepted here too.
    setTranslatableText(nullptr, "Connect");
}

void TstRetranslate::outsideTheTree()
{
    setUiLanguageId(kGerman);
    QWidget root;
    // Has no parent, so a walk from root cannot reach it or its button; such a window needs a walk
    // of its own.
    QDialog separate;
    separate.setWindowTitle("Firmware update (DFU)");
    auto *inside = new QPushButton("Device", &separate);
    retranslateWidgets(&root);
    QCOMPARE(separate.windowTitle(), QStringLiteral("Firmware update (DFU)"));
    QCOMPARE(inside->text(), QStringLiteral("Device"));
    retranslateWidgets(&separate);
    QCOMPARE(separate.windowTitle(), QStringLiteral("Firmware-Update (DFU)"));
    QCOMPARE(inside->text(), QStringLiteral("Gerät"));
}

// Widgets need an application object before the first of them is built; this main creates it.
QTEST_MAIN(TstRetranslate)
#include "tst_retranslate.moc"
