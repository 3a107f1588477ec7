/*
 * Checks the summary, body and button labels that WarningText builds for a Companion::Warning in
 * several session languages, along with the wording and timing of the time left and the order of
 * offered actions. The language test reruns itself once per row as a child process through
 * runTestChild, with LC_ALL and TZ set. The parent only checks that the child passed; the child
 * fetches the row, installs a CompanionTranslator for its default locale and compares. The other
 * tests stay in-process and load English explicitly. warningOf turns each row's comma-separated
 * action string into the warning's flags.
 */
#include "notify/CompanionTranslator.h"
#include "notify/WarningText.h"
#include "protocol/CompanionProtocol.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QTest>

// The words of a warning's notification. The language and the time's format are the session's, which Qt reads once
// a process: each language runs in a child process with that locale, as a session would start tarnveil-notify.
namespace {

// 21:30 UTC; the children run with TZ=UTC, so that it is 21:30 local time too.
const QDateTime runAt(QDate(2026, 12, 17), QTime(21, 30), Qt::UTC);

// The actions string is matched by substring, so "postpone,cancel" sets both flags and "none" sets
// neither. Every warning shares id 1 and runAt, so rows differ only in action, flags,
// postponesLeft and requester.
Companion::Warning warningOf(Commands::Action action, const QString& actions, int postponesLeft,
                             const QString& requester) {
    Companion::Warning warning;
    warning.id = 1;
    warning.runAt = runAt;
    warning.action = action;
    warning.canPostpone = actions.contains("postpone");
    warning.canCancel = actions.contains("cancel");
    warning.postponesLeft = postponesLeft;
    warning.requester = requester;
    return warning;
}

} // namespace

