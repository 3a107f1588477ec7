/*
 * Turns the configuration file into an ActionConfig: load checks the path and reads at most
 * maxFileBytes, then hands the text, decoded as UTF-8, to parse. parse goes through it line by
 * line and fills the command table, the set of actions given "session" and the log-off flag. It
 * throws an Exception at the first wrong line, so a file is taken whole or not at all.
 */
#include "server/ActionConfig.h"

#include "platform/Errors.h"
#include "protocol/ActionNames.h"
#include "protocol/CompanionProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

ActionConfig ActionConfig::load(const QString& fileName) {
    // Devices, pipes and directories are refused before they are opened: /dev/zero never ends, and opening a
    // pipe waits for a writer.
    const QFileInfo info(fileName);
    if (!info.exists())
        throw Exception(QStringLiteral("cannot read %1: no such file").arg(fileName));
    if (!info.isFile())
        throw Exception(QStringLiteral("cannot read %1: not a regular file").arg(fileName));
    const auto tooLarge = [&] {
        return Exception(QStringLiteral("cannot read %1: larger than %2 bytes").arg(fileName).arg(maxFileBytes));
    };
    // This test uses the size the file system reports, before anything is read; the read below
    // catches a file that grows afterwards.
    if (info.size() > maxFileBytes)
        throw tooLarge();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    // The file may have grown since it was looked at.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // Reading one byte more than the limit tells a file that grew past it from one exactly at it:
    // 1048577 bytes read is too large, while 1048576 is still taken.
    if (bytes.size() > maxFileBytes)
        throw tooLarge();
    return parse(QString::fromUtf8(bytes), fileName);
}

ActionConfig ActionConfig::parse(const QString& text, const QString& fileName) {
    ActionConfig config;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // trimmed also drops the carriage return that a CR LF file leaves at each line's end, so
        // such files parse the same, and a comment sign may follow leading blanks.
        const QString line = lines[index].trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        const auto fail = [&](const QString& why) {
            // Lines are counted from 1 in the message, so a wrong seventh line reads "name:7:
            // why", with the file name first.
            return Exception(QStringLiteral("%1:%2: %3").arg(fileName).arg(index + 1).arg(why));
        };
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            throw fail(QStringLiteral("expected \"name = command\""));
        const QString name = line.left(equals).trimmed();
        const std::optional<Commands::Action> action = Commands::actionFromName(name);
        if (!action)
            throw fail(QStringLiteral("unknown action \"%1\"").arg(name));
        // A second line for the same action is refused, whether either line gives a command or
        // "session".
        if (config.isConfigured(*action))
            throw fail(QStringLiteral("\"%1\" is given twice").arg(name));
        const QString value = line.sliced(equals + 1).trimmed();
        const QStringList words = value.split(u',');
        // A program named "session" cannot be meant: the word always names the companion's operation.
        if (value == u"session" || value.startsWith(u"session,") || value.startsWith(u"session ")) {
            if (!Companion::runsInSession(*action))
                throw fail(
                    QStringLiteral("\"%1\" acts on the whole computer, not on a session: give it a command").arg(name));
            // "session, terminate-if-no-session-manager" splits into exactly two words and sets
            // lastResort. "session foo" stays one word, "session foo", and fails the first test
            // below, while "session, a, b" fails on its three words.
            const bool lastResort = words.first().trimmed() == u"session" && words.size() == 2 &&
                                    words[1].trimmed() == u"terminate-if-no-session-manager";
            if (words.first().trimmed() != u"session" || words.size() > 2 ||
                (words.size() == 2 && (!lastResort || *action != Commands::Action::LogOff)))
                throw fail(*action == Commands::Action::LogOff
                               ? QStringLiteral("expected \"session\" or \"session, terminate-if-no-session-manager\"")
                               : QStringLiteral("expected \"session\" alone"));
            config.m_session.insert(*action);
            config.m_terminateAsLastResort = lastResort;
            continue;
        }
        // The untrimmed value is split here rather than the comma words: a command may hold
        // commas, and double quotes keep blanks together, so "my tool" -a gives the program "my
        // tool" and the argument "-a".
        const QStringList command = QProcess::splitCommand(line.sliced(equals + 1));
        // A value of only blanks gives no words, and a quoted "" gives an empty program; neither
        // leaves anything to start.
        if (command.isEmpty() || command.first().isEmpty())
            throw fail(QStringLiteral("\"%1\" has no command").arg(name));
        config.m_commands.insert(*action, command);
    }
    return config;
}
