#pragma once

// One complete HTTP request turned into the service's answer, without
// sockets: the request policy (Host, Origin, fetch metadata, the path's
// characters), the percent-decoded path, a query holding no NUL (%00 is
// answered 400), then the route table. The listener
// calls it for every request, and the request fuzzer drives it with parsed
// bytes. The reply to a HEAD request still holds its body here.

#include <string_view>
#include <type_traits>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "service/router.h"

// Beast speaks std::string_view throughout the service: the build defines
// BOOST_BEAST_USE_STD_STRING_VIEW for the service and every target above it.
static_assert(std::is_same_v<boost::beast::string_view, std::string_view>,
              "build with BOOST_BEAST_USE_STD_STRING_VIEW defined");

namespace mirval {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

Response answer_request(const Router& router, const HttpRequest& request, unsigned short port);

}  // namespace mirval
