/*
 * Builds a 400 by 300 SVG card as text from a file's name and extension. The extension selects a
 * row holding accent colour and label, and its upper-cased form without dots becomes the tag,
 * which is both printed and built into the ids. The name is shortened by code points and then
 * escaped. Pieces are appended in painting order, since later SVG elements cover earlier ones.
 */
#include "previews/placeholder_card.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/letter_case.h"
#include "platform/utf8_text.h"
#include "previews/image_extensions.h"

namespace mirval {

namespace {

// One row of the card's colour map: an extension's accent colour and label.
struct ColorRow {
  // The views point at string literals, so rows stay valid for the whole run and can be returned
  // by reference.
  std::string_view extension;
  std::string_view accent;
  std::string_view label;
};

constexpr std::array<ColorRow, 7> kColorMap = {{
    {".dwg", "#0284c7", "AutoCAD Çizimi"},
    {".dxf", "#0ea5e9", "AutoCAD Değişim"},
    {".cdr", "#16a34a", "CorelDraw Vektör"},
    {".cdt", "#22c55e", "CorelDraw Şablon"},
    {".eps", "#ea580c", "Encapsulated PostScript"},
    {".ai", "#f97316", "Adobe Illustrator"},
    {".svg", "#9333ea", "Vektörel Grafik"},
}};
constexpr ColorRow kOtherRow = {"", "#0284c7", "Vektör & CAD"};
// A row failing this test could never be used, because row_of answers with kOtherRow before it
// searches the table.
static_assert(std::all_of(kColorMap.begin(), kColorMap.end(),
                          [](const ColorRow& row) {
                            return vector_family(row.extension) != VectorFamily::none;
                          }),
              "every row of the colour map is a vector family's extension");

// Counted in code points, not bytes: 28 of them can take up to 112 bytes of UTF-8.
constexpr std::size_t kMaxShownCodePoints = 28;

// The row of the extension, lower-cased; the last row for any extension
// that is of no vector family.
const ColorRow& row_of(const std::string& ext) {
  const std::string lower = to_lower(ext);
  if (vector_family(lower) == VectorFamily::none) return kOtherRow;
  for (const ColorRow& row : kColorMap) {
    if (row.extension == lower) return row;
  }
  // Reached when an extension has a vector family but no row; the assertion above checks rows
  // against families, not the reverse.
  return kOtherRow;
}

// At most max_code_points code points of the text, each ill-formed sequence
// written as one U+FFFD; sets cut when code points were left over.
std::string leading_code_points(std::string_view utf8, std::size_t max_code_points, bool& cut) {
  std::string out;
  cut = false;
  std::size_t at = 0;
  std::size_t count = 0;
  while (at < utf8.size()) {
    // Tested before decoding, so a text of exactly 28 code points ends the loop with cut still
    // false, while a 29th sets it.
    if (count == max_code_points) {
      cut = true;
      break;
    }
    // The call moves `at` past what it decoded, which is what ends the loop. Output can outgrow
    // the input, as U+FFFD takes three bytes.
    out += next_code_point(utf8, at).utf8();
    ++count;
  }
  return out;
}

// Element content only: quotes and apostrophes may stand as they are.
std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is sound in UTF-8, where every byte of a multi-byte character is 0x80 or
  // above. A single pass also keeps the ampersands it adds from being escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

Preview get_vector_placeholder_svg(const std::string& name, const std::string& ext) {
  const ColorRow& row = row_of(ext);
  std::string tag;
  // ".dwg" gives "DWG"; an empty extension gives an empty tag.
  for (char c : to_upper(ext)) {
    if (c != '.') tag.push_back(c);
  }
  bool cut = false;
  std::string shown_name = leading_code_points(name, kMaxShownCodePoints, cut);
  if (cut) shown_name += "...";

  const std::string accent(row.accent);
  // The shared tail of the four tick lines, including the end of the element, so each line below
  // supplies only its coordinates.
  const std::string tick =
      "stroke=\"" + accent + "\" stroke-width=\"1.5\" stroke-opacity=\"0.6\"/>\n";
  std::string svg;
  svg.reserve(2600);
  svg +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" "
      "viewBox=\"0 0 400 300\">\n";
  svg += "  <defs>\n";
  // The tag keeps ids of cards with different tags apart when they share a document. The two url
  // references below must spell the ids the same way.
  svg += "    <linearGradient id=\"g_" + tag + "\" x1=\"0%\" y1=\"0%\" x2=\"100%\" y2=\"100%\">\n";
  svg += "      <stop offset=\"0%\" stop-color=\"#1e293b\"/>\n";
  svg += "      <stop offset=\"100%\" stop-color=\"#0f172a\"/>\n";
  svg += "    </linearGradient>\n";
  svg += "    <pattern id=\"cadgrid_" + tag +
         "\" width=\"20\" height=\"20\" patternUnits=\"userSpaceOnUse\">\n";
  // Draws only the top and left edges of a 20-unit tile; repetition completes the grid, 20 tiles
  // across and 15 down.
  svg += "      <path d=\"M 20 0 L 0 0 0 20\" fill=\"none\" stroke=\"" + accent +
         "\" stroke-width=\"0.5\" stroke-opacity=\"0.15\"/>\n";
  svg += "    </pattern>\n";
  svg += "  </defs>\n";
  svg += "  <rect width=\"400\" height=\"300\" fill=\"url(#g_" + tag + ")\"/>\n";
  // The grid must follow the opaque gradient, which would otherwise hide it.
  svg += "  <rect width=\"400\" height=\"300\" fill=\"url(#cadgrid_" + tag + ")\"/>\n";
  svg +=
      "  <rect x=\"16\" y=\"16\" width=\"368\" height=\"268\" rx=\"14\" fill=\"none\" "
      "stroke=\"" +
      accent + "\" stroke-width=\"1.5\" stroke-opacity=\"0.4\"/>\n";
  svg += "  <!-- Tech Drafting Crosshairs -->\n";
  // Each tick is 14 units long and starts 10 inside the frame: the frame's top is at 16, so this
  // one runs from 26 to 40.
  svg += "  <line x1=\"200\" y1=\"26\" x2=\"200\" y2=\"40\" " + tick;
  svg += "  <line x1=\"200\" y1=\"260\" x2=\"200\" y2=\"274\" " + tick;
  svg += "  <line x1=\"26\" y1=\"150\" x2=\"40\" y2=\"150\" " + tick;
  svg += "  <line x1=\"360\" y1=\"150\" x2=\"374\" y2=\"150\" " + tick;
  svg += "  <!-- Center Tech Emblem -->\n";
  svg += "  <circle cx=\"200\" cy=\"110\" r=\"48\" fill=\"" + accent +
         "\" fill-opacity=\"0.12\" stroke=\"" + accent + "\" stroke-width=\"2\"/>\n";
  // The corners average to (200, 110), the centre of both circles.
  svg += "  <polygon points=\"200,80 226,125 174,125\" fill=\"none\" stroke=\"" + accent +
         "\" stroke-width=\"3\" stroke-linejoin=\"round\"/>\n";
  svg += "  <circle cx=\"200\" cy=\"110\" r=\"8\" fill=\"" + accent + "\"/>\n";
  svg += "  <!-- Typography -->\n";
  svg +=
      "  <text x=\"200\" y=\"195\" "
      "font-family=\"-apple-system,BlinkMacSystemFont,Segoe UI,Roboto,sans-serif\" "
      "font-size=\"28\" font-weight=\"800\" fill=\"#ffffff\" letter-spacing=\"2\" "
      "text-anchor=\"middle\">" +
      tag + "</text>\n";
  // The label needs escaping too: the fallback row's text contains an ampersand.
  svg +=
      "  <text x=\"200\" y=\"222\" "
      "font-family=\"-apple-system,BlinkMacSystemFont,Segoe UI,Roboto,sans-serif\" "
      "font-size=\"13\" font-weight=\"600\" fill=\"" +
      accent + "\" text-anchor=\"middle\">" + escape_text(row.label) + "</text>\n";
  // Escaping comes after shortening, so the limit counts the name's own characters and no
  // character reference is split.
  svg +=
      "  <text x=\"200\" y=\"252\" font-family=\"ui-monospace,Consolas,monospace\" "
      "font-size=\"11\" fill=\"#94a3b8\" text-anchor=\"middle\">" +
      escape_text(shown_name) + "</text>\n";
  svg += "</svg>\n";
  return Preview{std::move(svg), "image/svg+xml"};
}

}  // namespace mirval
