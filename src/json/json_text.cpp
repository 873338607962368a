/*
 * Writes JSON values as text in two layouts and parses JSON text under a nesting limit. Replies go
 * on one line in pure ASCII, either from a finished value tree through write_reply or piece by
 * piece through ReplyWriter, which keeps the separator state between calls. Settings go over
 * several indented lines with CRLF ends and keep non-ASCII characters as UTF-8. Both layouts share
 * the string escaping and the number formatting, so a number reads the same in either.
 */
#include "json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/utf8_text.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

void append_hex4(std::string& out, unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", v & 0xFFFFu);
  out += buf;
}

void append_string(std::string& out, std::string_view s, bool ascii_only) {
  out += '"';
  std::size_t at = 0;
  while (at < s.size()) {
    const CodePoint code_point = next_code_point(s, at);
    const char32_t c = code_point.value;
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    // Tried in order: controls and, in ASCII-only text, BMP code points are both \u escapes.
    if (c < 0x20) {  // NOLINT(bugprone-branch-clone)
      append_hex4(out, static_cast<unsigned>(c));
    } else if (c < 0x7F) {
      out += static_cast<char>(c);
    } else if (!ascii_only) {
      out += code_point.utf8();
    } else if (c <= 0xFFFF) {
      append_hex4(out, static_cast<unsigned>(c));
    } else {
      unsigned v = static_cast<unsigned>(c) - 0x10000u;
      append_hex4(out, 0xD800u + (v >> 10));
      append_hex4(out, 0xDC00u + (v & 0x3FFu));
    }
  }
  out += '"';
}

// Integers, signed or unsigned, bypass format_double: going through a double would lose digits
// above 2^53 and add ".0".
void append_number(std::string& out, const Json& v) {
  if (v.is_number_integer()) {
    out += v.dump();
  } else {
    out += format_double(v.get<double>());
  }
}

void write_reply(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        append_string(out, it.key(), true);
        out += ": ";
        write_reply(out, it.value());
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        write_reply(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::string: append_string(out, v.get_ref<const std::string&>(), true); break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: append_number(out, v); break;
    // Takes null, and also the library's binary and discarded values, which have no JSON form.
    default: out += "null"; break;
  }
}

void newline(std::string& out, int indent) {
  out += "\r\n";
  out.append(static_cast<std::size_t>(indent), ' ');
}

// The indent is that of the line the value starts on; members go two spaces deeper and the closing
// bracket returns to it. Empty containers stay on one line as {} or [].
void write_settings(std::string& out, const Json& v, int indent) {
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(out, indent + 2);
        append_string(out, it.key(), false);
        out += ": ";
        write_settings(out, it.value(), indent + 2);
      }
      newline(out, indent);
      out += '}';
      break;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(out, indent + 2);
        write_settings(out, e, indent + 2);
      }
      newline(out, indent);
      out += ']';
      break;
    }
    // Strings must be caught here, since write_reply would escape their non-ASCII characters.
    case Json::value_t::string: append_string(out, v.get_ref<const std::string&>(), false); break;
    default: write_reply(out, v); break;
  }
}

}  // namespace

// The decimal point is placed by hand so that a double keeps a mark of being one: 3 becomes "3.0",
// not "3". Exponents from -4 to 15 give plain notation, others scientific, so 1e15 is
// "1000000000000000.0" and 1e16 is "1e+16".
std::string format_double(double value) {
  if (std::isnan(value) || std::isinf(value)) return "null";  // JSON has no such numbers
  char buf[64];
  // Shortest round-trip digits, in scientific form, to read off the exponent.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::size_t e = sci.find('e');
  int exponent = std::stoi(sci.substr(e + 1));
  std::string mantissa = sci.substr(0, e);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      // 0.00015 has digits "15" and exponent -4, so three zeros go between the point and the
      // digits.
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (static_cast<int>(digits.size()) <= exponent + 1) {
      // 1500 has digits "15" and exponent 3, so two zeros fill the integer part before ".0". Zero
      // also comes here, as "0.0".
      out += digits;
      out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
      out += ".0";
    } else {
      // 123.45 has digits "12345" and exponent 2, so the point follows the third digit.
      out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
      out += '.';
      out += digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char exp[16];
  // At least two exponent digits are written: 1e-7 gives "1e-07", 1e100 gives "1e+100".
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += exp;
  return out;
}

// Runs before each key, value or opening bracket and writes the comma if one is due. A value right
// after its key gets none, as the key has already taken it. first_ holds one flag per open
// container, true until its first member; when it is empty, the value is at top level and needs no
// separator.
void ReplyWriter::next() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ", ";
  first_.back() = false;
}

void ReplyWriter::begin_object() {
  next();
  out_ += '{';
  first_.push_back(true);
}

// Needs a matching begin_object, as popping an empty first_ is undefined. The parent's flag was
// already cleared when the object began, so a following sibling gets its comma.
void ReplyWriter::end_object() {
  out_ += '}';
  first_.pop_back();
}

void ReplyWriter::begin_array() {
  next();
  out_ += '[';
  first_.push_back(true);
}

void ReplyWriter::end_array() {
  out_ += ']';
  first_.pop_back();
}

void ReplyWriter::key(std::string_view name) {
  next();
  append_string(out_, name, true);
  out_ += ": ";
  // Makes the next call to next() skip the comma, so a value or a container must follow before
  // another key.
  after_key_ = true;
}

void ReplyWriter::value(std::string_view text) {
  next();
  append_string(out_, text, true);
}

void ReplyWriter::value(std::uint64_t number) {
  next();
  out_ += std::to_string(number);
}

void ReplyWriter::value(double number) {
  next();
  out_ += format_double(number);
}

// The whole tree counts as one member here; write_reply handles the separators inside it without
// touching first_.
void ReplyWriter::value(const nlohmann::ordered_json& json) {
  next();
  write_reply(out_, json);
}

std::string reply_json_text(const nlohmann::ordered_json& value) {
  std::string out;
  write_reply(out, value);
  return out;
}

std::string settings_json_text(const nlohmann::ordered_json& value) {
  std::string out;
  write_settings(out, value, 0);
  return out;
}

nlohmann::ordered_json parse_json(std::string_view text) {
  // The callback sees each array and object as it opens, with the number of
  // levels around it; refusing the value would only drop it, so it throws.
  auto limit = [](int depth, Json::parse_event_t event, Json&) {
    // The outermost container arrives with depth 0, so exactly kMaxJsonDepth nested levels pass
    // and the next one throws. This also bounds the recursion of the writers above for values
    // parsed here.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw JsonTooDeep();
    }
    return true;
  };
  // The flags make malformed text throw the library's parse error and make comments count as
  // malformed.
  return Json::parse(text, limit, true, false);
}

}  // namespace mirval
