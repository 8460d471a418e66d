#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/bytes.h"
#include "data/message_reader.h"
#include "data/message_writer.h"
#include "data/stores.h"

namespace halvane::test {

/// Bytes from pairs of hexadecimal digits and 'quoted text'; blanks between them count for nothing.
inline std::string Encoded(std::string_view notation) {
    std::string bytes;
    for (std::size_t at = 0; at < notation.size(); ++at) {
        if (notation[at] == '\'') {
            const std::size_t end = notation.find('\'', at + 1);
            bytes += notation.substr(at + 1, end - at - 1);
            at = end;
        } else if (notation[at] != ' ') {
            bytes += static_cast<char>(std::stoi(std::string(notation.substr(at++, 2)), nullptr, 16));
        }
    }
    return bytes;
}

inline SmartPtr<CMessage> DecodeMessage(std::string_view bytes, const std::string& syntax) {
    CAssociationMemory store(TextBytes(bytes));
    SmartPtr<CMessage> message = Make<CMessage>();
    ReadMessage(store, *message, {Coding::Of(syntax), syntax});
    return message;
}

inline std::string EncodeMessage(CMessage& message, const WriteOptions& options) {
    CAssociationVector store;
    WriteMessage(store, message, options);
    return std::string(AsText(store.Bytes()));
}

}  // namespace halvane::test
