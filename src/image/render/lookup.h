#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/image_view.h"
#include "image/render/canvas.h"
#include "image/render/colour_model.h"

namespace halvane {

struct LookupStages {
    bool modality = true;
    bool voi = true;
    bool presentation = true;
    bool calibration = true;

    static const LookupStages All;
    static const LookupStages None;
    static const LookupStages ModalityOnly;

    bool operator==(const LookupStages&) const = default;
};

inline constexpr LookupStages LookupStages::All{};
inline constexpr LookupStages LookupStages::None{false, false, false, false};
inline constexpr LookupStages LookupStages::ModalityOnly{true, false, false, false};

struct LookupRequest {
    OutputFormat format;
    LookupStages stages = LookupStages::All;
    int outputBits = 8;
    /// The stored bit patterns that the tables cover.
    int first = 0;
    int last = 0xFFFF;
    /// The frame whose window applies, under a presentation state.
    int frame = 1;
    /// The inputs are the differences of a mask subtraction, already through the modality stage.
    bool raw = false;
    const CSimplePalettePtr* calibration = nullptr;
    const DevicePalette* palette = nullptr;

    bool operator==(const LookupRequest&) const = default;
};

/// The tables that take an image's stored values to display values.
class CLookup {
public:
    /// Builds the tables unless they already are what the request asks for. A change of the display state or the data
    /// set needs a Reset first. Raises Error::SubscriptOutOfRange for a range that is empty or absurdly long.
    void Prepare(const ImageView& view, const LookupRequest& request);
    void Reset() { key_.reset(); }

    /// Every input is its own output.
    bool IsIdentity() const { return identity_; }
    /// The three tables are the same one.
    bool IsGrey() const { return grey_; }

    // Each has an entry for every input from `first` to `last`, also for the identity. Green is the grey channel.
    std::span<const std::int32_t> GetRedTable() const { return tables_[grey_ ? 0 : RedChannel]; }
    std::span<const std::int32_t> GetGreenTable() const { return tables_[grey_ ? 0 : GreenChannel]; }
    std::span<const std::int32_t> GetBlueTable() const { return tables_[grey_ ? 0 : BlueChannel]; }

private:
    /// A request, with what its frame and its calibration stand for in their place.
    struct Key {
        LookupRequest request;
        SmartPtr<CMessage> softcopyVOI;
        CSimplePalettePtr calibration;

        bool operator==(const Key&) const = default;
    };

    void Build(const ImageView& view, const LookupRequest& request);

    std::optional<Key> key_;
    std::array<std::vector<std::int32_t>, 3> tables_;  // kept over a Reset, so that windowing takes no memory
    bool grey_ = true;
    bool identity_ = true;
};

}  // namespace halvane
