// The three parameter rules.

#include <gtest/gtest.h>

#include "service/params.h"

namespace mirval {
namespace {

using Json = nlohmann::ordered_json;

// The method and the path are fixed, since these tests vary only the query, the body and its type.
// The type defaults to JSON, so a test that gives just a body has it read; to have a body passed
// over, a test must name another type.
Request make(std::string query, std::string body = "", std::string type = "application/json") {
  Request r;
  r.method = "GET";
  r.path = "/api/x";
  r.query = std::move(query);
  r.body = std::move(body);
  r.content_type = std::move(type);
  return r;
}

// The order matters: the results come back by position, so v[0] is the path and v[1] the sort in
// the tests below.
const std::vector<ParamSpec> kPathSort{{"path", ""}, {"sort", "date"}};

TEST(QueryString, DecodesLikeAFormAndTakesTheLastValue) {
  // The pieces decode as %3A to a colon, %5C to a backslash, %C3%87 and %C3%A7 to one Turkish
  // letter each from two bytes, and + to a space. A name without = and a name with nothing after
  // it both give empty text, and =v is kept under the empty name.
  auto q = parse_query("path=C%3A%5CResimler%5C%C3%87i%C3%A7ek+2&sort=name&sort=size&flag&=v&e=");
  EXPECT_EQ(q["path"], "C:\\Resimler\\Çiçek 2");
  EXPECT_EQ(q["sort"], "size");
  EXPECT_EQ(q["flag"], "");
  EXPECT_EQ(q[""], "v");
  EXPECT_EQ(q["e"], "");
  EXPECT_EQ(parse_query("Path=a")["path"], "");  // names are case-sensitive
  EXPECT_EQ(parse_query("p=a%3Db%26c")["p"], "a=b&c");
  EXPECT_EQ(parse_query("p=%zz%4")["p"], "%zz%4");       // broken escapes stay as written
  EXPECT_EQ(parse_query("p=%FF")["p"], "\xEF\xBF\xBD");  // not UTF-8
}

TEST(QueryParameters, PresentEmptyIsNotTheDefault) {
  // The unlisted x has no place in the result, and sort, which is absent, falls back to its own
  // default.
  auto v = query_parameters(make("path=&x=1"), kPathSort);
  EXPECT_EQ(v[0], "");
  EXPECT_EQ(v[1], "date");
  v = query_parameters(make("sort=7"), kPathSort);
  EXPECT_EQ(v[1], Json("7"));  // query values are always text
}

// A body that is read replaces the query as a whole instead of being merged with it: with
// sort=name in the query and only a path in the body, sort becomes the default "date", not "name".
TEST(QueryThenBody, BodyIsReadOnlyWhenThePathIsEmpty) {
  struct Case {
    std::string name, query, body, type;
    // These are Json rather than text so that null and the number 3 are compared with their type.
    Json path, sort;
  } cases[] = {
      {"query path wins, body unread", "path=A&sort=name", R"({"path":"B"})", "application/json",
       "A", "name"},
      {"body replaces every parameter", "sort=name", R"({"path":"B"})", "application/json", "B",
       "date"},
      {"empty object body keeps the query", "sort=name", "{}", "application/json", "", "name"},
      {"falsy body keeps the query", "sort=name", "0", "application/json", "", "name"},
      {"non-JSON type is no body", "sort=name", R"({"path":"B"})", "text/plain", "", "name"},
      {"type with parameters and case", "", R"({"path":"B","sort":"size"})",
       "Application/JSON; charset=utf-8", "B", "size"},
      {"null kept", "", R"({"path":null})", "application/json", nullptr, "date"},
      {"numbers keep their type", "path=", R"({"path":"B","sort":3})", "application/json", "B", 3},
      {"empty query path counts as missing", "path=&sort=name", R"({"path":"B","sort":"size"})",
       "application/json", "B", "size"},
  };
  for (const auto& c : cases) {
    auto v = query_then_body(make(c.query, c.body, c.type), kPathSort);
    EXPECT_EQ(v[0], c.path) << c.name;
    EXPECT_EQ(v[1], c.sort) << c.name;
  }
}

TEST(QueryThenBody, ATrueBodyThatIsNoObjectFails) {
  for (std::string body : {"[1]", "\"x\"", "3", "true"}) {
    EXPECT_THROW(query_then_body(make("", body), kPathSort), std::runtime_error) << body;
  }
  EXPECT_NO_THROW(query_then_body(make("path=A", "[1]"), kPathSort));  // body not read
}

TEST(BodyParameters, MissingOrFalsyBodyIsAnEmptyObject) {
  // The default of degrees is a number, so it comes back as 90 and not as the text "90".
  const std::vector<ParamSpec> specs{{"path", ""}, {"degrees", 90}};
  for (std::string body : {"", "{}", "[]", "\"\"", "0", "false", "null"}) {
    // The query holds a path on purpose: body_parameters must not fall back to it, so the empty
    // default is expected.
    auto v = body_parameters(make("path=ignored", body), specs);
    EXPECT_EQ(v[0], "") << body;
    EXPECT_EQ(v[1], 90) << body;
  }
  auto v = body_parameters(make("", R"({"path":"a.jpg","degrees":-90,"extra":1})"), specs);
  EXPECT_EQ(v[0], "a.jpg");
  EXPECT_EQ(v[1], -90);
  // The same kind of body under a type that is not JSON counts as missing, so the path falls back
  // to its default instead of raising an error.
  v = body_parameters(make("", R"({"path":"a.jpg"})", "text/plain"), specs);
  EXPECT_EQ(v[0], "");
  for (std::string body : {"[1]", "\"x\"", "2", "true"}) {
    EXPECT_THROW(body_parameters(make("", body), specs), std::runtime_error) << body;
  }
}

TEST(JsonBody, InvalidJsonIsABadRequest) {
  // A plain EXPECT_THROW could not look at the status, so the error is caught by hand; FAIL is
  // reached only when nothing was thrown.
  try {
    body_parameters(make("", "{not json"), {{"path", ""}});
    FAIL() << "no error";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.status(), 400u);
  }
}

TEST(JsonBody, NestingDeeperThan64LevelsIs400) {
  auto arrays = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto objects = [](int depth) {
    std::string text = "1";
    // Each round wraps the text once more, so a depth of 2 gives {"a": {"a": 1}}.
    for (int i = 0; i < depth; ++i) text = R"({"a": )" + text + "}";
    return text;
  };
  // The outer object counts as a level too: one object around 63 arrays makes exactly 64, and
  // around 64 arrays, below, 65.
  for (const std::string& body : {arrays(64), objects(64), R"({"path": )" + arrays(63) + "}"}) {
    EXPECT_NO_THROW(json_body(make("", body))) << body.size();
  }
  for (const std::string& body :
       {arrays(65), objects(65), R"({"path": )" + arrays(64) + "}", arrays(52734)}) {
    try {
      json_body(make("", body));
      // ADD_FAILURE lets the loop go on to the remaining bodies, where FAIL would leave the test.
      ADD_FAILURE() << "accepted " << body.size() << " bytes";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.status(), 400u);
    }
  }
}

}  // namespace
}  // namespace mirval
