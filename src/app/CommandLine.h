#pragma once
// What tevra does before it needs a display: --help and --version, and one clear line when there is
// no X display to run on.

#include <cstdio>
#include <optional>
#include <string>

namespace tevra::app {

// The exit code when the command line asks only for text (--help, --version) or names an option
// tevra does not know; nothing when Tevra should start. Writes to `out` (text asked for) or `err`.
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);

// The usage text: options, the settings and state files, the environment and where pictures are
// looked up, with the paths this environment gives.
std::string usageText();

// Empty when an X display can be reached, else one line saying why not. Qt's -display option is
// left to Qt.
std::string unreachableDisplay(int argc, char** argv);

}  // namespace tevra::app
