/*
 * Builds an operation status from an error code and renders a byte buffer as hex text, each byte
 * followed by a space.
 */
#include "link/OperationStatus.h"

#include "base/Text.h"

namespace dravik {

TOperationStatus MakeStatus(int32_t code, const std::string& message) {
    TOperationStatus status;
    status.Success = code == 0;
    status.Code = code;
    if (code == 0) {
        status.Message = "OK";
    } else if (!message.empty()) {
        status.Message = message;
    } else {
        status.Message = std::to_string(code);
    }
    return status;
}

std::string BytesToHex(const uint8_t* bytes, int32_t count) {
    std::string text;
    // A zero or negative count reserves nothing and yields empty text.
    text.reserve(count > 0 ? static_cast<size_t>(count) * 3 : 0);
    for (int32_t i = 0; i < count; ++i) {
        AppendHexByte(text, bytes[i]);
        text += ' ';
    }
    return text;
}

} // namespace dravik
