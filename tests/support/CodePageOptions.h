#pragma once

#include "platform/AnsiCodec.h"

#include <QStringList>
#include <QTest>

// The rows that tarnveil-send's and tarnveil-server's --locale and --codepage share: the options, and the code page
// the program then speaks. 0 stands for the system's own (AnsiCodec::system()).
inline void codePageOptionRows() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("codePage");
    const auto locale = [](const char* name, int codePage) {
        QTest::addRow("%s", name) << QStringList{QStringLiteral("--locale"), QString::fromLatin1(name)} << codePage;
    };
    QTest::newRow("neither") << QStringList{} << 0;
    locale("ko_KR", 949);
    locale("ja_JP", 932);
    locale("zh_CN", 936);
    locale("zh_TW", 950);
    locale("hu_HU", 1250);
    locale("pl_PL", 1250);
    locale("ru_RU", 1251);
    locale("en_US", 1252);
    locale("de_DE", 1252);
    locale("el_GR", 1253);
    locale("tr_TR", 1254);
    locale("he_IL", 1255);
    locale("ar_EG", 1256);
    locale("lt_LT", 1257);
    locale("vi_VN", 1258);
    locale("th_TH", 874);
    locale("C", 1250);
    QTest::newRow("--codepage alone") << QStringList{"--codepage", "949"} << 949;
    QTest::newRow("--codepage after --locale") << QStringList{"--locale", "ko_KR", "--codepage", "1250"} << 1250;
    QTest::newRow("--codepage before --locale") << QStringList{"--codepage", "1251", "--locale", "ko_KR"} << 1251;
}

// Values that --codepage refuses, with the part of the message that says so.
inline QStringList refusedCodePages() {
    return {QStringLiteral("437"), QStringLiteral("65001"), QStringLiteral("cp1250"), QStringLiteral(""),
            QStringLiteral("1250.0")};
}
