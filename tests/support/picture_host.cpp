#include "support/picture_host.h"

#include "support/test_env.h"
#include "support/test_server.h"


namespace mt::test {

const PictureHost &PictureHost::instance()
{
    static const std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    static const TestTls tls = TestTls::create(dir->path(), QStringLiteral("pictures"));
    static TestServer server(tls);
    static const PictureHost host = [] {
        // An 8 x 8 picture in a warm peach.
        const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAYAAADED76LAAAAE0lEQVR4nGP4f2PDf3yYYWQoAABS1OGBEGSi0gAAAABJRU5ErkJggg==");
        server.setHandler([png](const ReceivedRequest &) {
            ScriptedReply reply;
            reply.contentType = "image/png";
            reply.body = png;
            return reply;
        });
        return PictureHost{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())), tls.caCertificates()};
    }();
    return host;
}

} // namespace mt::test
