#pragma once

#include <functional>

#include "data/message.h"

// What the transcoder needs of the render core. It is defined in image/.

namespace halvane {

enum class RenderedModel { Rgb, Grey8, Grey16 };

/// Gives a frame, counted from 1, at its stored size with packed rows.
using FrameRenderer = std::function<CPixelBufferPtr(int frame)>;

FrameRenderer MakeFrameRenderer(CMessage& image, RenderedModel model);

}  // namespace halvane
