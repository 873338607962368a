/*
 * Reads a handler's parameters from a request and returns one value per spec, in the order of the
 * specs. The query string is split, then decoded into a map of texts; the body is parsed only when
 * its content type and length allow it. A lookup by name then fills each place from one of these
 * sources, or from the spec's default. Nothing is kept between calls, and a body that cannot be
 * used leaves as an exception.
 */
#include "service/params.h"

#include <cctype>
#include <stdexcept>

#include "json/json_text.h"
#include "platform/letter_case.h"
#include "platform/utf8_text.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

// The -1 for a character that is no hex digit lets percent_decode keep a malformed escape as plain
// text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The casts matter: std::isspace is undefined for a negative char, which a byte above 0x7F can be.
std::string_view trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

ParamValues from_object(const Json& object, const std::vector<ParamSpec>& specs) {
  ParamValues out;
  for (const ParamSpec& param : specs) {
    auto it = object.find(param.name);
    out.push_back(it != object.end() ? *it : param.default_value);
  }
  return out;
}

ParamValues from_query(const std::map<std::string, std::string>& query,
                       const std::vector<ParamSpec>& specs) {
  ParamValues out;
  for (const ParamSpec& param : specs) {
    auto it = query.find(param.name);
    out.push_back(it != query.end() ? Json(it->second) : param.default_value);
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text, so a trailing "%4" stays as it is, and so does "%zz".
    // For "%41" the byte is 4 * 16 + 1 = 65, "A"; i then skips the two digits and the loop steps
    // past them.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_blank && c == '+') ? ' ' : c;
  }
  return out;
}

std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  // The last pair ends at size(), which sets start to size() + 1 and ends the loop. Empty pairs
  // are skipped, so "a=1&&b" gives a = "1" and b = "".
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      std::string_view value =
          eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      // Decoding comes after the splitting, so an escaped "&" (%26) or "=" (%3D) stays part of its
      // name or value.
      out[with_replacement_characters(percent_decode(name, true))] =
          with_replacement_characters(percent_decode(value, true));
    }
    start = end + 1;
  }
  return out;
}

std::optional<Json> json_body(const Request& request) {
  std::string_view type = request.content_type;
  std::size_t semi = type.find(';');
  if (semi != std::string_view::npos) type = type.substr(0, semi);
  // Parameters are cut off and case is ignored, so "Application/JSON ; charset=utf-8" still counts
  // as JSON.
  if (to_lower(trimmed(type)) != "application/json") return std::nullopt;
  if (request.body.empty()) return std::nullopt;
  try {
    return parse_json(request.body);
  } catch (const Json::parse_error&) {
    throw HttpError(400, "Bad Request: the body is not valid JSON");
  } catch (const JsonTooDeep&) {
    throw HttpError(400, "Bad Request: the body is nested deeper than 64 levels");
  }
}

bool json_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    // Only the types with no case above get here, such as binary values.
    default: return true;
  }
}

ParamValues query_parameters(const Request& request, const std::vector<ParamSpec>& specs) {
  return from_query(parse_query(request.query), specs);
}

ParamValues query_then_body(const Request& request, const std::vector<ParamSpec>& specs) {
  auto query = parse_query(request.query);
  ParamValues values = from_query(query, specs);
  // A missing first parameter has already taken its default here, so the body is consulted only if
  // that default is an empty string; with a null default the query values are returned.
  bool first_empty =
      values.empty() || (values[0].is_string() && values[0].get_ref<const std::string&>().empty());
  if (!first_empty) return values;
  std::optional<Json> body = json_body(request);
  // The truth test comes before the type test: [] or 0 falls back to the query values, while [1]
  // throws.
  if (!body || !json_truthy(*body)) return values;
  if (!body->is_object()) throw std::runtime_error("the JSON body is not an object");
  return from_object(*body, specs);
}

ParamValues body_parameters(const Request& request, const std::vector<ParamSpec>& specs) {
  std::optional<Json> body = json_body(request);
  // A false value of another type, such as [] or null, also counts as {} and yields the defaults.
  if (!body || !json_truthy(*body)) return from_object(Json::object(), specs);
  if (!body->is_object()) throw std::runtime_error("the JSON body is not an object");
  return from_object(*body, specs);
}

}  // namespace mirval
