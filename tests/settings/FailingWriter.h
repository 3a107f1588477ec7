#pragma once

#include "settings/FileWriter.h"

#include <QFile>

#include <memory>

// A file that the system lets write only so many bytes, as a full disk does, or refuses to create, as a
// read-only directory does for an ordinary user. What it does write reaches the real file.
class FailingFile : public QFile {
public:
    FailingFile(const QString& path, qint64 room, bool refuseCreate)
        : QFile(path)
        , m_room(room)
        , m_refuseCreate(refuseCreate) {}

    bool open(OpenMode mode) override {
        if (m_refuseCreate) {
            setErrorString(QStringLiteral("Permission denied"));
            return false;
        }
        return QFile::open(mode);
    }

protected:
    qint64 writeData(const char* data, qint64 size) override {
        const qint64 allowed = m_room < 0 ? size : qMin(size, m_room - m_written);
        if (allowed <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 written = QFile::writeData(data, allowed);
        if (written > 0)
            m_written += written;
        return written;
    }

private:
    qint64 m_room;
    bool m_refuseCreate;
    qint64 m_written = 0;
};

// The program's FileWriter with one step made to fail; every other step is the real one.
class FailingWriter : public FileWriter {
public:
    // Bytes the new file may take before its writes fail; -1 for no limit.
    qint64 room = -1;
    // Creating the new file is refused.
    bool refuseCreate = false;
    // Renaming the new file over the old one is refused.
    bool refuseRename = false;

protected:
    std::unique_ptr<QFile> newFile(const QString& path) const override {
        return std::make_unique<FailingFile>(path, room, refuseCreate);
    }
    bool moveOver(const QString& from, const QString& to) const override {
        return !refuseRename && FileWriter::moveOver(from, to);
    }
};
