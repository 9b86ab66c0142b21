// SPDX-License-Identifier: MIT
#include "tests/e2e/checks.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <vector>

namespace e2e {

namespace {

// Enough offending cells to see the pattern, not a screenful.
constexpr int kCellsReported = 8;

// The switch has no default label, so a compiler can warn when an enumerator is added without a
// name here.
const char* form_name(ColourForm form) {
  switch (form) {
    case ColourForm::none: return "default";
    case ColourForm::basic: return "basic";
    case ColourForm::indexed: return "indexed";
    case ColourForm::rgb: return "rgb";
  }
  // Reached only when the value matches none of the cases above.
  return "?";
}

// Collects the cells for which `bad` returns a description.
template <typename Bad>
::testing::AssertionResult all_cells(const TermScreen& screen, const char* what, Bad bad) {
  // The contract with `bad`: an empty string means the cell passes, and any other text is printed
  // as the reason beside its position.
  std::ostringstream report;
  int found = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const std::string problem = bad(screen.at(row, col));
      if (problem.empty()) continue;
      // Only the listing is capped; `found` goes on counting, so 200 bad cells give a total of 200
      // and eight lines of detail.
      if (found < kCellsReported) {
        report << "\n  row " << row + 1 << " column " << col + 1 << ": " << problem;
      }
      ++found;
    }
  }
  if (found == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << found << " cells " << what << report.str();
}

// A final newline adds no empty last line: "a\nb\n" and "a\nb" both give two lines, while an empty
// text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

::testing::AssertionResult same_picture(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  constexpr int kLinesReported = 12;
  const std::vector<std::string> want = lines_of(expected);
  const std::vector<std::string> got = lines_of(actual);
  std::ostringstream report;
  // Stays empty until the first heading, so a difference above it is reported as the cursor's.
  std::string section;
  int row = 0;
  int differing = 0;
  // Runs to the end of the longer picture, so missing or surplus lines count as differences too.
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string w = i < want.size() ? want[i] : "(nothing)";
    const std::string g = i < got.size() ? got[i] : "(nothing)";
    // Headings are recognised on the expected side only, and the reset makes the line after a
    // heading row 1.
    if (w == "text" || w == "fg" || w == "bg") {
      section = w;
      row = 0;
    } else {
      ++row;
    }
    if (w == g) continue;
    // The increment happens for every differing line, listed or not, so the total in the failure
    // message is complete.
    if (differing++ < kLinesReported) {
      const std::string where =
          section.empty() ? std::string("cursor") : section + " row " + std::to_string(row);
      report << "\n" << where << "\n  expected: " << w << "\n  actual:   " << g;
    }
  }
  return ::testing::AssertionFailure()
         << differing << " lines of the picture differ" << report.str();
}

::testing::AssertionResult every_cell_coloured(const TermScreen& screen) {
  return all_cells(screen, "in the terminal's default colours", [](const TermCell& cell) {
    if (cell.bg < 0) return std::string("background ") + form_name(cell.bg_form);
    // A space shows no glyph, so its text colour may stay the default; its background has already
    // been checked.
    if (cell.ch != U' ' && cell.fg < 0) {
      return std::string("text colour ") + form_name(cell.fg_form);
    }
    return std::string();
  });
}

::testing::AssertionResult no_colour_anywhere(const TermScreen& screen) {
  return all_cells(screen, "coloured", [](const TermCell& cell) {
    // One coloured half is enough to fail the cell, and the report then gives both numbers.
    if (cell.fg_form != ColourForm::none || cell.bg_form != ColourForm::none) {
      return "text " + std::to_string(cell.fg) + ", background " + std::to_string(cell.bg);
    }
    return std::string();
  });
}

::testing::AssertionResult colours_given_as(const TermScreen& screen,
                                            const std::vector<ColourForm>& allowed) {
  const auto is_allowed = [&](ColourForm form) {
    // Default colours pass whatever `allowed` holds, so an empty list accepts only uncoloured
    // cells; every_cell_coloured is the check that rejects defaults.
    return form == ColourForm::none ||
           std::find(allowed.begin(), allowed.end(), form) != allowed.end();
  };
  return all_cells(screen, "with colours in another form", [&](const TermCell& cell) {
    // Text colour is tested first, so a cell wrong in both is reported once, for its text.
    if (!is_allowed(cell.fg_form)) return std::string("text colour ") + form_name(cell.fg_form);
    if (!is_allowed(cell.bg_form)) return std::string("background ") + form_name(cell.bg_form);
    return std::string();
  });
}

::testing::AssertionResult no_attributes(const TermScreen& screen) {
  return all_cells(screen, "with attributes", [](const TermCell& cell) {
    return cell.attributes == 0 ? std::string() : "attributes " + std::to_string(cell.attributes);
  });
}

::testing::AssertionResult modes_restored(const std::string& stty) {
  std::istringstream words(stty);
  // Splitting into whole words matters because stty writes a mode that is off with a leading
  // minus: "-echo" does not equal "echo", though a substring search would find it there.
  const std::vector<std::string> seen{std::istream_iterator<std::string>(words),
                                      std::istream_iterator<std::string>()};
  std::ostringstream missing;
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost", "onlcr"}) {
    if (std::find(seen.begin(), seen.end(), mode) == seen.end()) missing << " " << mode;
  }
  // Empty stty output fails as well, with all six modes listed.
  if (missing.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "modes not on:" << missing.str() << "\nstty -a:\n"
                                       << stty;
}

}  // namespace e2e
