// mingtu-server: the reference backend of 明途识字 for one machine.
#include "api.h"
#include "books.h"
#include "content.h"
#include "crypto.h"
#include "db.h"
#include "db_copy.h"
#include "http_server.h"
#include "services.h"
#include "util.h"

#include "mingtu_version.h"

#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#ifndef MINGTU_SERVER_CONTENT_DIR
// Serves the HTTPS API on the loopback address or, when the first argument is copy-to, copies the
// SQLite data into PostgreSQL and exits. The command line fills one Options value, and main then
// fills the empty paths from the data folder and the shipped content. Startup order matters: the
// signal mask comes before the threads, the database path before the first db() call, and routes
// before the server that dispatches to them. Once the port is printed, the main thread stays in
// run() while a second thread waits for a stop signal. Command line errors exit with 2, failures
// to start or copy with 1.
#define MINGTU_SERVER_CONTENT_DIR ""
#endif

namespace fs = std::filesystem;
using namespace mingtu;

namespace {

// An empty path means the option was not given: main fills in the data, content, books and assets
// paths, while an empty publicCaFile skips publishing the certificate. The numeric defaults are
// repeated in the usage text, so change both together.
struct Options {
    int port = 8443;
    fs::path dataDir;
    fs::path contentFile;
    fs::path booksFile;
    fs::path assetsDir;
    fs::path publicCaFile;
    std::string database;  // a PostgreSQL URL; empty: SQLite in the data folder
    int threads = 8;
    int maxConnectionsPerAddress = 64;
    // 480 minutes are 8 hours, so a day begins at 16:00 UTC of the previous date.
    int utcOffsetMinutes = 480;
    int64_t clockShiftSeconds = 0;
    int passwordIterations = 600000;
};

void usage(std::FILE *to) {
    std::fprintf(to,
                 "Usage: mingtu-server [options]\n"
                 "  --port N                 TCP port on 127.0.0.1 (default 8443; 0 picks a free port)\n"
                 "  --data-dir PATH          data folder (default ~/.local/share/mingtu-server)\n"
                 "  --database URL           keep the data in PostgreSQL (postgresql://...) instead of SQLite in the data folder\n"
                 "  --content PATH           curriculum file to load (default: the one built in)\n"
                 "  --books PATH             picture-book catalogue (default: the one built in)\n"
                 "  --assets PATH            folder of the book and UI pictures (default: the one built in)\n"
                 "  --public-ca FILE         also write the certificate authority's certificate (public) to FILE\n"
                 "  --threads N              worker threads that run the requests (default 8)\n"
                 "  --max-connections-per-address N\n"
                 "                           open connections one client address may hold (default 64; 0: no cap)\n"
                 "  --utc-offset-minutes N   offset of the day boundary from UTC (default 480, China)\n"
                 "  --password-iterations N  PBKDF2 iterations for new passwords (default 600000)\n"
                 "  --clock-shift-seconds N  testing aid: run the clock N seconds ahead (or behind)\n"
                 "  --version                print the version and stop\n"
                 "The bound port is printed as the first line of standard output.\n"
                 "\n"
                 "Usage: mingtu-server copy-to postgresql://... [--data-dir PATH]\n"
                 "  copies the data folder's SQLite data into an empty PostgreSQL database and compares the counts\n");
}

// Falls back from Qt's data location to HOME and then to the working directory, so the result is a
// usable path even in a bare environment without HOME.
fs::path defaultDataDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty()) return fs::path(base.toStdString()) / "mingtu-server";
    const char *home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".local/share/mingtu-server";
}

// The content shipped with the program: next to it when installed (<prefix>/share/mingtu-server
// beside <prefix>/bin), else the source tree's it was built from.
fs::path contentDir() {
    // The error_code overloads keep a failed lookup from throwing, because main calls this outside
    // its try blocks.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The two parent_path calls drop the program name and then its folder:
        // /usr/bin/mingtu-server leads to /usr/share/mingtu-server.
        const fs::path installed = exe.parent_path().parent_path() / "share" / "mingtu-server";
        // This one file decides for the whole folder; main takes the books and assets from the
        // same place, so the defaults come as one set.
        if (fs::exists(installed / "curriculum.json", ec)) return installed;
    }
    return MINGTU_SERVER_CONTENT_DIR;
}

