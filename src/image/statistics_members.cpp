#include <algorithm>
#include <array>
#include <cstdint>

#include "image/dicom_image.h"
#include "image/image_members.h"
#include "image/pixel_statistics.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

constexpr std::int64_t LongestLookupTable = 1 << 24;

long MaximumPixelValue(DicomImage& image, bool throughModalityLUT) {
    return GetMinMaxPixel(*image.Message(), throughModalityLUT).maximum;
}

long MinimumPixelValue(DicomImage& image, bool throughModalityLUT) {
    return GetMinMaxPixel(*image.Message(), throughModalityLUT).minimum;
}

Variant Histogram(DicomImage& image, long minimum, long maximum, long binWidth) {
    const std::vector<std::uint32_t> counts = ComputeHistogram(*image.Message(), minimum, maximum, binWidth);
    Variant array = MakeArray(VT_I4, {{1, counts.size()}});
    std::ranges::copy(counts, SafeArray(array).Elements<std::uint32_t>().begin());
    return array;
}

/// By channel, from 1, and by distance from `first`.
Variant LookupTable(DicomImage& image, long first, long last, bool modality, bool voi, bool presentation,
                    bool calibration) {
    const std::int64_t count = std::int64_t{last} - first + 1;
    if (count < 1 || count > LongestLookupTable) {
        ThrowDicomError(Error::SubscriptOutOfRange);
    }
    CLookup lookup;
    lookup.Prepare(image.View(), {.format = OutputFormat::Rgb,
                                  .stages = {modality, voi, presentation, calibration},
                                  .outputBits = 16,
                                  .first = first,
                                  .last = last,
                                  .frame = image.State().frame});
    const std::array channels{lookup.GetRedTable(), lookup.GetGreenTable(), lookup.GetBlueTable()};

    Variant table = MakeArray(VT_I4, {{1, channels.size()}, {0, static_cast<std::size_t>(count)}});
    const SafeArray array(table);
    const std::span<std::int32_t> entries = array.Elements<std::int32_t>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = channels[i % channels.size()][i / channels.size()];
    }
    return table;
}

}  // namespace

std::vector<Member> StatisticsMembers() {
    return {
        Get<&MaximumPixelValue>(550, "MaximumPixelValue", {"ScaleOrLUT"}, "The highest value in the first frame"),
        Get<&MinimumPixelValue>(551, "MinimumPixelValue", {"ScaleOrLUT"}, "The lowest value in the first frame"),
        Get<&LookupTable>(552, "LookupTable", {"Min", "Max", "Modality", "VOI", "presentation", "Calibration"},
                          "The 16-bit red, green and blue that each of a range of stored values is shown as"),
        Method<&Histogram>(553, "Histogram", {"MinValue", "MaxValue", "BinWidth"},
                           "Counts the stored values of the first frame"),
    };
}

}  // namespace halvane
