// The two fixed JSON text forms.

#include <gtest/gtest.h>

#include "json/json_text.h"

namespace mirval {
namespace {

using Json = nlohmann::ordered_json;

TEST(ReplyJson, OneLineInMemberOrderWithSpacedSeparators) {
  Json j = Json::object();
  j["zeta"] = 1;
  j["alpha"] = Json::array({true, false, nullptr, "x"});
  j["empty"] = Json::object();
  j["list"] = Json::array();
  EXPECT_EQ(reply_json_text(j),
            R"({"zeta": 1, "alpha": [true, false, null, "x"], "empty": {}, "list": []})");
}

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

TEST(ReplyJson, NumbersInTheirShortestForm) {
  struct Case {
    double value;
    std::string expected;
  } cases[] = {
      {12.0, "12.0"},         {0.1, "0.1"},       {-2.5, "-2.5"},
      {1734567890.123456, "1734567890.123456"},   {1e16, "1e+16"},
      {1.5e-05, "1.5e-05"},   {0.0001, "0.0001"}, {123456789012345.0, "123456789012345.0"},
      {0.0, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_json_text(Json(c.value)), c.expected);
  EXPECT_EQ(reply_json_text(Json(42)), "42");
  EXPECT_EQ(reply_json_text(Json(-7)), "-7");
  EXPECT_EQ(reply_json_text(Json(18446744073709551615ull)), "18446744073709551615");
}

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

TEST(SettingsJson, ControlCharactersEscapedLikeJson) {
  EXPECT_EQ(settings_json_text(Json(std::string("\t\x02", 2))), R"("\t\u0002")");
}

}  // namespace
}  // namespace mirval
