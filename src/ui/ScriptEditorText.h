#pragma once

#include "config/TerminalConfig.h"
#include "protocol/ConfigCheck.h"

#include <string>
#include <string_view>

#include <QString>

class QTextDocument;

namespace dravik::ui {

// Whether the editor takes the script. Qt's text document costs some 400 bytes and microseconds
// a line, and lays out a line without breaks in time that grows with the square of its length:
// a script beyond these bounds would hold the window for seconds, where every script a
// controller can take, comments and all, stays far below them.
constexpr int EditorLinesMax = 5000;
constexpr int EditorLineBytesMax = 1024;
constexpr size_t EditorBytesMax = size_t{128} * 1024;
bool FitsEditor(const TScriptLines& script);

// The same bounds for a text as the editor would hold it, its lines ended as the editor ends
// them (a line feed, a carriage return, the two together, a paragraph or line separator) and a
// character counted as the byte it becomes.
bool TextFitsEditor(QStringView text);

// A script made ready for the window off its thread: the editor's text when the editor takes
// it, else what the write's check finds in it, which the window shows beside the list of its
// lines.
struct TPreparedScript {
    bool InEditor = true;
    QString EditorText;
    TConfigReview Review; // of the script's lines alone, when not InEditor
};
TPreparedScript PrepareScript(const TScriptLines& script);

// The script lines as the editor shows them: one line of the editor per line, a carriage return
// inside a line shown as its control picture, and a final line break only after an empty last
// line, so that a text ending in a line break reads as no extra line.
QString ScriptText(const TScriptLines& script);

// The editor's lines back, byte for byte as ScriptText took them: a no-break space stays one (the
// editor's plain text would give a blank), characters Windows-1251 cannot hold become "?".
TScriptLines ScriptLines(const QTextDocument& document);

// One line as a row of a list shows it: the carriage return as the editor shows it, and no more
// than EditorLineBytesMax bytes of it, with an ellipsis after a longer one.
QString ShownLine(std::string_view line);

} // namespace dravik::ui
