/*
 * Builds small trees of text records and turns them into strings on demand. The factories only
 * store the English, the separator and the parts; no lookup happens until uiTrText walks the tree,
 * so one record can be shown again in another language.
 */
#include "i18n/uitext.h"

#include "i18n/uitr.h"

// Wraps each argument as verbatim, so a file called "Open" is not translated.
UiText UiText::translated(const QString &english, const QStringList &args)
{
    QList<UiText> parts;
    parts.reserve(args.size());
    for (const QString &arg : args)
        parts.append(verbatim(arg));
    return translated(english, parts);
}

UiText UiText::translated(const QString &english, const QList<UiText> &args)
{
    UiText text;
    text.m_kind = Kind::Translated;
    text.m_text = english;
    text.m_parts = args;
    return text;
}

UiText UiText::verbatim(const QString &shown)
{
    UiText text;
    text.m_kind = Kind::Verbatim;
    text.m_text = shown;
    return text;
}

UiText UiText::joined(const QList<UiText> &parts, const QString &separator)
{
    UiText text;
    text.m_kind = Kind::Joined;
    text.m_text = separator;
    text.m_parts = parts;
    return text;
}

bool UiText::isEmpty() const
{
    switch (m_kind) {
    case Kind::Empty:
        return true;
    case Kind::Joined:
        for (const UiText &part : m_parts) {
            if (!part.isEmpty())
                return false;
        }
        // Separators show even between empty parts: two empty parts joined with ", " still give ",
        // ".
        return m_parts.size() < 2 || m_text.isEmpty();
    default:
        // Only the template counts here, so "{0}" with an empty argument is not empty.
        return m_text.isEmpty();
    }
}

// Compares structure, not appearance: a verbatim "Open" differs from a translated "Open".
bool UiText::operator==(const UiText &other) const
{
    return m_kind == other.m_kind && m_text == other.m_text && m_parts == other.m_parts;
}

QString uiTrText(const UiText &text)
{
    switch (text.kind()) {
    case UiText::Kind::Empty:
        return QString();
    case UiText::Kind::Verbatim:
        return text.source();
    case UiText::Kind::Translated: {
        QStringList args;
        args.reserve(text.parts().size());
        // Arguments are resolved depth first, then inserted by uiTrArgs, which does not scan them
        // for placeholders.
        for (const UiText &arg : text.parts())
            args.append(uiTrText(arg));
        return uiTrArgs(text.source(), args);
    }
    case UiText::Kind::Joined: {
        QStringList parts;
        parts.reserve(text.parts().size());
        for (const UiText &part : text.parts())
            parts.append(uiTrText(part));
        return parts.join(text.source());
    }
    }
    return QString();
}
