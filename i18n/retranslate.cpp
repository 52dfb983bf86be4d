/*
 * Switches the texts of live widgets to another language by remembering, on each object, the
 * English source and the translation last applied. A walk compares the shown text with both: if it
 * matches either, the source stands, otherwise the program has changed the text and it becomes the
 * new source. Combo boxes keep the same pair as lists, while table headers keep just the source in
 * an item role. setTranslatableText writes both properties itself, so a later walk finds a known
 * state.
 */
#include "i18n/retranslate.h"

#include "i18n/uitr.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QTableWidget>
#include <QVariant>

namespace {

// The shared rule of texts and tooltips: decides the source, sets the
// translation when it differs from what is shown, records what was applied.
void retranslateWith(QObject *object, const QString &current, const char *sourceName, const char *appliedName,
                     const TextSetter &setter)
{
    // An empty text leaves the stored properties alone, so nothing is adopted as a source.
    if (!object || current.isEmpty())
        return;
    QString source = object->property(sourceName).toString();
    const QString applied = object->property(appliedName).toString();
    // On the first visit the shown text is taken as the source, so it has to be English at that
    // point.
    if (source.isEmpty()) {
        source = current;
        object->setProperty(sourceName, source);
    } else if (current != source && !applied.isEmpty() && current != applied) {
        // The program put a new text there since the last walk.
        source = current;
        // With source "Open" and applied "Öffnen", a shown "Öffnen" keeps the source, but a shown
        // "Close" replaces it.
        object->setProperty(sourceName, source);
    }
    // Translation starts from the source and not from the shown text, so switching from German to
    // French still finds the English key.
    const QString translation = translateText(source);
    if (translation != current)
        setter(translation);
    // Recorded even when the setter was not called, because the next walk needs it to tell its own
    // text from a new one.
    object->setProperty(appliedName, translation);
}

QString withoutMnemonics(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Columns without a header item are skipped. The source is recorded once per item, so giving an
// existing item a new heading means updating kHeaderSourceRole as well.
void retranslateHeader(QTableWidget *table)
{
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem *item = table->horizontalHeaderItem(column);
        if (!item)
            continue;
        QString source = item->data(kHeaderSourceRole).toString();
        if (source.isEmpty()) {
            source = withoutMnemonics(item->text());
            item->setData(kHeaderSourceRole, source);
        }
        const QString translation = translateText(source);
        // Compared without '&', so an item showing "&Name" is left untouched when the translation
        // is "Name".
        if (withoutMnemonics(item->text()) != translation)
            item->setText(translation);
    }
}

} // namespace

void retranslateText(QObject *object, const QString &currentText, const TextSetter &setter)
{
    retranslateWith(object, currentText, kEnTextProperty, kAppliedTextProperty, setter);
}

void retranslateToolTip(QWidget *widget, const TextSetter &setter)
{
    if (!widget)
        return;
    retranslateWith(widget, widget->toolTip(), kEnTipProperty, kAppliedTipProperty, setter);
}

// Item sources and applied texts are two lists that run parallel to the items, index by index.
void retranslateComboItems(QComboBox *combo)
{
    if (!combo || combo->property(kNoTranslateProperty).toBool())
        return;
    QStringList sources = combo->property(kEnItemsProperty).toStringList();
    QStringList applied = combo->property(kAppliedItemsProperty).toStringList();
    // Both lists are dropped together, even if only one has the wrong size, so that the loop
    // rebuilds them in step.
    if (sources.size() != combo->count() || applied.size() != combo->count()) {
        // Refilled since the last walk: take the items as they are now.
        sources.clear();
        applied.clear();
    }
    for (int i = 0; i < combo->count(); ++i) {
        const QString current = combo->itemText(i);
        if (i < sources.size()) {
            // Catches a refill with the same number of items: a text that is neither the source
            // nor the last translation becomes the new source.
            if (sources.at(i) != current && applied.value(i) != current)
                sources[i] = current;
        } else {
            sources.append(current);
            // The placeholder keeps applied as long as sources, so that the assignment to
            // applied[i] below stays in range.
            applied.append(QString());
        }
        const QString translation = translateText(sources.at(i));
        if (translation != current)
            combo->setItemText(i, translation);
        applied[i] = translation;
    }
    combo->setProperty(kEnItemsProperty, sources);
    combo->setProperty(kAppliedItemsProperty, applied);
}

// The order goes from specific text kinds to tooltips and titles, then root itself, then actions.
// Visiting an object twice is harmless when the same text is meant: a dock's title, handled above,
// already equals its applied text in the later title loop.
void retranslateWidgets(QWidget *root)
{
    if (!root)
        return;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        retranslateText(button, button->text(), [button](const QString &t) { button->setText(t); });
    for (QLabel *label : root->findChildren<QLabel *>())
        retranslateText(label, label->text(), [label](const QString &t) { label->setText(t); });
    for (QDockWidget *dock : root->findChildren<QDockWidget *>())
        retranslateText(dock, dock->windowTitle(), [dock](const QString &t) { dock->setWindowTitle(t); });
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        retranslateComboItems(combo);
    for (QTableWidget *table : root->findChildren<QTableWidget *>())
        retranslateHeader(table);

    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        retranslateToolTip(widget, [widget](const QString &t) { widget->setToolTip(t); });
    for (QWidget *widget : widgets) {
        if (!widget->windowTitle().isEmpty())
            retranslateText(widget, widget->windowTitle(), [widget](const QString &t) { widget->setWindowTitle(t); });
    }

    // findChildren returns descendants only, so root's own title, items and tooltip need separate
    // handling.
    if (!root->windowTitle().isEmpty())
        retranslateText(root, root->windowTitle(), [root](const QString &t) { root->setWindowTitle(t); });
    if (auto *combo = qobject_cast<QComboBox *>(root))
        retranslateComboItems(combo);
    retranslateToolTip(root, [root](const QString &t) { root->setToolTip(t); });

    for (QAction *action : root->findChildren<QAction *>())
        retranslateText(action, action->text(), [action](const QString &t) { action->setText(t); });
}

void setTranslatableText(QObject *object, const QString &english)
{
    if (!object)
        return;
    const QString translation = uiTr(english);
    // Both properties are needed: without them the next walk could take the translated text for
    // the English source.
    object->setProperty(kEnTextProperty, english);
    object->setProperty(kAppliedTextProperty, translation);
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(translation);
    else if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(translation);
}
