#include "ovbase/datafolder/OvuDataFolder.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace ovbase {
namespace {

using datafolder::FileName;
using datafolder::JoinPath;
using Csv = OrvaneBaseEnv::CsvTextLineW;
using Fields = std::vector<std::wstring>;

constexpr std::wstring_view kSystemListName = L"NoteSymbol_System_utf8.ini";
constexpr std::wstring_view kUserListName = L"NoteSymbol.ini";
/// A line names an image and a name or two, some tens of bytes: room for tens of thousands of symbols. A list lies in
/// the project folder and grows with what other users share.
constexpr std::uint64_t kMaxListBytes = 4u << 20;
constexpr int kMaxNameNumber = 999;
/// The first line of a symbol's information text: the form of what follows.
constexpr std::wstring_view kSymbolInfoVersion = L"1";

/// The lines of a symbol list that have enough fields, and whose first field names an image in `folder`. A list or an
/// image that cannot be looked at clears `complete`, with a WARNING: the symbols it stands for are not known missing.
/// The list is taken a line at a time, so that reading it costs little more than its bytes and what it registers.
std::vector<Fields> ReadSymbolLines(const std::wstring& listPath, const std::wstring& folder, std::size_t minFields,
                                    bool& complete) {
    const auto cannotLook = [&](const std::wstring& path, int error) {
        LogWarning("cannot tell which note symbols there are: cannot look at " + platform::ToUtf8(path) + ": " +
                   platform::ErrorText(error));
        complete = false;
    };
    std::vector<Fields> lines;
    const platform::Reading reading = platform::ReadWholeFile(listPath, kMaxListBytes);
    if (!reading.bytes && !reading.Absent())
        cannotLook(listPath, reading.error);
    std::size_t refused = 0;
    std::string_view text = reading.bytes ? std::string_view(*reading.bytes) : std::string_view();
    while (!text.empty()) {
        std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(line.size() + 1, text.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        Fields fields = Csv(platform::ToWide(line)).Fields();
        if (fields.size() < minFields)
            continue;
        // A name that is no file of the folder would have the list point elsewhere.
        if (!platform::IsPlainName(fields[0])) {
            ++refused;
            continue;
        }
        const std::wstring image = JoinPath(folder, fields[0]);
        const platform::LookUp look = platform::Look(image);
        if (look.Unknown())
            cannotLook(image, look.error);
        else if (look.There() && look.info.kind == platform::FileKind::Regular)
            lines.push_back(std::move(fields));
    }
    if (refused > 0)
        LogWarning("leaves out " + std::to_string(refused) + " lines of the symbol list " + platform::ToUtf8(listPath) +
                   " that name no file of its folder");
    return lines;
}

/// After the image, the fields of a system list are pairs of a language and a name.
const std::wstring* FindNameInLanguage(const Fields& fields, std::wstring_view language) {
    for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
        if (fields[i] == language)
            return &fields[i + 1];
    }
    return nullptr;
}

/// How long an addition to the list waits for that of another process, which holds it for one read and one write.
constexpr auto kAddPatience = std::chrono::seconds(10);

/// The list is begun afresh only when the system says that it is not there: one that cannot be read stays as it is.
bool AppendLine(const std::wstring& path, const std::wstring& line) {
    // Two users who add a symbol at once would otherwise each write back the list without the other's line.
    platform::FileLock turn;
    if (!platform::TakeTurnAt(turn, path, kAddPatience)) {
        LogWarning("cannot add to the symbol list " + platform::ToUtf8(path) + ": cannot lock " +
                   platform::TurnLockOf(path).string() + ": " + platform::ErrorText(errno));
        return false;
    }
    platform::Reading reading = platform::ReadWholeFile(path, kMaxListBytes);
    if (!reading.bytes && !reading.Absent()) {
        LogWarning("cannot add to the symbol list " + platform::ToUtf8(path) +
                   ", since it cannot be read: " + platform::ErrorText(reading.error));
        return false;
    }
    std::string text = std::move(reading.bytes).value_or("");
    if (!text.empty() && !text.ends_with('\n'))
        text += "\r\n";
    return platform::ReplaceFile(path, text + platform::ToUtf8(line) + "\r\n");
}

} // namespace

void OvuDataFolder::SymbolRegistry::Add(const std::wstring& uuid, const Symbol& symbol) {
    byUuid[uuid] = symbol;
    names.push_back(symbol.name);
    ++nameCounts[symbol.name];
}

void OvuDataFolder::SymbolRegistry::ReadSystemList(const std::wstring& folder) {
    const bool keepKnownSymbols = !byUuid.empty();
    for (const Fields& fields : ReadSymbolLines(JoinPath(folder, kSystemListName), folder, 3, complete)) {
        const std::wstring uuid = ConvertSymbolFileNameToSymbolUUIDW(fields[0]);
        if (keepKnownSymbols && byUuid.contains(uuid))
            continue;
        for (std::size_t i = 1; i + 1 < fields.size(); i += 2)
            languagePool[fields[i]][uuid] = fields[i + 1];
        const std::wstring* name = FindNameInLanguage(fields, OrvaneBaseEnv::GetStringPoolLanguage());
        if (!name)
            name = FindNameInLanguage(fields, OrvaneBaseEnv::GetStringPoolDefaultLanguage());
        if (name)
            Add(uuid, {*name, JoinPath(folder, fields[0])});
    }
}

void OvuDataFolder::CreateSymbolNameToUniqKeyMap() const {
    const std::wstring folder = GetSymbolFolderW();
    m_symbols = {};
    m_symbols.ReadSystemList(OrvaneBaseEnv::GetModuleSymbolFolderPath());
    m_symbols.ReadSystemList(JoinPath(folder, L"System"));
    for (const Fields& fields : ReadSymbolLines(GetUserSymbolIniFilePath(), folder, 2, m_symbols.complete))
        m_symbols.Add(ConvertSymbolFileNameToSymbolUUIDW(fields[0]), {fields[1], JoinPath(folder, fields[0])});
    m_symbols.stale = false;
}

