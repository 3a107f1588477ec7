/*
 * Checks AnsiCodec, a converter between QString and the bytes of one code page. Single-byte pages
 * must round-trip all 256 byte values, multi-byte pages must carry their scripts, and characters a
 * page lacks are written as a best fit or "?". Unsupported page numbers throw Exception, and
 * codePageOf maps a QLocale to a page. The last test runs one child process per row through
 * runTestChild, since AnsiCodec::system() depends on the environment the process starts with.
 */
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"

#include "support/ChildProcess.h"

#include <QLocale>
#include <QTest>

class TestAnsiCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyByteRoundTrips_data() {
        QTest::addColumn<int>("codePage");
        // The single-byte pages, each confirmed below by isMultiByte() being false.
        for (const int codePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
            QTest::addRow("%d", codePage) << codePage;
    }
    void everyByteRoundTrips() {
        QFETCH(int, codePage);
        const AnsiCodec codec(codePage);
        QVERIFY(!codec.isMultiByte());
        QByteArray all;
        // Every byte value from 0 to 255, so a lost or merged byte shows up in the size or in the
        // round trip.
        for (int byte = 0; byte < 256; ++byte)
            all.append(static_cast<char>(byte));
        const QString text = codec.decode(all);
        // Exactly one QChar per byte; a dropped or split byte changes the count.
        QCOMPARE(text.size(), 256);
        QCOMPARE(codec.encode(text), all);
    }

    void hungarianLettersUseWindows1250() {
        const AnsiCodec codec(1250);
        // Checked in both directions against fixed bytes, so encode and decode must agree with
        // each other and with the page.
        QCOMPARE(codec.encode(QStringLiteral("őű ŐŰ é")), QByteArray("\xF5\xFB \xD5\xDB \xE9"));
        QCOMPARE(codec.decode("\xF5\xFB"), QStringLiteral("őű"));
        // NUL and control bytes pass through like any other byte.
        QCOMPARE(codec.decode(QByteArray("a\0b\x01", 4)), QString::fromUtf16(u"a\0b\x01", 4));
    }

    void multiByteCodePagesCarryTheirScripts_data() {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("932") << 932 << QStringLiteral("日本語 ｱ") << QByteArray("\x93\xFA\x96{\x8C\xEA \xB1");
        QTest::newRow("936") << 936 << QStringLiteral("中文") << QByteArray("\xD6\xD0\xCE\xC4");
        QTest::newRow("949") << 949 << QStringLiteral("한국어") << QByteArray("\xC7\xD1\xB1\xB9\xBE\xEE");
        QTest::newRow("950") << 950 << QStringLiteral("中文") << QByteArray("\xA4\xA4\xA4\xE5");
    }
    void multiByteCodePagesCarryTheirScripts() {
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const AnsiCodec codec(codePage);
        QVERIFY(codec.isMultiByte());
        // The ASCII text around the script must pass through unchanged next to multi-byte
        // sequences, in both directions.
        QCOMPARE(codec.encode(QStringLiteral("a=") + text + QStringLiteral("\r\n")), "a=" + bytes + "\r\n");
        QCOMPARE(codec.decode("a=" + bytes + "\r\n"), QStringLiteral("a=") + text + QStringLiteral("\r\n"));
        // A lead byte without its second byte is no character.
        QCOMPARE(codec.decode(bytes.left(1)), QStringLiteral("\uFFFD"));
    }

    void missingCharactersAreWrittenAsTheirBestFit_data() {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1252 Hungarian") << 1252 << QStringLiteral("őrző Ű é") << QByteArray("orzo U \xE9");
        QTest::newRow("1252 stroke") << 1252 << QStringLiteral("Łódź") << QByteArray("L\xF3\x64z");
        QTest::newRow("1251 Latin") << 1251 << QStringLiteral("Español") << QByteArray("Espanol");
        QTest::newRow("1250 no fit") << 1250 << QStringLiteral("a€б✓") << QByteArray("a\x80??");
        QTest::newRow("932 accents") << 932 << QStringLiteral("é✓") << QByteArray("e?");
        // A character outside the basic plane becomes a single "?", not one per UTF-16 unit.
        QTest::newRow("936 outside the plane") << 936 << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
    }
    void missingCharactersAreWrittenAsTheirBestFit() {
        QFETCH(int, codePage);
        QFETCH(QString, text);
        // QTEST compares the encoded bytes with the row's "bytes" column.
        QTEST(AnsiCodec(codePage).encode(text), "bytes");
    }

