#pragma once

#include "config/XmlDocument.h"

#include <string_view>

namespace dravik {

// Deeper documents are refused: no file the program writes comes near it, and the reader recurses.
constexpr int MaxXmlDepth = 256;

// Takes the children of some of the document element's children, one at a time as each is
// settled, in place of the document: a list of millions of items never exists as nodes at once.
// The child it streams stays in the document without children.
class TXmlListSink {
public:
    virtual ~TXmlListSink() = default;
    // Whether the children of the document element's child of this name come here.
    virtual bool Streams(std::string_view name) const = 0;
    // Such a child begins; its children follow through Take, in document order, as ParseXml
    // would have left them: none when its content is only text, and no layout between them.
    virtual void Begin(std::string_view name) = 0;
    virtual void Take(TXmlNode child) = 0;
};

// Parses the bytes of an XML file leniently (byte-order marks, namespace prefixes, comments and
// CDATA as children, references decoded); raises with the reader's message on malformed input.
TXmlDocument ParseXml(std::string_view bytes);
TXmlDocument ParseXml(std::string_view bytes, TXmlListSink& sink);

// The text with its character references decoded; broken references stay as written.
std::string DecodeXmlReferences(std::string_view raw);

} // namespace dravik
