// Request lines: names, arguments, conditions and macro argument text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::man::requests {

// A line starting with "." or "'": its request name and argument text.
std::optional<std::pair<std::string_view, std::string_view>> control_parts(std::string_view line);
// A control line whose second byte is a backslash and third a '"' or '#'.
bool is_comment_line(std::string_view line);
// Blank-separated arguments; double quotes group, a doubled quote is one.
std::vector<std::string> split_args(std::string_view text);
// The arguments joined by single spaces.
std::string joined_args(std::string_view text);
// The condition (up to the first blank) and the body after that blank.
std::pair<std::string_view, std::string_view> split_condition(std::string_view text);
// Each "\\" becomes "\".
std::string reduce_copy_mode(std::string_view text);
// "\$1" .. "\$9" replaced by the macro's arguments.
std::string substitute_macro_args(std::string_view text, const std::vector<std::string>& args);

}  // namespace velto_readers::man::requests
