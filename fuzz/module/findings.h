#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace halvane::test {

/// From now on a processor fault, an abort or a large allocation on any thread is a finding, and so is a round that
/// lasts too long. A finding ends the program, which names the file that holds the input.
void WatchForFindings(const std::filesystem::path& input);

void BeginRound();

/// Whether the module did it. A refusal is in order, unless its error shows that something went wrong inside.
bool Attempt(const std::function<void()>& action);

}  // namespace halvane::test
