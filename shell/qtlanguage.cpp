/*
 * Keeps at most one Qt translator installed: a change of language removes and frees the old one
 * before the new one is looked for. After English, an empty code or a failed load none is
 * installed.
 */
#include "qtlanguage.h"

#include "shelllog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

std::unique_ptr<QTranslator> &installedQtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

void followLanguageInQtDialogs(const QString &code)
{
    std::unique_ptr<QTranslator> &current = installedQtTranslator();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const QString lang = code.toLower();
    // Qt's texts are English to begin with.
    if (lang.isEmpty() || lang == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // By locale: Portuguese finds Qt's Brazilian texts, the nearest it has.
    if (!translator->load(QLocale(lang), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        shellLog(QStringLiteral("no Qt translation for ") + code + QStringLiteral(" in ") + folder, true);
        return;
    }
    // The application does not take ownership of the translator, so it moves into the static
    // holder, which keeps it alive until the next change.
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
}
