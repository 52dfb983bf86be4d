// A status text a spied signal carried, as the view shows it: translated into
// the current language.
#pragma once

#include "i18n/uitext.h"

#include <QString>
#include <QVariant>

inline QString shownText(const QVariant &argument)
{
    return uiTrText(argument.value<UiText>());
}
