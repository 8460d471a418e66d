#pragma once

#include <string>

#include "com/automation_type.h"
#include "data/file_store.h"
#include "data/message.h"
#include "data/part10.h"
#include "frame/host_pointer.h"
#include "platform/file.h"

// Reading one stored data set from each of the places where a host may keep it.

namespace halvane {

/// Asks a script's consent, logs the name, and raises Error::OpenForReading.
File OpenFileForRead(const std::wstring& fileName);

SmartPtr<CMessage> ReadDataSetFile(const std::wstring& fileName, PixelMapping mapping = PixelMapping::Allowed,
                                   ReadExtent extent = ReadExtent::Whole);
/// `handle` is a global memory handle.
SmartPtr<CMessage> ReadDataSetMemory(HostPointer handle, long length);
SmartPtr<CMessage> ReadDataSetArray(const Variant& data);
/// From the stream's current position.
SmartPtr<CMessage> ReadDataSetStream(IUnknown* stream);
SmartPtr<CMessage> ReadDataSetField(IDispatch* field);

}  // namespace halvane
