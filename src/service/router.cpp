/*
 * Picks a handler in two passes over the route table, exact patterns first and the catch-all
 * second, and runs it behind a barrier that turns exceptions into replies. If neither pass finds a
 * route for the method, a third pass gathers the methods of the routes whose path matches, for the
 * Allow header. Dispatching changes nothing in the table.
 */
#include "service/router.h"

#include <algorithm>

namespace mirval {

namespace {

bool accepts(const Route& route, const std::string& method) {
  // The conditional yields a temporary string, which this reference keeps alive until the function
  // returns.
  const std::string& wanted = method == "HEAD" ? std::string("GET") : method;
  return std::find(route.methods.begin(), route.methods.end(), wanted) != route.methods.end();
}

bool is_catch_all(const Route& route) { return route.pattern == kCatchAllPattern; }

// Wants at least one character after the slash, so "/" needs an exact route.
bool catch_all_matches(const std::string& path) { return path.size() >= 2 && path[0] == '/'; }

void add_allowed(std::vector<std::string>& allowed, const Route& route) {
  for (const std::string& m : route.methods) {
    if (std::find(allowed.begin(), allowed.end(), m) == allowed.end()) allowed.push_back(m);
    if (m == "GET" && std::find(allowed.begin(), allowed.end(), "HEAD") == allowed.end()) {
      allowed.push_back("HEAD");
    }
  }
}

Response run(const Route& route, const Request& request) {
  try {
    return route.handler(request);
  } catch (const HttpError& e) {
    return text_reply(e.status(), e.what());
  } catch (...) {
    return text_reply(500, "Internal Server Error");
  }
}

}  // namespace

std::string catch_all_filename(const Request& request) {
  return request.path.empty() ? std::string() : request.path.substr(1);
}

Response Router::dispatch(const Request& request) const {
  for (const Route& route : routes_) {
    if (!is_catch_all(route) && route.pattern == request.path && accepts(route, request.method)) {
      return run(route, request);
    }
  }
  // Also reached when an exact route has the path but not the method, so the catch-all may still
  // take that request.
  if (catch_all_matches(request.path)) {
    for (const Route& route : routes_) {
      if (is_catch_all(route) && accepts(route, request.method)) {
        return run(route, request);
      }
    }
  }
  std::vector<std::string> allowed;
  for (const Route& route : routes_) {
    if (is_catch_all(route) ? catch_all_matches(request.path) : route.pattern == request.path) {
      add_allowed(allowed, route);
    }
  }
  // A path that no route matches ends here too, with an empty Allow value.
  Response r = text_reply(405, "Method Not Allowed");
  std::string allow;
  for (const std::string& m : allowed) {
    if (!allow.empty()) allow += ", ";
    allow += m;
  }
  r.headers.emplace_back("Allow", allow);
  return r;
}

}  // namespace mirval
