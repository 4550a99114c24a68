// A paste into the script editor: what fits the editor's bounds lands as Qt's own paste would
// put it, one step to undo; what would carry the editor past them is refused with the reason,
// and the script is left as it was.
#include "WindowFixture.h"
#include "ui/ScriptEditorText.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace dravik::test {
namespace {

using ui::EditorBytesMax;
using ui::EditorLineBytesMax;
using ui::EditorLinesMax;

// Joins count copies of line with lineEnd and adds no trailing end; Lines(3, "04") gives
// "04\n04\n04".
QString Lines(int count, const QString& line, const QString& lineEnd = QStringLiteral("\n")) {
    return QStringList(count, line).join(lineEnd);
}

// The bounds count lines as the editor ends them and a character as the byte it becomes.
TEST(TextFitsEditor, HoldsTheEditorsBoundsAtTheirEdges) {
    // One line of exactly EditorLineBytesMax one-byte characters.
    const QString fullLine(EditorLineBytesMax, u'a');
    // The number of full lines that fit in EditorBytesMax, by integer division.
    const int fullLines = static_cast<int>(EditorBytesMax / EditorLineBytesMax);
    struct Case {
        const char* Name;
        QString Text;
        bool Fits;
    };
    const Case cases[] = {
        {"empty", QString(), true},
        {"the most lines", Lines(EditorLinesMax, QStringLiteral("04")), true},
        {"one line more", Lines(EditorLinesMax + 1, QStringLiteral("04")), false},
        {"the most lines ended by CR LF", Lines(EditorLinesMax, "04", "\r\n"), true},
        {"the most lines ended by CR", Lines(EditorLinesMax, "04", "\r"), true},
        {"the most lines ended by paragraph separators",
         Lines(EditorLinesMax, "04", QString(QChar(QChar::ParagraphSeparator))), true},
        {"LF CR is two breaks", Lines(EditorLinesMax / 2 + 1, "04", "\n\r"), false},
        {"the longest line", fullLine, true},
        {"a line longer", fullLine + 'a', false},
        {"the most bytes", Lines(fullLines, fullLine), true},
        {"a byte more", Lines(fullLines, fullLine) + "\na", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ui::TextFitsEditor(c.Text), c.Fits);
    }
}

class ScriptPasteTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Opens the script page by setting the tree's current item.
        Ui().tvConfig->setCurrentItem(Ui().tvConfig->topLevelItem(1)); // the script page
    }

    QPlainTextEdit& Editor() const { return *View().Script(); }

    // The editor's text with the characters from `from` to `to` selected.
    static void Prepare(QPlainTextEdit& editor, const QString& text, int from, int to) {
        editor.setPlainText(text);
        QTextCursor cursor(editor.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }

    // Goes through the clipboard and Ctrl+V, so the paste takes the editor's own key handling.
    static void Paste(QPlainTextEdit& editor, const QString& text) {
        QApplication::clipboard()->setText(text);
        editor.setFocus();
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    }
};

TEST_F(ScriptPasteTest, APasteThatFitsLandsAsQtsOwnPasteAndUndoesInOneStep) {
    struct Case {
        const char* Name;
        QString Text;
        int From;
        int To;
        QString Pasted;
    };
    const Case cases[] = {
        {"into an empty editor, every kind of line end", QString(), 0, 0,
         QStringLiteral("04 01 02\r\n05 02\r06\u2029") + "00\n"},
        {"over a selection", QStringLiteral("04 01 02\n00"), 3, 5, QStringLiteral("7F\n05")},
        {"at the end, a trailing line break", QStringLiteral("04"), 2, 2, QStringLiteral(" 01\n")},
        {"over the whole of the most lines", Lines(EditorLinesMax, "04"), 0,
         static_cast<int>(Lines(EditorLinesMax, "04").size()), Lines(EditorLinesMax, "05")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A plain QPlainTextEdit gets the same text, selection and paste, and serves as the
        // reference for the result and the cursor position.
        QPlainTextEdit qts;
        Prepare(qts, c.Text, c.From, c.To);
        Paste(qts, c.Pasted);
        Prepare(Editor(), c.Text, c.From, c.To);
        Paste(Editor(), c.Pasted);
        EXPECT_EQ(Editor().toPlainText(), qts.toPlainText());
        EXPECT_EQ(Editor().textCursor().position(), qts.textCursor().position());
        EXPECT_FALSE(Editor().textCursor().hasSelection());
        // One undo must restore the original text, so the paste is a single undo step.
        Editor().undo();
        EXPECT_EQ(Editor().toPlainText(), c.Text);
    }
}

TEST_F(ScriptPasteTest, APastePastTheBoundsIsRefusedWithItsReasonAndChangesNothing) {
    const QString refusal = QStringLiteral(
        "Вставка не выполнена: скрипт стал бы слишком велик для правки в окне (не более 5000 "
        "строк, 1024 байт в строке и 128 КиБ всего).");
    struct Case {
        const char* Name;
        QString Text;
        QString Pasted;
    };
    const Case cases[] = {
        {"one line more than the editor takes", QStringLiteral("04 01 02\n00"),
         '\n' + Lines(EditorLinesMax - 1, "05")},
        {"a line too long", QStringLiteral("04"), QString(EditorLineBytesMax, u'1')},
        {"too many bytes", QString(),
         Lines(static_cast<int>(EditorBytesMax / EditorLineBytesMax) + 1,
               QString(EditorLineBytesMax, u'1'))},
    };
    QLabel& size = *View().ScriptSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Editor().setPlainText(c.Text);
        Editor().moveCursor(QTextCursor::End);
        // The modified flag is cleared first, to show that a refused paste does not set it.
        Window->setWindowModified(false);
        Paste(Editor(), c.Pasted);
        EXPECT_EQ(Editor().toPlainText(), c.Text);
        // No undo step means the refused text never reached the document.
        EXPECT_FALSE(Editor().document()->isUndoAvailable());
        EXPECT_EQ(size.text(), refusal);
        EXPECT_EQ(size.toolTip(), refusal);
        EXPECT_FALSE(Window->isWindowModified());
    }
    // The next edit's check gives the size line back.
    Editor().setPlainText(QStringLiteral("04 01 02\n00"));
    // The size line comes back only on the next edit's check, which the test waits for.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return size.text() == "Скрипт: 4 байт из 199"; }, CommandDeadlineMs))
        << size.text().toStdString();
}

} // namespace
} // namespace dravik::test
