/*
 * Writes a TXmlDocument as text: a fixed declaration line, then each child of Root through
 * WriteNode at level 1, two spaces of indent a level and one node a line. Elements go through
 * ElementLines, which recurses into WriteNode for their children. Names, attribute values, element
 * values and text are escaped by EncodeXmlText; comment and CDATA values are written as they are.
 */
#include "config/XmlWriter.h"

#include "base/Text.h"

namespace dravik {
namespace {

const char* const Declaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
// A byte above 0x7F becomes, for 0xE9, "&#xE9;". The reader keeps the low 8 bits of a numeric
// reference, so the same byte comes back.
const char* const HighByteReference = "&#x%02X;";
constexpr size_t IndentWidth = 2;

void WriteNode(const TXmlNode& node, int level, std::string& out);

std::string StartTag(const TXmlNode& node) {
    std::string tag = "<" + EncodeXmlText(node.Name);
    for (const TXmlAttribute& attribute : node.Attributes) {
        tag += " " + EncodeXmlText(attribute.Name) + "=\"" + EncodeXmlText(attribute.Value) + "\"";
    }
    return tag;
}

// Children win: an element that has any writes each on its own line, and its Value is not written.
// Without children, an empty Value gives "<name/>", and any other Value is written inline between
// the tags.
std::string ElementLines(const TXmlNode& node, int level, const std::string& indent) {
    const std::string start = StartTag(node);
    const std::string end = "</" + EncodeXmlText(node.Name) + ">";
    if (!node.Children.empty()) {
        std::string out = indent + start + ">" + LineBreak;
        for (const TXmlNode& child : node.Children) {
            WriteNode(child, level + 1, out);
        }
        return out + indent + end + LineBreak;
    }
    if (node.Value.empty()) {
        return indent + start + "/>" + LineBreak;
    }
    return indent + start + ">" + EncodeXmlText(node.Value) + end + LineBreak;
}

void WriteNode(const TXmlNode& node, int level, std::string& out) {
    const std::string indent(static_cast<size_t>(level) * IndentWidth, ' ');
    switch (node.Kind) {
    case TXmlNodeKind::Element:
        out += ElementLines(node, level, indent);
        break;
    case TXmlNodeKind::Comment:
        out += indent + "<!--" + node.Value + "-->" + LineBreak;
        break;
    case TXmlNodeKind::CData:
        out += indent + "<![CDATA[" + node.Value + "]]>" + LineBreak;
        break;
    case TXmlNodeKind::Text:
        out += indent + EncodeXmlText(node.Value) + LineBreak;
        break;
    }
}

} // namespace

std::string EncodeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            // The switch tests c, but the high-byte test uses the unsigned byte, because a char
            // above 0x7F may be negative.
            out += byte > 0x7F ? Format(HighByteReference, byte) : std::string(1, c);
            break;
        }
    }
    return out;
}

std::string WriteXml(const TXmlDocument& document) {
    std::string out = std::string(Declaration) + LineBreak;
    for (const TXmlNode& child : document.Root.Children) {
        WriteNode(child, 1, out);
    }
    return out;
}

} // namespace dravik
