#include "Platform/services/SingleInstance.h"

#include "Platform/core/ConsoleLog.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A running instance answers at once from its event loop; these only bound a hung one.
constexpr int connectTimeoutMs = 1000;
constexpr int answerTimeoutMs = 3000;
// Covers another starting instance's whole turn (connect and answer).
constexpr int startLockTimeoutMs = 10000;
// A client that has not finished its line by then is dropped.
constexpr int clientTimeoutMs = 5000;

const QByteArray exitAnswer = "exit\n";

bool isAcceptableLine(const QString& line)
{
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// False when the path does not fit a socket address.
bool addressOf(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += count;
    }
    return true;
}

} // namespace

QString SingleInstance::defaultServerName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath("pelorins.socket");
}

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(serverName)
    , m_path(QFile::encodeName(serverName.startsWith(QLatin1Char('/'))
              ? serverName
              : QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + serverName))
{
}

// The socket file goes with the server; its notifiers still watching are the listener's and those
// of clients still connected.
SingleInstance::~SingleInstance()
{
    if (m_listener >= 0)
        ::unlink(m_path.constData());
    for (const QSocketNotifier* notifier : findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (notifier->isEnabled())
            ::close(int(notifier->socket()));
}

SingleInstance::Role SingleInstance::start(const QString& link)
{
    // Listening replaces whatever socket has the name, even a live one, so instances started
    // together take turns: only the first listens, the others reach it. When the lock cannot be
    // had (an unwritable folder), start-up goes on unserialised.
    QLockFile lock(QFile::decodeName(m_path) + ".lock");
    lock.tryLock(startLockTimeoutMs);

    sockaddr_un address;
    if (!addressOf(m_path, address)) {
        ConsoleLog::write(QStringLiteral("cannot listen on %1: the path is too long").arg(QFile::decodeName(m_path)));
        return Role::Primary;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return Role::Primary;
    // Bounds a connect to a hung instance whose queue of clients is full.
    const timeval connectTimeout {connectTimeoutMs / 1000, (connectTimeoutMs % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &connectTimeout, sizeof(connectTimeout));
    int connected;
    do
        connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (connected < 0 && errno == EINTR);
    const int connectError = errno;
    if (connected == 0) {
        sendAll(socket, link.toUtf8() + '\n');
        // Once connected the link is in the running instance's hands even if its answer is late,
        // so this process exits either way rather than run a second program on the same store.
        pollfd answer {socket, POLLIN, 0};
        ::poll(&answer, 1, answerTimeoutMs);
        ::close(socket);
        return Role::Secondary;
    }
    ::close(socket);
    switch (connectError) {
    case ECONNREFUSED:
        // Nobody listens: the socket was left behind by an instance that crashed.
        ::unlink(m_path.constData());
        [[fallthrough]];
    case ENOENT:
        listen();
        break;
    default:
        // Something we cannot reach holds the name; it is not ours to take over.
        break;
    }
    return Role::Primary;
}

void SingleInstance::listen()
{
    // Made under a name of its own and closed to others before it takes the real name, so that no
    // one else can ever connect to it, nor see the name free in between.
    const QByteArray made = m_path + '.' + QUuid::createUuid().toByteArray(QUuid::Id128).left(8);
    sockaddr_un address;
    if (!addressOf(made, address)) {
        ConsoleLog::write(QStringLiteral("cannot listen on %1: the path is too long").arg(QFile::decodeName(m_path)));
        return;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool bound
        = listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    const bool ready = bound && ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0
        && ::listen(listener, SOMAXCONN) == 0 && ::rename(made.constData(), m_path.constData()) == 0;
    if (!ready) {
        ConsoleLog::write(QStringLiteral("cannot listen on %1: %2")
                              .arg(QFile::decodeName(m_path), QString::fromLocal8Bit(std::strerror(errno))));
        if (bound)
            ::unlink(made.constData());
        if (listener >= 0)
            ::close(listener);
        return;
    }
    m_listener = listener;
    auto* notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

void SingleInstance::acceptConnections()
{
    int client;
    while ((client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0)
        serve(client);
}

void SingleInstance::serve(int client)
{
    // The client lives as long as its notifier: closing it deletes both.
    auto* notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
    const auto close = [notifier, client] {
        // Once only: the descriptor's number may be another's once closed.
        if (!notifier->isEnabled())
            return;
        notifier->setEnabled(false);
        ::close(client);
        notifier->deleteLater();
    };
    QTimer::singleShot(clientTimeoutMs, notifier, close);
    auto received = std::make_shared<QByteArray>();
    connect(notifier, &QSocketNotifier::activated, notifier, [this, client, received, close] {
        char chunk[1024];
        const ssize_t count = ::recv(client, chunk, sizeof(chunk), 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (count <= 0) {
            // Gone before finishing its line.
            close();
            return;
        }
        received->append(chunk, count);
        const qsizetype end = received->indexOf('\n');
        if (end < 0) {
            // Room for the longest line and its newline; more without one is dropped.
            if (received->size() > maximumLineLength)
                close();
            return;
        }
        // Only the first line counts.
        if (end > maximumLineLength) {
            close();
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(QByteArrayView(*received).first(end));
        if (decoder.hasError() || !isAcceptableLine(line)) {
            close();
            return;
        }
        sendAll(client, exitAnswer);
        close();

        emit activationRequested();
        if (!line.isEmpty())
            emit linkReceived(line);
    });
}
