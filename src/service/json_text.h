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

#include <string>

#include <nlohmann/json.hpp>

namespace mirval {

std::string reply_json_text(const nlohmann::ordered_json& value);
std::string settings_json_text(const nlohmann::ordered_json& value);

// The shortest round-trip decimal form of a double, exponent form outside
// 1e-4 <= |x| < 1e16, as "12.0", "0.1", "1e+16", "1.5e-05".
std::string format_double(double value);

}  // namespace mirval
