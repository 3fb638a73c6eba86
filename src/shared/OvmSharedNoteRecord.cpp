/*
 * Saves, loads, compares, shows and copies a note from one table of parameters. Each entry bundles
 * five functions, and its index is the parameter id that a comparison hands out and that naming,
 * value text and copying take back. Reading and copying go through the note's setters, so changes
 * made this way are reported like edits. The label frame and the referent span several record keys
 * and have their own functions; the other entries are built by Field.
 */
#include "ovbase/shared/OvmSharedNoteInterface.h"

#include "shared/RecordNumbers.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace ovbase {

struct OvmSharedNoteInterface::Schema {
    using Note = OvmSharedNoteInterface;
    using Key = const wchar_t*;
    using Color = const unsigned char*;

    /// What the user compares and copies as one. Most parameters are one field under one record key.
    struct Parameter {
        const wchar_t* name;
        // Adds this parameter's keys to the record; a colour that is null adds none.
        std::function<void(const Note&, JsonObject&)> write;
        // Leaves the note's value alone when the record lacks the key, so a record may hold just
        // some of the parameters.
        std::function<void(Note&, const JsonObject&)> read;
        std::function<bool(const Note&, const Note& other)> isEqual;
        std::function<std::wstring(const Note&)> text;
        std::function<void(Note&, const Note& other)> copy;
    };

    /// Indexed by parameter id. Records are read in the same order.
    static const std::vector<Parameter>& Parameters() {
        // Built on the first call and kept until the program ends, so pointers to its entries stay
        // valid. The position is the id: Show is 0, Text Position 5, Referent 6, Symbol 8 and Show
        // Reference Position 19. An entry put in the middle shifts the ids of those after it, but
        // not the records, which go by key.
        static const std::vector<Parameter> parameters{
            Field(L"[D]Show", L"show", &Note::IsShow, &Note::SetShow, &Note::CompareShow),
            Field(L"[D]Pickable", L"pickable", &Note::IsPickable, &Note::SetPickable, &Note::ComparePickable),
            Field(L"[D]Name", L"name", &Note::GetName, &Note::SetName, &Note::CompareName),
            Field(L"[D]Text", L"text", &Note::GetText, &Note::SetText, &Note::CompareText),
            Field(L"[D]Reference Position", L"position", &Note::GetPosition, &Note::SetPosition,
                  &Note::ComparePosition),
            {L"[D]Text Position", WriteLabelFrame, ReadLabelFrame, IsSameLabelFrame, LabelFrameText, CopyLabelFrame},
            {L"[D]Referent", WriteReferent, ReadReferent, IsSameReferent, ReferentText, CopyReferent},
            Field(L"[D]Category", L"category", &Note::GetCategory, &Note::SetCategory, &Note::CompareCategory),
            Symbol(),
            Field(L"[D]Use Common", L"useCommon", &Note::IsUseCommon, &Note::SetUseCommon, &Note::CompareUseCommon),
            Field(L"[D]Show Text", L"showText", &Note::IsShowText, &Note::SetShowText, &Note::CompareShowText),
            Field(L"[D]Text Height", L"textHeight", &Note::GetTextHeight, &Note::SetTextHeight,
                  &Note::CompareTextHeight),
            Field(L"[D]Font Color", L"fontColor", &Note::GetFontColorRGBA, &Note::SetFontColorRGBA,
                  &Note::CompareFontColorRGBA),
            Field(L"[D]Show Background", L"showBackground", &Note::IsShowBackGround, &Note::SetShowBackGround,
                  &Note::CompareShowBackGround),
            Field(L"[D]Back Color", L"backColor", &Note::GetBackColorRGBA, &Note::SetBackColorRGBA,
                  &Note::CompareBackColorRGBA),
            Field(L"[D]Leader Color", L"leaderColor", &Note::GetLeaderColorRGBA, &Note::SetLeaderColorRGBA,
                  &Note::CompareLeaderColorRGBA),
            Field(L"[D]Line Weight", L"lineWeight", &Note::GetLineWeight, &Note::SetLineWeight,
                  &Note::CompareLineWeight),
            Field(L"[D]Note Font Mode", L"noteFontMode", &Note::GetNoteFontMode, &Note::SetNoteFontMode,
                  &Note::CompareNoteFontMode),
            Field(L"[D]Text Real Height", L"textRealHeight", &Note::GetTextRealHeight, &Note::SetTextRealHeight,
                  &Note::CompareTextRealHeight),
            Field(L"[D]Show Reference Position", L"showReferencePosition", &Note::IsShowReferencePosition,
                  &Note::SetShowReferencePosition, &Note::CompareShowReferencePosition),
        };
        return parameters;
    }

