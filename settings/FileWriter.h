#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// Puts a file's new content in place whole, or leaves the old file as it was: the bytes go to a new file
// beside it, are written unbuffered with every write checked, synced to disk and closed, and only then is
// the new file renamed over the old one in one step. Whatever fails on the way (a full disk, a refused
// create, sync or rename), the new file is removed and the old one is untouched.
//
// A path that is a symbolic link (or a chain of them) stays one: the file the link points to is replaced, the new
// file written beside it in its own folder, so that a file shared through links gets the new content. A link
// that points to no file yet creates that file, when its folder exists; a loop of links is not written.
//
// A file whose write permission bits are all clear is read-only and is never replaced, whoever runs the
// program (as the read-only attribute binds on Windows even for administrators); a directory is never
// replaced either. A replaced file keeps its permissions.
//
// The steps that reach the system are virtual, so that tests can make one of them fail, as a full disk
// or a read-only directory would, while everything else runs as it does in the program.
class FileWriter {
public:
    FileWriter() = default;
    virtual ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // False when the new content is not in place; then the file at path (or behind its link) is as before.
    bool replace(const QString& path, const QByteArray& bytes) const;

protected:
    // The object the new file at path is created, written and closed through: a plain QFile.
    virtual std::unique_ptr<QFile> newFile(const QString& path) const;
    // Renames from over to in one step, replacing to when it exists.
    virtual bool moveOver(const QString& from, const QString& to) const;
};
