#pragma once

#include <vector>

#include "image/labels/dicom_label.h"
#include "image/presentation/state_text.h"

// Our own elements in a Text or Graphic Object item, for what a label has and the standard's elements cannot express.

namespace halvane {

/// A label as it goes into a presentation state.
struct StoredLabel {
    /// With its geometry in the coordinates that are stored, and its alignment as displayed.
    Label state;
    bool inImagePixels = true;
    /// The coordinates are divided by this.
    Size divisor{1, 1};
    double fontScale = 1;
};

void WritePrivateAttributes(const DicomLabel& label, const StoredLabel& stored, const SmartPtr<CMessage>& item,
                            std::vector<PendingText>& texts);

/// Sets the style of a label that already knows whether it is tied. Returns the size by which DISPLAY units are
/// multiplied.
Size ReadPrivateAttributes(DicomLabel& label, const CMessage& item, const CMessage& source);

/// Makes an arrow or a ruler again of what other readers see as a poly-line.
void ReadPrivateShape(Label& label, const CMessage& item);

}  // namespace halvane