// Returns false for an unknown option; a missing or bad value, --version and --help end the
// process right here. When an option is repeated, the last value wins.
bool parseArgs(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own index, so the value is not read again as an option; call it once
        // per option. The next argument is taken whatever it looks like, which lets negative
        // numbers such as -300 through.
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mingtu-server: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        // The range is checked in long long before the callers cast to int, so those casts lose
        // nothing as long as the limits fit an int.
        auto number = [&](const char *name, long long min, long long max) {
            const char *v = value(name);
            char *end = nullptr;
            const long long n = std::strtoll(v, &end, 10);
            // An empty value fails on *v and trailing text such as 80x fails on *end. On overflow
            // strtoll returns the largest or smallest long long, which lies outside the ranges
            // used below.
            if (!*v || *end || n < min || n > max) {
                std::fprintf(stderr, "mingtu-server: bad value for %s: %s\n", name, v);
                std::exit(2);
            }
            return n;
        };
        if (a == "--port") o.port = static_cast<int>(number("--port", 0, 65535));
        else if (a == "--data-dir") o.dataDir = value("--data-dir");
        else if (a == "--database") {
            o.database = value("--database");
            // Database URL and SQLite file path later go through the same setDatabasePath
            // argument, so a mistyped URL has to be caught here.
            if (!isPostgresUrl(o.database)) {
                std::fprintf(stderr, "mingtu-server: --database takes a postgresql:// URL\n");
                std::exit(2);
            }
        }
        else if (a == "--content") o.contentFile = value("--content");
        else if (a == "--books") o.booksFile = value("--books");
        else if (a == "--assets") o.assetsDir = value("--assets");
        else if (a == "--public-ca") o.publicCaFile = value("--public-ca");
        else if (a == "--threads") o.threads = static_cast<int>(number("--threads", 1, 256));
        else if (a == "--max-connections-per-address") o.maxConnectionsPerAddress = static_cast<int>(number("--max-connections-per-address", 0, 100000));
        else if (a == "--utc-offset-minutes") o.utcOffsetMinutes = static_cast<int>(number("--utc-offset-minutes", -720, 840));
        else if (a == "--password-iterations") o.passwordIterations = static_cast<int>(number("--password-iterations", 100000, 10000000));
        else if (a == "--clock-shift-seconds") o.clockShiftSeconds = number("--clock-shift-seconds", -3650LL * 86400, 3650LL * 86400);
        else if (a == "--version") {
            std::printf("mingtu-server %s\n", MINGTU_VERSION);
            std::exit(0);
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "mingtu-server: unknown option %s\n", a.c_str());
            usage(stderr);
            return false;
        }
    }
    return true;
}

