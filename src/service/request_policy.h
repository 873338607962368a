#pragma once

// Which requests may reach the routes, and the headers that keep the
// service's pages and the user's files from being used by other sites.
//
// The API lists, reads, turns and deletes the user's files, so a page on any
// other site must not reach it: not through DNS rebinding (Host), not
// through a cross-site form or fetch (Origin, Sec-Fetch-Site), not by
// framing the page (X-Frame-Options, frame-ancestors), and not by opening a
// user's .html or scripted .svg file as a page of this origin (the sandbox
// of user files). Pure functions, so the policy is tested as a table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/http_types.h"

namespace mirval {

// 127.0.0.1 or localhost (any letter case) followed by ":" and `port`.
bool is_own_host(std::string_view host, unsigned short port);
// The service's own origin: "http://" and an own host.
bool is_own_origin(std::string_view origin, unsigned short port);

// The request line and the headers the policy looks at, each header with
// every value it was sent with. Every member has an initialiser, so a
// designated initialiser may name only the few it needs.
struct RequestHead {
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  std::string path{};     // percent-decoded
  std::vector<std::string> hosts{};
  std::vector<std::string> origins{};
  std::vector<std::string> fetch_sites{};  // Sec-Fetch-Site
  std::string fetch_mode{};                // Sec-Fetch-Mode (the first one)
  std::string fetch_dest{};                // Sec-Fetch-Dest (the first one)
};

// The refusal for a request that may not reach the routes, or nullopt:
//   400  more than one Host; no Host in HTTP/1.1; a control character
//        (U+0000 to U+001F, U+007F to U+009F) in the path
//   403  a Host or an Origin that is not this service's (every one of them
//        must be); a Sec-Fetch-Site of "cross-site" or "same-site" except for
//        a top-level navigation to "/" (mode "navigate", dest "document")
// A request without Origin or fetch metadata (curl, scripts) passes.
std::optional<Response> refusal_for(const RequestHead& head, unsigned short port);

// Headers of every reply: no other site may frame the page.
void forbid_framing(Response& response);

// Headers of a reply that carries a user's file (the image stream, the
// thumbnails): a document opened from it runs in a sandbox with an opaque
// origin, so its script can reach nothing of the service, and the browser
// takes the type as given. <img> display is unchanged.
void mark_user_file(Response& response);

}  // namespace mirval
