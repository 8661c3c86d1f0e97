/*
 * Turns pieces of HTTP text into values and back, without any socket. The connection layer fills
 * the headers and calls splitTarget, which decodes path and query for the handler; after the
 * handler, rangeOf decides which bytes of a 200 answer are sent and reasonOf supplies the status
 * line's phrase. Malformed input raises no error here: a bad escape stays as text and a bad range
 * means the whole body. The functions share no state, so workers and event loops can call them at
 * once.
 */
#include "http.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace mingtu::api {

namespace {

// std::tolower is undefined for negative values, which a plain char above 127 may be, hence the
// cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only, no sign, no overflow.
std::optional<uint64_t> digits(std::string_view s) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number above 18446744073709551615 sets ec and gives no value, instead of wrapping round to
    // a small one.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A missing header and an empty one look the same here; has_header tells them apart.
std::string firstOf(const Headers &h, std::string_view key) {
    const auto it = h.find(key);
    return it == h.end() ? std::string() : it->second;
}

}  // namespace

// Two names are equal when neither sorts before the other, so "Content-Type" finds "content-type".
// Lookup, insertion and erase in Headers all go through this order.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower(x) < lower(y); });
}

std::string Request::get_header_value(std::string_view key) const { return firstOf(headers, key); }

std::string Request::get_param_value(const std::string &key) const {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

void Response::set_header(const std::string &key, std::string value) {
    // Erases each entry of that name in any case, so setting replaces and never adds a second
    // line. A header that must appear twice has to be put into headers directly.
    headers.erase(key);
    headers.emplace(key, std::move(value));
}

void Response::set_content(std::string content, const std::string &contentType) {
    body = std::move(content);
    set_header("Content-Type", contentType);
}

std::string Response::get_header_value(std::string_view key) const { return firstOf(headers, key); }

std::string decodeUrl(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two characters after the '%', so "%4" at the end stays as it is. "%41" gives 4 *
        // 16 + 1 = 65, an 'A'. The result is not decoded again: "%2541" becomes "%41".
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // Only a literal '+' gets here; one written as %2B was added above and stays a plus.
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

void splitTarget(std::string_view target, Request &req) {
    const size_t q = target.find('?');
    // The target is cut before it is decoded, so a %3F in the path becomes a '?' there and does
    // not start the query. Without a '?' the whole target is the path.
    req.path = decodeUrl(target.substr(0, q), false);
    req.params.clear();
    if (q == std::string_view::npos) return;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        const std::string key = decodeUrl(pair.substr(0, eq), true);
        if (key.empty()) continue;
        // Only the first '=' separates, and repeated keys are all kept: "a=1&a=b=c&d" gives a
        // twice, with "1" and "b=c", and d with an empty value. Here too decoding comes after the
        // cutting, so %26 and %3D can stand inside a value.
        req.params.emplace(key, eq == std::string_view::npos ? std::string() : decodeUrl(pair.substr(eq + 1), true));
    }
}

RangeAsked rangeOf(std::string_view header, uint64_t size) {
    RangeAsked whole;
    header = trimmed(header);
    const size_t eq = header.find('=');
    if (eq == std::string_view::npos) return whole;
    std::string unit(trimmed(header.substr(0, eq)));
    std::transform(unit.begin(), unit.end(), unit.begin(), lower);
    if (unit != "bytes") return whole;
    const std::string_view spec = trimmed(header.substr(eq + 1));
    if (spec.find(',') != std::string_view::npos) return whole;  // several ranges: the whole body, never a multipart answer
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view a = trimmed(spec.substr(0, dash)), b = trimmed(spec.substr(dash + 1));
    RangeAsked out;
    if (a.empty()) {  // the last N bytes
        const auto n = digits(b);
        if (!n) return whole;
        // Has to come before the subtraction below, as size - 1 would wrap round for an empty
        // body.
        if (*n == 0 || size == 0) return {RangeAsked::Unsatisfiable, {}};
        // For 1000 bytes, "bytes=-200" gives 800 to 999; asking for the last 5000 is cut to 0 to
        // 999.
        out.range = {size - std::min(*n, size), size - 1};
    } else {
        const auto first = digits(a);
        // An open end becomes the largest number and is cut to the body's last byte below:
        // "bytes=900-" of 1000 bytes gives 900 to 999.
        const auto last = b.empty() ? std::optional<uint64_t>(UINT64_MAX) : digits(b);
        // A reversed range such as "500-100" counts as malformed, not as unsatisfiable.
        if (!first || !last || *last < *first) return whole;
        // Also catches an empty body, where each start is past the end, so size - 1 below cannot
        // wrap.
        if (*first >= size) return {RangeAsked::Unsatisfiable, {}};
        out.range = {*first, std::min(*last, size - 1)};
    }
    out.kind = RangeAsked::Part;
    return out;
}

const char *reasonOf(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A status not listed still gets a phrase from its class, so 302 gives "Redirect".
    default: return status < 300 ? "OK" : status < 400 ? "Redirect" : status < 500 ? "Client Error" : "Server Error";
    }
}

}  // namespace mingtu::api
