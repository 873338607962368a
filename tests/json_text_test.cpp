// The two fixed JSON text forms.

#include <gtest/gtest.h>

#include "json/json_text.h"

namespace mirval {
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps insertion order, so zeta stays ahead of alpha; a plain nlohmann::json object
// would sort its keys and swap them. Empty containers are written as {} and [] with nothing
// between the brackets.
TEST(ReplyJson, OneLineInMemberOrderWithSpacedSeparators) {
  Json j = Json::object();
  j["zeta"] = 1;
  j["alpha"] = Json::array({true, false, nullptr, "x"});
  j["empty"] = Json::object();
  j["list"] = Json::array();
  EXPECT_EQ(reply_json_text(j),
            R"({"zeta": 1, "alpha": [true, false, null, "x"], "empty": {}, "list": []})");
}

// The expected values are raw strings, so each backslash in them is a character of the output. The
// slash stays bare, while 0x7f is escaped although it is ASCII. U+1F4F7 traced: minus 0x10000
// leaves 0xF4F7, whose upper bits 0x3D give d83d and whose low ten bits 0xF7 give dcf7. A byte
// that is not UTF-8 turns into U+FFFD instead of failing the whole reply.
TEST(ReplyJson, EscapesEverythingOutsidePrintableAscii) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"Resimlerim İndirilenler ç", R"("Resimlerim \u0130ndirilenler \u00e7")"},
      {"\xF0\x9F\x93\xB7", R"("\ud83d\udcf7")"},  // U+1F4F7 as a surrogate pair
      {"bad\xFFutf8", R"("bad\ufffdutf8")"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_json_text(Json(c.text)), c.expected) << c.expected;
}

// Whole doubles keep a ".0", so a reader can tell 12.0 from the integer 12. Both notations are
// pinned on either side of the switch: 0.0001 and 123456789012345.0 are written out, 1.5e-05 and
// 1e16 take an exponent of at least two digits with its sign.
TEST(ReplyJson, NumbersInTheirShortestForm) {
  struct Case {
    double value;
    std::string expected;
  } cases[] = {
      {12.0, "12.0"},     {0.1, "0.1"},
      {-2.5, "-2.5"},     {1734567890.123456, "1734567890.123456"},
      {1e16, "1e+16"},    {1.5e-05, "1.5e-05"},
      {0.0001, "0.0001"}, {123456789012345.0, "123456789012345.0"},
      {0.0, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_json_text(Json(c.value)), c.expected);
  EXPECT_EQ(reply_json_text(Json(42)), "42");
  EXPECT_EQ(reply_json_text(Json(-7)), "-7");
  // This is 2^64 - 1, which fits neither a signed 64-bit integer nor a double exactly, so a detour
  // through either type would change the digits.
  EXPECT_EQ(reply_json_text(Json(18446744073709551615ull)), "18446744073709551615");
}

// Two spaces per level, CRLF between lines, and no line break after the last brace. The "\n"
// inside the value "x\n" stays an escape, so a line break in the output always belongs to the
// layout.
TEST(SettingsJson, IndentedCrLfWithNonAsciiAsItself) {
  Json j = Json::object();
  j["last_folder"] = "C:\\Kullanıcılar\\Çiğdem";
  j["sort_by"] = "date";
  j["thumb_size"] = 180;
  j["nested"] = Json::object({{"a", Json::array({1, "x\n"})}, {"e", Json::array()}});
  j["none"] = Json::object();
  EXPECT_EQ(settings_json_text(j),
            "{\r\n"
            "  \"last_folder\": \"C:\\\\Kullanıcılar\\\\Çiğdem\",\r\n"
            "  \"sort_by\": \"date\",\r\n"
            "  \"thumb_size\": 180,\r\n"
            "  \"nested\": {\r\n"
            "    \"a\": [\r\n"
            "      1,\r\n"
            "      \"x\\n\"\r\n"
            "    ],\r\n"
            "    \"e\": []\r\n"
            "  },\r\n"
            "  \"none\": {}\r\n"
            "}");
  EXPECT_EQ(settings_json_text(Json::object()), "{}");
}

// Letters outside ASCII pass through in this form, but control characters do not: the tab has a
// short escape, 0x02 takes four hex digits. The root here is a bare string, so no container is
// needed around it.
TEST(SettingsJson, ControlCharactersEscapedLikeJson) {
  EXPECT_EQ(settings_json_text(Json(std::string("\t\x02", 2))), R"("\t\u0002")");
}

// The tree is the reference for the streaming writer, so a change to separators, escapes or number
// text has to reach both. The text is compared right after the last end_object, which means the
// writer may hold nothing back.
TEST(ReplyWriter, WritesWhatTheTreeOfTheSameMembersWrites) {
  Json tree = Json::parse(R"({"folder": "/home/çiğdem", "parentFolder": "", "images": [
      {"name": "a\"b\u0001.jpg", "size": 18446744073709551615, "modified": 1700000000.25},
      {"name": "\ud83d\ude00", "size": 0, "modified": 12.0}],
    "empty": [], "none": {}, "nested": [[], [{}], {"k": [1, "x"]}], "total": 2})");
  std::string text;
  ReplyWriter out(text);
  out.begin_object();
  out.key("folder");
  out.value(std::string("/home/çiğdem"));
  out.key("parentFolder");
  // A default string_view has a null data pointer and length zero; it still has to come out as "".
  out.value(std::string_view());
  out.key("images");
  out.begin_array();
  out.begin_object();
  out.key("name");
  out.value("a\"b\x01.jpg");
  out.key("size");
  out.value(std::uint64_t{18446744073709551615u});
  out.key("modified");
  out.value(1700000000.25);
  out.end_object();
  out.begin_object();
  out.key("name");
  // Raw UTF-8 for U+1F600, where the parsed text above spells the same character as a surrogate
  // pair; both must end in the same two escapes.
  out.value("\xF0\x9F\x98\x80");
  out.key("size");
  out.value(std::uint64_t{0});
  out.key("modified");
  out.value(12.0);
  out.end_object();
  out.end_array();
  out.key("empty");
  out.begin_array();
  out.end_array();
  out.key("none");
  out.begin_object();
  out.end_object();
  out.key("nested");
  // A finished subtree can be written in the middle of a stream, and the comma before the next key
  // must still follow it.
  out.value(tree["nested"]);
  out.key("total");
  out.value(std::uint64_t{2});
  out.end_object();
  EXPECT_EQ(text, reply_json_text(tree));
}

}  // namespace
}  // namespace mirval
