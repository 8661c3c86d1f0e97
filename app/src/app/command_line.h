#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace mt {

// What the application was asked for on its command line.
struct CommandLine {
    enum class Action { Run, PrintVersion, PrintHelp, Fail };
    Action action = Action::Run;
    // Run: another family server for this run (empty: the configured one) and the PEM file of its
    // authority (empty: the system's authorities only).
    QUrl server;
    QString caFile;
    // PrintHelp: the usage text; Fail: what was wrong, for standard error.
    QString text;

    static CommandLine parse(const QStringList &arguments);
};

// Where the local data of a family server other than the compiled-in one is kept, so that the
// accounts, queued records and kept copies of two servers never mix: a folder under the
// application's data location named by the server's origin, and the secret-service entry.
struct ServerDataPlace {
    QString preferencesPath;
    QString credentialService;
    static ServerDataPlace forServer(const QUrl &origin);
};

} // namespace mt