class TestWarningText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // msLeft is how long before runAt the test's "now" lies. withButtons is passed to body as
    // whether the desktop can show notification buttons. labels are the button texts in the order
    // WarningText::actions offers them.
    void inTheSessionsLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<Commands::Action>("action");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("postponesLeft");
        QTest::addColumn<QString>("requester");
        QTest::addColumn<qint64>("msLeft");
        QTest::addColumn<bool>("withButtons");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("labels");
        using A = Commands::Action;
        // One minute in milliseconds, the unit of msLeft.
        const qint64 minute = 60000;

        QTest::newRow("en_US: shut down, postpone or cancel")
            << "en_US.UTF-8" << A::ShutDown << "postpone,cancel" << 3 << "pc-admin" << 5 * minute << true
            << "This computer will shut down in 5 minutes, at 9:30 PM"
            << "Requested from the computer “pc-admin”. Save your work now. You can postpone it 3 more times or "
               "cancel it."
            << QStringList{"Postpone 10 minutes", "Cancel"};
        QTest::newRow("de_DE: shut down, postpone or cancel")
            << "de_DE.UTF-8" << A::ShutDown << "postpone,cancel" << 3 << "pc-admin" << 5 * minute << true
            << "Dieser Computer wird in 5 Minuten heruntergefahren, um 21:30"
            << "Veranlasst vom Computer „pc-admin“. Speichern Sie jetzt Ihre Arbeit. Sie können es noch 3-mal "
               "verschieben oder abbrechen."
            << QStringList{"Um 10 Minuten verschieben", "Abbrechen"};
        QTest::newRow("hu_HU: shut down, postpone or cancel")
            << "hu_HU.UTF-8" << A::ShutDown << "postpone,cancel" << 3 << "pc-admin" << 5 * minute << true
            << "A számítógép 5 perc múlva leáll, 21:30-kor"
            << "A kérés innen érkezett: „pc-admin” számítógép. Most mentse a munkáját. Még 3 alkalommal "
               "elhalaszthatja, vagy visszavonhatja."
            << QStringList{"Elhalasztás 10 perccel", "Visszavonás"};

        QTest::newRow("en_US: restart within a minute, asked here, one postpone left")
            << "en_US.UTF-8" << A::Restart << "postpone" << 1 << "127.0.0.1" << 30000ll << true
            << "This computer will restart within a minute, at 9:30 PM"
            << "Requested on this computer. Save your work now. You can postpone it 1 more time."
            << QStringList{"Postpone 10 minutes"};
        // Postponing is allowed but none are left: the body says so and no postpone label is
        // offered. The requester "-" leaves the requested-from sentence out entirely.
        QTest::newRow("de_DE: power off, postponing used up, asker unknown")
            << "de_DE.UTF-8" << A::PowerOff << "postpone,cancel" << 0 << "-" << 2 * minute << true
            << "Dieser Computer wird in 2 Minuten ausgeschaltet, um 21:30"
            << "Speichern Sie jetzt Ihre Arbeit. Es lässt sich nicht mehr verschieben, aber Sie können es abbrechen."
            << QStringList{"Abbrechen"};
        QTest::newRow("de_DE: one postpone left")
            << "de_DE.UTF-8" << A::ShutDown << "postpone" << 1 << "-" << 2 * minute << true
            << "Dieser Computer wird in 2 Minuten heruntergefahren, um 21:30"
            << "Speichern Sie jetzt Ihre Arbeit. Sie können es noch einmal verschieben."
            << QStringList{"Um 10 Minuten verschieben"};
        // Without buttons the body drops the save and choice sentences for a note to ask the
        // administrator, yet a label is still expected: actions depends on the warning alone, not
        // on withButtons.
        QTest::newRow("hu_HU: hibernate, no buttons on this desktop")
            << "hu_HU.UTF-8" << A::Hibernate << "cancel" << 0 << "192.168.1.10" << 10 * minute << false
            << "A számítógép 10 perc múlva hibernál, 21:30-kor"
            << "A kérés innen érkezett: „192.168.1.10” számítógép. Az asztali környezet ebben az értesítésben nem tud "
               "gombokat megjeleníteni, ezért innen nem halasztható el és nem vonható vissza. Ha nem szabad "
               "megtörténnie, forduljon a számítógép rendszergazdájához."
            << QStringList{"Visszavonás"};
        QTest::newRow("en_US: shut down, no buttons on this desktop")
            << "en_US.UTF-8" << A::ShutDown << "postpone" << 2 << "localhost" << 3 * minute << false
            << "This computer will shut down in 3 minutes, at 9:30 PM"
            << "Requested on this computer. Save your work now. Your desktop cannot show buttons in this notice, so it "
               "cannot be postponed or cancelled from here. If it must not happen, ask the computer's administrator."
            << QStringList{"Postpone 10 minutes"};
        // maxPostpones as the count makes the body say only that it can be postponed, with no
        // number. Lock speaks of the session, and with requester "-" there is no requested-from or
        // save sentence.
        QTest::newRow("en_US: lock, postpones beyond counting, nothing else")
            << "en_US.UTF-8" << A::Lock << "postpone" << Companion::maxPostpones << "-" << 2 * minute << true
            << "This session will be locked in 2 minutes, at 9:30 PM"
            << "You can postpone it." << QStringList{"Postpone 10 minutes"};
        // Zero ms left gives "now", still followed by the time. "none" yields no labels at all.
        QTest::newRow("hu_HU: nothing allowed, due now")
            << "hu_HU.UTF-8" << A::ShutDown << "none" << 0 << "-" << 0ll << true << "A számítógép most leáll, 21:30-kor"
            << "Most mentse a munkáját." << QStringList{};
        // 22 hours before runAt, "now" falls on the previous day (23:30). The summary therefore
        // adds the locale's short date to the time, and the count stays in minutes: 22 × 60 =
        // 1320.
        QTest::newRow("de_DE: tomorrow, with its date")
            << "de_DE.UTF-8" << A::ShutDown << "none" << 0 << "-" << minute * 60 * 22 << true
            << "Dieser Computer wird in 1320 Minuten heruntergefahren, um 17.12.26 21:30"
            << "Speichern Sie jetzt Ihre Arbeit." << QStringList{};
        // No translation of its own: English words, the locale's time.
        QTest::newRow("fr_FR: English") << "fr_FR.UTF-8" << A::ShutDown << "cancel" << 0 << "-" << 5 * minute << true
                                        << "This computer will shut down in 5 minutes, at 21:30"
                                        << "Save your work now. You can cancel it." << QStringList{"Cancel"};
    }
    // Parent side: run this same function for the current row in a child whose locale is the row's
    // and whose zone is UTC. The child's output explains a failure, and the return keeps the
    // parent from comparing under its own locale.
    void inTheSessionsLanguage() {
        QFETCH(QString, locale);
        if (!isTestChild()) {
            const ChildOutcome child = runTestChild(QTest::currentTestFunction(), {{"LC_ALL", locale}, {"TZ", "UTC"}},
                                                    QTest::currentDataTag());
            QVERIFY2(child.passed, qPrintable(child.output));
            return;
        }
        QFETCH(Commands::Action, action);
        QFETCH(QString, actions);
        QFETCH(int, postponesLeft);
        QFETCH(QString, requester);
        QFETCH(qint64, msLeft);
        QFETCH(bool, withButtons);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QStringList, labels);
        // As tarnveil-notify's main() does.
        CompanionTranslator translator;
        // loadFor must succeed even for a locale with no translation of its own, as the fr_FR row
        // requires.
        QVERIFY(translator.loadFor(QLocale()));
        // Installed before any WarningText call so that its tr() lookups find the translation.
        QCoreApplication::installTranslator(&translator);
        const Companion::Warning warning = warningOf(action, actions, postponesLeft, requester);
        // For example, 5 minutes left puts now at 21:25 UTC.
        const QDateTime now = runAt.addMSecs(-msLeft);
        QCOMPARE(WarningText::summary(warning, now, QLocale::system()), summary);
        QCOMPARE(WarningText::body(warning, withButtons), body);
        QStringList shownLabels;
        const QStringList offered = WarningText::actions(warning);
        // actions returns a flat list of key and label pairs, so labels sit at the odd indexes.
        for (qsizetype i = 1; i < offered.size(); i += 2)
            shownLabels << offered.at(i);
        QCOMPARE(shownLabels, labels);
        // Removed before the stack-local translator is destroyed, so the application never holds a
        // dangling one.
        QCoreApplication::removeTranslator(&translator);
    }

    // The time left, and when it changes: at each whole minute, the last time at 60 s; it never says more time is left
    // than there is by a minute or more, nor less.
    void timeLeftAndItsSteps_data() {
        QTest::addColumn<qint64>("msLeft");
        QTest::addColumn<QString>("words");
        QTest::addColumn<qint64>("msUntilChange");
        QTest::newRow("an hour") << 3600000ll << "in 60 minutes" << 60000ll;
        QTest::newRow("5:00") << 300000ll << "in 5 minutes" << 60000ll;
        QTest::newRow("4:59") << 299000ll << "in 5 minutes" << 59000ll;
        // 4:00.001 rounds up to 5 minutes; a single millisecond later, exactly 240000 ms reads as
        // 4 minutes.
        QTest::newRow("4:00.001") << 240001ll << "in 5 minutes" << 1ll;
        QTest::newRow("4:00") << 240000ll << "in 4 minutes" << 60000ll;
        // 61000 ms rounds up to 2 minutes. After 1000 ms it is exactly 60000, which reads "within
        // a minute".
        QTest::newRow("1:01") << 61000ll << "in 2 minutes" << 1000ll;
        // -1 marks the wordings from 60 s down, for which msUntilChange gives no step.
        QTest::newRow("1:00") << 60000ll << "within a minute" << -1ll;
        QTest::newRow("0:00.001") << 1ll << "within a minute" << -1ll;
        QTest::newRow("due") << 0ll << "now" << -1ll;
        QTest::newRow("past due") << -5000ll << "now" << -1ll;
    }
    void timeLeftAndItsSteps() {
        QFETCH(qint64, msLeft);
        QFETCH(QString, words);
        QFETCH(qint64, msUntilChange);
        CompanionTranslator english;
        // English is loaded explicitly, so the compared words do not depend on the locale the test
        // runs in.
        QVERIFY(english.loadFor(QLocale(QLocale::English, QLocale::UnitedStates)));
        QCoreApplication::installTranslator(&english);
        QCOMPARE(WarningText::timeLeft(msLeft), words);
        QCOMPARE(WarningText::msUntilChange(msLeft), msUntilChange);
        // At the reported moment the words must already differ; for example, 299000 − 59000 =
        // 240000 reads "in 4 minutes".
        if (msUntilChange > 0)
            QVERIFY(WarningText::timeLeft(msLeft - msUntilChange) != words);
        QCoreApplication::removeTranslator(&english);
    }

    // Postpone comes before Cancel, and neither is the "default" action, which a click on the notification or Enter
    // invokes on some services.
    void actionsPostponeBeforeCancelNeverDefault_data() {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("postponesLeft");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("both") << "postpone,cancel" << 2 << QStringList{"postpone", "cancel"};
        QTest::newRow("postponing used up") << "postpone,cancel" << 0 << QStringList{"cancel"};
        QTest::newRow("postpone") << "postpone" << 1 << QStringList{"postpone"};
        QTest::newRow("cancel") << "cancel" << 0 << QStringList{"cancel"};
        QTest::newRow("none") << "none" << 0 << QStringList{};
    }
    void actionsPostponeBeforeCancelNeverDefault() {
        QFETCH(QString, actions);
        QFETCH(int, postponesLeft);
        QFETCH(QStringList, keys);
        const QStringList offered =
            WarningText::actions(warningOf(Commands::Action::ShutDown, actions, postponesLeft, "-"));
        QStringList offeredKeys;
        // Even indexes hold the action keys, in offered order.
        for (qsizetype i = 0; i < offered.size(); i += 2)
            offeredKeys << offered.at(i);
        QCOMPARE(offeredKeys, keys);
        // Checked against keys and labels alike, since contains scans the whole flat list.
        QVERIFY(!offered.contains("default"));
    }
};

QTEST_GUILESS_MAIN(TestWarningText)
#include "tst_warningtext.moc"
