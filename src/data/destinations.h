#pragma once

#include <string>
#include <vector>

#include "com/automation_type.h"
#include "data/part10.h"
#include "frame/host_pointer.h"
#include "platform/replacing_file.h"

// Writing one data set to each of the places where a host may keep it.

namespace halvane {

/// Asks a script's consent, and raises Error::FileOpen. Nothing bears the name until the caller commits.
ReplacingFile OpenFileForWrite(const std::wstring& fileName);

// These return the number of bytes written.

/// Asks a script's consent. A file that is already there survives every failure.
std::uint64_t WriteDataSetFile(CMessage& message, const std::wstring& fileName, const StoreOptions& options);
/// At the stream's current position.
std::uint64_t WriteDataSetStream(CMessage& message, IUnknown* stream, const StoreOptions& options);
std::uint64_t WriteDataSetField(CMessage& message, IDispatch* field, const StoreOptions& options);

/// Into a global memory block. With no handle or a length below 1 the bytes are only counted. Returns their number.
long WriteDataSetMemory(CMessage& message, HostPointer handle, long length, const StoreOptions& options);

struct EncodedDataSet {
    std::vector<std::uint8_t> bytes;
    WriteResult result;
};

EncodedDataSet EncodeDataSet(CMessage& message, const StoreOptions& options);

/// Goes through a write, callbacks included, and keeps nothing but the number of bytes.
std::uint64_t CountDataSet(CMessage& message, const StoreOptions& options);

}  // namespace halvane
