#pragma once

#include <cstdint>
#include <string_view>

#include "data/message.h"
#include "data/stream.h"
#include "pixel/pixel_data.h"

// The value of Pixel Data in the element stream (PS3.5 sections 8.2 and A.4). The element reader and writer see to the
// element's header.

namespace halvane {

constexpr std::uint32_t UndefinedLength = 0xFFFFFFFF;

struct PixelReadContext {
    Coding coding;
    std::string_view transferSyntax;
    /// Pixels inside a sequence are never left in the file.
    bool topLevel = true;
};

/// `owner` already holds the elements that came before. The stream ends up behind the value.
SmartPtr<CPixelData> ReadPixelData(CAssociationBase& stream, CMessage& owner, PixelValueHeader header,
                                   const PixelReadContext& context);

/// The header that the owner's pixels get in a transfer syntax. Raises for one that needs ConvertPixelsForWrite first.
PixelValueHeader PixelHeaderFor(CMessage& owner, std::string_view transferSyntax);

/// Writes the value that follows that header, a frame at a time.
void WritePixelData(CAssociationBase& stream, CMessage& owner, std::string_view transferSyntax);

}  // namespace halvane
