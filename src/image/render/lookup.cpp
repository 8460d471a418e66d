/*
 * Runs each stored bit pattern of a range through the steps of a lookup chain once, so that
 * converting a pixel takes only a table access. Prepare compares a key with that of the tables at
 * hand and calls Build only when they differ.
 */
#include "image/render/lookup.h"

#include <algorithm>

#include "frame/error.h"
#include "image/render/lookup_chain.h"

namespace halvane {
namespace {

constexpr std::int64_t LongestTable = 1 << 24;

std::size_t TableSize(const LookupRequest& request) {
    // Counted in 64 bits, because the span between two ints can overflow an int.
    const std::int64_t size = std::int64_t{request.last} - request.first + 1;
    if (size < 1 || size > LongestTable) {
        ThrowDicomError(Error::SubscriptOutOfRange);
    }
    return static_cast<std::size_t>(size);
}

/// The bits above the high bit don't count, so a table repeats itself after this many entries.
std::size_t Period(const StoredBits& bits, std::size_t tableSize) {
    // With 12 bits stored and no shift there are 4096 patterns, so a table of 65536 entries is 16
    // copies of its first part.
    const std::uint64_t patterns = std::uint64_t{1} << (bits.shift + bits.stored);
    return bits.IsWhole() ? tableSize : static_cast<std::size_t>(std::min<std::uint64_t>(patterns, tableSize));
}

void Tabulate(const StoredBits& input, const LookupChain::Channel& channel, int first, std::span<std::int32_t> table) {
    const std::span<std::int32_t> period = table.first(Period(input, table.size()));
    // Only one period goes through the steps; the rest is copied from it, the last copy cut to
    // fit.
    input.FillValues(first, period);
    for (const CSimplePalettePtr& step : channel) {
        step.Apply(period);
    }
    for (std::size_t done = period.size(); done < table.size(); done += period.size()) {
        std::copy_n(period.begin(), std::min(period.size(), table.size() - done), table.subspan(done).begin());
    }
}

bool CountsUpFrom(std::int64_t first, std::span<const std::int32_t> table) {
    return std::ranges::all_of(table, [&first](std::int32_t entry) { return entry == first++; });
}

}  // namespace

void CLookup::Prepare(const ImageView& view, const LookupRequest& request) {
    if (request.format == OutputFormat::PaletteIndex && request.stages == LookupStages::None) {
        ThrowDicomError(Error::NonPaletteIntoPalette);
    }
    Key key{.request = request,
            .softcopyVOI = FindSoftcopyVOI(view, request.frame),
            .calibration = request.calibration ? *request.calibration : CSimplePalettePtr()};
    // The frame and the pointer are blanked because the key holds what they lead to. Frames that
    // share a VOI item thus share tables, and a changed curve behind the same pointer is noticed.
    key.request.frame = 0;
    key.request.calibration = nullptr;
    if (key_ != key) {
        // The key is dropped before building and set after it, so that tables left half done by an
        // exception are never taken for finished ones.
        Reset();
        Build(view, request);
        key_ = std::move(key);
    }
}

void CLookup::Build(const ImageView& view, const LookupRequest& request) {
    const std::size_t size = TableSize(request);
    const LookupChain chain = MakeLookupChain(view, request);
    for (std::size_t i = 0; i < chain.channels.size(); ++i) {
        tables_[i].resize(size);
        Tabulate(chain.input, chain.channels[i], request.first, tables_[i]);
    }
    // Must be set before the next line, as GetGreenTable picks its table by it. A grey chain fills
    // the first table only, and the others may hold old entries that no getter returns.
    grey_ = chain.channels.size() == 1;
    identity_ = grey_ && CountsUpFrom(request.first, GetGreenTable());
}

}  // namespace halvane
