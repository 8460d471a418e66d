#include "pixel/frame_starts.h"

#include <algorithm>

#include "codec/bytes.h"
#include "frame/uids.h"

namespace halvane {
namespace {

using Fragments = std::vector<CPixelBufferPtr>;

constexpr std::string_view StartOfImage = "\xFF\xD8";
constexpr std::string_view StartOfCodestream = "\xFF\x4F\xFF\x51";  // JPEG 2000
constexpr std::string_view EndOfImage = "\xFF\xD9";
/// The number of segments and the first one's offset, which are the same in every frame (PS3.5 G.5).
constexpr std::size_t RleSignatureSize = 8;

/// None unless every offset is that of an item, in order, and the first is that of the first.
FrameStarts StartsByTable(const EncapsulatedValue& value) {
    FrameStarts starts;
    std::uint64_t offset = 0;
    for (std::size_t index = 0; index < value.fragments.size() && starts.size() < value.offsets.size(); ++index) {
        if (offset == value.offsets[starts.size()]) {
            starts.push_back(index);
        }
        offset += ItemHeaderSize + value.fragments[index]->Size();
    }
    return starts.size() == value.offsets.size() && !starts.empty() && starts.front() == 0 ? starts : FrameStarts{};
}

/// What every frame begins with; empty when that is not known.
std::string_view FrameSignature(const CPixelBuffer& firstFragment, std::string_view syntax) {
    const std::string_view bytes = AsText(firstFragment.Bytes());
    if (syntax == uid::RLELossless) {
        return bytes.substr(0, RleSignatureSize);
    }
    for (const std::string_view marker : {StartOfImage, StartOfCodestream}) {
        if (bytes.starts_with(marker)) {
            return marker;
        }
    }
    return {};
}

bool EndsImage(std::string_view bytes) {
    const std::string_view withoutPadding = bytes.substr(0, bytes.size() - 1);
    return bytes.ends_with(EndOfImage) || withoutPadding.ends_with(EndOfImage);
}

/// The first fragment, and each for which `beginsFrame(previous, fragment)`.
template <class Predicate>
FrameStarts StartsWhere(const Fragments& fragments, Predicate beginsFrame) {
    FrameStarts starts{0};
    for (std::size_t index = 1; index < fragments.size(); ++index) {
        if (beginsFrame(AsText(fragments[index - 1]->Bytes()), AsText(fragments[index]->Bytes()))) {
            starts.push_back(index);
        }
    }
    return starts;
}

FrameStarts StartsByContents(const Fragments& fragments, std::string_view syntax, std::size_t frames) {
    const std::string_view signature = FrameSignature(*fragments.front(), syntax);
    FrameStarts bySignature = StartsWhere(fragments, [&](auto, auto next) { return next.starts_with(signature); });
    if (signature.empty()) {
        return fragments.size() <= frames ? bySignature : FrameStarts{};
    }
    if (bySignature.size() == frames || bySignature.size() == fragments.size()) {
        return bySignature;
    }
    if (syntax == uid::RLELossless) {  // a damaged header must not cost the other frames
        return fragments.size() == frames ? StartsWhere(fragments, [](auto, auto) { return true; }) : FrameStarts{};
    }
    const FrameStarts byEnd = StartsWhere(fragments, [](auto previous, auto) { return EndsImage(previous); });
    return byEnd.size() == frames || byEnd == bySignature ? byEnd : FrameStarts{};
}

}  // namespace

FrameStarts FindFrameStarts(const EncapsulatedValue& value, std::string_view syntax, std::size_t frames) {
    if (value.fragments.empty()) {
        return {};
    }
    if (FrameStarts starts = StartsByTable(value); starts.size() >= frames) {
        return starts;
    }
    return frames == 1 ? FrameStarts{0} : StartsByContents(value.fragments, syntax, frames);
}

}  // namespace halvane
