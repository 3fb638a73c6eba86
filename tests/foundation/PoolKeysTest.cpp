// Every text that the library's code asks of its own string pool is there in English.
//
// The sources are read for the calls of LoadStringFromOVBasePool and of the small functions and lambdas that pass a
// key on to it, with or without a fixed section. A key may be a literal or a loop variable over a literal list; any
// other argument fails the test, so that no call escapes the check.
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <gmock/gmock.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ovbase {
namespace {

namespace fs = std::filesystem;

// Searches the library's source text with regular expressions and then asks the real pool for the
// keys it found. ReadSources loads the files, and KeyScan does all its work in its constructor: it
// first collects the functions that pass keys on, round after round until none is new, and then
// reads sections and keys from the calls of these functions. Calls that it can't resolve are kept
// as messages, and the test demands that there are none. Positions are offsets into the text of
// one Source, so they can be compared only within the same file.
struct Source {
    fs::path path;
    std::string text; ///< Without comments.
};

/// A function that hands a key on to the pool: with a section of its own (`section` set) or taking one first.
struct Accessor {
    // Empty for LoadStringFromOVBasePool itself, which therefore matches no source by path and is
    // found as the accessor from elsewhere.
    fs::path file;
    bool local = false; ///< A lambda, seen only in its own file.
    // When this is unset, a call gives the section as its first argument and the key as its
    // second; when it is set, the key comes first.
    std::optional<std::string> section;
    // Offsets of the body's two braces. FindKeys skips the calls between them, and bodyBegin tells
    // apart functions of one name in the same file.
    std::size_t bodyBegin = 0, bodyEnd = 0;
};

using PoolKey = std::pair<std::string, std::string>;

// Copies the text in one pass and takes literals over whole, so that the slashes in "a//b" don't
// start a comment. A comment that is still open at the end of the text cuts the output there.
std::string WithoutComments(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            // The line break stays, so that a line comment doesn't change the line count that
            // FindKeys reports.
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            out.append(2, ' ');
            // The index is on the star of the closing mark; this step moves it to the slash, and
            // the loop's own step moves past that.
            ++i;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            out += text[i];
            for (++i; i < text.size() && text[i] != quote; ++i) {
                // Copies the backslash here and the escaped character below, so that an escaped
                // quote doesn't end the literal.
                if (text[i] == '\\' && i + 1 < text.size())
                    out += text[i++];
                out += text[i];
            }
            // Copies the closing quote, unless the text ended inside the literal.
            if (i < text.size())
                out += text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<Source> ReadSources() {
    std::vector<Source> sources;
    for (const char* folder : {"src", "include"}) {
        // The iterator throws if the folder doesn't exist, so a wrong SOURCE_FOLDER fails the test
        // instead of giving an empty scan.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_FOLDER) / folder)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h")
                continue;
            std::ifstream file(path);
            std::stringstream text;
            text << file.rdbuf();
            sources.push_back({path, WithoutComments(text.str())});
        }
    }
    return sources;
}

/// The end of the bracketed text that opens at `open`.
std::size_t Closing(const std::string& text, std::size_t open) {
    const char opener = text[open];
    // Only this one kind of bracket is counted; brackets of other kinds in between are passed
    // over.
    const char closer = opener == '(' ? ')' : opener == '[' ? ']' : '}';
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        // Jumps over a literal, so that the brace in `{ f("}"); }` doesn't close the body early.
        if (text[i] == '"') {
            i = text.find('"', i + 1);
            if (i == std::string::npos)
                break;
        } else if (text[i] == opener) {
            ++depth;
        } else if (text[i] == closer && --depth == 0) {
            return i;
        }
    }
    // Without a closing bracket the range reaches to the end of the text.
    return text.size();
}

/// The arguments of the call whose parenthesis opens at `open`, split at the commas outside brackets, without the
/// blanks outside literals.
std::vector<std::string> Arguments(const std::string& text, std::size_t open) {
    // Starts with one empty argument, so the result is never empty: `f()` gives one argument
    // without text.
    std::vector<std::string> arguments(1);
    const std::size_t close = Closing(text, open);
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (text[i] == '"') {
            // Takes the literal whole, with its blanks and commas; the loop then goes on behind
            // its closing quote.
            const std::size_t end = text.find('"', i + 1);
            arguments.back() += text.substr(i, end - i + 1);
            i = end;
            continue;
        }
        // A comma splits only at depth 0, so `f(g(a, b), c)` gives `g(a,b)` and `c`.
        if (text[i] == '(' || text[i] == '{' || text[i] == '[')
            ++depth;
        else if (text[i] == ')' || text[i] == '}' || text[i] == ']')
            --depth;
        // FindAccessors compares arguments with parameter names as plain text, and the patterns in
        // Keys allow for no blanks, so both rely on the blanks being dropped here.
        if (text[i] == ',' && depth == 0)
            arguments.emplace_back();
        else if (!std::isspace(static_cast<unsigned char>(text[i])))
            arguments.back() += text[i];
    }
    return arguments;
}

