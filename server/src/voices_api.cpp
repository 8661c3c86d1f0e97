// The asset host's files: the characters' voices, made on first request from the content.
#include "api_core.h"

#include <fstream>
#include <sstream>

namespace mingtu {

namespace {

using namespace api;

void serveVoice(const Request &, Response &res, const std::smatch &m) {
    const std::string kind = m[1].str();
    const auto id = parseDecimal(m[2].str());
    // -1 marks a path with no suffix: word/12_0.mp3 gives 0, char/12.mp3 gives -1.
    const int word = m[3].matched ? static_cast<int>(parseDecimal(m[3].str()).value_or(99)) : -1;
    // The suffix is required for word and refused for the other kinds, so word/12.mp3 and
    // char/12_0.mp3 both end here. notFound throws, so id holds a value below.
    if (!id || (kind == "word") != (word >= 0)) notFound(QStringLiteral("没有这个音频"));
    const auto file = options().voices->file(kind, static_cast<int>(*id), word);
    if (!file) notFound(QStringLiteral("没有这个音频"));
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(buf.str(), "audio/mpeg");
}

const Resource kRoutes("voices", [] {
    // Six digits at most keep the id within the int that serveVoice casts it to.
    route("GET", "/audio/(char|zili|sentence|word)/([0-9]{1,6})(?:_([0-9]))?\\.mp3", serveVoice);
});

}  // namespace

}  // namespace mingtu
