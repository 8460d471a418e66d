#pragma once

#include <string>

#include "data/message.h"

namespace halvane {

/// One stored data set from an HTTP, FTP or file URL, or from a path. Asks a script's consent before anything is
/// opened. Raises Error::HttpConnectFailed for a status other than success, and Error::UrlRead.
SmartPtr<CMessage> ReadDataSetFromUrl(const std::wstring& url);

}  // namespace halvane
