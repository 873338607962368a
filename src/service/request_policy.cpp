/*
 * Judges a request by comparing its header text with the service's own names, and adds the
 * browser-facing restrictions to replies. refusal_for builds on is_own_origin, which strips the
 * scheme and leaves the rest to is_own_host, so both headers follow one rule for name and port.
 * The two functions that change replies work on the same header list, and forbid_framing extends a
 * policy that mark_user_file has already put there.
 */
#include "service/request_policy.h"

#include <algorithm>

namespace mirval {

namespace {

// Header values are ASCII where they can match at all, so an ASCII fold is
// enough (and a Unicode one would let look-alike letters through).
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Compared as unsigned: where char is signed, each byte from 0x80 up would be negative and
    // pass for a control below 0x20.
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      // Such a byte is a control only after 0xC2: "À" is 0xC3 0x80 and must pass.
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Another site, or another port of this machine.
bool is_foreign_site(std::string_view site) {
  return equals_ignoring_case(site, "cross-site") || equals_ignoring_case(site, "same-site");
}

void add_header(Response& response, std::string name, std::string value) {
  response.headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace

// The port has to be spelled out: with port 8080, "LOCALHOST:8080" matches, while "localhost" and
// "localhost:80" do not.
bool is_own_host(std::string_view host, unsigned short port) {
  const std::string suffix = ":" + std::to_string(port);
  return equals_ignoring_case(host, "127.0.0.1" + suffix) ||
         equals_ignoring_case(host, "localhost" + suffix);
}

bool is_own_origin(std::string_view origin, unsigned short port) {
  constexpr std::string_view scheme = "http://";
  return origin.size() > scheme.size() &&
         equals_ignoring_case(origin.substr(0, scheme.size()), scheme) &&
         is_own_host(origin.substr(scheme.size()), port);
}

std::optional<Response> refusal_for(const RequestHead& head, unsigned short port) {
  if (head.hosts.size() > 1) return text_reply(400, "Bad Request: more than one Host header.");
  // HTTP/1.0 has no mandatory Host, so version 10 without one goes on, and the Host loop below has
  // nothing to check.
  if (head.hosts.empty() && head.version >= 11)
    return text_reply(400, "Bad Request: no Host header.");
  if (has_control_character(head.path)) {
    return text_reply(400, "Bad Request: the path holds a control character.");
  }
  for (const std::string& host : head.hosts) {
    if (!is_own_host(host, port)) return text_reply(403, "Forbidden: unknown host.");
  }
  for (const std::string& origin : head.origins) {
    if (!is_own_origin(origin, port)) return text_reply(403, "Forbidden: cross-origin request.");
  }
  // One foreign value among several is enough; without the header this is false.
  bool foreign = std::any_of(head.fetch_sites.begin(), head.fetch_sites.end(),
                             [](const std::string& site) { return is_foreign_site(site); });
  if (foreign) {
    // Another site may link to the page itself, and nothing else.
    bool opens_the_page = head.path == "/" && equals_ignoring_case(head.fetch_mode, "navigate") &&
                          equals_ignoring_case(head.fetch_dest, "document");
    // Both fetch headers must agree: a foreign frame showing "/" sends "navigate" with the
    // destination "iframe" and is refused here.
    if (!opens_the_page) return text_reply(403, "Forbidden: cross-site request.");
  }
  return std::nullopt;
}

void forbid_framing(Response& response) {
  auto find = [&response](std::string_view name) {
    return std::find_if(response.headers.begin(), response.headers.end(),
                        [name](const auto& header) {
                          return equals_ignoring_case(header.first, name);
                        });
  };
  if (find("X-Frame-Options") == response.headers.end())
    add_header(response, "X-Frame-Options", "DENY");
  // Looked up only now, because adding X-Frame-Options may reallocate the header list and would
  // invalidate an iterator taken earlier.
  auto csp = find("Content-Security-Policy");
  if (csp == response.headers.end()) {
    add_header(response, "Content-Security-Policy", "frame-ancestors 'none'");
  } else if (csp->second.find("frame-ancestors") == std::string::npos) {
    // Joined to the existing policy, so "sandbox" becomes "sandbox; frame-ancestors 'none'". A
    // policy that already names frame-ancestors is left as it is.
    csp->second += "; frame-ancestors 'none'";
  }
}

void mark_user_file(Response& response) {
  add_header(response, "Content-Security-Policy", "sandbox");
  add_header(response, "X-Content-Type-Options", "nosniff");
}

}  // namespace mirval
