#pragma once

// The route table and the matching of a request to one route.
//
// Exact paths win over the catch-all "/<filename:path>", whatever the order
// of the table; HEAD is answered by the GET routes; a path without a route
// for the method gets 405 with an Allow header. A failure that escapes a
// handler becomes 500 (or the status of an HttpError) and the table stays
// usable for the next request.

#include <functional>
#include <string>
#include <vector>

#include "service/http_types.h"

namespace mirval {

using Handler = std::function<Response(const Request& request)>;

struct Route {
  std::string pattern;  // an exact path, or kCatchAllPattern
  std::vector<std::string> methods;
  Handler handler;
};

inline constexpr const char* kCatchAllPattern = "/<filename:path>";

// What the catch-all hands on: the request's path after its leading "/".
std::string catch_all_filename(const Request& request);

class Router {
 public:
  Router() = default;
  explicit Router(std::vector<Route> routes) : routes_(std::move(routes)) {}

  // Routes and runs the request. The reply to a HEAD request still holds its
  // body here; the listener leaves it out but keeps the headers.
  Response dispatch(const Request& request) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace mirval
