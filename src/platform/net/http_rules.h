#pragma once
// What both forms of the HTTP client (libcurl's, and the browser's fetch) share: which hosts are
// this machine, and which scheme may go to which host.

#include <string>
#include <string_view>

#include "platform/net/http.h"

namespace net {

/// ASCII letters compared without case.
[[nodiscard]] bool ascii_iequal(std::string_view a, std::string_view b);
/// "localhost", an address of 127.0.0.0/8, or "[::1]".
[[nodiscard]] bool loopback_host(std::string_view host);
/// refuse_url's verdict on a URL already split into its scheme and host.
[[nodiscard]] std::string refuse_scheme_host(std::string_view scheme, std::string_view host);

}  // namespace net
