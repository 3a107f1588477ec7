#include "server/LoginSessions.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QVariantMap>

#include <algorithm>

#include <memory>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString noSessionError = QStringLiteral("org.freedesktop.login1.NoSessionForPID");

LoginSession failed(LoginSession::Lookup lookup, const QDBusMessage& reply) {
    LoginSession session;
    session.lookup = lookup;
    session.why = reply.errorMessage().isEmpty() ? reply.errorName()
                                                 : reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    if (session.why.isEmpty())
        session.why = QStringLiteral("an answer of the wrong shape");
    return session;
}

// The first member of a struct property such as Seat "(so)": its name. Anything of another shape reads as empty,
// which no check takes for a seat.
QString firstStringOf(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>())
        return {};
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType || !argument.currentSignature().startsWith(u"(s"))
        return {};
    QString first;
    argument.beginStructure();
    argument >> first;
    argument.endStructure();
    return first;
}

// The first member of a struct property such as User "(uo)": the user's number.
std::optional<uint> firstUintOf(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType || !argument.currentSignature().startsWith(u"(u"))
        return std::nullopt;
    uint first = 0;
    argument.beginStructure();
    argument >> first;
    argument.endStructure();
    return first;
}

LoginSession sessionOf(const QString& path, const QVariantMap& properties) {
    LoginSession session;
    session.lookup = LoginSession::Lookup::Found;
    session.id = properties.value(QStringLiteral("Id")).toString();
    if (session.id.isEmpty()) {
        // Without its name, places and requests could not be told apart from another session's.
        session.lookup = LoginSession::Lookup::Unavailable;
        session.why = QStringLiteral("the session %1 has no Id").arg(path);
        return session;
    }
    session.user = properties.value(QStringLiteral("Name")).toString();
    session.type = properties.value(QStringLiteral("Type")).toString();
    session.sessionClass = properties.value(QStringLiteral("Class")).toString();
    session.seat = firstStringOf(properties.value(QStringLiteral("Seat")));
    session.desktop = properties.value(QStringLiteral("Desktop")).toString();
    if (const std::optional<uint> uid = firstUintOf(properties.value(QStringLiteral("User")))) {
        session.uid = *uid;
        session.hasUid = true;
    }
    // A property that is missing or of another type reads as the answer that allows the least.
    const QVariant remote = properties.value(QStringLiteral("Remote"));
    session.remote = remote.typeId() != QMetaType::Bool || remote.toBool();
    const QVariant active = properties.value(QStringLiteral("Active"));
    session.active = active.typeId() == QMetaType::Bool && active.toBool();
    return session;
}

// One lookup on its way: what its second call and its answer need, shared by the calls' handlers.
struct Lookup {
    QDBusConnection bus;
    int timeoutMs = 0;
    QElapsedTimer started;
    QObject* context = nullptr;
    LoginSessions::Answer answer;
};

// Calls handle with the reply, from the event loop; never when the context is destroyed first.
void whenFinished(const QDBusPendingCall& call, QObject* context, std::function<void(const QDBusMessage&)> handle) {
    // A call that could not even be sent (no bus) is finished at once, and no watcher would ever report it.
    if (call.isFinished()) {
        QMetaObject::invokeMethod(
            context, [handle = std::move(handle), reply = call.reply()] { handle(reply); }, Qt::QueuedConnection);
        return;
    }
    // The watcher belongs to the context: when the context goes first, so does the watcher, and nothing is called.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [handle = std::move(handle)](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         handle(done->reply());
                     });
}

void answerWithProperties(const std::shared_ptr<Lookup>& lookup, const QString& path, const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage)
        return lookup->answer(failed(LoginSession::Lookup::Unavailable, reply));
    if (reply.signature() != u"a{sv}")
        return lookup->answer(failed(LoginSession::Lookup::Unavailable, QDBusMessage()));
    lookup->answer(sessionOf(path, qdbus_cast<QVariantMap>(reply.arguments().constFirst())));
}

void askForProperties(const std::shared_ptr<Lookup>& lookup, const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage)
        return lookup->answer(failed(reply.errorName() == noSessionError ? LoginSession::Lookup::NoSession
                                                                         : LoginSession::Lookup::Unavailable,
                                     reply));
    if (reply.signature() != u"o")
        return lookup->answer(failed(LoginSession::Lookup::Unavailable, QDBusMessage()));
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << sessionInterface;
    // What is left of the time-out: the whole lookup is bounded, not each call.
    const int left = std::max(1, lookup->timeoutMs - static_cast<int>(lookup->started.elapsed()));
    whenFinished(lookup->bus.asyncCall(getAll, left), lookup->context,
                 [lookup, path](const QDBusMessage& properties) { answerWithProperties(lookup, path, properties); });
}

