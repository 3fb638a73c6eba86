/*
 * Walks through a PLY file without keeping its values, to prove that the body really contains what
 * the header promises. TakeHeader turns the header lines into a list of elements with their
 * properties and leaves the view at the body; TakeRecord then consumes one record at a time in the
 * file's encoding. Parsing shortens a string_view from the front, so the position in the file is
 * simply what is left of the view, and the header has to be taken first.
 */
#include "PlyCheck.h"

#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace hbx {
namespace {

enum class Encoding { kText, kLittleEndian, kBigEndian };

/// Sizes are in bytes; `countSize` is 0 unless the property is a list.
struct Property {
    std::size_t countSize = 0;
    std::size_t valueSize = 0;
    // Set for lists only; their values must stay below Header::vertexCount.
    bool holdsVertexIndices = false;
};

struct Element {
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

struct Header {
    Encoding encoding = Encoding::kText;
    std::uint64_t vertexCount = 0;
    std::vector<Element> elements;
};

/// Takes the text up to the first of `separators` off the front, and that separator.
std::string_view TakeUntil(std::string_view& text, std::string_view separators) {
    // Without a separator the whole text is taken, and the minimum below keeps the cut from
    // running past the end.
    const std::string_view taken = text.substr(0, text.find_first_of(separators));
    text.remove_prefix(std::min(taken.size() + 1, text.size()));
    return taken;
}

std::string_view TakeWord(std::string_view& line) {
    // Trimming first skips runs of blanks, so an empty word means that nothing is left.
    line = platform::Trim(line);
    return TakeUntil(line, " \t");
}

// Reads the leading digits only, so "12.5" gives 12; a sign or letter in front, or a number beyond
// 64 bits, gives nothing.
std::optional<std::uint64_t> ToCount(std::string_view word) {
    std::uint64_t count = 0;
    if (std::from_chars(word.data(), word.data() + word.size(), count).ec != std::errc())
        return std::nullopt;
    return count;
}

/// 0 for an unknown type.
std::size_t SizeOf(std::string_view type) {
    constexpr std::pair<std::string_view, std::size_t> kSizes[] = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    const auto* entry = std::ranges::find(kSizes, type, [](const auto& size) { return size.first; });
    return entry == std::end(kSizes) ? 0 : entry->second;
}

bool ParseProperty(std::string_view line, Header& header) {
    Property property;
    std::string_view type = TakeWord(line);
    const bool list = type == "list";
    if (list) {
        property.countSize = SizeOf(TakeWord(line));
        type = TakeWord(line);
    }
    const std::string_view name = TakeWord(line);
    // "list uchar int vertex_indices" gives countSize 1, valueSize 4 and this flag; the prefix
    // matches "vertex_index" too.
    property.holdsVertexIndices = list && name.starts_with("vertex_ind");
    property.valueSize = SizeOf(type);
    // A property needs an element to belong to, and a size of 0 would let binary values be read
    // without using up data.
    if (header.elements.empty() || name.empty() || property.valueSize == 0 || (list && property.countSize == 0))
        return false;
    header.elements.back().properties.push_back(property);
    return true;
}

bool ParseElement(std::string_view line, Header& header) {
    const std::string_view name = TakeWord(line);
    const std::optional<std::uint64_t> count = ToCount(TakeWord(line));
    if (!count)
        return false;
    header.elements.push_back({*count, {}});
    if (name == "vertex")
        header.vertexCount = *count;
    return true;
}

/// Leaves the body in `bytes`.
std::optional<Header> TakeHeader(std::string_view& bytes) {
    Header header;
    while (!bytes.empty()) {
        std::string_view line = TakeUntil(bytes, "\n");
        const std::string_view keyword = TakeWord(line);
        if (keyword == "end_header")
            return header;
        if (keyword == "format" && line.find("binary") != std::string_view::npos)
            header.encoding =
                line.find("big") != std::string_view::npos ? Encoding::kBigEndian : Encoding::kLittleEndian;
        if ((keyword == "element" && !ParseElement(line, header)) ||
            (keyword == "property" && !ParseProperty(line, header)))
            break;
    }
    // Reached when the text ends before end_header or an element or property line is malformed.
    return std::nullopt;
}

/// Takes one value off `data`, read as an unsigned integer; a text that is none counts as the largest. Empty at the
/// end.
std::optional<std::uint64_t> TakeValue(std::string_view& data, std::size_t size, Encoding encoding) {
    // The largest value fails the vertex index check, and as a list count it runs into the end of
    // the line. For a coordinate such as "-0.5" it does no harm, as only counts and indices are
    // looked at.
    if (encoding == Encoding::kText) {
        const std::string_view word = TakeWord(data);
        return word.empty() ? std::nullopt : std::optional(ToCount(word).value_or(UINT64_MAX));
    }
    if (data.size() < size)
        return std::nullopt;
    std::uint64_t value = 0;
    // Starts at the most significant byte: little-endian 34 12 gives 0x1234. A four-byte -1
    // becomes 4294967295.
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(data[encoding == Encoding::kBigEndian ? i : size - 1 - i]);
    data.remove_prefix(size);
    return value;
}

bool TakeRecord(std::string_view& data, const Element& element, const Header& header) {
    for (const Property& property : element.properties) {
        // A scalar is handled as a list of one value.
        const std::optional<std::uint64_t> count =
            property.countSize ? TakeValue(data, property.countSize, header.encoding) : 1;
        if (!count || (property.holdsVertexIndices && *count == 0))
            return false;
        // A huge count costs no more than the data present, since each value uses up at least one
        // byte and the first missing one ends the loop.
        for (std::uint64_t i = 0; i < *count; ++i) {
            const std::optional<std::uint64_t> value = TakeValue(data, property.valueSize, header.encoding);
            if (!value || (property.holdsVertexIndices && *value >= header.vertexCount))
                return false;
        }
    }
    // A binary record without properties would consume nothing, so the element's count alone would
    // decide how long PreparePly loops.
    return !element.properties.empty();
}

} // namespace

bool PreparePly(std::string& content) {
    std::string_view bytes = content;
    if (!platform::EqualsIgnoreCase(platform::Trim(bytes).substr(0, 3), "ply"))
        return true;
    const std::optional<Header> header = TakeHeader(bytes);
    if (!header)
        return false;
    // The view is a suffix of the content, so the difference in length is the body's offset; take
    // it before the records shorten the view.
    const std::size_t bodyStart = content.size() - bytes.size();
    const bool text = header->encoding == Encoding::kText;
    for (const Element& element : header->elements) {
        for (std::uint64_t i = 0; i < element.count; ++i) {
            // A text record has a line of its own: blank lines are skipped and surplus values
            // ignored. Binary records are taken straight off `bytes`.
            std::string_view line = text ? TakeUntil(bytes = platform::Trim(bytes), "\n") : std::string_view();
            if (!TakeRecord(text ? line : bytes, element, *header))
                return false;
        }
    }
    // Assimp takes a first data byte of 0x0a for the rest of a CR LF, so give it a real one to take.
    if (!text && content[bodyStart] == '\n' && content[bodyStart - 2] != '\r')
        content.insert(bodyStart - 1, 1, '\r');
    // The insert may move the string's storage, so `bytes` must not be read after it.
    return true;
}

} // namespace hbx
