#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <optional>
#include <tuple>

// Tells when a socket appears at a path, so that a client connects to a (re)started server at once instead of at its
// next retry. It watches the socket's folder or, while that folder is missing (systemd removes a service's runtime
// folder when the service stops), the nearest folder above it that exists. A socket counts as appeared only when it
// is another file than the one last seen: a folder that keeps changing around the same socket is no news.
class SocketWatcher : public QObject {
    Q_OBJECT

public:
    explicit SocketWatcher(QString socketPath, QObject* parent = nullptr);

    // Starts watching; the socket there now, if any, is taken as seen.
    void start();

Q_SIGNALS:
    void appeared();

private:
    // The device, inode and change time of a socket: a new socket at the same path differs in at least one.
    using Identity = std::tuple<quint64, quint64, qint64, qint64>;

    void onFolderChanged();
    void watchNearestFolder();
    std::optional<Identity> socketThere() const;

    QString m_path;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    std::optional<Identity> m_seen;
};
