#pragma once

#include <cstdint>
#include <span>

// Prediction within one component's row (T.81 H.1.2.1). Differences and samples are taken modulo 65536.

namespace halvane {

/// Predicts from the sample to the left, as every first row does.
constexpr int LeftPredictor = 1;
constexpr int LastPredictor = 7;

/// What the first sample of a first row is predicted from.
constexpr std::uint16_t InitialPrediction(int precision) {
    return static_cast<std::uint16_t>(1 << (precision - 1));
}

struct RowPrediction {
    /// Any but 1 to 7 predicts 0.
    int predictor = LeftPredictor;
    /// The prediction of the row's first sample.
    std::uint16_t first = 0;
    const std::uint16_t* above = nullptr;
};

/// What a sample counts as in a prediction. T.81 knows only unsigned words.
enum class SampleArithmetic { UnsignedWord, SignedWord, Byte };

/// `differences` shares no memory with the rows.
void FindDifferences(const RowPrediction& prediction, std::span<const std::uint16_t> row, std::uint16_t* differences);

/// Turns differences into samples, in place.
void Reconstruct(const RowPrediction& prediction, SampleArithmetic arithmetic, std::span<std::uint16_t> row);

}  // namespace halvane
