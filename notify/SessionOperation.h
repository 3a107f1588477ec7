#pragma once

#include "protocol/CompanionProtocol.h"

#include <QString>

#include <functional>

// One family of the session actions that the companion carries out (the session's own D-Bus interfaces, the display,
// the sound, files, the disc drive), behind one small interface so that each can be driven alone. An operation runs
// nothing that the server sends: the action's name picks a fixed operation, and any tool it starts has a fixed
// argument list, never a shell.
class SessionOperation {
public:
    using Status = Companion::CompanionMessage::Status;
    struct Result {
        Status status = Status::Ok;
        QString text; // what happened, in a few words: "locked through logind", "removed 3 files (12 KiB)"
    };
    using Done = std::function<void(const Result&)>;

    virtual ~SessionOperation() = default;

    // Carries out the run's action, one of those the family handles, and calls done once, perhaps within this call.
    virtual void carryOut(const Companion::Run& run, Done done) = 0;

    static Result ok(const QString& text) { return {Status::Ok, text}; }
    static Result refused(const QString& text) { return {Status::Refused, text}; }
    static Result unsupported(const QString& text) { return {Status::Unsupported, text}; }
};
