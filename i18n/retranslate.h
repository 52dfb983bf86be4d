#pragma once
// Live retranslation: re-applies the current interface language to a widget
// tree that is already on screen. Each text's English source is kept in
// dynamic properties of the object showing it. GUI thread only.

#include <QString>

#include <functional>

class QComboBox;
class QObject;
class QWidget;

// Property names that carry the English source and the last applied text.
inline constexpr char kEnTextProperty[] = "enText";
inline constexpr char kAppliedTextProperty[] = "appliedText";
inline constexpr char kEnTipProperty[] = "enTip";
inline constexpr char kAppliedTipProperty[] = "appliedTip";
inline constexpr char kEnItemsProperty[] = "enItems";
inline constexpr char kAppliedItemsProperty[] = "appliedItems";
// A combo box with this property true keeps its items as they are.
inline constexpr char kNoTranslateProperty[] = "noTranslate";
// Table header items keep their English source (without '&') under this role.
inline constexpr int kHeaderSourceRole = 257; // Qt::UserRole + 1

using TextSetter = std::function<void(const QString &)>;

// Walks every button, label, dock, combo box, table header, tooltip, window
// title and action below root (and root's own title, items and tooltip).
// A null root does nothing.
void retranslateWidgets(QWidget *root);

// The walk's steps, one per kind of text; each calls its setter only when the
// shown text has to change.
void retranslateText(QObject *object, const QString &currentText, const TextSetter &setter);
void retranslateToolTip(QWidget *widget, const TextSetter &setter);
void retranslateComboItems(QComboBox *combo);

// Puts a new English text on a button or label of an open window: shows its
// translation and records the source so that later walks keep it. Other
// objects only get the properties.
void setTranslatableText(QObject *object, const QString &english);
