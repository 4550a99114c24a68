#include "config/ConfigFile.h"

#include "base/IntegerText.h"
#include "base/NameCompare.h"
#include "config/FileContent.h"
#include "config/SafeFile.h"
#include "config/XmlReader.h"
#include "config/XmlWriter.h"

#include <limits>

namespace dravik {
namespace {

const std::string ConfigureName = "configure";
const std::string TanksName = "tanks";
const std::string ScriptName = "script";
const std::string ScriptAreaName = "scriptarea";
const std::string ItemName = "item";
const std::string IndexName = "index";
const std::string ActiveName = "active";
const std::string HminName = "hmin";
const std::string HmaxName = "hmax";
const std::string HhighName = "hhigh";
const std::string ActiveText = "-1";
const std::string InactiveText = "0";
constexpr int64_t MissingIndex = -1;
constexpr int64_t MissingActive = 0;
constexpr int64_t MissingThreshold = -1;
constexpr int64_t Unconvertible = -1;
constexpr int64_t MaxByte = 255;

int32_t Low32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

void AddTanks(TXmlNode& configure, const TTerminalConfig& config) {
    TXmlNode& tanks = configure.AddElement(TanksName);
    for (int i = 0; i < TankCount; ++i) {
        const TTankRecord& tank = config.Tanks[static_cast<size_t>(i)];
        TXmlNode& item = tanks.AddElement(ItemName);
        item.AddAttribute(IndexName, std::to_string(i));
        item.AddAttribute(ActiveName, tank.active != 0 ? ActiveText : InactiveText);
        item.AddAttribute(HminName, std::to_string(tank.hmin));
        item.AddAttribute(HmaxName, std::to_string(tank.hmax));
        item.AddAttribute(HhighName, std::to_string(tank.hhigh));
    }
}

void AddScript(TXmlNode& configure, const TTerminalConfig& config) {
    TXmlNode& script = configure.AddElement(ScriptName);
    for (int i = 0; i < config.Script.Count(); ++i) {
        script.AddElement(ItemName).Value = config.Script[i];
    }
    // After the script, where readers that know only the lines pass it by; a file of a script
    // said in full has none and stays as it always was.
    if (!config.ScriptArea.empty()) {
        configure.AddElement(ScriptAreaName).Value = config.ScriptArea;
    }
}

// The area kept beside the lines, when the document element has one.
void FillScriptArea(const TXmlNode* configure, TTerminalConfig& config) {
    const TXmlNode* area = configure == nullptr ? nullptr : configure->FindChild(ScriptAreaName);
    config.ScriptArea = area == nullptr ? std::string() : area->Value;
}

// A disabled tank's threshold is kept when it is a register byte, so that a backup writes back
// what the controller held; anything else reads as 0, as it always did.
int32_t DisabledThreshold(const TXmlNode& item, const std::string& name) {
    const int64_t value = ReadIntegerAttribute(item, name, 0);
    return value >= 0 && value <= MaxByte ? static_cast<int32_t>(value) : 0;
}

// An item of no tank's index leaves every tank as it stands, and a disabled item a tank that an
// earlier item enabled.
void FillTank(const TXmlNode& item, TTerminalConfig& config) {
    const int32_t index = Low32(ReadIntegerAttribute(item, IndexName, MissingIndex));
    if (index < 0 || index >= TankCount) {
        return;
    }
    TTankRecord& tank = config.Tanks[static_cast<size_t>(index)];
    if (ReadIntegerAttribute(item, ActiveName, MissingActive) == 0) {
        if (tank.active != 0) {
            return;
        }
        tank = TTankRecord{0, DisabledThreshold(item, HminName), DisabledThreshold(item, HmaxName),
                           DisabledThreshold(item, HhighName)};
        return;
    }
    tank.active = 1;
    tank.hmin = Low32(ReadIntegerAttribute(item, HminName, MissingThreshold));
    tank.hmax = Low32(ReadIntegerAttribute(item, HmaxName, MissingThreshold));
    tank.hhigh = Low32(ReadIntegerAttribute(item, HhighName, MissingThreshold));
}

// Fills a record from the items of the tanks and the script as the reader settles each; a later
// list of the same name replaces an earlier one, as the document's last child of that name
// would be the one read.
class TConfigFiller : public TXmlListSink {
public:
    TTerminalConfig Config;

    bool Streams(std::string_view name) const override {
        return SameNameIgnoringCase(name, TanksName) || SameNameIgnoringCase(name, ScriptName);
    }

    void Begin(std::string_view name) override {
        InScript = SameNameIgnoringCase(name, ScriptName);
        if (InScript) {
            Config.Script.Clear();
        } else {
            Config.Tanks.fill(TTankRecord{});
        }
    }

    void Take(TXmlNode child) override {
        if (InScript) {
            Config.Script.Add(child.Value);
        } else {
            FillTank(child, Config);
        }
    }

private:
    bool InScript = false;
};

} // namespace

int64_t ReadIntegerAttribute(const TXmlNode& node, const std::string& name, int64_t fallback) {
    const TXmlAttribute* attribute = node.FindAttribute(name);
    if (attribute == nullptr) {
        return fallback;
    }
    return ParseInteger(attribute->Value, THexMarks::DollarOrX, std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max())
        .value_or(Unconvertible);
}

std::string ConfigToXml(const TTerminalConfig& config) {
    return ConfigToXml(config, "");
}

std::string ConfigToXml(const TTerminalConfig& config, const std::string& comment) {
    TXmlDocument document;
    if (!comment.empty()) {
        TXmlNode& note = document.Root.AddElement("");
        note.Kind = TXmlNodeKind::Comment;
        note.Value = comment;
    }
    TXmlNode& configure = document.Root.AddElement(ConfigureName);
    AddTanks(configure, config);
    AddScript(configure, config);
    return WriteXml(document);
}

void SaveConfigFile(const std::string& path, const TTerminalConfig& config) {
    ReplaceFile(path, ConfigToXml(config));
}

TTerminalConfig ReadConfigFile(const std::string& path) {
    return ParseConfig(ReadFileContent(path));
}

TTerminalConfig ParseConfig(std::string_view bytes) {
    TConfigFiller filler;
    const TXmlDocument document = ParseXml(bytes, filler);
    FillScriptArea(document.DocumentElement(), filler.Config);
    return std::move(filler.Config);
}

void FillConfig(const TXmlDocument& document, TTerminalConfig& config) {
    config.Clear();
    const TXmlNode* root = document.DocumentElement();
    if (root == nullptr) {
        return;
    }
    if (const TXmlNode* tanks = root->FindChild(TanksName)) {
        for (const TXmlNode& item : tanks->Children) {
            FillTank(item, config);
        }
    }
    if (const TXmlNode* script = root->FindChild(ScriptName)) {
        for (const TXmlNode& line : script->Children) {
            config.Script.Add(line.Value);
        }
    }
    FillScriptArea(root, config);
}

} // namespace dravik
