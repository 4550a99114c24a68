/*
 * Reads XML bytes into a TXmlDocument by recursive descent, with Pos as the single cursor into In
 * that every method moves forward. SkipProlog passes over filler, instructions, comments, CDATA
 * and a doctype up to the '<' of the document element. ParseElement then reads that element's
 * attributes and content, recursing through ParseChild one level deeper for each nested element.
 * Content is either gathered as children and settled by SettleContent, or, for a child of the
 * document element that the sink asks for, handed to the sink child by child. Malformed input
 * raises with one of the messages defined below.
 */
#include "config/XmlReader.h"

#include "base/IntegerText.h"
#include "base/NameCompare.h"
#include "base/Text.h"

#include <cstdint>

namespace dravik {
namespace {

const char* const NoDocumentElement = "Invalid Document: No document element found";
const char* const PrologText = "Invalid Document: Unexpected text in file prolog";
const char* const NoValidName = "Invalid XML Element: malformed tag found (no valid name)";
const char* const ExpectedEndOfTag = "Invalid XML Element: Expected end of tag but \"%s\" found";
const char* const WrongEndTag =
    "Invalid XML Element: Erroneous end of tag, expecting </%s> but </%s> found";
const char* const BadPropertyCharacter =
    "Invalid XML Element: Unexpected character in property declaration (\"%s\" found)";
const char* const BadPropertyQuote = "Invalid XML Element: Unexpected character in property "
                                     "declaration. Expecting \" or ' but \"%s\"  found";
const char* const ElementEndOfData = "Invalid XML Element: Unexpected end of data";
const char* const TooDeep = "Invalid XML Element: Elements nested deeper than %d levels";
const char* const CommentExpected = "Invalid Comment: expected \"%s\" but found \"%s\"";
const char* const CommentDashes = "Invalid Comment: \"--\" not allowed inside comments";
const char* const CommentEndOfData = "Invalid Comment: Unexpected end of data";
const char* const CDataExpected = "Invalid CDATA: expected \"%s\" but found \"%s\"";
const char* const CDataEndOfData = "Invalid CDATA: Unexpected end of data";
const char* const HeaderExpected = "Invalid Header: expected \"%s\" but found \"%s\"";
const char* const StylesheetExpected = "Invalid Stylesheet: expected \"%s\" but found \"%s\"";
const char* const StylesheetEndOfData = "Invalid Stylesheet: Unexpected end of data";
const char* const DocTypeEndOfData = "Invalid DocType: Unexpected end of data";
const char* const InstructionEndOfData = "Invalid Processing Instruction: Unexpected end of data";

// ParseElement compares its depth with this value, so only the document element's direct children
// are ever offered to the sink.
constexpr int StreamedDepth = 2; // the document element's children: its own is 1
constexpr std::string_view CommentOpen = "<!--";
constexpr std::string_view CommentClose = "--";
constexpr std::string_view CDataOpen = "<![CDATA[";
constexpr std::string_view CDataClose = "]]>";
constexpr std::string_view InstructionClose = "?>";
constexpr std::string_view EndTagOpen = "</";
constexpr std::string_view HeaderName = "xml";
constexpr std::string_view StylesheetName = "xml-stylesheet";

struct TNamedReference {
    std::string_view Text;
    char Byte;
};
// Reference tries these in order through SameNameIgnoringCase, and each one stands for a single
// byte.
constexpr TNamedReference NamedReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only blanks and line breaks make a text run ignorable between children.
bool IsLayoutOnly(std::string_view run) {
    // A tab is not in this set, so a run that holds one is kept as text, even though IsBlank skips
    // tabs inside tags.
    return run.find_first_not_of(" \r\n") == std::string_view::npos;
}

// Passed over before the document element: control bytes, blanks and byte-order marks.
bool IsPrologFiller(int c) {
    // The length is given explicitly because the literal begins with a NUL, where a length taken
    // from the pointer would stop. Each byte is tested on its own, so these bytes are skipped in
    // any order. The c >= 0 test keeps Peek's end-of-data value from matching.
    static constexpr std::string_view Filler("\0\t\n\r \xEF\xBB\xBF\xFE\xFF", 10);
    return c >= 0 && Filler.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsAttributeNameCharacter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

// The text after the last colon: "a:b:c" gives "c", "x:" gives an empty name, and a name without a
// colon stays whole.
std::string WithoutPrefix(std::string_view name) {
    const size_t colon = name.rfind(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// "&#...;" at the start of text: the length it takes and its byte, or 0 when it stays as written.
size_t NumericReference(std::string_view text, char& byte) {
    // Reading starts after "&#". For example, "&#65;" reads 65 and takes 5 bytes. Stopping once
    // the number passes INT32_MAX keeps the int64_t from overflowing. Zero, no digits or no ';'
    // leave the text as written. Only the low 8 bits are kept, so "&#x141;" gives 0x41.
    size_t i = 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    i += hex ? 1 : 0;
    const size_t first = i;
    int64_t number = 0;
    for (; i < text.size() && DigitValue(text[i], hex) >= 0; ++i) {
        number = number * (hex ? 16 : 10) + DigitValue(text[i], hex);
        if (number > INT32_MAX) {
            return 0;
        }
    }
    if (i == first || i >= text.size() || text[i] != ';' || number == 0) {
        return 0;
    }
    byte = static_cast<char>(number & 0xFF);
    return i + 1;
}

// A reference at the start of text: the length it takes, or 0 when it stays as written.
size_t Reference(std::string_view text, char& byte) {
    for (const TNamedReference& named : NamedReferences) {
        // When the text is shorter than a name, the substr is shorter too, and the comparison
        // fails.
        if (SameNameIgnoringCase(text.substr(0, named.Text.size()), named.Text)) {
            byte = named.Byte;
            return named.Text.size();
        }
    }
    return text.substr(0, 2) == "&#" ? NumericReference(text, byte) : 0;
}

class TXmlReader {
public:
    // In is only a view, so the bytes must outlive the reader. A null sink makes the reader stream
    // nothing.
    TXmlReader(std::string_view bytes, TXmlListSink* sink) : In(bytes), Sink(sink) {}

    TXmlDocument Parse() {
        TXmlDocument document;
        SkipProlog();
        // The document element becomes the single child of Root. Parsing ends at its end tag, so
        // any bytes after it are never read.
        document.Root.Children.push_back(ParseElement(1));
        return document;
    }

private:
    std::string_view In;
    size_t Pos = 0;
    TXmlListSink* Sink; // none: every node stays in the document

    int Peek(size_t ahead = 0) const {
        // Bytes come back as 0..255 and the end as -1, so callers test < 0 for end of data, and
        // bytes above 0x7F never look negative.
        return Pos + ahead < In.size() ? static_cast<unsigned char>(In[Pos + ahead]) : -1;
    }
    bool LookingAt(std::string_view text) const { return In.substr(Pos).starts_with(text); }
    std::string Ahead(size_t count) const { return Shown(In.substr(Pos, count)); }
    static std::string Character(int c) { return Shown(std::string(1, static_cast<char>(c))); }

    void SkipBlanks() {
        while (IsBlank(Peek())) {
            ++Pos;
        }
    }

    // The next byte, raising endOfData when there is none.
    int Next(const char* endOfData) const {
        const int c = Peek();
        if (c < 0) {
            Raise(endOfData);
        }
        return c;
    }

    // The bytes after '<' decide what happens. "<?" is an instruction, "<!-" a comment, "<![" a
    // CDATA section, and any other "<!" a doctype; the comment and CDATA text is discarded. Any
    // other '<' ends the prolog with Pos left on it, which is what ParseElement expects.
    void SkipProlog() {
        for (;;) {
            const int c = Peek();
            if (c < 0) {
                Raise(NoDocumentElement);
            }
            if (IsPrologFiller(c)) {
                ++Pos;
            } else if (c != '<') {
                Raise(PrologText);
            } else if (Peek(1) == '?') {
                SkipInstruction();
            } else if (Peek(1) != '!') {
                return;
            } else if (Peek(2) == '-') {
                ParseComment();
            } else if (Peek(2) == '[') {
                ParseCData();
            } else {
                SkipDocumentType();
            }
        }
    }

    void SkipInstruction() {
        // Pos += 2 passes "<?". The name runs up to a blank, '?' or '>'. The declaration and the
        // stylesheet instruction have their pseudo-attributes checked; any other instruction is
        // skipped up to the next "?>", whatever it holds.
        Pos += 2;
        const size_t nameStart = Pos;
        while (Peek() >= 0 && !IsBlank(Peek()) && Peek() != '?' && Peek() != '>') {
            ++Pos;
        }
        const std::string_view name = In.substr(nameStart, Pos - nameStart);
        if (SameNameIgnoringCase(name, HeaderName)) {
            // The declaration's end-of-data message is HeaderExpected, filled with "?>" and an
            // empty found text.
            FinishInstruction(Format(HeaderExpected, InstructionClose.data(), ""), HeaderExpected);
        } else if (SameNameIgnoringCase(name, StylesheetName)) {
            FinishInstruction(StylesheetEndOfData, StylesheetExpected);
        } else {
            const size_t close = In.find(InstructionClose, Pos);
            if (close == std::string_view::npos) {
                Raise(InstructionEndOfData);
            }
            Pos = close + InstructionClose.size();
        }
    }

    // The pseudo-attributes of a declaration or stylesheet instruction, then its "?>".
    void FinishInstruction(const std::string& endOfData, const char* expected) {
        // A throwaway node, so that the pseudo-attributes are checked for syntax only.
        TXmlNode ignored;
        ParseAttributes(ignored, endOfData.c_str());
        if (!LookingAt(InstructionClose)) {
            Raise(
                Format(expected, InstructionClose.data(), Ahead(InstructionClose.size()).c_str()));
        }
        Pos += InstructionClose.size();
    }

    void SkipDocumentType() {
        int quote = 0;
        int brackets = 0;
        // Pos += 2 passes "<!". Inside quotes nothing counts. A '>' ends the doctype only when no
        // '[' is left open, so an internal subset such as "[<!ENTITY x 'y'>]" is passed over
        // whole.
        for (Pos += 2; Peek() >= 0; ++Pos) {
            const int c = Peek();
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[' || c == ']') {
                brackets += c == '[' ? 1 : -1;
            } else if (c == '>' && brackets <= 0) {
                ++Pos;
                return;
            }
        }
        Raise(DocTypeEndOfData);
    }

    std::string ParseComment() {
        if (!LookingAt(CommentOpen)) {
            Raise(Format(CommentExpected, CommentOpen.data(), Ahead(CommentOpen.size()).c_str()));
        }
        Pos += CommentOpen.size();
        // The first "--" after the opening must be followed by '>'. So "<!-- a -- b -->" raises
        // CommentDashes, and a "--" that ends the data raises end of data.
        const size_t dashes = In.find(CommentClose, Pos);
        const size_t end = dashes + CommentClose.size();
        if (dashes == std::string_view::npos || end >= In.size()) {
            Raise(CommentEndOfData);
        }
        if (In[end] != '>') {
            Raise(CommentDashes);
        }
        std::string text(In.substr(Pos, dashes - Pos));
        Pos = end + 1;
        return text;
    }

    std::string ParseCData() {
        if (!LookingAt(CDataOpen)) {
            Raise(Format(CDataExpected, CDataOpen.data(), Ahead(CDataOpen.size()).c_str()));
        }
        Pos += CDataOpen.size();
        const size_t close = In.find(CDataClose, Pos);
        if (close == std::string_view::npos) {
            Raise(CDataEndOfData);
        }
        // CDATA text is kept as written, with no references decoded.
        std::string text(In.substr(Pos, close - Pos));
        Pos = close + CDataClose.size();
        return text;
    }

    std::string_view ReadTagName() {
        const size_t start = Pos;
        // Stops at a blank, '/', '>' or the end, so "<a/>" gives the name "a".
        while (Peek() >= 0 && !IsBlank(Peek()) && Peek() != '/' && Peek() != '>') {
            ++Pos;
        }
        return In.substr(start, Pos - start);
    }

    void ParseAttributes(TXmlNode& node, const char* endOfData) {
        for (;;) {
            SkipBlanks();
            int c = Next(endOfData);
            // These three bytes end the list and are left unconsumed; the caller checks which one
            // it was.
            if (c == '/' || c == '>' || c == '?') {
                return;
            }
            const size_t nameStart = Pos;
            while (IsAttributeNameCharacter(Peek())) {
                ++Pos;
            }
            const std::string_view name = In.substr(nameStart, Pos - nameStart);
            SkipBlanks();
            c = Next(endOfData);
            // An empty name (a byte no name may hold) or a missing '=' raises, reporting the byte
            // found.
            if (name.empty() || c != '=') {
                Raise(Format(BadPropertyCharacter, Character(c).c_str()));
            }
            ++Pos;
            SkipBlanks();
            const int quote = Next(endOfData);
            if (quote != '"' && quote != '\'') {
                Raise(Format(BadPropertyQuote, Character(quote).c_str()));
            }
            // ++Pos steps past the opening quote before the search. The value runs to the next
            // byte equal to that quote, with nothing else checked inside it.
            const size_t close = In.find(static_cast<char>(quote), ++Pos);
            if (close == std::string_view::npos) {
                Raise(endOfData);
            }
            // Prefixes are dropped, so xml:lang="x" is stored as "lang", and references in the
            // value are decoded.
            node.AddAttribute(WithoutPrefix(name),
                              DecodeXmlReferences(In.substr(Pos, close - Pos)));
            Pos = close + 1;
        }
    }

    TXmlNode ParseElement(int depth) {
        // The test comes before anything is read, so the recursion never goes deeper than
        // MaxXmlDepth.
        if (depth > MaxXmlDepth) {
            Raise(Format(TooDeep, MaxXmlDepth));
        }
        // The caller leaves Pos on the '<'. A blank right after it raises.
        ++Pos; // "<"
        if (IsBlank(Next(ElementEndOfData))) {
            Raise(NoValidName);
        }
        const std::string_view name = ReadTagName();
        if (name.empty()) {
            Raise(NoValidName);
        }
        TXmlNode node;
        node.Name = WithoutPrefix(name);
        ParseAttributes(node, ElementEndOfData);
        // ParseAttributes returns only at '/', '>' or '?', so c is one of them. '/' must be
        // followed by '>' and gives an element without content. '?' raises. '>' opens the content.
        const int c = Next(ElementEndOfData);
        ++Pos;
        if (c == '/') {
            const int after = Next(ElementEndOfData);
            if (after != '>') {
                Raise(Format(ExpectedEndOfTag, Character(after).c_str()));
            }
            ++Pos;
        } else if (c == '?') {
            Raise(Format(ExpectedEndOfTag, Character(c).c_str()));
        } else if (depth == StreamedDepth && Sink != nullptr && Sink->Streams(node.Name)) {
            Sink->Begin(node.Name);
            ParseStreamedContent(node, depth);
        } else {
            ParseContent(node, depth);
        }
        return node;
    }

    // The same content as ParseContent and SettleContent leave, each child handed on as soon as
    // it is known to stay. Text before the first markup waits: it is the value when no markup
    // follows.
    void ParseStreamedContent(TXmlNode& node, int depth) {
        // Text runs before the first markup wait in leading. At the first markup, those that are
        // not only layout go out as text nodes, in order; after that, each run goes out at once
        // unless it is only layout. Instructions leave markup false, so text on both sides of one
        // can still become the value.
        bool markup = false;
        std::vector<std::string_view> leading;
        for (;;) {
            const size_t open = In.find('<', Pos);
            if (open == std::string_view::npos) {
                Raise(ElementEndOfData);
            }
            const std::string_view run = In.substr(Pos, open - Pos);
            if (!markup && !run.empty()) {
                leading.push_back(run);
            } else if (!run.empty() && !IsLayoutOnly(run)) {
                Sink->Take(TextNode(run));
            }
            Pos = open;
            if (LookingAt(EndTagOpen)) {
                ParseEndTag(node.Name);
                break;
            }
            if (Peek(1) == '?') {
                SkipInstruction();
                continue;
            }
            if (!markup) {
                for (const std::string_view text : leading) {
                    if (!IsLayoutOnly(text)) {
                        Sink->Take(TextNode(text));
                    }
                }
                markup = true;
            }
            Sink->Take(ParseChild(depth));
        }
        // With no markup, the runs are joined and then decoded, as SettleContent does with its
        // text children.
        if (!markup) {
            std::string text;
            for (const std::string_view part : leading) {
                text += part;
            }
            node.Value = DecodeXmlReferences(text);
        }
    }

    // The markup child at Pos: an element, a comment or a CDATA section.
    TXmlNode ParseChild(int depth) {
        // "<![" starts a CDATA section. Any other "<!" goes to ParseComment, which raises unless
        // the bytes are "<!--". Anything else is an element one level deeper.
        if (Peek(1) == '!' && Peek(2) == '[') {
            return ValueNode(TXmlNodeKind::CData, ParseCData());
        }
        if (Peek(1) == '!') {
            return ValueNode(TXmlNodeKind::Comment, ParseComment());
        }
        return ParseElement(depth + 1);
    }

    static TXmlNode ValueNode(TXmlNodeKind kind, std::string value) {
        TXmlNode node;
        node.Kind = kind;
        node.Value = std::move(value);
        return node;
    }

    static TXmlNode TextNode(std::string_view raw) {
        return ValueNode(TXmlNodeKind::Text, DecodeXmlReferences(raw));
    }

    // Until the first child, layout runs are kept, because text alone may yet be the value. For
    // example, "<a>\n  <b/>\n</a>" keeps the first run and drops the second; SettleContent then
    // erases the first, leaving b as a's only child.
    void ParseContent(TXmlNode& node, int depth) {
        bool markup = false; // beside markup, layout between children is dropped
        for (;;) {
            const size_t open = In.find('<', Pos);
            if (open == std::string_view::npos) {
                Raise(ElementEndOfData);
            }
            const std::string_view run = In.substr(Pos, open - Pos);
            // Dropped at once rather than in SettleContent: a node for every line break between
            // a long list's items would double the document at its largest.
            if (!run.empty() && !(markup && IsLayoutOnly(run))) {
                AddChild(node, TXmlNodeKind::Text, std::string(run));
            }
            Pos = open;
            if (LookingAt(EndTagOpen)) {
                ParseEndTag(node.Name);
                break;
            }
            if (Peek(1) == '?') {
                SkipInstruction(); // leaves no child: text around it may still be all there is
                continue;
            }
            node.Children.push_back(ParseChild(depth));
            markup = true;
        }
        SettleContent(node);
    }

    static void AddChild(TXmlNode& node, TXmlNodeKind kind, std::string value) {
        node.Children.push_back(ValueNode(kind, std::move(value)));
    }

    // Text alone is the element's value; beside markup, text runs become children unless they
    // are only layout.
    static void SettleContent(TXmlNode& node) {
        // The text children are joined before decoding, so a reference split by an instruction
        // still decodes: "<v>&am<?p?>p;</v>" gives "&". An element with no children at all counts
        // as only text and gets an empty value.
        std::string text;
        bool onlyText = true;
        for (const TXmlNode& child : node.Children) {
            onlyText = onlyText && child.Kind == TXmlNodeKind::Text;
            text += child.Kind == TXmlNodeKind::Text ? child.Value : std::string();
        }
        if (onlyText) {
            node.Value = DecodeXmlReferences(text);
            node.Children.clear();
            return;
        }
        std::erase_if(node.Children, [](const TXmlNode& child) {
            return child.Kind == TXmlNodeKind::Text && IsLayoutOnly(child.Value);
        });
        for (TXmlNode& child : node.Children) {
            if (child.Kind == TXmlNodeKind::Text) {
                child.Value = DecodeXmlReferences(child.Value);
            }
        }
        node.Children.shrink_to_fit(); // the list's growth left up to as much again unused
    }

    // The end tag's name loses its prefix before it is compared with the start name, which already
    // has none. Blanks may come before '>'. A missing '>' at end of data raises end of data before
    // the names are compared.
    void ParseEndTag(const std::string& startName) {
        Pos += EndTagOpen.size();
        const std::string name = WithoutPrefix(ReadTagName());
        SkipBlanks();
        const int c = Next(ElementEndOfData);
        if (!SameNameIgnoringCase(name, startName)) {
            Raise(Format(WrongEndTag, Shown(startName).c_str(), Shown(name).c_str()));
        }
        if (c != '>') {
            Raise(Format(ExpectedEndOfTag, Character(c).c_str()));
        }
        ++Pos;
    }
};

} // namespace

std::string DecodeXmlReferences(std::string_view raw) {
    std::string out;
    // Decoding never lengthens the text, so the raw size is room enough. Each '&' that starts no
    // reference is copied as it is: "a&lt;b&#0;" gives "a<b&#0;".
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        char byte = 0;
        const size_t used = raw[i] == '&' ? Reference(raw.substr(i), byte) : 0;
        out += used == 0 ? raw[i] : byte;
        i += used == 0 ? 1 : used;
    }
    return out;
}

TXmlDocument ParseXml(std::string_view bytes) {
    return TXmlReader(bytes, nullptr).Parse();
}

// The children that the sink streams go to it instead of into the returned document.
TXmlDocument ParseXml(std::string_view bytes, TXmlListSink& sink) {
    return TXmlReader(bytes, &sink).Parse();
}

} // namespace dravik
