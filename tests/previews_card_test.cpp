/*
 * Checks the SVG card returned by get_vector_placeholder_svg in two ways: as a parsed tree and as
 * raw bytes. For the tree, card_nodes parses the bytes and collect_nodes flattens them into a list
 * in document order, which is set against the list built by expected_nodes for an accent and a
 * tag. Text is left out of that list and read by index through text_of, since it varies with the
 * file name and extension. The raw bytes are searched where parsing would hide the answer, such as
 * how a character was escaped or whether the output is well-formed UTF-8.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <unicode/utf8.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "previews/placeholder_card.h"

namespace mirval {
namespace {

// One node of the card as the XML parser gives it: an element (its name,
// attributes in written order, depth and the text directly inside it) or a
// comment.
struct Node {
  bool comment = false;
  std::string name;  // element name, or the comment's text
  std::vector<std::pair<std::string, std::string>> attributes;
  // Depth 0 is the top level of the document, so the root element has depth 0 and its direct
  // children have depth 1.
  int depth = 0;
  std::string text;
};

// The elements and comments of `parent`'s subtree in document order. Sets ok
// to false on what the card must not hold: declarations, processing
// instructions, CDATA, a repeated attribute, text outside the root element.
void collect_nodes(const pugi::xml_node& parent, int depth, std::vector<Node>& nodes, bool& ok) {
  // Pre-order walk: a node is stored before its children are visited, so a position in the list is
  // a position in the written document. The flag ok is only ever lowered here, which lets one call
  // report problems from the whole subtree.
  for (pugi::xml_node child : parent.children()) {
    switch (child.type()) {
      case pugi::node_element: {
        Node node;
        node.name = child.name();
        node.depth = depth;
        for (pugi::xml_attribute attribute : child.attributes()) {
          // The attributes gathered so far are searched before the new one is added, because the
          // tree would otherwise hold both copies of a repeated name without complaint.
          for (const auto& [name, value] : node.attributes) {
            if (name == attribute.name()) ok = false;
          }
          node.attributes.emplace_back(attribute.name(), attribute.value());
        }
        // Only direct text children are joined. Text of a nested element belongs to that element's
        // own node.
        for (pugi::xml_node inner : child.children()) {
          if (inner.type() == pugi::node_pcdata) node.text += inner.value();
        }
        nodes.push_back(std::move(node));
        // The node has been moved from by now, so the recursion works from the parser's child and
        // not from the local copy.
        collect_nodes(child, depth + 1, nodes, ok);
        break;
      }
      case pugi::node_comment: nodes.push_back({true, child.value(), {}, depth, ""}); break;
      case pugi::node_pcdata:
        if (depth == 0 && std::string_view(child.value()).find_first_not_of(" \n\t\r") !=
                              std::string_view::npos) {
          ok = false;
        }
        break;
      // Reached by CDATA, declarations, document types and processing instructions, which the
      // parse options keep as nodes of their own kinds.
      default: ok = false; break;
    }
  }
}

// Builds a card, parses it and returns its flattened nodes. A malformed card is reported as a test
// failure but the nodes found so far are still returned, so callers must check the list size or go
// through text_of before indexing.
std::vector<Node> card_nodes(const std::string& name, const std::string& ext) {
  const Preview card = get_vector_placeholder_svg(name, ext);
  pugi::xml_document document;
  // Declarations, document types and processing instructions are kept as
  // nodes so that their presence is seen; whitespace is kept as the text.
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration |
                           pugi::parse_doctype | pugi::parse_pi | pugi::parse_ws_pcdata;
  // The encoding is fixed to UTF-8 so that the parser does not guess it from the first bytes.
  const pugi::xml_parse_result parsed =
      document.load_buffer(card.bytes.data(), card.bytes.size(), options, pugi::encoding_utf8);
  bool ok = static_cast<bool>(parsed);
  std::vector<Node> nodes;
  collect_nodes(document, 0, nodes, ok);
  int roots = 0;
  // Comments count as well as elements, so a comment beside the root element gives 2 and fails,
  // and an empty document gives 0 and fails.
  for (const Node& node : nodes) roots += node.depth == 0 ? 1 : 0;
  if (roots != 1) ok = false;
  // EXPECT is used since the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_TRUE(ok) << "not well-formed (" << parsed.description() << "):\n" << card.bytes;
  return nodes;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The card's nodes as the drawing defines them, for a given accent and tag.
std::vector<Node> expected_nodes(const std::string& accent, const std::string& tag) {
  const std::string sans = "-apple-system,BlinkMacSystemFont,Segoe UI,Roboto,sans-serif";
  // Shared by the four crosshair lines. It is appended after the coordinates because attributes
  // are compared in written order.
  const Attributes tick = {{"stroke", accent}, {"stroke-width", "1.5"}, {"stroke-opacity", "0.6"}};
  auto line = [&](const char* x1, const char* y1, const char* x2, const char* y2) {
    Attributes a = {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}};
    a.insert(a.end(), tick.begin(), tick.end());
    return Node{false, "line", a, 1, ""};
  };
  // The list has 23 nodes, with indexes 0 to 22. The last three are the text elements: 20 holds
  // the tag, 21 the label and 22 the file name. Adding or removing a node before them shifts these
  // indexes, which the tests use as literals. Text stays empty here and is not compared from this
  // list.
  return {
      {false,
       "svg",
       {{"xmlns", "http://www.w3.org/2000/svg"},
        {"width", "400"},
        {"height", "300"},
        {"viewBox", "0 0 400 300"}},
       0,
       ""},
      {false, "defs", {}, 1, ""},
      {false,
       "linearGradient",
       {{"id", "g_" + tag}, {"x1", "0%"}, {"y1", "0%"}, {"x2", "100%"}, {"y2", "100%"}},
       2,
       ""},
      {false, "stop", {{"offset", "0%"}, {"stop-color", "#1e293b"}}, 3, ""},
      {false, "stop", {{"offset", "100%"}, {"stop-color", "#0f172a"}}, 3, ""},
      {false,
       "pattern",
       {{"id", "cadgrid_" + tag},
        {"width", "20"},
        {"height", "20"},
        {"patternUnits", "userSpaceOnUse"}},
       2,
       ""},
      {false,
       "path",
       {{"d", "M 20 0 L 0 0 0 20"},
        {"fill", "none"},
        {"stroke", accent},
        {"stroke-width", "0.5"},
        {"stroke-opacity", "0.15"}},
       3,
       ""},
      {false,
       "rect",
       {{"width", "400"}, {"height", "300"}, {"fill", "url(#g_" + tag + ")"}},
       1,
       ""},
      {false,
       "rect",
       {{"width", "400"}, {"height", "300"}, {"fill", "url(#cadgrid_" + tag + ")"}},
       1,
       ""},
      {false,
       "rect",
       {{"x", "16"},
        {"y", "16"},
        {"width", "368"},
        {"height", "268"},
        {"rx", "14"},
        {"fill", "none"},
        {"stroke", accent},
        {"stroke-width", "1.5"},
        {"stroke-opacity", "0.4"}},
       1,
       ""},
      {true, " Tech Drafting Crosshairs ", {}, 1, ""},
      line("200", "26", "200", "40"),
      line("200", "260", "200", "274"),
      line("26", "150", "40", "150"),
      line("360", "150", "374", "150"),
      {true, " Center Tech Emblem ", {}, 1, ""},
      {false,
       "circle",
       {{"cx", "200"},
        {"cy", "110"},
        {"r", "48"},
        {"fill", accent},
        {"fill-opacity", "0.12"},
        {"stroke", accent},
        {"stroke-width", "2"}},
       1,
       ""},
      {false,
       "polygon",
       {{"points", "200,80 226,125 174,125"},
        {"fill", "none"},
        {"stroke", accent},
        {"stroke-width", "3"},
        {"stroke-linejoin", "round"}},
       1,
       ""},
      {false, "circle", {{"cx", "200"}, {"cy", "110"}, {"r", "8"}, {"fill", accent}}, 1, ""},
      {true, " Typography ", {}, 1, ""},
      {false,
       "text",
       {{"x", "200"},
        {"y", "195"},
        {"font-family", sans},
        {"font-size", "28"},
        {"font-weight", "800"},
        {"fill", "#ffffff"},
        {"letter-spacing", "2"},
        {"text-anchor", "middle"}},
       1,
       ""},
      {false,
       "text",
       {{"x", "200"},
        {"y", "222"},
        {"font-family", sans},
        {"font-size", "13"},
        {"font-weight", "600"},
        {"fill", accent},
        {"text-anchor", "middle"}},
       1,
       ""},
      {false,
       "text",
       {{"x", "200"},
        {"y", "252"},
        {"font-family", "ui-monospace,Consolas,monospace"},
        {"font-size", "11"},
        {"fill", "#94a3b8"},
        {"text-anchor", "middle"}},
       1,
       ""},
  };
}

// The marker for an absent node differs from an empty string, so a card that lacks the element
// cannot pass the empty name case.
std::string text_of(const std::vector<Node>& nodes, std::size_t index) {
  return index < nodes.size() ? nodes[index].text : "<missing>";
}

// The extension is matched without regard to letter case but needs its leading dot: "dwg" gets the
// fallback accent and label, yet still the tag DWG. The tag drops every dot, so ".tar.gz" gives
// TARGZ, and uses full Unicode upper casing, so "ß" becomes "SS". An empty extension leaves the
// gradient id as "g_".
TEST(PlaceholderCard, FamiliesGiveAccentLabelAndTag) {
  struct Case {
    std::string ext, accent, label, tag;
  } cases[] = {
      {".dwg", "#0284c7", "AutoCAD Çizimi", "DWG"},
      {".DWG", "#0284c7", "AutoCAD Çizimi", "DWG"},
      {".dxf", "#0ea5e9", "AutoCAD Değişim", "DXF"},
      {".cdr", "#16a34a", "CorelDraw Vektör", "CDR"},
      {".Cdt", "#22c55e", "CorelDraw Şablon", "CDT"},
      {".eps", "#ea580c", "Encapsulated PostScript", "EPS"},
      {".ai", "#f97316", "Adobe Illustrator", "AI"},
      {".svg", "#9333ea", "Vektörel Grafik", "SVG"},
      {".xyz", "#0284c7", "Vektör & CAD", "XYZ"},
      {"", "#0284c7", "Vektör & CAD", ""},
      {"dwg", "#0284c7", "Vektör & CAD", "DWG"},
      {".tar.gz", "#0284c7", "Vektör & CAD", "TARGZ"},
      {".straße", "#0284c7", "Vektör & CAD", "STRASSE"},
  };
  for (const Case& c : cases) {
    const auto nodes = card_nodes("plan.dwg", c.ext);
    const auto expected = expected_nodes(c.accent, c.tag);
    // Stops the test on a size mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(nodes.size(), expected.size()) << c.ext;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(nodes[i].comment, expected[i].comment) << c.ext << " node " << i + 1;
      EXPECT_EQ(nodes[i].name, expected[i].name) << c.ext << " node " << i + 1;
      EXPECT_EQ(nodes[i].attributes, expected[i].attributes) << c.ext << " node " << i + 1;
      EXPECT_EQ(nodes[i].depth, expected[i].depth) << c.ext << " node " << i + 1;
    }
    EXPECT_EQ(text_of(nodes, 20), c.tag) << c.ext;
    EXPECT_EQ(text_of(nodes, 21), c.label) << c.ext;
    EXPECT_EQ(text_of(nodes, 22), "plan.dwg") << c.ext;
  }
}

// The parser decodes entities, so the tree comparison sees a plain ampersand. Only the raw bytes
// show that it was written as an entity.
TEST(PlaceholderCard, LabelAmpersandIsWrittenAsAnEntity) {
  const Preview card = get_vector_placeholder_svg("a", ".xyz");
  EXPECT_NE(card.bytes.find(">Vektör &amp; CAD</text>"), std::string::npos);
}

TEST(PlaceholderCard, IsUtf8SvgWithoutPrologOrByteOrderMark) {
  const Preview card = get_vector_placeholder_svg("çizim.dwg", ".dwg");
  EXPECT_EQ(card.mime_type, "image/svg+xml");
  // Searching backwards from position 0 can match only at the very start, so anything ahead of the
  // root tag fails.
  EXPECT_EQ(card.bytes.rfind("<svg ", 0), 0u);
  EXPECT_NE(card.bytes.find(">AutoCAD \xC3\x87izimi<"), std::string::npos);  // Ç in UTF-8
  EXPECT_NE(card.bytes.find(">\xC3\xA7izim.dwg<"), std::string::npos);
}

// The name as shown: cut at 28 code points, "..." after a cut, then escaped.
TEST(PlaceholderCard, NameIsCutAtTwentyEightCodePoints) {
  const std::string a28(28, 'a');
  std::string turkish28;
  for (int i = 0; i < 14; ++i) turkish28 += "ğİ";  // two bytes each
  // 28 of these take 112 bytes and 56 UTF-16 units, so a cut that counted either of those instead
  // of code points would shorten a name that must stay whole.
  std::string emoji28;
  for (int i = 0; i < 28; ++i) emoji28 += "\xF0\x9F\x93\x90";  // U+1F4D0, two UTF-16 units
  struct Case {
    const char* what;
    std::string name, shown;
  } cases[] = {
      {"28 characters whole", a28, a28},
      {"29 characters cut", a28 + "b", a28 + "..."},
      {"30 characters cut", a28 + "bc", a28 + "..."},
      {"28 Turkish letters whole", turkish28, turkish28},
      {"29 Turkish letters cut", turkish28 + "ş", turkish28 + "..."},
      {"28 astral characters whole", emoji28, emoji28},
      {"29 astral characters cut", emoji28 + "x", emoji28 + "..."},
      {"empty", "", ""},
      {"a combining mark is a code point", std::string(26, 'e') + "e\xCC\x81",
       std::string(26, 'e') + "e\xCC\x81"},
      {"combining mark as the 29th", a28 + "\xCC\x81", a28 + "..."},
      {"markup in the name", "a&b<c>d \"q\" 'x'.dwg", "a&b<c>d \"q\" 'x'.dwg"},
      {"ampersand as the 28th", std::string(27, 'n') + "&tail", std::string(27, 'n') + "&..."},
      {"already an entity", "&amp;.dwg", "&amp;.dwg"},
  };
  for (const Case& c : cases) {
    // The parser undoes exactly one level of escaping, so the text must equal the shown name. For
    // "&amp;.dwg" this means that its ampersand was escaped again in the bytes.
    const auto nodes = card_nodes(c.name, ".dwg");
    EXPECT_EQ(text_of(nodes, 22), c.shown) << c.what;
  }
}

// Cutting comes before escaping. With 27 letters and "&" the ampersand is the 28th code point and
// is kept, and its five-character entity appears whole ahead of the dots.
TEST(PlaceholderCard, EntitiesAreNotCutOrEscapedTwice) {
  const Preview card = get_vector_placeholder_svg(std::string(27, 'n') + "&tail", ".dwg");
  EXPECT_NE(card.bytes.find(">" + std::string(27, 'n') + "&amp;...</text>"), std::string::npos);
  const Preview markup = get_vector_placeholder_svg("<&>", ".dwg");
  EXPECT_NE(markup.bytes.find(">&lt;&amp;&gt;</text>"), std::string::npos);
}

TEST(PlaceholderCard, IllFormedUtf8BecomesReplacementCharacters) {
  // Four kinds of bad input: a byte that never occurs in UTF-8, a lead byte without its
  // continuation, a three-byte sequence cut short, and an encoded surrogate. The literal is split
  // because the letters after the escapes are hexadecimal digits and would be read as part of
  // them.
  const std::string name =
      "a\xFF"
      "b\xC3"
      "c\xE2\x82"
      "d\xED\xA0\x80"
      "e";
  const Preview card = get_vector_placeholder_svg(name, ".dw\xFE");
  const auto* bytes = reinterpret_cast<const uint8_t*>(card.bytes.data());
  const auto length = static_cast<int32_t>(card.bytes.size());
  for (int32_t at = 0; at < length;) {
    UChar32 c;
    // U8_NEXT moves the offset past one sequence and sets c to a negative value when that sequence
    // is ill-formed.
    U8_NEXT(bytes, at, length, c);
    ASSERT_GE(c, 0) << "ill-formed UTF-8 at byte " << at;
  }
  const auto nodes = card_nodes(name, ".dwg");
  // Five bytes cover "a", the three bytes of U+FFFD and "b", so this fixes one replacement for the
  // lone 0xFF and no loss of the letter after it.
  EXPECT_EQ(text_of(nodes, 22).substr(0, 5),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace mirval