// The object paths of ListSessions' answer "a(susso)", at most `most` of them.
std::optional<QStringList> sessionPathsOf(const QDBusMessage& reply, int most) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"a(susso)")
        return std::nullopt;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    QStringList paths;
    argument.beginArray();
    while (!argument.atEnd() && paths.size() < most) {
        QString id;
        uint uid = 0;
        QString user;
        QString seat;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> id >> uid >> user >> seat >> path;
        argument.endStructure();
        paths.append(path.path());
    }
    argument.endArray(); // frees what beginArray made to read the array, also when reading stopped short of its end
    return paths;
}

// The sessions of one ListSessions answer, while their properties come in.
struct Survey {
    QDBusConnection bus;
    int timeoutMs = 0;
    QElapsedTimer started;
    QObject* context = nullptr;
    LoginSessions::Answer answer;
    int waiting = 0;
    bool answered = false;
    QList<LoginSession> active{}; // at the computer and in front on their seats
};

void conclude(const std::shared_ptr<Survey>& survey) {
    if (survey->answered || survey->waiting > 0)
        return;
    survey->answered = true;
    std::sort(survey->active.begin(), survey->active.end(), [](const LoginSession& a, const LoginSession& b) {
        return std::pair(a.seat != u"seat0", a.seat) < std::pair(b.seat != u"seat0", b.seat);
    });
    if (!survey->active.isEmpty())
        return survey->answer(survey->active.constFirst());
    LoginSession nobody;
    nobody.lookup = LoginSession::Lookup::NoSession;
    nobody.why = QStringLiteral("no active local graphical session on a seat");
    survey->answer(nobody);
}

} // namespace

void LoginSessions::findActiveAtComputer(QObject* context, Answer answer) {
    auto survey = std::make_shared<Survey>(Survey{m_bus, m_timeoutMs, {}, context, std::move(answer)});
    survey->started.start();
    const QDBusMessage list =
        QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("ListSessions"));
    whenFinished(m_bus.asyncCall(list, m_timeoutMs), context, [survey](const QDBusMessage& reply) {
        const std::optional<QStringList> paths = sessionPathsOf(reply, maxListedSessions);
        if (!paths) {
            survey->answered = true;
            return survey->answer(failed(LoginSession::Lookup::Unavailable, reply));
        }
        survey->waiting = static_cast<int>(paths->size());
        for (const QString& path : *paths) {
            QDBusMessage getAll = QDBusMessage::createMethodCall(
                service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
            getAll << sessionInterface;
            const int left = std::max(1, survey->timeoutMs - static_cast<int>(survey->started.elapsed()));
            whenFinished(
                survey->bus.asyncCall(getAll, left), survey->context, [survey, path](const QDBusMessage& properties) {
                    --survey->waiting;
                    if (survey->answered)
                        return;
                    // One session that cannot be read leaves the answer unknown: it may be the one in front.
                    if (properties.type() != QDBusMessage::ReplyMessage || properties.signature() != u"a{sv}") {
                        survey->answered = true;
                        return survey->answer(failed(LoginSession::Lookup::Unavailable, properties));
                    }
                    const LoginSession session =
                        sessionOf(path, qdbus_cast<QVariantMap>(properties.arguments().constFirst()));
                    if (session.mayAct())
                        survey->active.append(session);
                    conclude(survey);
                });
        }
        conclude(survey);
    });
}

LoginSessions::LoginSessions(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {}

void LoginSessions::lookUp(quint64 pid, QObject* context, Answer answer) {
    // Everything the second call needs is copied: the lookup depends on nothing but its context.
    auto lookup = std::make_shared<Lookup>(Lookup{m_bus, m_timeoutMs, {}, context, std::move(answer)});
    lookup->started.start();
    QDBusMessage byPid =
        QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetSessionByPID"));
    byPid << static_cast<uint>(pid);
    whenFinished(m_bus.asyncCall(byPid, m_timeoutMs), context,
                 [lookup](const QDBusMessage& reply) { askForProperties(lookup, reply); });
}
