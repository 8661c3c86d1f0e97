#include "services.h"

#include "books.h"
#include "content.h"
#include "util.h"

#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mingtu {

namespace fs = std::filesystem;

void logLine(const std::string &line) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    std::fprintf(stderr, "%s %s\n", toStd(isoUtc(nowMs())).c_str(), line.c_str());
    std::fflush(stderr);
}

void OutboxMailer::send(const MailMessage &m) {
    // The code itself goes to the outbox only, never to the log.
    logLine("mail to " + toStd(m.to) + ": verification code sent");
    QJsonObject line{{QStringLiteral("to"), m.to},
                     {QStringLiteral("code"), m.code},
                     {QStringLiteral("subject"), m.subject},
                     {QStringLiteral("text"), m.text},
                     {QStringLiteral("sentAt"), isoUtc(nowMs())}};
    std::lock_guard lock(mu_);
    std::ofstream out(outbox_, std::ios::app | std::ios::binary);
    out << compactJson(line).toStdString() << '\n';
    out.flush();
    if (!out) throw std::runtime_error("cannot write the outbox");
}

std::mutex &Voices::lockFor(const std::string &key) {
    std::lock_guard lock(mapMu_);
    auto &m = locks_[key];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

namespace {

// Sentences, hints and books at a talking pace; a character or a word alone slower, with a short pause
// between its syllables, so that a small child hears each one.
constexpr Voices::Pace kTalking{"130", "0"};
constexpr Voices::Pace kSlow{"100", "4"};

// Runs `espeak-ng ... | lame ... out` with argument vectors and no shell.
bool synthesize(const std::string &text, const fs::path &out, const Voices::Pace &pace) {
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return false;
    const pid_t speaker = ::fork();
    if (speaker == 0) {
        ::dup2(pipeFd[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
        const char *argv[] = {"espeak-ng", "-v", "cmn-latn-pinyin", "-s", pace.rate, "-g", pace.gap, "--stdout", "--", text.c_str(), nullptr};
        ::execvp(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    const std::string outPath = out.string();
    const pid_t encoder = speaker > 0 ? ::fork() : -1;
    if (encoder == 0) {
        ::dup2(pipeFd[0], STDIN_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        const char *argv[] = {"lame", "--quiet", "-b", "48", "-m", "m", "-", outPath.c_str(), nullptr};
        ::execvp(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    auto reap = [](pid_t p) {
        if (p <= 0) return false;
        int st = 0;
        while (::waitpid(p, &st, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(st) && WEXITSTATUS(st) == 0;
    };
    const bool a = reap(speaker);
    const bool b = reap(encoder);
    return a && b;
}

}  // namespace

std::optional<fs::path> Voices::file(const std::string &kind, int id, int word) {
    const CharInfo *c = content().byId(id);
    if (!c) return std::nullopt;
    QString text;
    std::string name = std::to_string(id);
    if (kind == "char") text = c->speechChar;
    else if (kind == "zili") text = c->speechZiLi;
    else if (kind == "sentence") text = c->speechSentence;
    else if (kind == "word" && word >= 0 && word < 2 && word < c->speechWords.size()) {
        text = c->speechWords[word];
        name += "_" + std::to_string(word);
    } else return std::nullopt;

    // The content version is part of the path, so new content never plays an old recording.
    return produce(dir_ / toStd(content().contentVersion()) / kind, name, text, kind == "char" || kind == "word" ? kSlow : kTalking);
}

std::optional<fs::path> Voices::bookFile(const QString &bookId, const std::string &voice) {
    // Only ids and voices of the catalogue reach the file system.
    const auto text = books().speech(bookId, voice);
    if (!text) return std::nullopt;
    return produce(dir_ / toStd(books().version()) / "book" / toStd(bookId), voice, *text, kTalking);
}

fs::path Voices::produce(const fs::path &dir, const std::string &name, const QString &text, const Pace &pace) {
    const fs::path target = dir / (name + ".mp3");
    std::lock_guard lock(lockFor(target.string()));
    std::error_code ec;
    if (fs::exists(target, ec) && fs::file_size(target, ec) > 0) return target;
    fs::create_directories(dir);
    // Servers sharing the folder may make the same voice at once: each writes its own part file.
    const fs::path tmp = dir / (name + ".part" + std::to_string(::getpid()) + ".mp3");
    if (!synthesize(toStd(text), tmp, pace) || !fs::exists(tmp, ec) || fs::file_size(tmp, ec) == 0) {
        fs::remove(tmp, ec);
        throw std::runtime_error("voice generation failed for " + target.string());
    }
    fs::rename(tmp, target);
    return target;
}

}  // namespace mingtu
