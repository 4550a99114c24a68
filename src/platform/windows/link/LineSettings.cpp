/*
 * Copies a TDcb's line settings onto a Win32 DCB record: each single flag bit of TDcb::Flags
 * becomes the matching one-bit DCB field, and the DTR and RTS modes come out as two-bit values.
 * DCB fields not assigned here keep what the caller's record held.
 */
#include "platform/windows/link/LineSettings.h"

namespace dravik {
namespace {

// Keeps only the two low bits after a shift, so a mode fits the two-bit fDtrControl and
// fRtsControl fields.
constexpr uint32_t ControlField = 3; // the two bits of a DcbControl value

bool Bit(const TDcb& dcb, uint32_t flag) {
    return (dcb.Flags & flag) != 0;
}

} // namespace

void PutLineSettings(const TDcb& dcb, DCB& state) {
    state.DCBlength = sizeof(DCB);
    state.BaudRate = dcb.BaudRate;
    state.ByteSize = dcb.ByteSize;
    state.Parity = dcb.Parity;
    state.StopBits = dcb.StopBits;
    state.fBinary = Bit(dcb, DcbBinary);
    state.fParity = Bit(dcb, DcbParity);
    state.fOutxCtsFlow = Bit(dcb, DcbOutxCtsFlow);
    state.fOutxDsrFlow = Bit(dcb, DcbOutxDsrFlow);
    // For example, a 2 stored at DcbDtrControlShift gives (Flags >> shift) & 3 = 2.
    state.fDtrControl = (dcb.Flags >> DcbDtrControlShift) & ControlField;
    state.fDsrSensitivity = Bit(dcb, DcbDsrSensitivity);
    state.fTXContinueOnXoff = Bit(dcb, DcbTxContinueOnXoff);
    state.fOutX = Bit(dcb, DcbOutX);
    state.fInX = Bit(dcb, DcbInX);
    state.fErrorChar = Bit(dcb, DcbErrorChar);
    state.fNull = Bit(dcb, DcbNull);
    state.fRtsControl = (dcb.Flags >> DcbRtsControlShift) & ControlField;
    state.fAbortOnError = Bit(dcb, DcbAbortOnError);
}

} // namespace dravik
