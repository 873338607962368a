// Which requests may reach the routes: single Host and Origin values as a
// table, then doubled and missing headers, fetch metadata and the path's
// characters; and the headers that keep pages and files from other sites.

#include <gtest/gtest.h>

#include "service/request_policy.h"

namespace mirval {
namespace {

// Checks the rules that admit or refuse a request, using request heads built by hand and no
// socket. is_own_host and is_own_origin judge one value against a port, while refusal_for judges a
// whole head and returns either a refusing Response or nothing. The tables write "nothing" as
// status 0. The last test turns to replies and reads back the headers that mark_user_file and
// forbid_framing put on them.
constexpr unsigned short kPort = 53830;

// Apart from letter case the text must match exactly, port included. Near misses show this: 5383
// is only a prefix of the port, 053830 is the same number written differently, and a trailing dot
// names the same host to a resolver, yet all three are refused.
TEST(RequestPolicy, OwnHosts) {
  struct Case {
    std::string host;
    bool own;
  } cases[] = {
      {"127.0.0.1:53830", true},
      {"localhost:53830", true},
      {"LocalHost:53830", true},
      {"127.0.0.1", false},  // the port is part of the name
      {"localhost", false},
      {"127.0.0.1:53831", false},
      {"127.0.0.1:5383", false},
      {"127.0.0.1:053830", false},
      {"127.0.0.1:53830.", false},
      {"localhost.:53830", false},
      {"127.0.0.2:53830", false},
      {"[::1]:53830", false},  // the service listens on IPv4 alone
      {"0.0.0.0:53830", false},
      {"evil.example:53830", false},
      {"127.0.0.1.evil.example:53830", false},
      {"localhost:53830@evil.example", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_host(c.host, kPort), c.own) << c.host;
  // The port comes from the argument and is not tied to the constant above.
  EXPECT_TRUE(is_own_host("127.0.0.1:8080", 8080));
}

// Scheme, host and port must all match, with letter case ignored. The https row fails on its
// scheme alone, the row with port 1 on its port alone, and the bare host and port on the lack of a
// scheme.
TEST(RequestPolicy, OwnOrigins) {
  struct Case {
    std::string origin;
    bool own;
  } cases[] = {
      {"http://127.0.0.1:53830", true},
      {"http://localhost:53830", true},
      {"HTTP://LOCALHOST:53830", true},
      {"https://127.0.0.1:53830", false},
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:1", false},
      {"http://127.0.0.1:53830/", false},  // an origin has no path
      {"http://evil.example", false},
      {"http://evil.example:53830", false},
      {"null", false},  // sandboxed documents, file: pages, redirects
      {"127.0.0.1:53830", false},
      {"http://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_origin(c.origin, kPort), c.own) << c.origin;
}

// The number of Host headers is judged apart from their values: two are a 400 even when equal, and
// also when the second is foreign, while a single foreign one is a 403. Origin may repeat, but one
// foreign value refuses the request wherever it stands in the list.
TEST(RequestPolicy, EveryHostAndOriginMustPassAndHostIsRequiredOnce) {
  const std::string own_host = "127.0.0.1:53830", own_origin = "http://127.0.0.1:53830";
  struct Case {
    const char* what;
    RequestHead head;
    unsigned status;  // 0: passes
  } cases[] = {
      {"own host", {.hosts = {own_host}}, 0},
      {"own host and origin", {.hosts = {own_host}, .origins = {own_origin}}, 0},
      {"HTTP/1.0 without Host", {.version = 10}, 0},
      {"HTTP/1.1 without Host", {.version = 11}, 400},
      {"two own hosts", {.hosts = {own_host, own_host}}, 400},
      {"own host, then a foreign one", {.hosts = {own_host, "evil.example"}}, 400},
      {"HTTP/1.0 with two hosts", {.version = 10, .hosts = {own_host, own_host}}, 400},
      {"foreign host", {.hosts = {"evil.example:53830"}}, 403},
      {"own origin, then a foreign one",
       {.hosts = {own_host}, .origins = {own_origin, "http://evil.example"}},
       403},
      {"foreign origin, then own",
       {.hosts = {own_host}, .origins = {"http://evil.example", own_origin}},
       403},
      {"two own origins",
       {.hosts = {own_host}, .origins = {own_origin, "http://localhost:53830"}},
       0},
  };
  for (const auto& c : cases) {
    std::optional<Response> refusal = refusal_for(c.head, kPort);
    // Mapping "no refusal" to 0 lets one comparison cover both outcomes and print the actual
    // status on a mismatch.
    EXPECT_EQ(refusal ? refusal->status : 0u, c.status) << c.what;
  }
}

// A request from another site passes only when three things hold together: the path is "/", the
// mode is navigate and the destination is document. Changing one of them gives 403, as the iframe
// and /index.html rows show. Site values are compared without regard to case, and one cross-site
// value among several is enough to refuse.
TEST(RequestPolicy, OtherSitesMayOnlyOpenThePage) {
  struct Case {
    std::string path;
    std::vector<std::string> sites;
    std::string mode, dest;
    unsigned status;
  } cases[] = {
      {"/api/initial-folder", {}, "", "", 0},  // curl and other tools
      {"/api/initial-folder", {"same-origin"}, "cors", "empty", 0},
      {"/", {"none"}, "navigate", "document", 0},  // the app window, a typed address
      {"/image-stream", {"none"}, "navigate", "document", 0},
      {"/", {"cross-site"}, "navigate", "document", 0},  // a link to the page
      {"/", {"same-site"}, "navigate", "document", 0},
      {"/", {"cross-site"}, "navigate", "iframe", 403},  // framing
      {"/", {"cross-site"}, "no-cors", "image", 403},
      {"/index.html", {"cross-site"}, "navigate", "document", 403},
      {"/image-stream", {"cross-site"}, "navigate", "document", 403},
      {"/image-stream", {"cross-site"}, "no-cors", "image", 403},  // probing files with <img>
      {"/image-stream", {"same-site"}, "no-cors", "image", 403},   // another port of this machine
      {"/api/load-folder", {"cross-site"}, "navigate", "document", 403},  // a form
      {"/api/load-folder", {"Cross-Site"}, "cors", "empty", 403},
      {"/api/load-folder", {"same-origin", "cross-site"}, "cors", "empty", 403},
  };
  for (const auto& c : cases) {
    // Version 10 lets a head without Host through, so a refusal here can come only from the fetch
    // metadata. With version 11 the rows would end in 400 for the lack of a Host.
    RequestHead head{.version = 10,
                     .path = c.path,
                     .fetch_sites = c.sites,
                     .fetch_mode = c.mode,
                     .fetch_dest = c.dest};
    std::optional<Response> refusal = refusal_for(head, kPort);
    // back() must not be called on an empty vector, hence the dash for rows without a site.
    EXPECT_EQ(refusal ? refusal->status : 0u, c.status)
        << c.path << " " << (c.sites.empty() ? "-" : c.sites.back()) << " " << c.mode << " "
        << c.dest;
  }
}

// The check has to decode UTF-8 and cannot go byte by byte: the "ğ" in the second row is C4 9F,
// and 9F taken alone would look like a C1 control. The NUL row gives its length, 11 + 1 + 4 = 16,
// because a string made from the bare literal would end at the NUL.
TEST(RequestPolicy, ControlCharactersInThePathAre400) {
  struct Case {
    std::string path;
    unsigned status;
  } cases[] = {
      {"/index.html", 0},
      {"/Fotoğraflar/çizim 1.png", 0},
      {std::string("/index.html\0.png", 16), 400},
      {"/a\nb", 400},
      {"/a\rb", 400},
      {"/a\tb", 400},
      {"/a\x7f", 400},
      {"/a\xc2\x85", 400},  // U+0085, a C1 control
      {"/a\xc2\xa0", 0},    // U+00A0 is a blank, not a control
  };
  for (const auto& c : cases) {
    std::optional<Response> refusal = refusal_for({.version = 10, .path = c.path}, kPort);
    EXPECT_EQ(refusal ? refusal->status : 0u, c.status) << c.path;
  }
}

// Joins the values of all headers with exactly this name, so a doubled one would read "DENY |
// DENY" and fail the comparison. An absent header gives the empty string.
std::string header(const Response& r, const std::string& name) {
  std::string out;
  for (const auto& [n, v] : r.headers) {
    if (n == name) out += (out.empty() ? "" : " | ") + v;
  }
  return out;
}

TEST(RequestPolicy, NoReplyMayBeFramedAndUserFilesRunSandboxed) {
  Response page = text_reply(200, "x");
  forbid_framing(page);
  EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");
  EXPECT_EQ(header(page, "Content-Security-Policy"), "frame-ancestors 'none'");

  Response file = text_reply(200, "<html><script>fetch('/api/initial-folder')</script>");
  mark_user_file(file);
  // Runs after mark_user_file has set its sandbox policy; the framing rule must join that policy
  // in the same header and not overwrite it.
  forbid_framing(file);
  forbid_framing(file);  // the listener may see a reply twice; nothing doubles
  EXPECT_EQ(header(file, "Content-Security-Policy"), "sandbox; frame-ancestors 'none'");
  EXPECT_EQ(header(file, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(file, "X-Frame-Options"), "DENY");
}

}  // namespace
}  // namespace mirval
