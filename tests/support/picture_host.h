#pragma once

#include <QList>
#include <QSslCertificate>
#include <QUrl>

namespace mt::test {

// A loopback HTTPS server that answers every request with a small PNG picture: the asset host of
// the view tests, so that pages load their pictures as they do from a real server. Started on
// first use, for the whole test program.
struct PictureHost {
    QUrl base;
    QList<QSslCertificate> authority;

    static const PictureHost &instance();
};

} // namespace mt::test