const OvuDataFolder::SymbolRegistry& OvuDataFolder::Symbols() const {
    if (m_symbols.stale)
        CreateSymbolNameToUniqKeyMap();
    return m_symbols;
}

const OvuDataFolder::Symbol* OvuDataFolder::FindSymbol(const std::wstring& uuid) const {
    const auto& symbols = Symbols().byUuid;
    const auto found = symbols.find(uuid);
    return found == symbols.end() ? nullptr : &found->second;
}

std::wstring OvuDataFolder::GetUserSymbolIniFilePath() const {
    return JoinPath(GetSymbolFolderW(), kUserListName);
}

const std::vector<std::wstring>& OvuDataFolder::GetAllSymbolNameW() const {
    return Symbols().names;
}

const OvuDataFolder::SymbolNameLanguagePool& OvuDataFolder::GetSymbolNameLanguagePoolW() const {
    return Symbols().languagePool;
}

bool OvuDataFolder::IsExistSymbolNameW(const std::wstring& name) const {
    return Symbols().nameCounts.contains(name);
}

bool OvuDataFolder::FindSymbolNameBySymbolUUIDW(const std::wstring& uuid, std::wstring& name) const {
    const Symbol* symbol = FindSymbol(uuid);
    if (symbol)
        name = symbol->name;
    return symbol != nullptr;
}

std::wstring OvuDataFolder::FindSymbolPathBySymbolUUIDW(const std::wstring& uuid) const {
    const Symbol* symbol = FindSymbol(uuid);
    return symbol ? symbol->imagePath : std::wstring();
}

std::wstring OvuDataFolder::FindSymbolFileNameBySymbolUUIDW(const std::wstring& uuid) const {
    return FileName(FindSymbolPathBySymbolUUIDW(uuid)).Whole();
}

std::wstring OvuDataFolder::FindSymbolUUIDBySymbolNameW(const std::wstring& name) const {
    for (const auto& [uuid, symbol] : Symbols().byUuid) {
        if (symbol.name == name)
            return uuid;
    }
    return {};
}

std::wstring OvuDataFolder::ConvertSymbolFileNameToSymbolUUIDW(const std::wstring& path) {
    return FileName(path).stem;
}

bool OvuDataFolder::AddUserSymbolDataMapW(const std::wstring& imagePath, const std::wstring& name, std::wstring& uuid) {
    const std::wstring newUuid = OrvaneBaseEnv::CreateNewUUID();
    if (IsExistSymbolNameW(name) || !ImportSymbol(newUuid, imagePath, imagePath, name))
        return false;
    uuid = newUuid;
    return true;
}

bool OvuDataFolder::GetSymbolReferenceFileInfo(const std::wstring& uuid, std::wstring& path, std::wstring& info) const {
    const Symbol* symbol = FindSymbol(uuid);
    if (!symbol)
        return false;
    path = symbol->imagePath;
    info = std::wstring(kSymbolInfoVersion) + L"\n" + symbol->name;
    return true;
}

bool OvuDataFolder::AddSymbolReferenceFile(const std::wstring& uuid, const std::wstring& sourcePath,
                                           const std::wstring& fileName, const std::wstring& info) {
    const std::vector<std::wstring> lines = datafolder::SplitLines(info);
    if (FindSymbol(uuid) || lines.size() < 2 || lines[1].empty())
        return false;
    // The first line tells the form of the rest; a later form would be taken for this one, and sent on as it.
    if (lines[0] != kSymbolInfoVersion)
        return Fail("takes in no note symbol whose information is of form " + platform::ToUtf8(lines[0]) +
                    ", only of form 1");
    for (int number = 0; number <= kMaxNameNumber; ++number) {
        const std::wstring name = datafolder::NumberedName(lines[1], number);
        if (!IsExistSymbolNameW(name))
            return ImportSymbol(uuid, sourcePath, fileName, name);
    }
    return false;
}

bool OvuDataFolder::ImportSymbol(const std::wstring& uuid, const std::wstring& sourcePath, const std::wstring& fileName,
                                 const std::wstring& name) {
    // A peer chooses both halves of this name. It must not come out as another symbol's image, or as the list.
    const std::wstring imageName = uuid + FileName(fileName).extension;
    if (uuid.empty() || !platform::IsPlainName(imageName) || ConvertSymbolFileNameToSymbolUUIDW(imageName) != uuid ||
        platform::EqualsIgnoreCase(imageName, kUserListName))
        return Fail("a symbol's UUID and extension do not make a usable file name");
    // A symbol that could not be seen may be this one, whose image the copy would overwrite, or carry this name.
    if (!Symbols().complete) {
        LogWarning("takes in no note symbol, since the symbols of the project cannot all be looked at");
        return false;
    }
    const std::wstring imagePath = JoinPath(GetSymbolFolderW(), imageName);
    return !imagePath.empty() && platform::CopyFile(sourcePath, imagePath) && RegisterSymbolData(uuid, imagePath, name);
}

bool OvuDataFolder::RegisterSymbolData(const std::wstring& uuid, const std::wstring& imagePath,
                                       const std::wstring& name) {
    const std::wstring listPath = GetUserSymbolIniFilePath();
    const std::wstring line =
        Csv::ConvertToCsvFileString(FileName(imagePath).Whole()) + L',' + Csv::ConvertToCsvFileString(name);
    if (listPath.empty() || !AppendLine(listPath, line))
        return false;
    m_symbols.Add(uuid, {name, imagePath});
    return true;
}

} // namespace ovbase
