#include "platform/net/http_rules.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace net {

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool loopback_host(std::string_view host) {
    if (ascii_iequal(host, "localhost")) return true;
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner(host.substr(1, host.size() - 2));
        in6_addr v6{};
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    }
    return false;
}

std::string encode_form(const Form& form) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    auto put = [&out](std::string_view text) {
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (std::isalnum(b) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
                out += c;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[b >> 4];
                out += hex[b & 0xF];
            }
        }
    };
    for (const FormField& field : form) {
        if (!out.empty()) out += '&';
        put(field.name);
        out += '=';
        put(field.value);
    }
    return out;
}

std::string refuse_scheme_host(std::string_view scheme, std::string_view host) {
    if (ascii_iequal(scheme, "https")) return {};
    if (ascii_iequal(scheme, "http")) {
        if (loopback_host(host)) return {};
        return "plain http to " + std::string(host) + " is refused: only https, or http to a loopback address";
    }
    return "the scheme \"" + std::string(scheme) + "\" is refused: only https, or http to a loopback address";
}

}  // namespace net
