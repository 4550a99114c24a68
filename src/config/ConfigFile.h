#pragma once

#include "config/TerminalConfig.h"
#include "config/XmlDocument.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

// The bytes of a .cfg file for config, exactly as saved.
std::string ConfigToXml(const TTerminalConfig& config);
// The same with a comment before the document element (ASCII, without "--"), which readers skip.
std::string ConfigToXml(const TTerminalConfig& config, const std::string& comment);

// Writes config to path, replacing the file safely (never a truncated file). Raises on failure.
void SaveConfigFile(const std::string& path, const TTerminalConfig& config);

// Reads and parses the whole file into a configuration; raises with the reader's message, so a
// bad file never leaves half a configuration. The tanks' and the script's items go straight into
// the record, never into a document: a file of millions of items takes a few times its size.
TTerminalConfig ReadConfigFile(const std::string& path);

// Parses .cfg bytes already in memory; raises like ReadConfigFile.
TTerminalConfig ParseConfig(std::string_view bytes);

// Clears config and fills it from a document parsed whole: the same record ParseConfig gives
// for the same bytes.
void FillConfig(const TXmlDocument& document, TTerminalConfig& config);

// An integer attribute of a .cfg element: fallback when it is missing, -1 when it does not
// convert in full as a 64-bit number.
int64_t ReadIntegerAttribute(const TXmlNode& node, const std::string& name, int64_t fallback);

} // namespace dravik