    // Returns null for an id outside the table, such as -1 or 20. The test for a negative id is
    // needed because cmp_less finds -1 smaller than the size, and the cast would turn it into a
    // huge index.
    static const Parameter* Find(int id) {
        const std::vector<Parameter>& parameters = Parameters();
        return id >= 0 && std::cmp_less(id, parameters.size()) ? &parameters[static_cast<std::size_t>(id)] : nullptr;
    }

private:
    // Writer and reader share these constants, so the two cannot drift apart. A record written
    // under another key reads as one that lacks the value.
    static constexpr Key kVectorUKey = L"vectorU";
    static constexpr Key kVectorVKey = L"vectorV";
    static constexpr Key kUVPositionKey = L"UVPosition";
    static constexpr Key kReferentKindKey = L"referentData";
    static constexpr Key kHyperlinkKey = L"hyperlinkAddress";
    static constexpr Key kAttachmentKey = L"attachFileUUID";

    template <class Get, class Set, class Compare>
    static Parameter Field(const wchar_t* name, Key key, Get get, Set set, Compare compare) {
        // The lambdas outlive this call inside the static table, so they capture by copy. The key
        // may stay a bare pointer because the callers pass string literals. The getter's type
        // selects the Write and Text overloads, the setter's type the ReadInto one.
        return {
            .name = name,
            .write = [=](const Note& note, JsonObject& contents) { Write(contents, key, (note.*get)()); },
            .read = [=](Note& note, const JsonObject& contents) { ReadInto(note, set, contents, key); },
            .isEqual = [=](const Note& note, const Note& other) { return (note.*compare)((other.*get)()); },
            .text = [=](const Note& note) { return Text((note.*get)()); },
            .copy = [=](Note& note, const Note& other) { (note.*set)((other.*get)()); },
        };
    }

    /// A symbol travels by its UUID and is shown by its file name.
    static Parameter Symbol() {
        Parameter symbol =
            Field(L"[D]Symbol", L"symbolUUID", &Note::GetSymbolUUID, &Note::SetSymbolUUID, &Note::CompareSymbolUUID);
        symbol.text = &Note::GetSymbol;
        return symbol;
    }

    static void Write(JsonObject& contents, Key key, bool value) { WriteBoolean(contents, key, value); }
    static void Write(JsonObject& contents, Key key, int value) { WriteDouble(contents, key, value); }
    static void Write(JsonObject& contents, Key key, double value) { WriteDouble(contents, key, value); }
    static void Write(JsonObject& contents, Key key, const std::wstring& value) { WriteString(contents, key, value); }
    static void Write(JsonObject& contents, Key key, const OvbCoord3& value) { WriteCoord3(contents, key, value); }
    static void Write(JsonObject& contents, Key key, Color rgba) {
        // Without a colour no key is written, so reading the record back leaves the reader's
        // colour as it was. A colour goes out as four numbers, for instance 255, 128, 0, 255.
        if (rgba)
            WriteDoubleArray(contents, key, std::vector<double>(rgba, rgba + 4));
    }

    static bool Read(const JsonObject& contents, Key key, bool& value) { return ReadBoolean(contents, key, value); }
    static bool Read(const JsonObject& contents, Key key, int& value) { return ReadInteger(contents, key, value); }
    static bool Read(const JsonObject& contents, Key key, double& value) { return ReadDouble(contents, key, value); }
    static bool Read(const JsonObject& contents, Key key, std::wstring& value) {
        return ReadString(contents, key, value);
    }
    static bool Read(const JsonObject& contents, Key key, OvbCoord3& value) { return ReadCoord3(contents, key, value); }

    template <class Value>
    static void ReadInto(Note& note, void (Note::*set)(Value), const JsonObject& contents, Key key) {
        // The value type comes from the setter's parameter, stripped of const and reference to
        // give a variable that can be read into. The setter runs only if the read succeeds, so a
        // missing key never resets a value to its default.
        if (std::remove_cvref_t<Value> value{}; Read(contents, key, value))
            (note.*set)(value);
    }

