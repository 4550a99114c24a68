#include "ui/ScriptEditorText.h"

#include "ui/UiText.h"

#include <QStringList>
#include <QTextDocument>

namespace dravik::ui {
namespace {

constexpr QChar LineBreak = u'\n';
constexpr QChar CarriageReturn = u'\r';
// The editor breaks a line at a carriage return, so one inside a line is shown as its picture.
constexpr QChar CarriageReturnPicture = QChar(0x240D);
// What the document holds between lines and around frames; all of it ends a line.
constexpr QChar DocumentBreaks[] = {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator),
                                    QChar(0xFDD0), QChar(0xFDD1)};

constexpr QChar Ellipsis = QChar(0x2026);

} // namespace

bool FitsEditor(const TScriptLines& script) {
    if (script.Count() > EditorLinesMax) {
        return false;
    }
    size_t bytes = 0;
    for (int i = 0; i < script.Count(); ++i) {
        const size_t length = script[i].size();
        if (length > EditorLineBytesMax) {
            return false;
        }
        bytes += length;
    }
    return bytes <= EditorBytesMax;
}

bool TextFitsEditor(QStringView text) {
    int lines = 1;
    qsizetype line = 0; // characters of the current line
    size_t bytes = 0;   // of all the lines
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != LineBreak && c != CarriageReturn && c != QChar(QChar::ParagraphSeparator) &&
            c != QChar(QChar::LineSeparator)) {
            if (++line > EditorLineBytesMax || ++bytes > EditorBytesMax) {
                return false;
            }
            continue;
        }
        if (c == CarriageReturn && i + 1 < text.size() && text[i + 1] == LineBreak) {
            ++i; // one break, as the editor takes it
        }
        if (++lines > EditorLinesMax) {
            return false;
        }
        line = 0;
    }
    return true;
}

TPreparedScript PrepareScript(const TScriptLines& script) {
    if (FitsEditor(script)) {
        return {true, ScriptText(script), {}};
    }
    TTerminalConfig alone;
    alone.Script = script;
    TConfigReview review = ReviewConfig(alone);
    std::erase_if(review.Problems, [](const TConfigProblem& problem) {
        return problem.Place != TConfigProblem::ScriptLine;
    });
    return {false, QString(), std::move(review)};
}

QString ShownLine(std::string_view line) {
    const bool cut = line.size() > EditorLineBytesMax;
    QString shown = FromCp1251(std::string(line.substr(0, EditorLineBytesMax)));
    shown.replace(CarriageReturn, CarriageReturnPicture);
    return cut ? shown + Ellipsis : shown;
}

QString ScriptText(const TScriptLines& script) {
    QStringList lines;
    for (int i = 0; i < script.Count(); ++i) {
        lines.append(
            FromCp1251(std::string(script[i])).replace(CarriageReturn, CarriageReturnPicture));
    }
    const bool lastEmpty = !lines.isEmpty() && lines.back().isEmpty();
    return lines.join(LineBreak) + (lastEmpty ? QString(LineBreak) : QString());
}

TScriptLines ScriptLines(const QTextDocument& document) {
    QString text = document.toRawText();
    for (const QChar separator : DocumentBreaks) {
        text.replace(separator, LineBreak);
    }
    QStringList lines = text.split(LineBreak);
    if (lines.back().isEmpty()) {
        lines.removeLast(); // an empty text, or one that ends in a line break
    }
    TScriptLines out;
    for (QString& line : lines) {
        out.Add(ToCp1251(line.replace(CarriageReturnPicture, CarriageReturn)));
    }
    return out;
}

} // namespace dravik::ui