std::vector<std::string> Literals(const std::string& text) {
    // Matches wide literals made of word characters alone: L"Title" is found, while L"two words"
    // and L"" are not.
    static const std::regex literal(R"re(L"(\w+)")re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The two phases must not be mixed: FindKeys needs the complete set of accessors, both to
// recognise calls and to know which bodies to skip.
class KeyScan {
public:
    explicit KeyScan(std::vector<Source> sources) : m_sources(std::move(sources)) {
        // The starting point of the search: no section, no file and not local, so Find offers it
        // to all the sources.
        m_accessors["LoadStringFromOVBasePool"].push_back({});
        std::vector<std::vector<Definition>> definitions;
        // The texts don't change, so the definitions are gathered once and share their index with
        // m_sources; only the accessors grow from round to round.
        for (const Source& source : m_sources)
            definitions.push_back(Definitions(source));
        // An accessor may call another one that is read later. If f calls g and g calls the pool,
        // but f is read first, round one adds g, round two adds f, and round three adds nothing
        // and ends the loop.
        for (bool grown = true; grown;) {
            grown = false;
            // FindAccessors stands on the left of the `||`, because on the right it would be
            // skipped for the remaining files once one had grown.
            for (std::size_t i = 0; i < m_sources.size(); ++i)
                grown = FindAccessors(m_sources[i], definitions[i]) || grown;
        }
        for (const Source& source : m_sources)
            FindKeys(source);
    }

    const std::set<PoolKey>& Keys() const { return m_keys; }
    const std::vector<std::string>& Unresolved() const { return m_unresolved; }

private:
    /// The section that a literal or a named constant of the file stands for.
    static std::optional<std::string> Section(const Source& source, const std::string& argument) {
        // The comparison admits the argument only if it is nothing but the literal; a call such as
        // `Pick(L"A")` also contains one literal and must not pass for a section.
        if (const auto literals = Literals(argument); literals.size() == 1 && argument == "L\"" + literals[0] + "\"")
            return literals[0];
        // With `kDialog = L"Title"` in the file, the argument kDialog stands for Title. The first
        // such assignment in the text counts.
        const std::regex constant("\\b" + argument + R"re(\s*=\s*L"(\w+)")re");
        if (std::smatch match; std::regex_search(source.text, match, constant))
            return match[1].str();
        return std::nullopt;
    }

    // The pointer leads into a vector in m_accessors, so it must not be used after an accessor of
    // the same name has been added.
    const Accessor* Find(const Source& source, const std::string& name) const {
        const auto found = m_accessors.find(name);
        if (found == m_accessors.end())
            return nullptr;
        // An accessor of the same file wins over one from elsewhere. Lambdas of other files are
        // passed over, so the result is null if there is nothing else.
        const Accessor* other = nullptr;
        for (const Accessor& accessor : found->second) {
            if (accessor.file == source.path)
                return &accessor;
            if (!accessor.local && !other)
                other = &accessor;
        }
        return other;
    }

    // Keeps a definition from being added twice. Without this, each round would find the same
    // accessors again and the loop in the constructor would never end.
    bool Known(const Source& source, const std::string& name, std::size_t bodyBegin) const {
        const auto found = m_accessors.find(name);
        return found != m_accessors.end() && std::ranges::any_of(found->second, [&](const Accessor& accessor) {
                   return accessor.file == source.path && accessor.bodyBegin == bodyBegin;
               });
    }

    const std::regex& CallOf(const std::string& name) {
        // Compiles the expression once for each name. References into a map stay valid when other
        // names are added, so callers may hold on to the result.
        auto [at, added] = m_calls.try_emplace(name);
        if (added)
            at->second = std::regex("\\b" + name + R"re(\s*\()re");
        return at->second;
    }

    /// A function or lambda with one or two wide-text parameters: the candidates for accessors.
    struct Definition {
        std::string name;
        bool lambda = false;
        std::string first, second; ///< The parameters; `second` is empty for one.
        // The positions of the opening and closing brace, as in Accessor.
        std::size_t begin = 0, end = 0;
    };

    static std::vector<Definition> Definitions(const Source& source) {
        // The match must end in a brace, so declarations that end in a semicolon are left out.
        // `auto text = [&](const wchar_t* key) {` gives the name `text`, a filled second group
        // that marks a lambda, and `key` as the first parameter.
        static const std::regex definition(
            R"re(\b(\w+)\s*(=\s*\[[^\]]*\]\s*)?\(\s*const wchar_t\*\s*(\w+)\s*(,\s*const wchar_t\*\s*(\w+))?[^()]*\)[^;{}()]*\{)re");
        std::vector<Definition> found;
        const std::string& text = source.text;
        // A plain search spares the costly expression for files that can't match.
        if (text.find("const wchar_t*") == std::string::npos)
            return found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), definition); it != std::sregex_iterator(); ++it) {
            const std::smatch& match = *it;
            const std::size_t begin = static_cast<std::size_t>(match.position(0) + match.length(0)) - 1;
            // Group 5 converts to an empty string if there is no second parameter.
            found.push_back({match[1], match[2].matched, match[3], match[5], begin, Closing(text, begin)});
        }
        return found;
    }

    /// Definitions of the file whose body passes their parameters on to a known accessor.
    bool FindAccessors(const Source& source, const std::vector<Definition>& definitions) {
        bool grown = false;
        for (const Definition& definition : definitions) {
            if (Known(source, definition.name, definition.begin))
                continue;
            const std::string body = source.text.substr(definition.begin, definition.end - definition.begin);
            for (const auto& [name, known] : m_accessors) {
                std::smatch inner;
                // The first call of an accessor in the body decides whether the definition passes
                // its parameters on to it.
                if (body.find(name) == std::string::npos || !std::regex_search(body, inner, CallOf(name)))
                    continue;
                const Accessor* callee = Find(source, name);
                const auto arguments =
                    Arguments(body, static_cast<std::size_t>(inner.position(0) + inner.length(0)) - 1);
                const std::string& first = definition.first;
                const std::string& second = definition.second;
                Accessor accessor{source.path, definition.lambda, std::nullopt, definition.begin, definition.end};
                // Three forms count: a call of an accessor that has its section, a call that adds
                // a section, and one that hands on both parameters. For `Text(const wchar_t* key)
                // { return LoadStringFromOVBasePool(L"Dialog", key); }` the arguments are
                // L"Dialog" and `key`, so Text becomes an accessor with the section Dialog.
                if (callee->section && arguments.size() == 1 && arguments[0] == first && second.empty())
                    accessor.section = callee->section;
                else if (!callee->section && arguments.size() >= 2 && arguments[1] == first && second.empty())
                    accessor.section = Section(source, arguments[0]);
                else if (!(!callee->section && arguments.size() >= 2 && arguments[0] == first &&
                           arguments[1] == second && !second.empty()))
                    continue;
                // The section could not be read, so the function is no accessor. Its body is then
                // not skipped, and FindKeys reports the call in it.
                if (!accessor.section && second.empty())
                    continue;
                m_accessors[definition.name].push_back(accessor);
                grown = true;
                break;
            }
        }
        return grown;
    }

    /// The literals that a loop variable of the file runs over before `at`: a list in the loop, or a named array.
    static std::optional<std::vector<std::string>> LoopKeys(const Source& source, const std::string& variable,
                                                            std::size_t at) {
        // Excluding semicolons keeps loops that count out. A structured binding matches too, if
        // the variable is one of its names.
        const std::regex loop(R"re(for\s*\(\s*const\s[^:;]*\b)re" + variable + R"re(\b[^:;]*:\s*)re");
        const std::string& text = source.text;
        std::optional<std::size_t> range;
        // The last match before the call wins, since several loops in a file may use the same
        // variable name.
        for (auto it = std::sregex_iterator(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), loop);
             it != std::sregex_iterator(); ++it)
            range = static_cast<std::size_t>(it->position(0) + it->length(0));
        if (!range)
            return std::nullopt;
        std::size_t open = *range;
        // The loop runs over a name, so the list is taken from the array `name[] = {` of the same
        // file, wherever that stands.
        if (text[open] != '{') {
            std::smatch name;
            const std::string rest = text.substr(open);
            if (!std::regex_search(rest, name, std::regex(R"re(^(\w+)\s*\))re")))
                return std::nullopt;
            std::smatch array;
            if (!std::regex_search(text, array, std::regex("\\b" + name[1].str() + R"re(\s*\[\s*\]\s*=\s*\{)re")))
                return std::nullopt;
            open = static_cast<std::size_t>(array.position(0) + array.length(0)) - 1;
        }
        const std::string list = text.substr(open + 1, Closing(text, open) - open - 1);
        if (list.find('{') == std::string::npos)
            return Literals(list);
        std::vector<std::string> keys; // the first literal of each element
        // Goes from one element to the next by its closing brace. `{1, L"A"}, {2, L"B", L"x"}`
        // gives A and B; x is not a key.
        for (std::size_t i = list.find('{'); i != std::string::npos; i = list.find('{', Closing(list, i))) {
            const auto literals = Literals(list.substr(i, Closing(list, i) - i));
            // One element without a literal makes the whole list unresolved, so that no key is
            // dropped in silence.
            if (literals.empty())
                return std::nullopt;
            keys.push_back(literals[0]);
        }
        return keys;
    }

    /// The keys that an argument stands for: a literal, either literal of a choice, or a loop variable with or
    /// without a literal suffix.
    static std::optional<std::vector<std::string>> Keys(const Source& source, const std::string& argument,
                                                        std::size_t at) {
        static const std::regex literal(R"re(^L"(\w+)"$)re");
        // `bad ? L"A" : L"B"` arrives without blanks and gives both A and B, since either may be
        // asked for.
        static const std::regex choice(R"re(^[^?"]*\?L"(\w+)":L"(\w+)"$)re");
        static const std::regex suffixed(R"re(^\(std::wstring\((\w+)\)\+L"(\w+)"\)\.c_str\(\)$)re");
        std::smatch match;
        if (std::regex_match(argument, match, literal))
            return std::vector{match[1].str()};
        if (std::regex_match(argument, match, choice))
            return std::vector{match[1].str(), match[2].str()};
        const bool hasSuffix = std::regex_match(argument, match, suffixed);
        auto keys = LoopKeys(source, hasSuffix ? match[1].str() : argument, at);
        // For the loop keys Open and Save and the suffix Tip this gives OpenTip and SaveTip.
        if (keys && hasSuffix) {
            for (std::string& key : *keys)
                key += match[2].str();
        }
        return keys;
    }

    void FindKeys(const Source& source) {
        const std::string& text = source.text;
        // Inside an accessor the key is a parameter that stands for no literal. The calls of that
        // accessor are examined instead.
        const auto insideAccessor = [&](std::size_t at) {
            for (const auto& [name, accessors] : m_accessors)
                for (const Accessor& accessor : accessors)
                    if (accessor.file == source.path && at > accessor.bodyBegin && at < accessor.bodyEnd)
                        return true;
            return false;
        };
        for (const auto& [name, accessors] : m_accessors) {
            if (text.find(name) == std::string::npos)
                continue;
            const std::regex& call = CallOf(name);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
                const auto open = static_cast<std::size_t>(it->position(0) + it->length(0)) - 1;
                const Accessor* accessor = Find(source, name);
                const auto arguments = Arguments(text, open);
                // The name followed by a parenthesis also matches declarations and definitions; a
                // parameter type among the arguments gives them away.
                const bool declaration = std::ranges::any_of(
                    arguments, [](const std::string& a) { return a.find("wchar_t") != std::string::npos; });
                if (!accessor || declaration || insideAccessor(open))
                    continue;
                const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + open, '\n'));
                const std::string where = source.path.filename().string() + ":" + std::to_string(line + 1);
                const std::size_t keyIndex = accessor->section ? 0 : 1;
                const std::optional<std::string> section =
                    accessor->section ? accessor->section
                                      : (arguments.size() > 1 ? Section(source, arguments[0]) : std::nullopt);
                // Problems are collected, not thrown, so that one run shows them all.
                if (!section || arguments.size() <= keyIndex) {
                    m_unresolved.push_back(where + ": no section in " + name);
                    continue;
                }
                const auto keys = Keys(source, arguments[keyIndex], open);
                if (!keys)
                    m_unresolved.push_back(where + ": the key " + arguments[keyIndex] + " of " + name);
                for (const std::string& key : keys.value_or(std::vector<std::string>{}))
                    m_keys.insert({*section, key});
            }
        }
    }

    std::vector<Source> m_sources;
    // One name can have several entries, for functions in different files or with different bodies
    // in one file.
    std::map<std::string, std::vector<Accessor>> m_accessors;
    std::map<std::string, std::regex> m_calls;
    std::set<PoolKey> m_keys;
    std::vector<std::string> m_unresolved;
};

