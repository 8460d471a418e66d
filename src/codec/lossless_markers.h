#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codec/byte_reader.h"
#include "codec/codec_error.h"
#include "codec/frame_layout.h"
#include "codec/huffman_table.h"

// The marker segments of a lossless JPEG stream (T.81 Annex B).

namespace halvane {

constexpr int LowestLosslessPrecision = 2;
constexpr int HighestLosslessPrecision = 16;
constexpr int MostScanComponents = 4;

struct LosslessFrameHeader {
    int precision = 0;
    int rows = 0;
    int columns = 0;
    int components = 0;
};

struct LosslessScanHeader {
    struct Component {
        /// Its place in the frame header, and so in a pixel.
        int index = 0;
        HuffmanTable table;
    };

    std::vector<Component> components;
    int predictor = 0;
    int pointTransform = 0;
    /// In pixels; 0 for no restarts.
    int restartInterval = 0;
    /// The mark of an encoder that negates its samples and predicts each row's first from the last of the row above.
    bool negated = false;
};

/// Throws CodecError, or EndOfInput where the stream or a segment ends too early.
class LosslessMarkerReader {
public:
    LosslessMarkerReader(ByteReader& input, const WarningSink& warn) : input_(input), warn_(warn) {}

    LosslessFrameHeader ReadFileHeader();

    /// Nothing if no scan follows. No component comes in two scans.
    std::optional<LosslessScanHeader> ReadScanHeader();

    /// `number` counts the restarts of a scan from 0.
    void ReadRestartMarker(int number);

private:
    std::uint8_t FindMarker();
    std::uint8_t ReadTablesAndMiscellany();
    ByteReader ReadSegment();
    void ReadHuffmanTables();
    void ReadRestartInterval();
    LosslessFrameHeader ReadFrameHeader();
    void ReadScanComponent(LosslessScanHeader& scan);
    void Warn(std::string_view text, std::optional<std::uint8_t> code = {}) const;

    ByteReader& input_;
    const WarningSink& warn_;
    std::array<std::optional<HuffmanTable>, 4> tables_;
    /// The identifiers of the frame's components; each is removed by its scan.
    std::vector<std::optional<std::uint8_t>> awaited_;
    int restartInterval_ = 0;
};

/// Everything before the data of a single scan, in which each component has a table of its own.
void WriteLosslessHeaders(const FrameLayout& layout, int precision, int predictor, std::span<const HuffmanTable> tables,
                          std::vector<std::uint8_t>& output);

/// Also makes the length even.
void WriteLosslessTrailer(std::vector<std::uint8_t>& output);

}  // namespace halvane
