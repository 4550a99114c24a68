/*
 * Picks the TLine backend for a parsed address's kind; the channel then sees only the TLine
 * interface.
 */
#include "link/LineFactory.h"

#include "link/ModbusTcpLine.h"
#include "link/Rfc2217Line.h"
#include "link/SerialLine.h"
#include "link/TcpLine.h"

namespace dravik {

std::unique_ptr<TLine> MakeLine(const TLineAddress& address) {
    switch (address.Kind) {
    case TLineKind::Tcp:
        return std::make_unique<TTcpLine>(address);
    case TLineKind::Rfc2217:
        return std::make_unique<TRfc2217Line>(address);
    case TLineKind::ModbusTcp:
        return std::make_unique<TModbusTcpLine>(address);
    // A serial line gets only the text as written, its device path.
    case TLineKind::Serial:
        break;
    }
    return MakeSerialLine(address.Text);
}

} // namespace dravik
