/*
 * Decodes Base64 one group of four characters at a time, through a lookup table built at compile
 * time that marks padding and foreign characters with negative values. Each group is checked
 * before its bits are joined, and the first bad one discards everything decoded so far.
 */
#include "previews/base64.h"

#include <array>
#include <cstdint>

namespace mirval {

namespace {

constexpr int kInvalid = -1;
// Negative like kInvalid, so one test below zero refuses both in the first two places of a group.
constexpr int kPad = -2;

constexpr std::array<int, 256> make_alphabet() {
  std::array<int, 256> table{};
  for (int& value : table) value = kInvalid;
  constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    table[static_cast<unsigned char>(letters[i])] = static_cast<int>(i);
  }
  table['='] = kPad;
  return table;
}

constexpr std::array<int, 256> kAlphabet = make_alphabet();

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last_group = at + 4 == text.size();
    std::array<int, 4> v;
    for (int i = 0; i < 4; ++i) v[i] = kAlphabet[static_cast<unsigned char>(text[at + i])];
    if (v[0] < 0 || v[1] < 0) return std::nullopt;
    int pads = 0;
    if (v[3] == kPad) {
      pads = v[2] == kPad ? 2 : 1;
    }
    if (pads > 0 && !last_group) return std::nullopt;
    if (v[2] == kInvalid || v[3] == kInvalid || (v[2] == kPad && v[3] != kPad)) {
      return std::nullopt;
    }
    // Padding counts as 0 here, since a cast -2 would set nearly every bit. "TWE=" gives 19, 22
    // and 4, hence the bytes 77 and 97, "Ma"; the third byte is not written.
    const std::uint32_t bits = static_cast<std::uint32_t>(v[0]) << 18 |
                               static_cast<std::uint32_t>(v[1]) << 12 |
                               static_cast<std::uint32_t>(pads < 2 ? v[2] : 0) << 6 |
                               static_cast<std::uint32_t>(pads < 1 ? v[3] : 0);
    out.push_back(static_cast<char>(bits >> 16));
    if (pads < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (pads < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

}  // namespace mirval
