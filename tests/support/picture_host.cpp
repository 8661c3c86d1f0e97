#include "support/picture_host.h"

#include "support/test_env.h"
#include "support/test_server.h"

#include <QSet>
#include <memory>
#include <mutex>


namespace mt::test {

const PictureHost &PictureHost::instance()
{
    static const std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    static const TestTls tls = TestTls::create(dir->path(), QStringLiteral("pictures"));
    static TestServer server(tls);
    static const PictureHost host = [] {
        // An 8 x 8 picture in a warm peach.
        const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAYAAADED76LAAAAE0lEQVR4nGP4f2PDf3yYYWQoAABS1OGBEGSi0gAAAABJRU5ErkJggg==");
        // Paths that name a trouble get it: "undecodable" answers bytes that are no picture,
        // "missing" a 404, and "flaky" fails the first request of each path and serves the later ones.
        auto asked = std::make_shared<std::pair<std::mutex, QSet<QString>>>();
        server.setHandler([png, asked](const ReceivedRequest &request) {
            ScriptedReply reply;
            reply.contentType = "image/png";
            reply.body = png;
            if (request.path.contains(QLatin1String("undecodable"))) {
                reply.body = "this is not a picture";
            } else if (request.path.contains(QLatin1String("missing"))) {
                reply.status = 404;
                reply.body.clear();
            } else if (request.path.contains(QLatin1String("flaky"))) {
                std::lock_guard lock(asked->first);
                if (!asked->second.contains(request.path)) {
                    asked->second.insert(request.path);
                    reply.status = 500;
                    reply.body.clear();
                }
            }
            return reply;
        });
        return PictureHost{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())), tls.caCertificates()};
    }();
    return host;
}

} // namespace mt::test
