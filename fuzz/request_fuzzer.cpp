// The request path without sockets: the input is the bytes a client sends,
// parsed by Beast with the listener's limits, then the request policy, the
// path's decoding, routing, the three parameter rules and both JSON text
// forms, as the listener does for every request.

#include <algorithm>
#include <cstdint>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include "fuzz_input.h"
#include "json/json_text.h"
#include "platform/utf8_text.h"
#include "routes/front_end.h"
#include "service/http_server.h"
#include "service/params.h"
#include "service/request_frame.h"

namespace {

namespace http = boost::beast::http;
using mirval::fuzz::check;
using Json = nlohmann::ordered_json;

const std::vector<mirval::ParamSpec> kParams{{"path", ""}, {"sort", "date"}, {"degrees", 90}};

// Every value that a rule reads goes out in both text forms, and the reply
// form reads back as the same values: it is pure ASCII, and so is JSON.
mirval::Response echo(const mirval::ParamValues& values) {
  Json all = Json::array();
  for (const Json& value : values) all.push_back(value);
  std::string reply = mirval::reply_json_text(all);
  for (char c : reply) check(c >= 0x20 && c <= 0x7E);
  check(mirval::parse_json(reply) == all);
  std::string settings = mirval::settings_json_text(Json{{"values", all}});
  check(mirval::is_valid_utf8(settings));
  return mirval::json_reply(std::move(reply));
}

const mirval::Router& router() {
  static const mirval::Router* table = new mirval::Router({
      {"/", {"GET"}, [](const mirval::Request&) { return mirval::text_reply(200, "index"); }},
      // A program folder that does not exist: names are still resolved and
      // checked against it, and every file is missing.
      {mirval::kCatchAllPattern,
       {"GET"},
       [](const mirval::Request& r) {
         return mirval::static_assets(mirval::PathStyle::posix, mirval::catch_all_filename(r),
                                      "/nonexistent/mirval-fuzz/program");
       }},
      {"/api/subdirs",
       {"GET"},
       [](const mirval::Request& r) { return echo(mirval::query_parameters(r, kParams)); }},
      {"/api/load-folder",
       {"GET", "POST"},
       [](const mirval::Request& r) { return echo(mirval::query_then_body(r, kParams)); }},
      {"/api/rotate",
       {"POST"},
       [](const mirval::Request& r) { return echo(mirval::body_parameters(r, kParams)); }},
  });
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mirval::ServerLimits limits;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
  parser.body_limit(limits.body_limit);
  parser.eager(true);

  boost::beast::error_code ec;
  boost::asio::const_buffer input(data, size);
  while (input.size() > 0 && !parser.is_done()) {
    std::size_t used = parser.put(input, ec);
    if (ec == http::error::need_more) break;
    if (ec) return 0;  // the listener answers 400 or 413 itself
    input += used;
  }
  // The end of a connection that sent nothing is no request: the listener
  // closes it unanswered. Beast's parser takes an end only after some bytes.
  if (!parser.got_some()) return 0;
  if (!parser.is_done()) {
    ec = {};
    parser.put_eof(ec);
    if (ec || !parser.is_done()) return 0;
  }

  mirval::Response reply = mirval::answer_request(router(), parser.get(), mirval::PORT);
  check(!reply.pending);
  const unsigned allowed[] = {200, 400, 403, 404, 405, 500};
  check(std::find(std::begin(allowed), std::end(allowed), reply.status) != std::end(allowed));
  return 0;
}
