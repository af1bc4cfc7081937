#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarind {

// Whether `head` holds a request head up to its empty line.
bool RequestHeadComplete(std::string_view head);

// The answer to a plain-HTTP request that reached the HTTPS port: "301 Moved
// Permanently" to the same document at https://, on the host the request
// named (its port kept, else the server's port), or on the server's own
// address when it named none or one that is no host name. Nothing when
// `head` is no HTTP request.
std::optional<std::string> RedirectToHttps(std::string_view head, std::string_view serverAddress, int serverPort);

}  // namespace lumarind
