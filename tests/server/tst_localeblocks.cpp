#include "platform/AnsiCodec.h"
#include "platform/FormatSettings.h"
#include "protocol/CommandParser.h"
#include "protocol/Commands.h"
#include "server/Scheduler.h"

#include "support/ManualClock.h"

#include <QLocale>
#include <QTest>

#include "support/PinnedSettings.h"

#include <deque>

using namespace Commands;

namespace {

const QDateTime now(QDate(2026, 3, 14), QTime(12, 0));

// A time in the first hour after midnight (12 on a 12-hour clock) and one in the afternoon, on days that do not
// read the same with day and month swapped.
const QDateTime times[] = {QDateTime(QDate(2027, 1, 2), QTime(0, 30, 5)),
                           QDateTime(QDate(2026, 12, 24), QTime(13, 11, 15))};

// The single-byte code pages the program can speak.
const std::deque<AnsiCodec>& codePages() {
    static const std::deque<AnsiCodec> codecs = [] {
        std::deque<AnsiCodec> all;
        for (const int page : {1250, 874, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
            all.emplace_back(page);
        return all;
    }();
    return codecs;
}

// The code page that carries the text unchanged, as the system of a user of that locale would have; none when
// no single-byte code page has all its characters.
const AnsiCodec* carrying(const QString& text) {
    for (const AnsiCodec& codec : codePages()) {
        if (codec.decode(codec.encode(text)) == text)
            return &codec;
    }
    return nullptr;
}

// What a server under these settings makes of the block the window writes for `when`: the one message read from
// the wire and, when it is a time block, the reply and the time scheduled. Any other outcome is described in
// `problem`.
struct Reading {
    QString problem;
    QString reply;
    QDateTime scheduled;
    bool carried = true; // false: the code page wrote some of the locale's characters as "?"
};

Reading readBlock(const FormatSettings& settings, const QDateTime& when) {
    const QStringList tokens = timeBlock(when.date(), when.time(), settings);
    const QString text = tokens.join(QString());
    Reading reading;
    const AnsiCodec* codec = carrying(text);
    reading.carried = codec != nullptr;
    const AnsiCodec& wire = codec ? *codec : codePages().front();
    CommandParser parser(wire);
    const QList<Message> messages = parser.feed(wire.encode(text));
    if (messages.size() != 1 || messages[0].kind != Message::Kind::AtTime) {
        QStringList read;
        for (const Message& message : messages)
            read.append(message.kind == Message::Kind::Malformed ? QStringLiteral("error: ") + message.error
                                                                 : message.text);
        reading.problem = QStringLiteral("[%1] was read as [%2]").arg(text, read.join(QStringLiteral(" | ")));
        return reading;
    }
    ManualClock clock(now);
    Scheduler scheduler(clock, settings);
    reading.reply = scheduler.scheduleAt(messages[0].date, messages[0].time);
    reading.scheduled = scheduler.nextCheck();
    if (reading.carried && reading.scheduled != when)
        reading.problem = QStringLiteral("[%1] scheduled for %2: %3")
                              .arg(text, reading.scheduled.toString(Qt::ISODate), reading.reply);
    // Words the code page cannot write may make the block unreadable: it is then refused, never misread.
    if (!reading.carried && reading.scheduled.isValid() && reading.scheduled != when)
        reading.problem = QStringLiteral("[%1] misread as %2").arg(text, reading.scheduled.toString(Qt::ISODate));
    return reading;
}

} // namespace

class TestLocaleBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever the regional settings make of a time (words, blanks, designators before or after), the block the
    // window writes is one schedule for a server under the same settings, and no item of it is run as a command.
    void everyLocalesTimeBlockIsOneSchedule() {
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(!locales.isEmpty());
        int carried = 0;
        int readAsText = 0;
        for (const QLocale& locale : locales) {
            const FormatSettings settings = FormatSettings::fromLocale(locale);
            bool allCarried = true;
            for (const QDateTime& when : times) {
                const Reading reading = readBlock(settings, when);
                if (!reading.problem.isEmpty())
                    QFAIL(qPrintable(locale.name() + QStringLiteral(": ") + reading.problem));
                allCarried = allCarried && reading.carried;
                if (reading.carried)
                    continue;
                // No single-byte code page has this locale's words; its date and time are still read leniently.
                ManualClock clock(now);
                Scheduler scheduler(clock, settings);
                QString date = dateToken(when.date(), settings).chopped(1);
                date.replace(QString::fromUtf16(dateBlankEscape), QStringLiteral(" "));
                const QString reply = scheduler.scheduleAt(date, timeToken(when.time(), settings).chopped(1));
                if (scheduler.nextCheck() != when)
                    QFAIL(qPrintable(locale.name() + QStringLiteral(": ") + reply));
            }
            ++(allCarried ? carried : readAsText);
        }
        qInfo("%lld locales walked: %d read from the wire in a code page that carries their words, %d whose words "
              "no single-byte code page carries (one block, nothing run; the date and time read as text)",
              static_cast<long long>(locales.size()), carried, readAsText);
    }

    // Shapes the regional settings may take that no Qt locale gives today.
    void aTimeBlockInAnyShapeIsOneSchedule_data() {
        QTest::addColumn<FormatSettings>("settings");
        QTest::newRow("designator after") << pinnedSettings("M/d/yyyy", "h:mm:ss AP", u'/', "AM", "PM");
        QTest::newRow("designator first, leading zero")
            << pinnedSettings("yyyy-MM-dd", "AP hh:mm:ss", u'-', "de.", "du.");
        QTest::newRow("designators with blanks") << pinnedSettings("dd/MM/yyyy", "h:mm:ss AP", u'/', "a. m.", "p. m.");
        QTest::newRow("designators that are numbers") << pinnedSettings("d.M.yyyy", "AP h:mm:ss", u'.', "0", "17");
        QTest::newRow("units as words") << pinnedSettings("yyyy-MM-dd", "HH' h 'mm' min 'ss' s'", u'-');
        QTest::newRow("words that are protocol words")
            << pinnedSettings("yyyy-MM-dd", "H' START_2 'mm' CANCEL 'ss' 4'", u'-');
        QTest::newRow("a word first") << pinnedSettings("dd.MM.yyyy", "'kl.' HH:mm:ss", u'.');
        QTest::newRow("dots between the fields") << pinnedSettings("d. M. yyyy", "H.mm.ss", u'.', {}, {}, u'.');
        QTest::newRow("a date with words and blanks") << [] {
            FormatSettings settings = pinnedSettings("d MMM yyyy", "h:mm:ss AP", u' ', "am", "pm");
            settings.shortMonthNames =
                QStringList{"jan", "feb", "mar", "apr", "maj", "jun", "jul", "aug", "sep", "okt", "nov", "dec"};
            return settings;
        }();
    }
    void aTimeBlockInAnyShapeIsOneSchedule() {
        QFETCH(FormatSettings, settings);
        for (const QDateTime& when : times) {
            const Reading reading = readBlock(settings, when);
            QVERIFY2(reading.problem.isEmpty(), qPrintable(reading.problem));
            QVERIFY(reading.carried);
            QVERIFY2(reading.reply.startsWith("Shut-down scheduled for "), qPrintable(reading.reply));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocaleBlocks)
#include "tst_localeblocks.moc"