    void rejectsOtherCodePages() {
        // 1249 and 1259 lie just outside the accepted 1250–1258 run, and 931 sits next to 932.
        for (const int codePage : {0, 437, 65001, 1249, 1259, 931})
            QVERIFY_THROWS_EXCEPTION(Exception, AnsiCodec{codePage});
    }

    void eachLocaleGetsTheCodePageWindowsGivesIt_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("codePage");
        // "C" gets 1250, as hu_HU does. sr_Latn_RS and sr_RS differ only by script, and they land
        // on different pages.
        const QList<std::pair<const char*, int>> rows = {
            {"hu_HU", 1250}, {"C", 1250},     {"cs_CZ", 1250}, {"pl_PL", 1250}, {"sr_Latn_RS", 1250}, {"ru_RU", 1251},
            {"bg_BG", 1251}, {"uk_UA", 1251}, {"sr_RS", 1251}, {"en_US", 1252}, {"es_ES", 1252},      {"de_DE", 1252},
            {"fr_CA", 1252}, {"el_GR", 1253}, {"tr_TR", 1254}, {"az_AZ", 1254}, {"he_IL", 1255},      {"ar_EG", 1256},
            {"fa_IR", 1256}, {"lt_LT", 1257}, {"lv_LV", 1257}, {"et_EE", 1257}, {"vi_VN", 1258},      {"th_TH", 874},
            {"ja_JP", 932},  {"zh_CN", 936},  {"zh_SG", 936},  {"ko_KR", 949},  {"zh_TW", 950},       {"zh_HK", 950},
            {"hi_IN", 1252}};
        for (const auto& [locale, codePage] : rows)
            QTest::newRow(locale) << QString::fromLatin1(locale) << codePage;
    }
    void eachLocaleGetsTheCodePageWindowsGivesIt() {
        QFETCH(QString, locale);
        QTEST(AnsiCodec::codePageOf(QLocale(locale)), "codePage");
    }

    // The program's code page comes from the locale it is started in; TARNVEIL_CODEPAGE overrides it.
    void theSystemCodePageFollowsTheStartingLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("override");
        QTest::addColumn<int>("codePage");
        QTest::newRow("Hungarian") << "hu_HU.UTF-8"
                                   << "" << 1250;
        QTest::newRow("Greek") << "el_GR.UTF-8"
                               << "" << 1253;
        QTest::newRow("Japanese") << "ja_JP.UTF-8"
                                  << "" << 932;
        // POSIX and an unset LC_ALL both give 1250, like "C" in codePageOf.
        QTest::newRow("POSIX") << "POSIX"
                               << "" << 1250;
        QTest::newRow("no locale at all") << ""
                                          << "" << 1250;
        QTest::newRow("override") << "el_GR.UTF-8"
                                  << "1251" << 1251;
        // A page the codec rejects is not used; the locale's own page stands.
        QTest::newRow("unusable override") << "bg_BG.UTF-8"
                                           << "437" << 1251;
    }
    void theSystemCodePageFollowsTheStartingLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, override);
        QFETCH(int, codePage);
        // Child side: only here does system() reflect the row's environment.
        if (isTestChild()) {
            QCOMPARE(AnsiCodec::system().codePage(), codePage);
            return;
        }
        QMap<QString, QString> environment;
        // Each variable is only set when the row gives a value for it.
        if (!locale.isEmpty())
            environment.insert("LC_ALL", locale);
        if (!override.isEmpty())
            environment.insert(AnsiCodec::environmentVariable, override);
        const ChildOutcome child = runTestChild(QTest::currentTestFunction(), environment, QTest::currentDataTag());
        QVERIFY2(child.passed, qPrintable(child.output));
    }
};

QTEST_GUILESS_MAIN(TestAnsiCodec)
#include "tst_ansicodec.moc"
