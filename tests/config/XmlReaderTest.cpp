/*
 * Tests the XML reader by turning each parsed tree into one compact string and comparing it with
 * the expected string. Parsed is the entry point for most cases: it runs ParseXml, expects the
 * document root to hold exactly one child, and describes the document element. The reader must
 * accept lenient input, decode references, refuse malformed input with fixed messages, stop at a
 * depth bound, and never read past a truncated buffer. The last test parses each input twice, once
 * whole and once with a sink that takes each list's children, and requires the two results to
 * agree.
 */
#include "config/XmlReader.h"

#include "support/Messages.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using namespace std::string_literals;

// A compact picture of a node: name(attributes)="value"{children}, with comments, CDATA and
// text runs as [!..], [#..] and ['..].
std::string Describe(const TXmlNode& node) {
    // Comments, CDATA and text carry only a value, so they return at once; only elements fall
    // through to name, attributes, value and children.
    switch (node.Kind) {
    case TXmlNodeKind::Comment:
        return "[!" + node.Value + "]";
    case TXmlNodeKind::CData:
        return "[#" + node.Value + "]";
    case TXmlNodeKind::Text:
        return "['" + node.Value + "]";
    case TXmlNodeKind::Element:
        break;
    }
    std::string out = node.Name;
    // Attributes keep their order and their duplicates: "(" opens before the first and ")" closes
    // after the last, so b=1 and b=2 give "(b=1,b=2)".
    for (size_t i = 0; i < node.Attributes.size(); ++i) {
        out += (i == 0 ? "(" : ",") + node.Attributes[i].Name + "=" + node.Attributes[i].Value;
        out += i + 1 == node.Attributes.size() ? ")" : "";
    }
    // An empty value adds nothing, so "<a/>" and "<a></a>" both describe as "a".
    out += node.Value.empty() ? "" : "=\"" + node.Value + "\"";
    // Children recurse inside braces, separated by single spaces, as in "a{b="1" c{d}}".
    for (size_t i = 0; i < node.Children.size(); ++i) {
        out += (i == 0 ? "{" : " ") + Describe(node.Children[i]);
        out += i + 1 == node.Children.size() ? "}" : "";
    }
    return out;
}

std::string Parsed(const std::string& bytes) {
    const TXmlDocument document = ParseXml(bytes);
    EXPECT_EQ(document.Root.Children.size(), 1u);
    return Describe(*document.DocumentElement());
}