    /// A channel keeps its low 8 bits.
    static void ReadInto(Note& note, void (Note::*set)(Color), const JsonObject& contents, Key key) {
        std::vector<double> channels;
        unsigned char rgba[4];
        // Fewer than four channels are ignored as a whole, and those beyond the fourth are not
        // looked at.
        if (!ReadDoubleArray(contents, key, channels) || channels.size() < std::size(rgba))
            return;
        for (std::size_t i = 0; i < std::size(rgba); ++i) {
            // One channel that gives no int drops the entire colour, so no half-read colour
            // reaches the setter.
            const std::optional<int> channel = TruncateToInt(channels[i]);
            if (!channel)
                return;
            // An int of 300 becomes 44 and -1 becomes 255.
            rgba[i] = static_cast<unsigned char>(*channel);
        }
        (note.*set)(rgba);
    }

    static std::wstring Text(bool value) { return ConvertBooleanToString(value); }
    static std::wstring Text(int value) { return std::to_wstring(value); }
    static std::wstring Text(double value) { return ConvertDoubleToString(value); }
    static std::wstring Text(const std::wstring& value) { return value; }
    static std::wstring Text(const OvbCoord3& value) { return ConvertCoord3ToString(value); }
    static std::wstring Text(Color rgba) { return ConvertColorRGBAToString(rgba); }

    static void WriteLabelFrame(const Note& note, JsonObject& contents) {
        WriteVector3(contents, kVectorUKey, note.GetVectorU());
        WriteVector3(contents, kVectorVKey, note.GetVectorV());
        WriteCoord3(contents, kUVPositionKey, note.GetUVPosition());
    }

    /// The same UV position is another place in a new frame, so it is set again whenever a vector changes.
    static void ReadLabelFrame(Note& note, const JsonObject& contents) {
        OvbVector3 vector;
        // U and V are set in separate statements so that V is set even when U has changed; joined
        // by || in one expression, the second call would be skipped.
        const bool changedU = ReadVector3(contents, kVectorUKey, vector) && note.SetVectorU(vector);
        const bool changedV = ReadVector3(contents, kVectorVKey, vector) && note.SetVectorV(vector);
        if (OvbCoord3 position; ReadCoord3(contents, kUVPositionKey, position))
            note.SetUVPosition(position, changedU || changedV);
    }

    static void CopyLabelFrame(Note& note, const Note& other) {
        // Both vectors go first, because the position has to be set in the final frame. If U turns
        // and the UV position is (2, 1) in both notes, only the forced call stores it again.
        const bool changedU = note.SetVectorU(other.GetVectorU());
        const bool changedV = note.SetVectorV(other.GetVectorV());
        note.SetUVPosition(other.GetUVPosition(), changedU || changedV);
    }

    static bool IsSameLabelFrame(const Note& note, const Note& other) {
        return note.CompareVectorU(other.GetVectorU()) && note.CompareVectorV(other.GetVectorV()) &&
               note.CompareUVPosition(other.GetUVPosition());
    }

    static std::wstring LabelFrameText(const Note& note) {
        return L"[D] vecU: " + ConvertVector3ToString(note.GetVectorU()) + L", [D] vecV: " +
               ConvertVector3ToString(note.GetVectorV()) + L", [D] pos: " + Text(note.GetUVPosition());
    }

    /// The address of an attachment is a local path, so its UUID stands for it in records and comparisons.
    static bool HasAttachment(const Note& note) { return note.GetReferentData() == REFERENT_ATTACHMENT; }

    // The kind is written for each note, the address only for a hyperlink and the UUID only for an
    // attachment. Other kinds leave just the number.
    static void WriteReferent(const Note& note, JsonObject& contents) {
        WriteDouble(contents, kReferentKindKey, note.GetReferentData());
        if (note.GetReferentData() == REFERENT_HYPERLINK)
            WriteString(contents, kHyperlinkKey, note.GetReferentAddress());
        if (HasAttachment(note))
            WriteString(contents, kAttachmentKey, note.GetAttachmentFileUUID());
    }

