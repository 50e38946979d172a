// A small HTTP/1.1 server on 127.0.0.1 for the web update tests. Each path is served as set: the
// whole body, a body cut short of its declared length, or no answer at all; any other path is a 404.
// Every connection is closed after its answer. OnRequest runs as each request arrives, so a test can
// look at the program's windows at that moment.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// Serves each entry of resources_ by its exact request path, and counts every request in hits_,
// including those that get a 404.
class LocalWebServer : public QObject {
public:
    // Whole sends the body with its true length; CutShort declares 4096 bytes more than it sends
    // and then closes; Silent reads the request but never writes to or closes the connection.
    enum class Answer { Whole, CutShort, Silent };
    struct Resource {
        QByteArray body;
        Answer answer = Answer::Whole;
    };

    LocalWebServer() {
        // A single newConnection signal can stand for several connections, so Accept takes them
        // until none is left.
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
    }

    // The system picks a free port, so Port and Url mean something only after Listen has returned
    // true.
    bool Listen() { return server_.listen(QHostAddress::LocalHost); }
    void Close() { server_.close(); }
    quint16 Port() const { return server_.serverPort(); }
    QUrl Url(const QByteArray& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(QString::fromLatin1(path)));
    }

    void Set(const QByteArray& path, const Resource& resource) { resources_.insert(path, resource); }
    void Remove(const QByteArray& path) { resources_.remove(path); }
    int Hits(const QByteArray& path) const { return hits_.value(path); }
    // Silent connections stay open until this point; aborting them ends the client's wait, and
    // QPointer skips sockets that are already deleted.
    void Reset() {
        resources_.clear();
        hits_.clear();
        for (const QPointer<QTcpSocket>& socket : silent_)
            if (socket)
                socket->abort();
        silent_.clear();
    }

    // Called with the path after its hit is counted and before any answer is written; an empty
    // function is skipped.
    std::function<void(const QByteArray& path)> OnRequest;

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // With the server as parent, any socket still open when the server is destroyed goes
            // with it.
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Read(QTcpSocket* socket) {
        // Bytes build up for each socket until the blank line that ends the headers; a request
        // body is never read.
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        pending_.remove(socket);
        // The second word of the request line, for example "/a.bin" from "GET /a.bin HTTP/1.1"; a
        // line without one gives an empty path, which is counted and gets a 404 unless it was set.
        const QByteArray path = requestLine.value(1);
        ++hits_[path];
        if (OnRequest)
            OnRequest(path);
        Respond(socket, path);
    }

    void Respond(QTcpSocket* socket, const QByteArray& path) {
        const auto found = resources_.constFind(path);
        if (found == resources_.constEnd()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (found->answer == Answer::Silent) {
            silent_ << socket;
            return;
        }
        // For a 100-byte CutShort body the header declares 4196, so the client sees the connection
        // end short of the length.
        const qsizetype declared = found->body.size() + (found->answer == Answer::CutShort ? 4096 : 0);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(declared) + "\r\n\r\n");
        socket->write(found->body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QByteArray, Resource> resources_;
    QHash<QByteArray, int> hits_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<QPointer<QTcpSocket>> silent_;
};
