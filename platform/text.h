// CP932 (Microsoft's Shift-JIS) text and the one place where a name read from
// a game file becomes part of a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Lead bytes of a double-byte CP932 character: 0x81-0x9F and 0xE0-0xFC.
bool is_cp932_lead_byte(unsigned char b);

// CP932 bytes to UTF-8. Bytes that are not valid CP932 stay visible and
// reversible as %XX (and "%" itself as %25), never dropped. The result is valid
// UTF-8 without C1 controls (no CP932 character is one); the control bytes
// below 0x20 and 0x7F come through as themselves.
std::string cp932_to_utf8(std::string_view cp932);

// UTF-8 to CP932; %XX escapes made by cp932_to_utf8 turn back into their bytes
// (a "%" not followed by two hex digits stays a "%"). A character that CP932
// codes twice (NEC and IBM extensions) comes back in its preferred code.
// nullopt when a character has no CP932 form or the input is not UTF-8.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);

// True when `name` begins with a drive ("C:"), which member_output_path refuses.
bool has_drive_prefix(std::string_view name);

// `name` (UTF-8, one component) as a directory entry can hold it: a name over
// 255 bytes is shortened as member_output_path shortens a component.
std::string fitted_file_name(const std::string& name);

// The path of an archive member named `cp932_name` (separators "\" and "/")
// under `folder`. nullopt, with the reason in *why, for an empty or ".."
// component, an absolute name, a drive prefix, a control character (a byte
// below 0x20 or 0x7F outside a double-byte character), or a result outside the
// folder.
// A "." component is dropped. A component longer than a directory entry takes
// (255 bytes of UTF-8) is shortened, keeping its extension, and *shortened set.
std::optional<std::filesystem::path> member_output_path(const std::filesystem::path& folder,
                                                        std::string_view cp932_name, std::string* why = nullptr,
                                                        bool* shortened = nullptr);

}  // namespace platform
