#include "image/picture_limit.h"

#include <algorithm>

#include "frame/error.h"

namespace halvane {
namespace {

constexpr double AlwaysAllowed = 4096 * 4096;
/// Rendering takes memory for each row and column too.
constexpr int LongestSide = 1 << 20;
/// In area, for margins and for pixels that are not square.
constexpr double MostGrowth = 16;
/// A zoom may come from a presentation state too.
constexpr float MostTrustedZoom = 8;

double AreaOf(Size size) {
    return static_cast<double>(size.width) * size.height;
}

}  // namespace

void RequireProportionate(Size picture, const ImageView& view, float zoom) {
    const double scale = zoom > 1 ? std::min(zoom, MostTrustedZoom) : 1;
    const double allowed = std::max(AlwaysAllowed, AreaOf(GetPlaneSize(view)) * scale * scale * MostGrowth);
    if (AreaOf(picture) > allowed || std::max(picture.width, picture.height) > LongestSide) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
}

}  // namespace halvane