    // The kind is set first and the attachment UUID last, so the address read in between cannot
    // overwrite what the UUID sets. The range test expects the known kinds to run without gaps
    // from REFERENT_NONE to REFERENT_ATTACHMENT; a kind added past the end needs the test widened.
    static void ReadReferent(Note& note, const JsonObject& contents) {
        // A kind that this program does not know is skipped like a missing key.
        if (int kind = 0;
            ReadInteger(contents, kReferentKindKey, kind) && kind >= REFERENT_NONE && kind <= REFERENT_ATTACHMENT)
            note.SetReferentData(static_cast<REFERENT_DATA>(kind));
        ReadInto(note, &Note::SetReferentAddress, contents, kHyperlinkKey);
        if (std::wstring uuid; ReadString(contents, kAttachmentKey, uuid) && !uuid.empty())
            note.SetReferentByAttachmentFileUUID(uuid);
    }

    static void CopyReferent(Note& note, const Note& other) {
        // The address is copied whatever the kind. For an attachment the UUID call follows it and
        // so has the last word on the referent.
        note.SetReferentData(other.GetReferentData());
        note.SetReferentAddress(other.GetReferentAddress());
        if (HasAttachment(other))
            note.SetReferentByAttachmentFileUUID(other.GetAttachmentFileUUID());
    }

    static bool IsSameReferent(const Note& note, const Note& other) {
        // The kinds are compared first, so after this HasAttachment(note) holds for both notes or
        // neither. Two attachments with one UUID are the same even if their local paths differ.
        return note.CompareReferentData(other.GetReferentData()) &&
               (HasAttachment(note) ? note.CompareAttachmentFileUUID(other.GetAttachmentFileUUID())
                                    : note.CompareReferentAddress(other.GetReferentAddress()));
    }

    static std::wstring ReferentText(const Note& note) {
        const std::wstring kind = L"[D] type: " + Text(static_cast<int>(note.GetReferentData()));
        // While an attachment has no local address its UUID is shown, so the text still tells two
        // attachments apart.
        if (HasAttachment(note) && note.GetReferentAddress().empty())
            return kind + L", [D] UUID: " + note.GetAttachmentFileUUID();
        return kind + L", [D] address: " + note.GetReferentAddress();
    }
};

bool OvmSharedNoteInterface::SerializeRecordData(JsonObject& contents) const {
    for (const Schema::Parameter& parameter : Schema::Parameters())
        parameter.write(*this, contents);
    return true;
}

// The string and the number are not used. The result is true even if the record holds none of the
// keys, in which case the note stays as it was.
bool OvmSharedNoteInterface::DeserializeRecordData(const JsonObject& contents, const std::wstring&, int) {
    for (const Schema::Parameter& parameter : Schema::Parameters())
        parameter.read(*this, contents);
    return true;
}

void OvmSharedNoteInterface::OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const {
    // The cast gives null both for a null element and for one that is no note, and then list gets
    // nothing.
    const auto* note = dynamic_cast<const OvmSharedNoteInterface*>(other);
    if (!note)
        return;
    // Counts in step with the table, so Find leads from a listed id back to the same entry.
    int id = 0;
    for (const Schema::Parameter& parameter : Schema::Parameters())
        list.emplace_back(id++, parameter.isEqual(*this, *note));
}

bool OvmSharedNoteInterface::OnConvertCompareParameterIDToStr(int id, std::wstring& name) const {
    const Schema::Parameter* parameter = Schema::Find(id);
    if (!parameter)
        return OvmSharedElement::OnConvertCompareParameterIDToStr(id, name);
    name = parameter->name;
    return true;
}

bool OvmSharedNoteInterface::OnGetParameterValueStr(int id, std::wstring& text) const {
    const Schema::Parameter* parameter = Schema::Find(id);
    if (!parameter)
        return OvmSharedElement::OnGetParameterValueStr(id, text);
    text = parameter->text(*this);
    return true;
}

bool OvmSharedNoteInterface::OnCopyParameter(const OvmSharedElement* other, int id) {
    const Schema::Parameter* parameter = Schema::Find(id);
    const auto* note = dynamic_cast<const OvmSharedNoteInterface*>(other);
    // The copy dereferences both the entry and the other note, so if either is null the original
    // pointer and id go to the base class.
    if (!parameter || !note)
        return OvmSharedElement::OnCopyParameter(other, id);
    parameter->copy(*this, *note);
    return true;
}

} // namespace ovbase
