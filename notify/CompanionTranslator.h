#pragma once

#include <QLocale>
#include <QTranslator>

// The companion's texts in a language: the translations built into the program (notify/translations), for the
// first of the locale's languages that has one, else English.
class CompanionTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit CompanionTranslator(QObject* parent = nullptr);

    // Loads the translation for the locale's languages (QLocale::uiLanguages: LANGUAGE, then LC_MESSAGES or LANG).
    bool loadFor(const QLocale& locale);
};
