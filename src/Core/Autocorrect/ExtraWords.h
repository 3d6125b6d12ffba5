#pragma once
// ExtraWords.txt: computing and product jargon the system dictionaries lack, known to the spell checker
// as ignored words. One word a line (inner spaces allowed), trimmed of spaces and tabs; blank lines and
// lines starting with "#" are skipped.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush::ExtraWords {

std::vector<std::u16string> parse(std::u16string_view text);

// Reads the list at `path`; a missing or unreadable file logs one error line and gives no words.
std::vector<std::u16string> load(const std::filesystem::path& path);

// The shipped list, read once on first use (any thread).
const std::vector<std::u16string>& bundled();

}  // namespace tekstush::ExtraWords
