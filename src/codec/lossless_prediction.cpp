/*
 * Converts a row of samples to differences and back, using one of the seven predictors. The
 * predictor and the sample type are chosen once per row and become template arguments, which keeps
 * the choice out of the loops over samples. Both directions treat the first sample separately, as
 * it has no left neighbour, so rows must not be empty.
 */
#include "codec/lossless_prediction.h"

#include <type_traits>

namespace halvane {
namespace {

// T.81 Table H.1.
template <int Predictor>
constexpr int Predict(int left, int above, int aboveLeft) {
    // Works in int so that sums of two words do not wrap. The shifts round down: for a difference
    // of -3, -3 >> 1 is -2.
    switch (Predictor) {
        case 1:
            return left;
        case 2:
            return above;
        case 3:
            return aboveLeft;
        case 4:
            return left + above - aboveLeft;
        case 5:
            return left + ((above - aboveLeft) >> 1);
        case 6:
            return above + ((left - aboveLeft) >> 1);
        case 7:
            return (left + above) >> 1;
        default:
            return 0;
    }
}

template <int Predictor>
void SubtractPredictions(const std::uint16_t* __restrict row, const std::uint16_t* __restrict above,
                         std::uint16_t* __restrict differences, std::size_t count) {
    // At -O2 the compiler vectorises only loops whose length it knows.
    constexpr std::size_t Block = 8;
    // With 20 samples the blocks cover 1 to 8 and 9 to 16, and the last loop does 17 to 19.
    std::size_t x = 1;
    for (; x + Block <= count; x += Block) {
        for (std::size_t i = 0; i < Block; ++i) {
            differences[x + i] = row[x + i] - Predict<Predictor>(row[x + i - 1], above[x + i], above[x + i - 1]);
        }
    }
    for (; x < count; ++x) {
        differences[x] = row[x] - Predict<Predictor>(row[x - 1], above[x], above[x - 1]);
    }
}

template <class Sample, int Predictor>
void AddPredictions(std::uint16_t first, const std::uint16_t* above, std::span<std::uint16_t> row) {
    // The cast wraps to the sample's width: as bytes, 250 + 10 becomes 4. Each restored sample
    // then serves as the left neighbour of the next, so the order is fixed.
    auto sample = static_cast<Sample>(row[0] + first);
    row[0] = sample;
    for (std::size_t x = 1; x < row.size(); ++x) {
        sample = static_cast<Sample>(
            row[x] + Predict<Predictor>(sample, static_cast<Sample>(above[x]), static_cast<Sample>(above[x - 1])));
        row[x] = sample;
    }
}

/// Calls `action` with the predictor as a constant.
template <int Candidate = LastPredictor>
void WithPredictor(int predictor, const auto& action) {
    // Counts down from 7 at compile time. A number outside 1 to 7 ends at 0, for which Predict
    // gives 0.
    if constexpr (Candidate != 0) {
        if (predictor != Candidate) {
            return WithPredictor<Candidate - 1>(predictor, action);
        }
    }
    action(std::integral_constant<int, Candidate>());
}

}  // namespace

void FindDifferences(const RowPrediction& prediction, std::span<const std::uint16_t> row, std::uint16_t* differences) {
    // Wraps modulo 65536: a sample of 0 predicted as 2048 gives 63488.
    differences[0] = row[0] - prediction.first;
    WithPredictor(prediction.predictor, [&]<int Predictor>(std::integral_constant<int, Predictor>) {
        SubtractPredictions<Predictor>(row.data(), prediction.above, differences, row.size());
    });
}

void Reconstruct(const RowPrediction& prediction, SampleArithmetic arithmetic, std::span<std::uint16_t> row) {
    WithPredictor(prediction.predictor, [&]<int Predictor>(std::integral_constant<int, Predictor>) {
        switch (arithmetic) {
            case SampleArithmetic::UnsignedWord:
                return AddPredictions<std::uint16_t, Predictor>(prediction.first, prediction.above, row);
            case SampleArithmetic::SignedWord:
                return AddPredictions<std::int16_t, Predictor>(prediction.first, prediction.above, row);
            case SampleArithmetic::Byte:
                return AddPredictions<std::uint8_t, Predictor>(prediction.first, prediction.above, row);
        }
    });
}

}  // namespace halvane
