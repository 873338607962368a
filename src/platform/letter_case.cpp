/*
 * Maps text to one letter case through a single helper, which changes pure ASCII in place and
 * hands other text to ICU as a whole.
 */
#include "platform/letter_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mirval {

namespace {

enum class Case { lower, upper };

std::string mapped(std::string_view utf8, Case target) {
  // Plain ASCII is by far the common case and maps byte for byte.
  bool ascii = true;
  // The bytes are read as unsigned, since a signed char would make those from 0x80 up negative and
  // let them pass as ASCII.
  for (unsigned char c : utf8) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(utf8);
    for (char& c : out) {
      if (target == Case::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (target == Case::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (target == Case::lower) {
    text.toLower(icu::Locale::getRoot());
  } else {
    text.toUpper(icu::Locale::getRoot());
  }
  // The result may differ in length from the input: upper-casing "ß" gives "SS".
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return mapped(utf8, Case::lower); }
std::string to_upper(std::string_view utf8) { return mapped(utf8, Case::upper); }

}  // namespace mirval
