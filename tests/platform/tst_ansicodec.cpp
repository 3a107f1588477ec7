#include "platform/AnsiCodec.h"
#include "platform/Errors.h"

#include <QTest>

class TestAnsiCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyByteRoundTrips_data() {
        QTest::addColumn<int>("codePage");
        for (const int codePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
            QTest::addRow("%d", codePage) << codePage;
    }
    void everyByteRoundTrips() {
        QFETCH(int, codePage);
        const AnsiCodec codec(codePage);
        QByteArray all;
        for (int byte = 0; byte < 256; ++byte)
            all.append(static_cast<char>(byte));
        const QString text = codec.decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(codec.encode(text), all);
    }

    void hungarianLettersUseWindows1250() {
        const AnsiCodec codec(1250);
        QCOMPARE(codec.encode(QStringLiteral("őű ŐŰ é")), QByteArray("\xF5\xFB \xD5\xDB \xE9"));
        QCOMPARE(codec.decode("\xF5\xFB"), QStringLiteral("őű"));
        // NUL and control bytes pass through like any other byte.
        QCOMPARE(codec.decode(QByteArray("a\0b\x01", 4)), QString::fromUtf16(u"a\0b\x01", 4));
    }

    void missingCharactersBecomeQuestionMarks() {
        const AnsiCodec codec(1250);
        QCOMPARE(codec.encode(QStringLiteral("a€б✓")), QByteArray("a\x80??"));
    }

    void rejectsOtherCodePages() {
        for (const int codePage : {0, 437, 65001, 1249, 1259})
            QVERIFY_THROWS_EXCEPTION(Exception, AnsiCodec{codePage});
    }
};

QTEST_GUILESS_MAIN(TestAnsiCodec)
#include "tst_ansicodec.moc"
