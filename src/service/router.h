#pragma once

// The route table and the matching of a request to one route.
//
// Exact paths win over the catch-all "/<filename:path>", whatever the order
// of registration; HEAD is answered by the GET routes; a path without a
// route for the method gets 405 with an Allow header. A failure that escapes
// a handler becomes 500 (or the status of an HttpError) and the table stays
// usable for the next request.

#include <functional>
#include <string>
#include <vector>

#include "service/http_types.h"

namespace mirval {

// `filename` is the text after the leading "/" for the catch-all, else "".
using Handler = std::function<Response(const Request& request, const std::string& filename)>;

struct Route {
  std::string pattern;  // an exact path, or "/<filename:path>"
  std::vector<std::string> methods;
  Handler handler;
  std::string name;  // the handler's name, for reading the table
};

inline constexpr const char* kCatchAllPattern = "/<filename:path>";

class Router {
 public:
  void add(std::string pattern, std::vector<std::string> methods, std::string name,
           Handler handler);

  // Routes and runs the request. The reply to a HEAD request still holds its
  // body here; the listener leaves it out but keeps the headers.
  Response dispatch(const Request& request) const;

  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

}  // namespace mirval
