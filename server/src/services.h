// Outside effects the API uses: mail delivery and voice files.
#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace mingtu {

struct MailMessage {
    QString to, subject, text, code;
};

class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const MailMessage &m) = 0;
};

// Local delivery: the code goes to the server log and one JSON line per message to <data-dir>/outbox.jsonl.
class OutboxMailer final : public Mailer {
public:
    explicit OutboxMailer(std::filesystem::path outbox) : outbox_(std::move(outbox)) {}
    void send(const MailMessage &m) override;

private:
    std::filesystem::path outbox_;
    std::mutex mu_;
};

// MP3 voices made on first request from content text and cached under <data-dir>/audio.
class Voices {
public:
    // How fast espeak-ng speaks: words a minute and the pause after each syllable (tens of milliseconds).
    struct Pace {
        const char *rate, *gap;
    };
    explicit Voices(std::filesystem::path cacheDir) : dir_(std::move(cacheDir)) {}
    // The file for an asset path such as "char/12.mp3", generated if needed; nullopt when the
    // path names no voice. Throws when the voice cannot be generated.
    std::optional<std::filesystem::path> file(const std::string &kind, int id, int word);
    // The voice of a picture book: "intro" or "p<n>_s<i>" of a book in the catalogue; nullopt otherwise.
    std::optional<std::filesystem::path> bookFile(const QString &bookId, const std::string &voice);

private:
    // The cached recording of text at dir/name.mp3, made on first use.
    std::filesystem::path produce(const std::filesystem::path &dir, const std::string &name, const QString &text, const Pace &pace);
    std::mutex &lockFor(const std::string &key);
    std::filesystem::path dir_;
    std::mutex mapMu_;
    std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

void logLine(const std::string &line);

}  // namespace mingtu