// Builds depth opening tags followed by as many closing ones; depth 2 gives "<a><a></a></a>".
std::string Nested(int depth) {
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

struct TAccepted {
    std::string Bytes;
    std::string Tree;
};

TEST(XmlReader, AcceptsTheLenientSyntax) {
    // Leading NUL, whitespace and byte-order bytes are skipped, end tags match ignoring case and
    // prefix, and bytes after the document element are ignored. Text with no element beside it
    // becomes the element's value. Whitespace-only runs between elements are dropped, but a tab
    // run is kept as text.
    const TAccepted cases[] = {
        {"<a/>", "a"},
        {"\xEF\xBB\xBF<a/>", "a"},
        {"\0\t\r\n \xFE\xFF<a/>"s, "a"},
        {"<?xml version=\"1.0\" encoding='utf-8'?>\r\n<?xml-stylesheet type=\"text/xsl\" "
         "href=\"s.xsl\"?><?other anything ?><!DOCTYPE c [<!ELEMENT c ANY>]><!-- hi -->"
         "<![CDATA[x]]><c/>",
         "c"},
        {"<a/>ignored < text", "a"},
        {"<a></A>", "a"},
        {"<x:a y:b='1'></X:a>", "a(b=1)"},
        {"<a\r\n x \t=\r\n '1' y=\"a'b\" z='>'/>", "a(x=1,y=a'b,z=>)"},
        {"<a b=\"1\" b=\"2\"/>", "a(b=1,b=2)"},
        {"<a>  x &amp; y\r\n</a>", "a=\"  x & y\r\n\""},
        {"<a>\r\n  </a>", "a=\"\r\n  \""},
        {"<a>x\0y</a>"s, "a=\"x\0y\""s},
        {"<a>t<?pi stuff?>u</a>", "a=\"tu\""},
        {"<a>\r\n <b/>\r\n text \r\n<!--c--><![CDATA[<x>&amp;]]></a>",
         "a{b ['\r\n text \r\n] [!c] [#<x>&amp;]}"},
        {"<a> <b>1</b> <c><d/></c> </a>", "a{b=\"1\" c{d}}"},
        {"<a>\t<b/></a>", "a{['\t] b}"}, // a tab is text, not layout
        {"<a><!----></a>", "a{[!]}"},
    };
    for (const TAccepted& c : cases) {
        // Each failure is labelled with the input that caused it.
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(Parsed(c.Bytes), c.Tree);
    }
}

TEST(XmlReader, DecodesReferencesAndKeepsBrokenOnesAsWritten) {
    // Numeric references keep only their low eight bits: 321 is 0x141, which leaves 0x41, "A".
    // References that are zero, empty, unterminated, not digits or too large are kept as written.
    // In "&&amp;;" the bare "&" stays and only "&amp;" decodes.
    const std::pair<std::string, std::string> cases[] = {
        {"&amp;&lt;&gt;&apos;&quot;", "&<>'\""},
        {"&AMP;&Lt;&QUOT;", "&<\""},
        {"&#65;&#x41;&#X41;&#x000041;", "AAAA"},
        {"&#321;&#xC0;&#192;", "A\xC0\xC0"}, // the low eight bits
        {"&#0;&#x0;&#;&#x;&#65&#6a;&#99999999999;", "&#0;&#x0;&#;&#x;&#65&#6a;&#99999999999;"},
        {"&bogus; & &amp", "&bogus; & &amp"},
        {"&&amp;;", "&&;"},
    };
    for (const auto& [raw, decoded] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(DecodeXmlReferences(raw), decoded);
        // Attribute values and text must decode exactly as DecodeXmlReferences does.
        EXPECT_EQ(Parsed("<a v='" + raw + "'>" + raw + "</a>"),
                  "a(v=" + decoded + ")=\"" + decoded + "\"");
    }
}

struct TRefused {
    std::string Bytes;
    std::string Message;
};

TEST(XmlReader, RefusesMalformedInputWithItsMessage) {
    const std::string element = "Invalid XML Element: ";
    const std::string property = element + "Unexpected character in property declaration";
    // A NUL byte shows as "\0" in a message, and the empty or whitespace-only input reports a
    // missing document element rather than an end of data.
    const TRefused cases[] = {
        {"", "Invalid Document: No document element found"},
        {" \r\n\xEF\xBB\xBF", "Invalid Document: No document element found"},
        {"<?xml version=\"1.0\"?><!-- only -->", "Invalid Document: No document element found"},
        {"x<a/>", "Invalid Document: Unexpected text in file prolog"},
        {"<?xml version=\"1.0\"?>\r\nabc<a/>", "Invalid Document: Unexpected text in file prolog"},
        {"< a/>", element + "malformed tag found (no valid name)"},
        {"<a><\tb/></a>", element + "malformed tag found (no valid name)"},
        {"<>", element + "malformed tag found (no valid name)"},
        {"<a/b>", element + "Expected end of tag but \"b\" found"},
        {"<a x='1' /x>", element + "Expected end of tag but \"x\" found"},
        {"<a x='1'?>", element + "Expected end of tag but \"?\" found"},
        {"<a></a b>", element + "Expected end of tag but \"b\" found"},
        {"<a><b></a>", element + "Erroneous end of tag, expecting </b> but </a> found"},
        {"<x:a></x:b>", element + "Erroneous end of tag, expecting </a> but </b> found"},
        {"<a x#='1'/>", property + " (\"#\" found)"},
        {"<a x '1'/>", property + " (\"'\" found)"},
        {"<a ='1'/>", property + " (\"=\" found)"},
        {"<a x=1/>", property + ". Expecting \" or ' but \"1\"  found"},
        {std::string("<a x=\0/>", 8), property + ". Expecting \" or ' but \"\\0\"  found"},
        {std::string("<a></a\0b>", 9),
         element + "Erroneous end of tag, expecting </a> but </a\\0b> found"},
        {"<a x=\"1/>", element + "Unexpected end of data"},
        {"<a", element + "Unexpected end of data"},
        {"<a>", element + "Unexpected end of data"},
        {"<a><b>text", element + "Unexpected end of data"},
        {"<a></a", element + "Unexpected end of data"},
        {"<a/", element + "Unexpected end of data"},
        {"<!-x--><a/>", "Invalid Comment: expected \"<!--\" but found \"<!-x\""},
        {"<a><!DOCTYPE a></a>", "Invalid Comment: expected \"<!--\" but found \"<!DO\""},
        {"<!-- a -- b --><a/>", "Invalid Comment: \"--\" not allowed inside comments"},
        {"<!-- a", "Invalid Comment: Unexpected end of data"},
        {"<!-- a --", "Invalid Comment: Unexpected end of data"},
        {"<a><![CDAT x]]></a>", "Invalid CDATA: expected \"<![CDATA[\" but found \"<![CDAT x\""},
        {"<a><![CDATA[ x</a>", "Invalid CDATA: Unexpected end of data"},
        {"<?xml version=\"1.0\"><a/>", "Invalid Header: expected \"?>\" but found \"><\""},
        {"<?xml version=\"1.0\"", "Invalid Header: expected \"?>\" but found \"\""},
        {"<?xml-stylesheet href=\"a\"><a/>",
         "Invalid Stylesheet: expected \"?>\" but found \"><\""},
        {"<?xml-stylesheet href=\"a\"", "Invalid Stylesheet: Unexpected end of data"},
        {"<?php x", "Invalid Processing Instruction: Unexpected end of data"},
        {"<!DOCTYPE a [ <!ELEMENT a ANY> ", "Invalid DocType: Unexpected end of data"},
        {Nested(MaxXmlDepth + 1), element + "Elements nested deeper than 256 levels"},
        {"<a>" + Nested(100000).substr(0, 300000),
         element + "Elements nested deeper than 256 levels"},
    };
    for (const TRefused& c : cases) {
        SCOPED_TRACE(c.Bytes.substr(0, 60));
        EXPECT_EQ(MessageOf([&] { ParseXml(c.Bytes); }), c.Message);
    }
    // Exactly MaxXmlDepth levels are still accepted, so the bound itself is allowed.
    EXPECT_EQ(Parsed(Nested(MaxXmlDepth)).substr(0, 4), "a{a{");
}

TEST(XmlReader, NeverReadsPastAnyTruncationOfAFile) {
    const std::string file = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c --><configure>\r\n"
                             "  <tanks><item index=\"0\" active='-1'/></tanks><![CDATA[x]]>\r\n"
                             "  <script><item> 04 &amp; &#xC0;</item></script>\r\n</configure>\r\n";
    // Every prefix is parsed, from empty to whole. Only prefixes that include all of
    // "</configure>" (12 characters from where it starts) may succeed; a shorter one must throw.
    // The trailing "\r\n" may be cut without harm.
    for (size_t length = 0; length <= file.size(); ++length) {
        // Exactly sized, so that the sanitizer sees any read beyond the end.
        const auto copy = std::make_unique<char[]>(length);
        file.copy(copy.get(), length);
        try {
            ParseXml(std::string_view(copy.get(), length));
            EXPECT_GE(length, file.find("</configure>") + 12) << length;
        } catch (const Exception&) {
            EXPECT_LT(length, file.find("</configure>") + 12) << length;
        }
    }
}

TEST(XmlReader, TakesAHugeAttribute) {
    // 4 × 1024 × 1024 = 4194304 characters, which must come back whole in the first attribute.
    const std::string value(size_t{4} * 1024 * 1024, 'v');
    const TXmlDocument document = ParseXml("<a b='" + value + "'/>");
    EXPECT_EQ(document.DocumentElement()->Attributes.at(0).Value, value);
}

TEST(XmlReader, FindsTheLastChildAndAttributeOfANameIgnoringCase) {
    // Lookups ignore case and return the last match: FindChild finds the second tanks element,
    // past the comment, and FindAttribute finds X='2'. A missing name gives nullptr.
    const TXmlDocument document =
        ParseXml("<a x='1' X='2'><TANKS n='1'/><!--tanks--><tanks n='2'/><other/></a>");
    const TXmlNode& root = *document.DocumentElement();
    ASSERT_NE(root.FindChild("tanks"), nullptr);
    EXPECT_EQ(root.FindChild("Tanks")->Attributes.at(0).Value, "2");
    EXPECT_EQ(root.FindAttribute("x")->Value, "2");
    EXPECT_EQ(root.FindChild("script"), nullptr);
    EXPECT_EQ(root.FindAttribute("y"), nullptr);
}

// Takes the children of every "list" child of the document element, as the reader hands them on.
class TRecordingSink : public TXmlListSink {
public:
    std::string Taken;

    // Only elements named "list" are streamed; Begin marks each list's start and Take appends each
    // child as Describe shows it.
    bool Streams(std::string_view name) const override { return name == "list"; }
    void Begin(std::string_view name) override { Taken += "<" + std::string(name) + ">"; }
    void Take(TXmlNode child) override { Taken += " " + Describe(child); }
};

// Each list's children, as the whole document holds them.
std::string WholeLists(const TXmlNode& root) {
    std::string out;
    for (const TXmlNode& child : root.Children) {
        if (child.Name == "list") {
            out += "<list>";
            for (const TXmlNode& item : child.Children) {
                out += " " + Describe(item);
            }
        }
    }
    return out;
}

TEST(XmlReader, HandsOnAListsChildrenAsTheWholeDocumentWouldHoldThem) {
    const std::string bodies[] = {
        "",
        "  x &amp; y\r\n", // only text: the list's value, no children
        "\r\n  ",
        "t<?pi stuff?>u",
        "\r\n <b/>\r\n text \r\n<!--c--><![CDATA[<x>&amp;]]>",
        " <b>1</b> <c><d/></c> ",
        "\t<b/>",
        "<!---->",
        " &lt;<?p?> <b/>",
        "x<?p?>&amp;<b/>y<?q?>\r\n",
        "<item/><item/><item>a</item>",
    };
    for (const std::string& body : bodies) {
        // Each body appears in two lists next to a non-list element, so every list is streamed and
        // the non-list element is kept whole.
        const std::string bytes =
            "<r><other><b/></other><list>" + body + "</list><list>" + body + "</list></r>";
        SCOPED_TRACE(bytes);
        const TXmlDocument whole = ParseXml(bytes);
        TRecordingSink sink;
        // The same bytes are parsed once whole and once through the sink.
        const TXmlDocument streamed = ParseXml(bytes, sink);
        EXPECT_EQ(sink.Taken, WholeLists(*whole.DocumentElement()));
        // What stays in the document: the lists without children, with their value when they
        // hold only text; everything else whole.
        TXmlDocument kept = whole;
        for (TXmlNode& child : kept.Root.Children.at(0).Children) {
            child.Children = child.Name == "list" ? std::vector<TXmlNode>() : child.Children;
        }
        EXPECT_EQ(Describe(*streamed.DocumentElement()), Describe(*kept.DocumentElement()));
    }
    TRecordingSink sink;
    // A malformed element inside a streamed list must give the same message as when no sink is
    // used.
    EXPECT_EQ(MessageOf([&] { ParseXml("<r><list><a></b></list></r>", sink); }),
              MessageOf([] { ParseXml("<r><list><a></b></list></r>"); }));
    TRecordingSink top;
    // A document element named "list" is not streamed, so the parse succeeds and the sink takes
    // nothing.
    EXPECT_EQ(MessageOf([&] { ParseXml("<list><a/></list>", top); }), "<no exception>");
    EXPECT_EQ(top.Taken, ""); // only the document element's children are lists
}

} // namespace
} // namespace dravik
