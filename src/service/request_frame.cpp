/*
 * Turns a Beast request into two plain structs: a RequestHead for the policy and, once refusal_for
 * has let it through, a Request for the router. The checks run in a fixed order (policy, UTF-8
 * path, NUL in the query) and the first to fail gives the reply, so a handler runs only after all
 * of them. Nothing is kept between calls.
 */
#include "service/request_frame.h"

#include "platform/utf8_text.h"
#include "service/params.h"
#include "service/request_policy.h"

namespace mirval {

namespace http = boost::beast::http;

namespace {

// Collects repeated headers too, so that the policy can refuse a request for its second Host or
// Origin.
std::vector<std::string> values_of(const HttpRequest& request, std::string_view name) {
  std::vector<std::string> out;
  for (auto [it, end] = request.equal_range(name); it != end; ++it) out.emplace_back(it->value());
  return out;
}

std::string first_value_of(const HttpRequest& request, std::string_view name) {
  auto field = request.find(name);
  return field == request.end() ? std::string() : std::string(field->value());
}

}  // namespace

Response answer_request(const Router& router, const HttpRequest& request, unsigned short port) {
  std::string_view target = request.target();
  // Split before decoding, so an encoded question mark stays in the path: "/a%3Fb?x=1" gives the
  // path "/a?b" and the query "x=1".
  std::size_t q = target.find('?');

  RequestHead head;
  head.version = request.version();
  head.path = percent_decode(target.substr(0, q), false);
  head.hosts = values_of(request, "Host");
  head.origins = values_of(request, "Origin");
  head.fetch_sites = values_of(request, "Sec-Fetch-Site");
  head.fetch_mode = first_value_of(request, "Sec-Fetch-Mode");
  head.fetch_dest = first_value_of(request, "Sec-Fetch-Dest");
  if (std::optional<Response> refusal = refusal_for(head, port)) return std::move(*refusal);
  if (!is_valid_utf8(head.path)) return text_reply(400, "Bad Request: the path is not UTF-8.");

  Request routed;
  routed.method = std::string(request.method_string());
  routed.path = std::move(head.path);
  if (q != std::string_view::npos) {
    // Stays percent-encoded for the handlers; the decoded copy below serves the NUL check alone.
    routed.query = std::string(target.substr(q + 1));
    // No file name, folder or value of ours holds a NUL, and one cut short
    // at it would name another: refused before any route sees it.
    if (percent_decode(routed.query, true).find('\0') != std::string::npos) {
      return text_reply(400, "Bad Request: the query holds a NUL character.");
    }
  }
  routed.content_type = first_value_of(request, "Content-Type");
  routed.if_none_match = first_value_of(request, "If-None-Match");
  routed.body = request.body();
  return router.dispatch(routed);
}

}  // namespace mirval
