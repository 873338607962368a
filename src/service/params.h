#pragma once

// The three rules by which the JSON routes read their parameters.
//
//   query parameters  - from the query string; a missing one takes its default
//   query, then body  - the first parameter from the query; when it is empty
//                       and the request carries a JSON body that is a
//                       non-empty object, every parameter from that body
//   body parameters   - from the JSON body; missing or empty counts as {}
//
// Query values are always text; body values keep their JSON type, and a key
// that is present keeps its value, null included. A body that is not valid
// JSON, or is nested deeper than 64 levels, raises HttpError 400; a body
// with a true value that is not an object where one is needed raises
// std::runtime_error, which the route table answers with 500.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/http_types.h"

namespace mirval {

struct ParamSpec {
  std::string name;
  nlohmann::ordered_json default_value;
};

using ParamValues = std::vector<nlohmann::ordered_json>;  // in the order of the specs

// application/x-www-form-urlencoded: "+" is a blank, escapes are UTF-8
// bytes (invalid sequences become U+FFFD), the last of repeated names wins.
std::map<std::string, std::string> parse_query(std::string_view query);

// Percent escapes only ("+" stays); the raw bytes, not checked as UTF-8.
std::string percent_decode(std::string_view text, bool plus_is_blank);

// The request's JSON body, or nullopt when its Content-Type is not
// application/json or its body is empty.
std::optional<nlohmann::ordered_json> json_body(const Request& request);

// Python-style truth of a JSON value: null, false, 0, "", [] and {} are false.
bool json_truthy(const nlohmann::ordered_json& value);

ParamValues query_parameters(const Request& request, const std::vector<ParamSpec>& specs);
ParamValues query_then_body(const Request& request, const std::vector<ParamSpec>& specs);
ParamValues body_parameters(const Request& request, const std::vector<ParamSpec>& specs);

}  // namespace mirval