// Widens character by character, which is enough because the literals consist of ASCII word
// characters.
std::wstring Wide(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

TEST(StringPool, HasAnEnglishTextForEveryKeyThatTheCodeAsksFor) {
    const KeyScan scan(ReadSources());
    // A failure here doesn't stop the test, so missing texts are reported in the same run.
    EXPECT_THAT(scan.Unresolved(), testing::IsEmpty());
    // One key of each way of asking, so that a scan that finds nothing cannot pass.
    const std::vector<PoolKey> samples = {
        {"Layer", "Layer2"},                                              // a loop over a list
        {"UpdateNoticeDialog", "RemindNextWeek"},                         // a loop over an array
        {"DataFolder", "CannotLockProject"},                              // a section constant
        {"OpenProjectRevisionDialog", "Title"},                           // a function with its section
        {"OpenProjectRevisionDialog", "DeleteRevisionError_AllRevision"}, // a lambda
        {"UpdateNoticeDialog", "ConfirmAccessInternetForUpdateCheck"},    // a direct call
    };
    EXPECT_THAT(scan.Keys(), testing::IsSupersetOf(samples));
    OrvaneBaseEnv::SetStringPoolLanguage(L"ENG");
    // An empty answer counts as a missing text.
    for (const auto& [section, key] : scan.Keys()) {
        EXPECT_STRNE(OrvaneBaseEnv::LoadStringFromOVBasePool(Wide(section).c_str(), Wide(key).c_str()), L"")
            << "[" << section << "] " << key << "_ENG";
    }
}

} // namespace
} // namespace ovbase
