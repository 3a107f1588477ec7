#include "notify/CompanionTranslator.h"

namespace {

const QString fileName = QStringLiteral("tarnveil-notify");
const QString prefix = QStringLiteral("_");
const QString folder = QStringLiteral(":/i18n");

} // namespace

CompanionTranslator::CompanionTranslator(QObject* parent)
    : QTranslator(parent) {}

bool CompanionTranslator::loadFor(const QLocale& locale) {
    // English has its own file too: the source texts leave plural forms ("%n minute(s)") to the translation.
    return load(locale, fileName, prefix, folder) || load(QLocale(QLocale::English), fileName, prefix, folder);
}
