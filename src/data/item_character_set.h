#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/dicom_data_sets.h"

namespace halvane {

/// A value whose text is in the code page, and goes beyond ASCII.
struct CodePageText {
    SmartPtr<CDataElement> element;
    std::wstring text;
};

/// Those of the message's own values that a Specific Character Set governs.
std::vector<CodePageText> CodePageTexts(const CMessage& message);

/// New elements for those values, with their text in `characterSet`. Raises Error::TextNotInCharacterSet for a
/// character that the set lacks.
CMessage::Elements CodePageTextsIn(const CMessage& message, std::string_view characterSet);

/// For items that a host puts into a data set. Text that was given to an item while no data set with a Specific
/// Character Set held it is in the code page: it goes into `characterSet`, that of the data set, as it would have had
/// the item been there already. Items that have a set of their own, or had one from elsewhere, keep their bytes. A
/// character that the set lacks raises Error::TextNotInCharacterSet, and nothing changes.
void ConvertItemText(DicomDataSets& items, const std::string& characterSet);
void ConvertItemText(const SmartPtr<CMessage>& item, const std::string& characterSet);

}  // namespace halvane
