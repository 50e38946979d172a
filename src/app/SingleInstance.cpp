#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// How long a later program waits for the running one; a program that does not answer in that time
// is taken as gone.
constexpr int kAnswerTimeoutMs = 3000;
// The most a peer may send: a file manager hands over a few hundred names at most.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;

} // namespace

TSingleInstance::TSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), FSocketPath(std::move(socketPath)) {}

QString TSingleInstance::DefaultSocketPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/tobolar.socket");
}

// The message: its length as 4 bytes (big-endian), then the arguments in UTF-8, each ended by a zero
// byte (the one character no file name holds). The running program answers with one byte once it
// has taken the list, so the sender knows that nothing was lost.
bool TSingleInstance::SendToRunning(const QStringList& arguments) const {
    QByteArray body;
    for (const QString& argument : arguments)
        body += argument.toUtf8() + '\0';
    if (body.size() > kMaxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(FSocketPath);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return false;
    QByteArray message(4, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    socket.write(message + body);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    return socket.waitForReadyRead(kAnswerTimeoutMs) && socket.read(1) == "1";
}

bool TSingleInstance::Listen() {
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FSocketPath)) {
        // A socket left by a program that ended without closing it.
        QLocalServer::removeServer(FSocketPath);
        if (!FServer->listen(FSocketPath))
            return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = FServer->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] { ReadArguments(peer); });
        }
    });
    return true;
}

// The message may come in pieces: it is read once it is complete. A peer that announces more than a
// file manager would ever send is cut off.
void TSingleInstance::ReadArguments(QLocalSocket* peer) {
    if (peer->bytesAvailable() < 4)
        return;
    const quint32 length = qFromBigEndian<quint32>(peer->peek(4).constData());
    if (length > kMaxMessageBytes) {
        peer->abort();
        return;
    }
    if (peer->bytesAvailable() < 4 + qint64(length))
        return;
    peer->skip(4);
    const QByteArray body = peer->read(length);
    QStringList arguments;
    for (const QByteArray& argument : body.split('\0').mid(0, body.count('\0')))
        arguments << QString::fromUtf8(argument);
    peer->write("1");
    peer->flush();
    emit ArgumentsReceived(arguments);
}
