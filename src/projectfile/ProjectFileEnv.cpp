/*
 * Reads the "env" section of a project file through SAX events, and rewrites the revision number
 * held in that section. Both readers, one for a path and one for bytes in memory, go through
 * ReadEnvInfo, which hands a QvprojxEnvHandler to the parse function it was given. The handler
 * fills the caller's info as elements close, then throws FinishReadEnv at the end of "env";
 * ReadEnvInfo catches that as the normal way out. The revision writer shares none of this: it
 * edits the DOM tree inside EditProjectFile.
 */
#include "ovbase/projectfile/OvuProjectFile.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "projectfile/ProjectFileEdit.h"
#include "projectfile/ProjectFileEnv.h"

#include <xercesc/sax2/DefaultHandler.hpp>

#include <array>

namespace ovbase {
namespace {

using namespace projectxml;

/// Thrown by the handler at the end of "env", so that the rest of the file is never parsed.
struct FinishReadEnv {};

// None stands for an element that is not in kEnvFields, and for the time between elements; text
// met then is dropped.
enum class EnvField { SaveDate, AboutBoxVersion, PointCloudSchema, DrawingSchema, Revision, ViewerModel, None };

// The array size is written out, so a new tag needs the 6 raised, an EnvField value and a case in
// Finish.
constexpr std::array<std::pair<const wchar_t*, EnvField>, 6> kEnvFields = {{
    {L"save_date", EnvField::SaveDate},
    {L"aboutbox_version", EnvField::AboutBoxVersion},
    {L"pt_schema_version", EnvField::PointCloudSchema},
    {L"dr_schema_version", EnvField::DrawingSchema},
    {L"project_revision", EnvField::Revision},
    {L"viewer_model", EnvField::ViewerModel},
}};

// Moves through three states: before the root, inside the root but before "env", and inside "env".
// It holds a reference to the info, which must outlive it.
class QvprojxEnvHandler : public xercesc::DefaultHandler {
public:
    explicit QvprojxEnvHandler(OvuProjectFile::QvprojxEnvInfo& info) : m_info(info) {}

    void startElement(const XMLCh*, const XMLCh* localName, const XMLCh*, const xercesc::Attributes&) override {
        const std::wstring name = xml::ToWide(localName);
        // The element that satisfies this test is consumed here, so "env" is looked for from the
        // next start tag on.
        if (!m_rootSeen) {
            m_rootSeen = name == L"orvane_project";
            return;
        }
        if (!m_insideEnv) {
            if (name == L"env")
                m_insideEnv = m_info.envFound = true;
            return;
        }
        // Stores the text gathered for an enclosing element before a nested one takes over
        // m_field.
        Finish();
        m_field = EnvField::None;
        for (const auto& [tag, field] : kEnvFields) {
            if (name == tag)
                m_field = field;
        }
    }

    void characters(const XMLCh* chars, const XMLSize_t length) override {
        // A text may come in several pieces (entities split it): gather them until the element ends.
        if (m_insideEnv && m_field != EnvField::None)
            m_text += xml::ToWide(std::u16string(chars, length).c_str());
    }

    // End tags before "env" are ignored. Inside it the pending value is stored first, because the
    // throw for "env" itself ends the parse.
    void endElement(const XMLCh*, const XMLCh* localName, const XMLCh*) override {
        if (!m_insideEnv)
            return;
        Finish();
        m_field = EnvField::None;
        if (xml::ToWide(localName) == L"env")
            throw FinishReadEnv{};
    }

private:
    // Converts the gathered text into its info field and empties the buffer for the next element.
    // An empty element leaves the field as it was, and so does a number that cannot be read. The
    // viewer flag is different: a text other than exactly "yes" or "true" sets it to false, so
    // "Yes" counts as false.
    void Finish() {
        if (m_field == EnvField::None || m_text.empty()) {
            m_text.clear();
            return;
        }
        switch (m_field) {
        case EnvField::SaveDate: m_info.saveDate = m_text; break;
        case EnvField::AboutBoxVersion: m_info.aboutBoxVersion = m_text; break;
        case EnvField::PointCloudSchema:
            m_info.pointCloudSchemaVersion = LeadingUnsigned(m_text).value_or(m_info.pointCloudSchemaVersion);
            break;
        case EnvField::DrawingSchema:
            m_info.drawingSchemaVersion = LeadingUnsigned(m_text).value_or(m_info.drawingSchemaVersion);
            break;
        case EnvField::Revision: m_info.projectRevision = LeadingInt(m_text).value_or(m_info.projectRevision); break;
        case EnvField::ViewerModel: m_info.viewerModel = m_text == L"yes" || m_text == L"true"; break;
        case EnvField::None: break;
        }
        m_text.clear();
    }

    OvuProjectFile::QvprojxEnvInfo& m_info;
    bool m_rootSeen = false;
    bool m_insideEnv = false;
    EnvField m_field = EnvField::None;
    std::wstring m_text;
};

/// Runs `parse` with a handler that gathers the "env" section of `source`; nothing read, logged, when the parse fails
/// before its end.
template <class Parse>
OvuProjectFile::QvprojxEnvInfo ReadEnvInfo(const std::string& source, Parse parse) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return {};
    OvuProjectFile::QvprojxEnvInfo info;
    QvprojxEnvHandler handler(info);
    std::string error;
    try {
        if (!parse(handler, error)) {
            LogError("cannot read the env block of " + source + ": " + error);
            return {};
        }
    } catch (const FinishReadEnv&) {
        // Must be caught ahead of the catch-all, which would throw the gathered values away.
        return info;
    } catch (...) {
        return {};
    }
    // Reached when the document ended without a closing "env" event; envFound tells the caller
    // whether the section was met.
    return info;
}

} // namespace

OvuProjectFile::QvprojxEnvInfo OvuProjectFile::ReadEnvInfoFromQvprojx(const std::wstring& path) {
    // An empty answer, as for a file that cannot be parsed.
    if (!platform::FoundFile(path))
        return {};
    return ReadEnvInfo(platform::ToUtf8(path), [&](QvprojxEnvHandler& handler, std::string& error) {
        return xml::ParseFileEvents(path, handler, &error);
    });
}

OvuProjectFile::QvprojxEnvInfo projectfile::ReadEnvInfoFromBytes(std::string_view bytes, const std::wstring& path) {
    return ReadEnvInfo(platform::ToUtf8(path), [&](QvprojxEnvHandler& handler, std::string& error) {
        return xml::ParseBytesEvents(bytes, handler, "memory", &error);
    });
}

bool OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(const std::wstring& path, int revision) {
    // Only fails the edit; the file is not touched then.
    if (!platform::FoundFile(path))
        return false;
    // Changes each "project_revision" in the first "env", or adds one when there is none. With
    // revision 7, an "env" holding 3 and 4 ends up holding 7 and 7.
    return projectfile::EditProjectFile(path, [revision](DOMElement& root) {
        DOMElement* env = FirstChild(&root, L"env");
        if (!env)
            env = AppendElement(root, L"env");
        const std::vector<DOMElement*> revisions = Children(env, L"project_revision");
        for (DOMElement* element : revisions)
            ReplaceText(*element, std::to_wstring(revision));
        if (revisions.empty())
            AppendInt(*env, L"project_revision", revision);
        return true;
    });
}

} // namespace ovbase
