// Secrets: random values, hashes, password hashing, and the local certificate authority.
#pragma once

#include <filesystem>
#include <string>

namespace mingtu {

std::string randomBytes(size_t n);
std::string sha256(const std::string &data);
std::string base64Url(const std::string &data);
std::string hex(const std::string &data);
// PBKDF2-HMAC-SHA256, 32-byte result.
std::string pbkdf2(const std::string &password, const std::string &salt, int iterations);
bool constantTimeEqual(const std::string &a, const std::string &b);

struct TlsFiles {
    std::filesystem::path caCert, caKey, cert, key;
};
// Creates the private authority and a server certificate for 127.0.0.1 and localhost when missing
// (and renews the server certificate when it is close to expiry).
TlsFiles ensureTls(const std::filesystem::path &tlsDir);
// Copies the authority's certificate (public; never its key) to `to`, readable by every user, so
// that applications on this machine can trust the server. Written whole: a reader never sees half.
void publishCertificate(const std::filesystem::path &caCert, const std::filesystem::path &to);

}  // namespace mingtu
