#pragma once

#include <vector>

#include "com/member.h"

// The automation members of DicomImage, by subject. Each list stands beside the code behind it.

namespace halvane {

/// The frame, the window and all else that decides how the pixels look, and what is cached.
std::vector<Member> DisplayMembers();
/// ColourTable.
std::vector<Member> ColourTableMembers();
/// CineMode and CineRate.
std::vector<Member> CineMembers();
/// Size, zoom, scroll, orientation, reslicing and the place in a viewer.
std::vector<Member> GeometryMembers();
/// The range and histogram of the pixel values, and the lookup table.
std::vector<Member> StatisticsMembers();
/// PrinterImage, SubImage, Picture, PictureWithLUT and Capture.
std::vector<Member> DerivedImageMembers();
/// Import, export and the clipboard.
std::vector<Member> ExchangeMembers();
/// Reading, replacing and addressing the pixels, and MakeChunks.
std::vector<Member> PixelMembers();
/// Labels, DrawLabel and ReferenceLine.
std::vector<Member> ImageLabelMembers();
/// PresentationState, and turning the display into one and back.
std::vector<Member> PresentationMembers();

}  // namespace halvane
