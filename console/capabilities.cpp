// SPDX-License-Identifier: MIT
#include "console/capabilities.h"

#include <algorithm>
#include <climits>

#include "console/parameters.h"

namespace console {

namespace {

constexpr int kEightColours = 8;
constexpr int kSixteenColours = 16;

// Whether `text` is `form`, or `form` then padding ($<5>), which sends
// nothing: a tail without parameters that expands to nothing.
bool is_form(std::string_view text, std::string_view form) {
  if (!text.starts_with(form)) return false;
  const std::string_view tail = text.substr(form.size());
  if (tail.empty()) return true;
  if (tail.find('%') != std::string_view::npos) return false;
  const std::optional<std::string> sent = expand(tail, {});
  return sent && sent->empty();
}

// Colours first to last of setaf, and of setab if asked, in the one form
// or the other.
bool colours_from(const Capabilities& caps, int first, int last, bool backgrounds, bool indexed) {
  const auto count = static_cast<std::size_t>(last - first + 1);
  const auto from = static_cast<std::size_t>(first);
  const std::span<const Params> text = std::span(samples::kTextColours).subspan(from, count);
  if (!sends(caps[StringCap::kSetaf], row_of(StringCap::kSetaf),
             indexed ? Control::kIndexedText : Control::kTextColour, text)) {
    return false;
  }
  if (!backgrounds) return true;
  const std::span<const Params> background = std::span(samples::kBackgrounds).subspan(from, count);
  return sends(caps[StringCap::kSetab], row_of(StringCap::kSetab),
               indexed ? Control::kIndexedBackground : Control::kBackground, background);
}

// `text` without the shifts back to the usual character set (SI, and ESC
// ( B, which designates ASCII as G0).
std::string without_shifts(std::string_view text) {
  constexpr std::string_view kDesignateAscii = "\x1b(B";
  constexpr char kShiftIn = '\x0f';
  std::string kept;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == kShiftIn) continue;
    if (text.substr(at).starts_with(kDesignateAscii)) {
      at += kDesignateAscii.size() - 1;
      continue;
    }
    kept += text[at];
  }
  return kept;
}

}  // namespace

bool sends(std::string_view text, const StringRow& row, Control control,
           std::span<const Params> params) {
  if (text.empty()) return false;
  // The parameters below this need no expanding.
  int known = 0;
  for (const KnownForm& form : row.forms) {
    if (form.control == control && is_form(text, form.text)) {
      known = form.colours == 0 ? INT_MAX : form.colours;
      break;
    }
  }
  return std::all_of(params.begin(), params.end(), [&](const Params& p) {
    if (p[0] < known) return true;
    const std::optional<std::string> expanded = expand(text, {p[0], p[1]});
    return expanded && *expanded == ecma48(control, p[0], p[1]);
  });
}

TerminalTraits traits_from_terminfo(const std::optional<Capabilities>& caps, ColourMode wanted) {
  TerminalTraits traits;
  traits.colours = wanted;
  if (!caps) return traits;
  // A trait holds where every row that it needs sends what frames send.
  for (const StringRow& row : kStringRows) {
    if (row.use != nullptr) traits.*row.use = true;
  }
  for (const StringRow& row : kStringRows) {
    if (row.use == nullptr) continue;
    traits.*row.use = traits.*row.use && sends((*caps)[row.cap], row, row.control, row.samples);
  }
  const StringRow& sgr0 = row_of(StringCap::kSgr0);
  traits.short_reset = traits.cursor_addressing && sends(without_shifts((*caps)[sgr0.cap]), sgr0,
                                                         sgr0.control, sgr0.samples);
  traits.bce = (*caps)[BoolCap::kBce];
  const bool am = traits.cursor_addressing && (*caps)[BoolCap::kAm];
  traits.last_cell_scrolls = am && !(*caps)[BoolCap::kXenl];
  traits.deferred_wrap = am && (*caps)[BoolCap::kXenl];
  const int colors = (*caps)[NumberCap::kColors];
  const bool many = colors >= kSixteenColours;
  // The eight colours in the usual form, tried once: the palette form
  // counts only where the usual one fails.
  const bool plain_eight =
      colors >= kEightColours && colours_from(*caps, 0, kEightColours - 1, true, false);
  traits.indexed = many && !plain_eight && colours_from(*caps, 0, kEightColours - 1, true, true);
  const bool eight = plain_eight || traits.indexed;
  const bool sixteen =
      eight && many &&
      colours_from(*caps, kEightColours, kSixteenColours - 1, false, traits.indexed);
  const bool direct = eight && (many || caps->rgb);
  if (!traits.cursor_addressing || !eight || wanted == ColourMode::kNone) {
    traits.colours = ColourMode::kNone;
  } else if (wanted == ColourMode::kTrueColour) {
    traits.colours = direct ? ColourMode::kTrueColour : ColourMode::kAnsi8;
  } else {
    traits.colours = sixteen ? ColourMode::kAnsi16 : ColourMode::kAnsi8;
  }
  return traits;
}

}  // namespace console
