#pragma once

#include "config/TerminalConfig.h"
#include "protocol/ScriptCodec.h"

#include <string>

namespace dravik {

// A script area that cannot be decoded is kept whole beside the lines before its fault (the
// configuration's ScriptArea), so that a copy of it writes back every byte the controller held.

// The area as a configuration keeps it: two upper-case hexadecimal digits a byte.
std::string ScriptAreaText(const TScriptArea& area);

// The script a write of config sends. With a kept area whose lines are still those it gives
// before its fault (nothing of the script was changed), the whole area, every problem of the
// lines waived, as it is what the controller held; else the lines, as EncodeScript gives them,
// problems to report. A kept area that is not the area's bytes in hexadecimal digits, or whose
// script decodes in full, is a problem of the first line: the write cannot say what it would
// send.
TEncodedScript EncodeConfigScript(const TTerminalConfig& config, const TScriptProblemSink& report);

} // namespace dravik
