#include "image/chunks.h"

#include <algorithm>

#include "codec/bytes.h"
#include "data/destinations.h"
#include "frame/error.h"
#include "pixel/pixel_stream.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

/// How encapsulated Pixel Data of one frame begins (PS3.5 Table A.4-2).
struct Opening {
    Tag tag;
    std::uint32_t vr;
    std::uint32_t length;
    Tag tableTag;
    std::uint32_t tableLength;
    std::uint32_t frameOffset;
    Tag fragmentTag;
    std::uint32_t fragmentLength;
};

struct Delimiter {
    Tag tag = tag::SequenceDelimitationItem;
    std::uint32_t length = 0;
};

constexpr long SmallestChunk = sizeof(Opening) + sizeof(Delimiter);
static_assert(SmallestChunk == 40);

/// Ends the value where it has been cut, if that is within its one frame's first fragment. The delimiter takes the
/// place of the last bytes.
void CloseValue(std::span<std::uint8_t> element) {
    Opening opening{};
    std::ranges::copy(element.first(sizeof opening), WritableBytesOf(opening).begin());
    const auto kept = static_cast<std::uint32_t>(element.size() - SmallestChunk);
    if (opening.length == UndefinedLength && opening.tableLength == sizeof opening.frameOffset &&
        kept <= opening.fragmentLength) {
        opening.fragmentLength = kept;
        std::ranges::copy(BytesOf(opening), element.begin());
        std::ranges::copy(BytesOf(Delimiter{}), element.last(sizeof(Delimiter)).begin());
    }
}

}  // namespace

Variant MakeChunks(CMessage& image, const StoreOptions& options, long size) {
    if (size < SmallestChunk) {
        ThrowDicomErrorFormat("The size of a chunk must be at least %i bytes", SmallestChunk);
    }
    const auto step = static_cast<std::size_t>(size);
    EncodedDataSet encoded = EncodeDataSet(image, options);
    const std::span<std::uint8_t> bytes = encoded.bytes;
    const auto pixels = static_cast<std::size_t>(encoded.result.pixelDataPosition.value_or(bytes.size()));
    const std::size_t firstSize = pixels + std::min(step, bytes.size() - pixels);
    if (firstSize < bytes.size() && options.isPart10 && Coding::Of(options.write.transferSyntax).encapsulated) {
        CloseValue(bytes.subspan(pixels, step));
    }

    Variant chunks = MakeArray(VT_VARIANT, {{.count = 1 + (bytes.size() - firstSize + step - 1) / step}});
    const SafeArray array(chunks);
    std::span<const std::uint8_t> rest = bytes;
    std::size_t length = firstSize;
    for (Variant& chunk : array.Elements<Variant>()) {
        chunk = MakeArray(rest.first(length));
        rest = rest.subspan(length);
        length = std::min(step, rest.size());
    }
    return chunks;
}

}  // namespace halvane
