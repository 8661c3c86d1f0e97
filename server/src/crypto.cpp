/*
 * Produces random bytes, digests, text encodings and password hashes through OpenSSL, and keeps a
 * small certificate authority on disk for the local TLS server. Binary values travel as
 * std::string and may contain zero bytes; base64Url and hex turn them into text. ensureTls loads
 * or creates the authority, then reissues the server certificate when needed. publishCertificate
 * reads the authority's certificate, so ensureTls has to have created it first.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace mingtu {

namespace fs = std::filesystem;

std::string randomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("random source failed");
    return out;
}

std::string sha256(const std::string &data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1) throw std::runtime_error("sha256 failed");
    return std::string(reinterpret_cast<char *>(md), len);
}

// Emits no '=' padding, so 32 bytes become 43 characters rather than 44. The last two symbols of
// the table stand in for '+' and '/', which have a meaning in URLs.
std::string base64Url(const std::string &data) {
    static const char *tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += tbl[v & 63];
    }
    // One byte left over fills two symbols, padded with four zero bits: 'M' (0x4D) gives 19 and
    // 16, so "TQ". Two bytes left over give three symbols.
    if (i + 1 == data.size()) {
        const unsigned v = p[i] << 16;
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
    } else if (i + 2 == data.size()) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
    }
    return out;
}

std::string hex(const std::string &data) {
    static const char *d = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes; 0xAF gives 10 and
    // 15, so "af".
    for (unsigned char c : data) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string pbkdf2(const std::string &password, const std::string &salt, int iterations) {
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), 32, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("pbkdf2 failed");
    return out;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not tell
// how much of a secret matched. A length mismatch returns early.
bool constantTimeEqual(const std::string &a, const std::string &b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

struct Del {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(FILE *f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, Del>;
using Cert = std::unique_ptr<X509, Del>;
using File = std::unique_ptr<FILE, Del>;

void check(int ok, const char *what) {
    if (ok != 1) throw std::runtime_error(std::string("certificate setup failed: ") + what);
}

File openFile(const fs::path &p, const char *mode) {
    File f(std::fopen(p.c_str(), mode));
    if (!f) throw std::runtime_error("cannot open " + p.string());
    return f;
}

Key newKey() {
    Key k(EVP_EC_gen("P-256"));
    if (!k) throw std::runtime_error("key generation failed");
    return k;
}

// The context lets OpenSSL derive values from the certificates: "hash" needs the subject's public
// key in place, and "keyid" takes the issuer's key identifier. X509_add_ext stores a copy, so ext
// is freed here.
void addExt(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With a null issuer the certificate names itself as issuer, and issuerKey must then be its own
// key; this makes the authority. Otherwise the result is a server certificate signed by the
// issuer.
Cert makeCert(EVP_PKEY *key, const char *cn, X509 *issuer, EVP_PKEY *issuerKey, long days) {
    Cert c(X509_new());
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    check(X509_set_version(c.get(), 2), "version");
    const std::string serial = randomBytes(16);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(serial.data()), 15, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
    BN_free(bn);
    // Starting an hour back lets clients with a slightly slow clock accept a new certificate.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), days * 86400L);
    check(X509_set_pubkey(c.get(), key), "public key");
    X509_NAME *name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Mingtu local server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    X509 *iss = issuer ? issuer : c.get();
    check(X509_set_issuer_name(c.get(), X509_get_subject_name(iss)), "issuer");
    addExt(c.get(), iss, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExt(c.get(), iss, NID_authority_key_identifier, "keyid:always");
        addExt(c.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        addExt(c.get(), iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExt(c.get(), iss, NID_ext_key_usage, "serverAuth");
        // Modern clients match the host against these names and not the CN, so a host missing here
        // is refused.
        addExt(c.get(), iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    } else {
        addExt(c.get(), iss, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExt(c.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (X509_sign(c.get(), issuerKey, EVP_sha256()) <= 0) throw std::runtime_error("certificate signing failed");
    return c;
}

void writeKey(const fs::path &p, EVP_PKEY *k) {
    const fs::path tmp = p.string() + ".tmp";
    {
        // The mode is narrowed to the owner while the file is still empty, and the block closes
        // it, flushing the key, before the rename.
        File f = openFile(tmp, "wb");
        ::fchmod(fileno(f.get()), 0600);
        check(PEM_write_PrivateKey(f.get(), k, nullptr, nullptr, 0, nullptr, nullptr), "write key");
    }
    fs::rename(tmp, p);
}

void writeCert(const fs::path &p, X509 *c) {
    const fs::path tmp = p.string() + ".tmp";
    {
        File f = openFile(tmp, "wb");
        check(PEM_write_X509(f.get(), c), "write certificate");
    }
    fs::rename(tmp, p);
}

Key readKey(const fs::path &p) {
    File f = openFile(p, "rb");
    Key k(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
    if (!k) throw std::runtime_error("unreadable key " + p.string());
    return k;
}

Cert readCert(const fs::path &p) {
    File f = openFile(p, "rb");
    Cert c(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
    if (!c) throw std::runtime_error("unreadable certificate " + p.string());
    return c;
}

// Counts whole days: 29 days and 23 hours left gives 29, which is within 30. An expired
// certificate or an unreadable date also returns true, so both lead to renewal.
bool expiresWithin(X509 *c, int days) {
    int pday = 0, psec = 0;
    if (ASN1_TIME_diff(&pday, &psec, nullptr, X509_get0_notAfter(c)) != 1) return true;
    return pday < days;
}

}  // namespace

TlsFiles ensureTls(const fs::path &dir) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    TlsFiles f{dir / "ca.pem", dir / "ca-key.pem", dir / "server.pem", dir / "server-key.pem"};
    Key caKey;
    Cert ca;
    // The authority's key and certificate are useful only as a pair, so one missing file replaces
    // both. Removing the old server certificate forces a new one under the new authority.
    if (!fs::exists(f.caCert) || !fs::exists(f.caKey)) {
        caKey = newKey();
        ca = makeCert(caKey.get(), "Mingtu local certificate authority", nullptr, caKey.get(), 3650);
        writeKey(f.caKey, caKey.get());
        writeCert(f.caCert, ca.get());
        fs::remove(f.cert);
    } else {
        caKey = readKey(f.caKey);
        ca = readCert(f.caCert);
    }
    bool renew = !fs::exists(f.cert) || !fs::exists(f.key);
    if (!renew) {
        Cert cur = readCert(f.cert);
        // Authorities made here share one name, so it is the key identifier set in makeCert that
        // shows whether the certificate came from this one.
        renew = expiresWithin(cur.get(), 30) || X509_check_issued(ca.get(), cur.get()) != X509_V_OK;
    }
    if (renew) {
        Key key = newKey();
        Cert cert = makeCert(key.get(), "127.0.0.1", ca.get(), caKey.get(), 397);
        writeKey(f.key, key.get());
        writeCert(f.cert, cert.get());
    }
    return f;
}

void publishCertificate(const fs::path &caCert, const fs::path &to) {
    Cert ca = readCert(caCert);
    if (to.has_parent_path()) fs::create_directories(to.parent_path());
    const fs::path tmp = to.string() + ".tmp";
    {
        File f = openFile(tmp, "wb");
        check(PEM_write_X509(f.get(), ca.get()), "write certificate");
    }
    // The mode is set before the rename, so others can read the file from the moment it appears
    // under its final name.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    fs::rename(tmp, to);
}

}  // namespace mingtu
