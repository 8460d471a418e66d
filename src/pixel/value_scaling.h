#pragma once

#include <cstdint>
#include <vector>

#include "data/message.h"
#include "pixel/stored_bits.h"

// Bringing stored values into the range that an encoder takes, without changing what they mean.

namespace halvane {

/// Raises Error::UnsupportedConversion unless the samples have one or two bytes.
StoredBits GetScalableBits(const CMessage& image);

/// A value v becomes v x scale + offset, truncated and kept between 0 and `highest`.
struct ValueScaling {
    double scale = 1;
    double offset = 0;
    int highest = UINT16_MAX;

    bool IsIdentity() const { return scale == 1 && offset == 0; }
    double Unclamped(double value) const { return value * scale + offset; }
    int Apply(int value) const;
};

/// The scaling that fits every value of every frame, padding included, into that many unsigned bits.
ValueScaling FitIntoBits(CMessage& image, int bits);

/// Makes the attributes of `copy` true of the scaled values. Raises Error::CannotScaleModalityLut.
void DescribeScaledValues(CMessage& copy, const CMessage& source, const ValueScaling& scaling);

/// Scales the frames of an image, dropping the bits that are no part of their values.
class ValueMap {
public:
    ValueMap(const CMessage& image, ValueScaling scaling);

    CPixelBufferPtr Apply(const CPixelBuffer& frame) const;

private:
    int bytes_;
    std::vector<std::uint16_t> table_;
};

}  // namespace halvane
