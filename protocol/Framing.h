#pragma once

#include <QString>
#include <QStringList>

class AnsiCodec;

namespace Commands {

// What the server would misread of one message written as these tokens (as Commands writes them: each ends in one
// blank) and sent through this code page: why, in one line; empty when CommandParser reads the bytes back as exactly
// that one message. A sender checks this before it sends, since the server cannot tell a misread message from a
// meant one:
// - a character the code page lacks would reach the server as another one ("?", a letter without its accent) and
//   name another file or time;
// - a block's STOP word inside one of its tokens (a path holding " STOP_3 ") would end the block there and have the
//   rest read as commands;
// - a message longer than CommandParser::maxMessageBytes, or tokens that do not make one whole message, would be
//   refused or read as something else.
QString framingFault(const QStringList& tokens, const AnsiCodec& codec);

} // namespace Commands
