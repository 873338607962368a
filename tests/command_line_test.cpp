// The command line a Windows program is started with: each argument must
// come back whole when the program splits its line.

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace mirval {
namespace {

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::string argument, quoted;
  } cases[] = {
      {"--app=http://127.0.0.1:53830/", "--app=http://127.0.0.1:53830/"},
      {"C:\\Users\\Ali\\AppData\\Local\\Temp", "C:\\Users\\Ali\\AppData\\Local\\Temp"},
      {"", "\"\""},
      {"C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\""},
      {"--user-data-dir=C:\\Temp dir\\", "\"--user-data-dir=C:\\Temp dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
      {"back\\slash\\", "back\\slash\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted) << c.argument;
}

TEST(CommandLine, EveryArgumentReadsBackWhole) {
  const std::vector<std::string> arguments = {
      "",      "plain",        "two words",        "C:\\Temp dir\\",         "\"",
      "\\\"",  "a\\\\\"b\\\\", "\\\\srv\\share\\", "Fotoğraflar\\Çiçek.jpg", "   ",
      "x\"\"y"};
  const std::string line = command_line("C:\\Program Files\\Edge\\msedge.exe", arguments);
  std::vector<std::string> back = split_command_line(line);
  ASSERT_FALSE(back.empty()) << line;
  EXPECT_EQ(back.front(), "C:\\Program Files\\Edge\\msedge.exe");
  back.erase(back.begin());
  EXPECT_EQ(back, arguments) << line;
}

TEST(CommandLine, SplitsByTheSystemsRules) {
  const struct {
    std::string line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\b \\\\\"c d\"", {"a\\\\b", "\\c d"}},
      {"\\\"x", {"\"x"}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.arguments) << c.line;
}

TEST(CommandLine, ExplorerGetsThePathAloneInQuotesVerbatim) {
  EXPECT_EQ(explorer_select_command_line("C:\\Photos\\a.jpg"),
            "explorer /select,\"C:\\Photos\\a.jpg\"");
  EXPECT_EQ(explorer_select_command_line("C:\\Tatil Fotoğrafları\\deniz kenarı.jpg"),
            "explorer /select,\"C:\\Tatil Fotoğrafları\\deniz kenarı.jpg\"");
  // A trailing backslash stays as it is: Explorer does not read it as an escape.
  EXPECT_EQ(explorer_select_command_line("C:\\"), "explorer /select,\"C:\\\"");
  EXPECT_EQ(explorer_select_command_line("."), "explorer /select,\".\"");
  // A quote would end the path and let what follows become switches.
  EXPECT_EQ(explorer_select_command_line("C:\\a\" /root,C:\\Windows"), std::nullopt);
}

}  // namespace
}  // namespace mirval
