#pragma once
// A text to show, kept untranslated: the models hand it over as a record, and
// the view showing it translates it, again after a language switch. A plain
// value; translating it (uiTrText) is for the GUI thread like uiTr.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class UiText {
public:
    enum class Kind : quint8 {
        Empty,      // shows nothing
        Translated, // an English template with "{n}" arguments
        Verbatim,   // shown as it is: a file name, a device's reply, a number
        Joined,     // parts shown one after another with a separator between
    };

    UiText() = default;

    // English as the translation tables key it; "{0}", "{1}"... take the
    // arguments, each shown as it is.
    static UiText translated(const QString &english, const QStringList &args = {});
    // The same with arguments that are texts of their own (a device's name).
    static UiText translated(const QString &english, const QList<UiText> &args);
    static UiText verbatim(const QString &text);
    // The parts, each translated, with `separator` (not translated) between.
    static UiText joined(const QList<UiText> &parts, const QString &separator);

    Kind kind() const { return m_kind; }
    // The template, the verbatim text or the separator.
    const QString &source() const { return m_text; }
    // The arguments of a template or the parts of a join.
    const QList<UiText> &parts() const { return m_parts; }
    bool isEmpty() const;

    bool operator==(const UiText &other) const;
    bool operator!=(const UiText &other) const { return !(*this == other); }

private:
    Kind m_kind = Kind::Empty;
    QString m_text;
    QList<UiText> m_parts;
};

Q_DECLARE_METATYPE(UiText)

// The text in the current interface language; an empty record gives a null
// string.
QString uiTrText(const UiText &text);
