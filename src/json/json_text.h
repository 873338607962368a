#pragma once

// The two fixed text forms of JSON that the system writes.
//
// Reply form: one line, ", " between members and elements, ": " after a
// key, every character outside printable ASCII as a lower-case \u escape
// (surrogate pairs above U+FFFF), so the body is pure ASCII.
//
// Settings form: indented by 2, CR LF line ends, characters outside ASCII as
// themselves, no line break after the closing brace.
//
// In both, a floating-point number is the shortest decimal that reads back as
// the same double, with ".0" when it has no fraction. Invalid UTF-8 inside a
// text is written as U+FFFD.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mirval {

// The deepest nesting of arrays and objects read from outside: copying a
// value and writing its text recurse once per level, and the settings form
// indents every level, so a small text nested deeper could end the process
// or write gigabytes.
inline constexpr int kMaxJsonDepth = 64;

class JsonTooDeep : public std::runtime_error {
 public:
  JsonTooDeep() : std::runtime_error("the JSON text is nested deeper than 64 levels") {}
};

// Parses a whole JSON text into ordered objects (no comments), stopping at
// the first array or object deeper than kMaxJsonDepth. Throws nlohmann's
// parse_error for a text that is not JSON and JsonTooDeep for one nested
// too deeply.
nlohmann::ordered_json parse_json(std::string_view text);

std::string reply_json_text(const nlohmann::ordered_json& value);
std::string settings_json_text(const nlohmann::ordered_json& value);

// The shortest round-trip decimal form of a double, exponent form outside
// 1e-4 <= |x| < 1e16, as "12.0", "0.1", "1e+16", "1.5e-05".
std::string format_double(double value);

}  // namespace mirval
