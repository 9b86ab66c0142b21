// SPDX-License-Identifier: MIT
// Checks on what a terminal shows and on the modes a run leaves, shared
// by the programs' end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/capture.h"

namespace e2e {

// Two renderings of a screen (see e2e::render) agree; otherwise the lines
// that differ, named by section and row.
::testing::AssertionResult same_picture(const std::string& expected, const std::string& actual);

// Every cell shows a DOS colour the program chose: its background always,
// its text colour wherever there is a character to see.
::testing::AssertionResult every_cell_coloured(const TermScreen& screen);

// No cell carries a colour of any kind.
::testing::AssertionResult no_colour_anywhere(const TermScreen& screen);

// Every colour reached the terminal in one of these forms.
::testing::AssertionResult colours_given_as(const TermScreen& screen,
                                            const std::vector<ColourForm>& forms);

// No bold, blink, reverse or other attribute besides colour.
::testing::AssertionResult no_attributes(const TermScreen& screen);

// `stty -a` shows the modes a shell expects: line editing, echo, signals
// from keys, CR to NL on input, NL to CR NL on output.
::testing::AssertionResult modes_restored(const std::string& stty);

}  // namespace e2e
