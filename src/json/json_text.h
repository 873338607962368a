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

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Writes the reply form piece by piece onto the end of a text, for replies
// too large to build as a tree first (a listing of 100,000 files): the same
// text reply_json_text gives for the tree of the same members. Calls must
// nest rightly (a key before each member's value); nothing checks them.
class ReplyWriter {
 public:
  explicit ReplyWriter(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The next member's key; its value follows.
  void key(std::string_view name);

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(std::uint64_t number);
  void value(double number);
  // A whole value of any kind, as reply_json_text writes it.
  void value(const nlohmann::ordered_json& json);

 private:
  // Before a value or key: the separator from the one before, if any.
  void next();

  std::string& out_;
  std::vector<bool> first_;  // per open array or object: nothing in it yet
  bool after_key_ = false;
};

// The shortest round-trip decimal form of a double, exponent form outside
// 1e-4 <= |x| < 1e16, as "12.0", "0.1", "1e+16", "1.5e-05".
std::string format_double(double value);

}  // namespace mirval
