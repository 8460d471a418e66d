#pragma once

#include <filesystem>

#include "support/host.h"
#include "support/peer.h"

// What a host does with an object that it has been given.

namespace halvane::test {

Value ReadImage(const std::filesystem::path& file);

/// Reads every value, in sequences too.
void Dump(const Value& dataSet);

void Render(const Value& image);

/// In one of the transfer syntaxes, which `choice` picks.
void Rewrite(const Value& image, std::size_t choice);

/// Throws unless the program succeeds.
void MustRun(const PeerCommand& command);

}  // namespace halvane::test