// `copy-to URL [--data-dir PATH]`: the family server's SQLite file into PostgreSQL.
int copyTo(int argc, char **argv) {
    // argv[1] is the word copy-to itself, so the URL must be argv[2] and options start at index 3.
    // The count is tested first, which keeps argv[2] from being read when it is absent.
    if (argc < 3 || !isPostgresUrl(argv[2])) {
        std::fprintf(stderr, "Usage: mingtu-server copy-to postgresql://... [--data-dir PATH]\n");
        return 2;
    }
    fs::path dataDir;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // An option without its value fails this condition and is reported as unknown by the
        // branch below.
        if ((a == "--data-dir" || a == "--data") && i + 1 < argc) dataDir = argv[++i];
        else {
            std::fprintf(stderr, "mingtu-server: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (dataDir.empty()) dataDir = defaultDataDir();
    const fs::path file = dataDir / "mingtu.sqlite3";
    std::error_code ec;
    // Checked before the copy, as opening a missing SQLite file may create an empty one. An error
    // while looking counts as missing.
    if (!fs::exists(file, ec)) {
        std::fprintf(stderr, "mingtu-server: no data in %s\n", dataDir.c_str());
        return 1;
    }
    try {
        if (!copySqliteToPostgres(file.string(), argv[2], std::cout)) return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mingtu-server: copy failed: %s\n", e.what());
        return 1;
    }
    std::cout << "copied\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Placed before the branch so that both the copy and the server start with it done.
    initSqlite();
    if (argc > 1 && std::strcmp(argv[1], "copy-to") == 0) return copyTo(argc, argv);
    Options opt;
    if (!parseArgs(argc, argv, opt)) return 2;
    if (opt.dataDir.empty()) opt.dataDir = defaultDataDir();
    const fs::path shipped = contentDir();
    // Each default is applied separately, so one file can be replaced on the command line while
    // the others stay the shipped ones.
    if (opt.contentFile.empty()) opt.contentFile = shipped / "curriculum.json";
    if (opt.booksFile.empty()) opt.booksFile = shipped / "books.json";
    if (opt.assetsDir.empty()) opt.assetsDir = shipped / "assets";
    setDayOffsetMinutes(opt.utcOffsetMinutes);
    setClockShiftSeconds(opt.clockShiftSeconds);

    // SIGTERM and SIGINT are taken by a waiting thread; a closed client never kills the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit this mask, so it must be set before the first one starts. A thread with
    // these signals unblocked could receive one and end the process by the default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A waiting connection costs a file descriptor and no thread: allow as many as the system lets this process have.
    rlimit files{};
    // Raising the soft limit up to the hard limit needs no privilege. A failure is ignored, and
    // the server then runs with the old limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Held by main rather than by the try block, because the routes receive raw pointers to the
    // mailer and voices, which must stay alive while run() handles requests.
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<OutboxMailer> mailer;
    std::unique_ptr<Voices> voices;
    int port = -1;
    try {
        fs::create_directories(opt.dataDir);
        // Sets mode 0700 and replaces whatever mode an existing folder had, leaving access to the
        // owner alone.
        fs::permissions(opt.dataDir, fs::perms::owner_all, fs::perm_options::replace);
        const TlsFiles tls = ensureTls(opt.dataDir / "tls");
        if (!opt.publicCaFile.empty()) publishCertificate(tls.caCert, opt.publicCaFile);
        // Must precede the first db() call on the next line; migrate then prepares the tables
        // before a request can use them.
        setDatabasePath(opt.database.empty() ? (opt.dataDir / "mingtu.sqlite3").string() : opt.database);
        migrate(db());
        const Content &ct = loadContent(opt.contentFile);
        const Books &bs = loadBooks(opt.booksFile, opt.assetsDir);
        // Needs the catalogue loaded first, since the callback asks it whether a picture exists
        // for a path.
        nameScenes([&bs](const std::string &path) { return bs.picture(path) != nullptr; });
        logLine(std::to_string(bs.size()) + " picture books");
        logLine("content " + toStd(ct.curriculumVersion()) + "/" + toStd(ct.contentVersion()) + " with " + std::to_string(ct.size()) + " characters");

        mailer = std::make_unique<OutboxMailer>(opt.dataDir / "outbox.jsonl");
        voices = std::make_unique<Voices>(opt.dataDir / "audio");
        installRoutes(ApiOptions{mailer.get(), voices.get(), opt.passwordIterations});
        HttpServerOptions serving;
        serving.certificateFile = tls.cert.string();
        serving.keyFile = tls.key.string();
        serving.workers = opt.threads;
        serving.maxConnectionsPerAddress = opt.maxConnectionsPerAddress;
        server = std::make_unique<HttpServer>(serving, api::handle, api::refuse);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mingtu-server: cannot start: %s\n", e.what());
        return 1;
    }

    try {
        // Has its own try block so that the message can name the port. The returned port is the
        // one to report, as opt.port may be 0.
        port = server->listen("127.0.0.1", opt.port);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mingtu-server: cannot listen on 127.0.0.1:%d: %s\n", opt.port, e.what());
        return 1;
    }
    std::printf("%d\n", port);
    // Output to a pipe is buffered, so without the flush a parent process waiting for the port
    // could wait forever.
    std::fflush(stdout);
    logLine("listening on https://127.0.0.1:" + std::to_string(port) + " with data in " + opt.dataDir.string());

    // sigwait relies on the signals being blocked above. It receives them in ordinary thread code,
    // so logging and stop() are not bound by the limits of a signal handler.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        logLine(std::string("stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
        server->stop();
    });
    stopper.detach();
    server->run();
    return 0;
}
