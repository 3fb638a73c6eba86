#pragma once

#include <picojson.h>

#include <cstddef>
#include <optional>
#include <string>

// JSON from outside (a peer's record, a sensor's reply or file) parsed within limits on what it may hold, so that its
// cost in memory stays near its size and no nesting overflows the stack. The JSON library alone limits arrays to 100
// levels but not objects, and an empty object costs it some hundred bytes against three of text.
namespace ovbase::json {

struct Limits {
    std::size_t values; ///< Numbers, texts, booleans, nulls, arrays and objects together.
    std::size_t depth;  ///< Levels of arrays and objects.
};

enum class Refusal { None, NotJson, TooManyValues, TooDeep };

struct Parsed {
    std::optional<picojson::value> value; ///< When the whole text was one JSON value within the limits.
    Refusal refusal = Refusal::None;
};

namespace detail {

/// Builds the values as the JSON library's own context does, counting each value and each level.
class BoundedContext {
public:
    BoundedContext(picojson::value* out, const Limits& limits, std::size_t& values, Refusal& refusal, std::size_t depth)
        : m_out(out), m_limits(limits), m_values(values), m_refusal(refusal), m_depth(depth) {}
    BoundedContext(const BoundedContext&) = delete;
    BoundedContext& operator=(const BoundedContext&) = delete;

    bool set_null() { return Set(picojson::value()); }
    bool set_bool(bool value) { return Set(picojson::value(value)); }
    bool set_number(double value) { return Set(picojson::value(value)); }
    template <class Iter>
    bool parse_string(picojson::input<Iter>& in) {
        return Set(picojson::value(picojson::string_type, false)) &&
               picojson::_parse_string(m_out->get<std::string>(), in);
    }
    bool parse_array_start() { return Open(picojson::array_type); }
    template <class Iter>
    bool parse_array_item(picojson::input<Iter>& in, std::size_t) {
        if (m_refusal != Refusal::None) // The library goes on after a number that was refused.
            return false;
        picojson::array& array = m_out->get<picojson::array>();
        array.emplace_back();
        BoundedContext item(&array.back(), m_limits, m_values, m_refusal, m_depth - 1);
        return picojson::_parse(item, in);
    }
    bool parse_array_stop(std::size_t) { return true; }
    bool parse_object_start() { return Open(picojson::object_type); }
    template <class Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key) {
        if (m_refusal != Refusal::None)
            return false;
        BoundedContext item(&m_out->get<picojson::object>()[key], m_limits, m_values, m_refusal, m_depth - 1);
        return picojson::_parse(item, in);
    }
    bool parse_object_stop() { return true; }

private:
    bool Set(picojson::value&& value) {
        if (++m_values > m_limits.values) {
            m_refusal = Refusal::TooManyValues;
            return false;
        }
        *m_out = std::move(value);
        return true;
    }
    bool Open(int type) {
        if (m_depth == 0) {
            m_refusal = Refusal::TooDeep;
            return false;
        }
        return Set(picojson::value(type, false));
    }

    picojson::value* m_out;
    const Limits& m_limits;
    std::size_t& m_values;
    Refusal& m_refusal;
    std::size_t m_depth; ///< Levels that arrays and objects may still open.
};

} // namespace detail

/// Throws std::overflow_error for a number beyond the range of double, as the JSON library does. Unlike the library's
/// own parse, it copies nothing of a failed text into a message, which could be the whole text, and it refuses text
/// after the value other than white space, which the library's own parse passes over.
inline Parsed Parse(const std::string& text, const Limits& limits) {
    Parsed parsed;
    picojson::value value;
    std::size_t values = 0;
    detail::BoundedContext context(&value, limits, values, parsed.refusal, limits.depth);
    picojson::input<std::string::const_iterator> input(text.begin(), text.end());
    const bool read = picojson::_parse(context, input);
    if (read)
        input.skip_ws();
    if (read && input.getc() == -1)
        parsed.value = std::move(value);
    else if (parsed.refusal == Refusal::None)
        parsed.refusal = Refusal::NotJson;
    return parsed;
}

/// "more than N values" or "values nested deeper than N levels", for a log entry of a refusal for the limits.
inline std::string DescribeRefusal(Refusal refusal, const Limits& limits) {
    if (refusal == Refusal::TooManyValues)
        return "more than " + std::to_string(limits.values) + " values";
    if (refusal == Refusal::TooDeep)
        return "values nested deeper than " + std::to_string(limits.depth) + " levels";
    return "no JSON";
}

} // namespace ovbase::json
