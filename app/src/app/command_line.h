#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace mt {

// What the application was asked for on its command line.
struct CommandLine {
    enum class Action { Run, PrintVersion, PrintHelp, Fail };
    Action action = Action::Run;
    // Run: another family server for this run (empty: the configured one) and the PEM file of its
    // authority offered for import (empty: the one imported before, else the system's authorities
    // only); trust imports it without asking (--trust).
    QUrl server;
    QString caFile;
    bool trust = false;
    // PrintHelp: the usage text; Fail: what was wrong, for standard error; in English on an
    // English system, else in Chinese.
    QString text;

    static CommandLine parse(const QStringList &arguments, const QLocale &locale = QLocale::system());
};

// Where the local data of a family server other than the compiled-in one is kept, so that the
// accounts, queued records and kept copies of two servers never mix: a folder under the
// application's data location named by the server's origin, and the secret-service entry. The
// authority imported for a server (any server named with --server) lies in the same folder.
struct ServerDataPlace {
    QString preferencesPath;
    QString credentialService;
    QString authorityPath;
    static ServerDataPlace forServer(const QUrl &origin);
};

} // namespace mt
