// A whole translation pass over a form whose language file is the fuzzer's input: whatever the file holds, the pass
// ends (an error it reports is fine), and a second pass over the file it leaves changes nothing more.

#include "lang/SMLFormLangRes.h"
#include "platform/Errors.h"
#include "widgets/Controls.h"
#include "widgets/TForm.h"
#include "widgets/TListView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QApplication* application() {
    static int argc = 1;
    static char name[] = "fuzz_translation";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return &app;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// The texts a pass may change: every element's caption and hint.
QStringList textsOf(const TForm& form) {
    QStringList texts{form.windowTitle()};
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        texts << widget->objectName() << widget->toolTip();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
    }
    return texts;
}

// Builds the form, runs a pass over Lang.sml in the directory, and gives the texts it ended with.
QStringList pass(const QString& directory) {
    TForm form;
    form.setObjectName(QStringLiteral("FuzzForm"));
    form.setWindowTitle(QStringLiteral("Ablak"));
    auto add = [&form](QWidget* widget, const QString& name) {
        widget->setObjectName(name);
        form.addComponent(widget);
    };
    auto* button = new TBitBtn(&form);
    button->setText(QStringLiteral("Gomb"));
    button->setToolTip(QStringLiteral("Tipp"));
    add(button, QStringLiteral("Btn"));
    auto* label = new TLabel(&form);
    label->setText(QStringLiteral("Felirat"));
    add(label, QStringLiteral("Lbl"));
    auto* list = new TListView(&form);
    list->addColumn(QStringLiteral("Oszlop"));
    list->addItem(QStringLiteral("Elem"), {QStringLiteral("Al")});
    add(list, QStringLiteral("List"));

    auto* sml = new TsmlFormLangRes(&form, directory);
    sml->setObjectName(QStringLiteral("sml"));
    sml->setLangFileName(QStringLiteral("Lang.sml"));
    sml->setStringProperties({QStringLiteral("Caption"), QStringLiteral("Hint")});
    sml->setIncludeListViewHead(true);
    sml->setIncludeListViewItems(true);
    try {
        sml->setActive(true);
    } catch (const Exception&) {
        // A file the pass cannot use is reported, never a crash.
    }
    return textsOf(form);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    application();
    static QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Lang.sml"));
    writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    const QStringList first = pass(directory.path());
    const QByteArray after = fileBytes(path);
    // The file the first pass left is complete: a second pass over it reads the same texts and writes nothing.
    const QStringList second = pass(directory.path());
    if (second != first || fileBytes(path) != after)
        std::abort();
    return 0;
}
