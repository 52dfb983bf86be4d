#pragma once
// The translation tables, one per interface language other than English.
// Each is constant data built on the first call of its function (thread-safe)
// and kept until the process ends.

#include <QHash>
#include <QString>

#include <initializer_list>

struct TranslationPair {
    const char *english;     // the key, exactly as the code passes it to uiTr
    const char *translation; // UTF-8
};

using TranslationTable = QHash<QString, QString>;

// Builds a table from its pairs with room reserved up front; a repeated key
// keeps the value of its last pair.
TranslationTable buildTranslationTable(std::initializer_list<TranslationPair> pairs);

const TranslationTable &translationsZh();
const TranslationTable &translationsEs();
const TranslationTable &translationsFr();
const TranslationTable &translationsPt();
const TranslationTable &translationsRu();
const TranslationTable &translationsJa();
const TranslationTable &translationsKo();
const TranslationTable &translationsDe();
const TranslationTable &translationsPl();
const TranslationTable &translationsUk();
const TranslationTable &translationsNl();
