#pragma once

#include <QList>
#include <QSslCertificate>
#include <QUrl>

namespace mt::test {

// A loopback HTTPS server that answers every request with a small PNG picture: the asset host of
// the view tests, so that pages load their pictures as they do from a real server. A path holding
// "undecodable" gets bytes that are no picture, one holding "missing" a 404, and one holding
// "flaky" a 500 the first time it is asked for. Started on first use, for the whole test program.
struct PictureHost {
    QUrl base;
    QList<QSslCertificate> authority;

    static const PictureHost &instance();
};

} // namespace mt::test
