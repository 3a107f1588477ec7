/*
 * Checks AccessibleNames, which gives each added control an accessible name. The name is its
 * caption, or else its Hint property, or else an own name given to add. readName reads the name
 * back through Qt's accessibility interface, the same route assistive tools use. The tests show
 * that a hint change shows at once, while a caption change or a changed own-name function shows
 * only after refresh(). They also show that the name reaches the inner line edit of a composite
 * control, and that refresh() copes with a control deleted beforehand.
 */
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/TLMDFileOpenEdit.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// When no interface exists, it returns a marker text instead of dereferencing null, so the failure
// shows in the compared value.
QString readName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

} // namespace

class TestAccessibleNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // For buttons and pages the caption loses its access-key marks: "&&" becomes one "&" and a
    // trailing "&" disappears. A label's caption is kept exactly, "&&" included. The hint is used
    // only without a caption, and "own" only when both are empty.
    void captionThenHintThenOwnName_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("name");
        QTest::newRow("caption") << "button"
                                 << "Connect"
                                 << "Opens the link"
                                 << "Connect";
        QTest::newRow("access key mark dropped") << "button"
                                                 << "&Power off"
                                                 << ""
                                                 << "Power off";
        QTest::newRow("doubled ampersand") << "button"
                                           << "Fish && &Chips"
                                           << ""
                                           << "Fish & Chips";
        QTest::newRow("mark at the end") << "button"
                                         << "Off&"
                                         << ""
                                         << "Off";
        QTest::newRow("page's caption") << "page"
                                        << "&Connection"
                                        << ""
                                        << "Connection";
        QTest::newRow("a label shows its ampersand") << "label"
                                                     << "Save && go"
                                                     << ""
                                                     << "Save && go";
        QTest::newRow("no caption: the hint") << "button"
                                              << ""
                                              << "Save settings"
                                              << "Save settings";
        QTest::newRow("a field's hint") << "field"
                                        << ""
                                        << "Server address"
                                        << "Server address";
        QTest::newRow("neither: the own name") << "button"
                                               << ""
                                               << ""
                                               << "own";
        QTest::newRow("a field without hint") << "field"
                                              << ""
                                              << ""
                                              << "own";
    }
    void captionThenHintThenOwnName() {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QWidget window;
        // Any kind other than button, page or label builds a TEdit, which is how "field" rows are
        // made.
        QWidget* control = nullptr;
        if (kind == QLatin1String("button"))
            control = new TBitBtn(&window);
        else if (kind == QLatin1String("page"))
            control = new TTabSheet(&window);
        else if (kind == QLatin1String("label"))
            control = new TLabel(&window);
        else
            control = new TEdit(&window);
        // QObject::setProperty returns true only for a declared property, so these checks also
        // prove each class declares Caption and Hint. Caption is not set for rows without one, so
        // field rows never set it.
        if (!caption.isEmpty())
            QVERIFY(control->setProperty("Caption", caption));
        QVERIFY(control->setProperty("Hint", hint));
        // The name is added after the properties are set, so this checks the name chosen at add
        // time, with no refresh.
        AccessibleNames names;
        names.add(control, QStringLiteral("own"));
        QTEST(readName(control), "name");
    }

    void namesFollowHintsAtOnceAndCaptionsOnRefresh() {
        QWidget window;
        auto* save = new TBitBtn(&window);
        auto* connect = new TBitBtn(&window);
        connect->setText(QStringLiteral("Csatlakozás"));
        AccessibleNames names;
        names.add(save, QStringLiteral("Mentés"));
        names.add(connect);
        // Without a hint the own name shows. Setting a hint replaces it without refresh(), and
        // clearing the hint brings the own name back.
        QCOMPARE(readName(save), "Mentés");
        save->setProperty("Hint", QStringLiteral("Save settings"));
        QCOMPARE(readName(save), "Save settings");
        save->setProperty("Hint", QString());
        QCOMPARE(readName(save), "Mentés");
        // Unlike the hint, the caption change is checked only after refresh().
        connect->setProperty("Caption", QStringLiteral("Connect"));
        names.refresh();
        QCOMPARE(readName(connect), "Connect");
        // A control that goes first is forgotten.
        delete save;
        names.refresh();
    }

    void theNameReachesWhereTheFocusGoes() {
        QWidget window;
        auto* path = new TLMDFileOpenEdit(&window);
        AccessibleNames names;
        names.add(path, QStringLiteral("Figyelt fájl"));
        QCOMPARE(readName(path), "Figyelt fájl");
        // lineEdit() is the part that takes focus, so the name and later hint changes must also
        // appear there, not only on the outer control.
        QCOMPARE(readName(path->lineEdit()), "Figyelt fájl");
        path->setProperty("Hint", QStringLiteral("Watched file"));
        QCOMPARE(readName(path->lineEdit()), "Watched file");
    }

    void anOwnNameMayChange() {
        QWidget window;
        auto* holder = new QWidget(&window);
        QString shown = QStringLiteral("Kapcsolat");
        AccessibleNames names;
        // add can take a function instead of a fixed string. refresh() calls it again, so the name
        // follows the captured variable from "Kapcsolat" to "Időpont".
        names.add(holder, [&shown] { return shown; });
        QCOMPARE(readName(holder), "Kapcsolat");
        shown = QStringLiteral("Időpont");
        names.refresh();
        QCOMPARE(readName(holder), "Időpont");
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
