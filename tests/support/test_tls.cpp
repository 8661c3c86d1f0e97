/*
 * Builds a throwaway certificate chain with OpenSSL: a self-signed authority, then a server
 * certificate signed by it. TestTls::create generates both in memory, writes three PEM files and
 * returns their paths, which caCertificates later reads back. Failures that reach check surface as
 * std::runtime_error.
 */
#include "support/test_tls.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace mt::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey()
{
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    return key;
}

// The context ties the extension to its subject and issuer, because values such as "hash" and
// "keyid:always" are computed from those certificates.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy at the end of the list (-1), so the local extension still has to
    // be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer and issuerKey make the certificate self-signed: it names itself as issuer and
// signs with its own key.
Cert makeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial, bool isCa)
{
    Cert cert(X509_new(), X509_free);
    // X.509 versions count from zero, so 2 means v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates small clock differences; the end is 2,592,000
    // seconds, or 30 days, from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509 *signer = issuer ? issuer : cert.get();
    // The subject must be complete by now, since a self-signed certificate copies its own name
    // here.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The server certificate's "keyid:always" needs this identifier on its issuer.
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field and extension set above.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return cert;
}

void writeCert(const QString &path, X509 *cert)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    check(f != nullptr, "open cert file");
    // The result is kept so that the file is closed before check can throw.
    const bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    check(ok, "write cert");
}

void writeKey(const QString &path, EVP_PKEY *key)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    check(f != nullptr, "open key file");
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    check(ok, "write key");
}

} // namespace

QList<QSslCertificate> TestTls::caCertificates() const
{
    return QSslCertificate::fromPath(caCertFile, QSsl::Pem);
}

TestTls TestTls::create(const QString &dir, const QString &name)
{
    QDir().mkpath(dir);
    Key caKey = makeKey();
    const QByteArray caName = (name + QStringLiteral(" test authority")).toUtf8();
    Cert ca = makeCert(caKey.get(), caName.constData(), nullptr, nullptr, 1, true);
    Key serverKey = makeKey();
    // The authority's key is never written out, so nothing more can be signed with it once create
    // returns.
    Cert server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, false);

    TestTls tls;
    tls.caCertFile = dir + QLatin1Char('/') + name + QStringLiteral("-ca.pem");
    tls.serverCertFile = dir + QLatin1Char('/') + name + QStringLiteral("-server.pem");
    tls.serverKeyFile = dir + QLatin1Char('/') + name + QStringLiteral("-server-key.pem");
    writeCert(tls.caCertFile, ca.get());
    writeCert(tls.serverCertFile, server.get());
    writeKey(tls.serverKeyFile, serverKey.get());
    return tls;
}

} // namespace mt::test
