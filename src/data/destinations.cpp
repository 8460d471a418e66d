#include "data/destinations.h"

#include <utility>

#include "data/field_store.h"
#include "data/file_store.h"
#include "data/stream_store.h"
#include "frame/consent.h"
#include "frame/error.h"
#include "platform/global_memory.h"

namespace halvane {

ReplacingFile OpenFileForWrite(const std::wstring& fileName) {
    CheckScriptSafety(ScriptOperation::FileWrite);
    try {
        return ReplacingFile(fileName);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::FileOpen, Format("%s: %s", fileName, error.what()));
    }
}

std::uint64_t WriteDataSetFile(CMessage& message, const std::wstring& fileName, const StoreOptions& options) {
    ReplacingFile file = OpenFileForWrite(fileName);
    CAssociationFile store(file.Contents());
    WriteStoredMessage(store, message, options);
    file.Commit();
    return store.BytesWritten();
}

std::uint64_t WriteDataSetStream(CMessage& message, IUnknown* stream, const StoreOptions& options) {
    CAssociationStream store(stream);
    WriteStoredMessage(store, message, options);
    return store.BytesWritten();
}

std::uint64_t WriteDataSetField(CMessage& message, IDispatch* field, const StoreOptions& options) {
    CAssociationField store(CGenericField::Of(field));
    WriteStoredMessage(store, message, options);
    return store.BytesWritten();
}

long WriteDataSetMemory(CMessage& message, HostPointer handle, long length, const StoreOptions& options) {
    if (!handle.address || length < 1) {
        const std::uint64_t needed = CountDataSet(message, options);
        if (!std::in_range<long>(needed)) {
            ThrowDicomError(Error::MemoryLimitExceeded);
        }
        return static_cast<long>(needed);
    }
    const LockedGlobalMemory block(handle.address);
    if (static_cast<std::size_t>(length) > block.Bytes().size()) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    CAssociationBlock store(block.Bytes().first(length));
    WriteStoredMessage(store, message, options);
    return static_cast<long>(store.BytesWritten());
}

EncodedDataSet EncodeDataSet(CMessage& message, const StoreOptions& options) {
    CAssociationVector store;
    const WriteResult result = WriteStoredMessage(store, message, options);
    return {std::move(store.Bytes()), result};
}

std::uint64_t CountDataSet(CMessage& message, const StoreOptions& options) {
    CAssociationDummyStore store;
    WriteStoredMessage(store, message, options);
    return store.BytesWritten();
}

}  // namespace halvane
