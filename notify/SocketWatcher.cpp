/*
 * Keeps the QFileSystemWatcher on the deepest existing folder on the socket's path. On every
 * change there, it compares the socket's identity with the one last seen and emits appeared only
 * for a socket that is new.
 */
#include "notify/SocketWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

SocketWatcher::SocketWatcher(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_folder(QFileInfo(m_path).absolutePath()) {
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SocketWatcher::onFolderChanged);
}

void SocketWatcher::start() {
    watchNearestFolder();
    m_seen = socketThere();
}

void SocketWatcher::onFolderChanged() {
    // The folder may have come or gone: watch the right one before looking, so that nothing made in between is missed.
    watchNearestFolder();
    const std::optional<Identity> now = socketThere();
    const bool isNew = now && now != m_seen;
    m_seen = now;
    if (isNew)
        Q_EMIT appeared();
}

void SocketWatcher::watchNearestFolder() {
    QString nearest = m_folder;
    // Climbs to parents until one is a folder; at the root, absolutePath returns the same path,
    // which ends the loop.
    while (!QFileInfo(nearest).isDir()) {
        const QString above = QFileInfo(nearest).absolutePath();
        if (above == nearest)
            break;
        nearest = above;
    }
    const QStringList watched = m_watcher.directories();
    if (watched == QStringList{nearest})
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_watcher.addPath(nearest);
}

std::optional<SocketWatcher::Identity> SocketWatcher::socketThere() const {
    struct stat status {};
    // stat follows links, so a link to a socket counts; anything that is not a socket reads as no
    // socket.
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}
