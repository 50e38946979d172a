// One program per user: the first `tobolar` listens on a local socket in the user's runtime folder; a
// later one hands its arguments to it and ends, so that a file manager's double clicks open their
// archives in the running program instead of stacking programs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath`: the socket's file; DefaultSocketPath() for the program.
    explicit TSingleInstance(QString socketPath, QObject* parent = nullptr);

    // The socket in the user's runtime folder, which only the user can enter.
    static QString DefaultSocketPath();

    // Hands `arguments` to the program listening on the socket; false when none takes them.
    bool SendToRunning(const QStringList& arguments) const;
    // Listens on the socket, taking over one that no program answers on any more; false when the
    // socket cannot be made (the program then runs on its own).
    bool Listen();

signals:
    // A later program handed over its arguments.
    void ArgumentsReceived(const QStringList& arguments);

private:
    void ReadArguments(QLocalSocket* peer);

    QString FSocketPath;
    QLocalServer* FServer = nullptr;
};
