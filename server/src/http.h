// The request a handler reads and the answer it fills in, with no network library behind them. The
// connection layer (http_server.cpp) builds a Request from the wire and writes the Response back; the
// member names are the ones the handlers have always called.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mingtu::api {

// Header names compare without regard to case.
struct NoCaseLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Headers = std::multimap<std::string, std::string, NoCaseLess>;

struct Request {
    std::string method;  // as sent: GET, HEAD, POST, ...
    std::string target;  // the request target as sent, query included
    std::string path;    // the target's path, percent-decoded ('+' stays '+')
    Headers headers;
    std::multimap<std::string, std::string> params;  // the query, decoded ('+' is a space)
    std::string body;

    bool has_header(std::string_view key) const { return headers.find(key) != headers.end(); }
    // The first value of a header, or an empty text.
    std::string get_header_value(std::string_view key) const;
    bool has_param(const std::string &key) const { return params.count(key) > 0; }
    // The first value of a query parameter, or an empty text.
    std::string get_param_value(const std::string &key) const;
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;

    void set_header(const std::string &key, std::string value);
    void set_content(std::string content, const std::string &contentType);
    std::string get_header_value(std::string_view key) const;
};

// ---- pieces of the wire format, kept apart from the connections so they can be read on their own

// Percent-decoding of %XX (any other '%' stays as it is); with plusIsSpace a '+' becomes a space.
std::string decodeUrl(std::string_view text, bool plusIsSpace);
// Splits a target into Request::path and Request::params.
void splitTarget(std::string_view target, Request &req);

// One byte range of a body of `size` bytes, first and last included.
struct ByteRange {
    uint64_t first = 0, last = 0;
};
// What a Range header asks of a body of `size` bytes. Only a single range is served: a header that
// is malformed, names another unit or lists several ranges is answered with the whole body
// (RFC 9110 lets a server ignore Range); a single range that starts past the end is unsatisfiable.
struct RangeAsked {
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    ByteRange range;
};
RangeAsked rangeOf(std::string_view header, uint64_t size);

// The reason phrase of a status code ("Not Found").
const char *reasonOf(int status);

}  // namespace mingtu::api
