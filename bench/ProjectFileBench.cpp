/*
 * Measures reading a whole project file into OvmFiles against Xerces merely parsing the same file
 * into a DOM. ProjectText makes the XML in memory, and Read writes it to the scratch folder once,
 * before any timing. Both timed parts then load it from disk and include building and destroying
 * their result.
 */
#include "bench/Projects.h"
#include "bench/Ratio.h"
#include "ovbase/foundation/OvxXMLPlatformUtils.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include <fmt/format.h>

#include <string>

namespace {

using namespace ovbase;

// These counts both generate the text and check what was read, so a changed size stays consistent.
constexpr int kElements = 50'000;
constexpr int kNotes = 5'000;

/// A project of bodies, each placed by one instance, and notes with every field set.
std::string ProjectText() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>\n<env><save_date>x</save_date></env>\n"
        "<groups><group id=\"0\"><name>all</name><uuid>{group}</uuid></group></groups>\n<bodies>\n";
    for (int i = 0; i < kElements; ++i)
        text += bench::BodyElement(i, "{group}");
    text += "</bodies>\n<notes max_id=\"" + std::to_string(kNotes) + "\">\n";
    for (int i = 0; i < kNotes; ++i) {
        // Doubled braces come out as single ones: note 7 gets position_x 7.125 and the uuid
        // {note-7}.
        text += fmt::format("<note id=\"{0}\"><name>note {0}</name><text>line$CRLF$line</text>"
                            "<position_x>{0}.125</position_x><position_y>2.5</position_y><position_z>3</position_z>"
                            "<vec_u_x>1</vec_u_x><vec_u_y>0</vec_u_y><vec_u_z>0</vec_u_z>"
                            "<vec_v_x>0</vec_v_x><vec_v_y>1</vec_v_y><vec_v_z>0</vec_v_z>"
                            "<uv_pos_x>0</uv_pos_x><uv_pos_y>0</uv_pos_y><uv_pos_z>0</uv_pos_z>"
                            "<fontcolor_r>255</fontcolor_r><uuid>{{note-{0}}}</uuid></note>\n",
                            i);
    }
    return text + "</notes>\n</orvane_project>\n";
}

void Read(benchmark::State& state) {
    const platform::SystemPath path = bench::Scratch("project/Top.qvprojx");
    platform::MakeFolders(path.Folder());
    if (!platform::ReplaceFile(path, ProjectText())) {
        state.SkipWithError("cannot write the project");
        return;
    }
    // Declared ahead of both timed parts so that it outlives the parser of each run; Xerces has to
    // stay initialised for as long as a parser exists.
    const OvxXMLPlatformUtils::UseXML useXml;
    const double parse = bench::Seconds(
        [&] {
            xercesc::XercesDOMParser parser;
            parser.parse(path.c_str());
            if (!parser.getDocument())
                state.SkipWithError("Xerces gave no document");
        },
        3);
    const double read = bench::Seconds(
        [&] {
            // A new OvmFiles for each run keeps the counts from adding up across runs. BodyElement
            // writes one instance per body, hence as many instances as bodies are expected.
            OvmFiles files;
            if (!OvuProjectFile::ReadFiles(path.wstring(), files, true) || files.GetBodyArray().size() != kElements ||
                files.GetNoteArray().size() != kNotes || files.GetInstArray().size() != kElements)
                state.SkipWithError("the project was not read whole");
        },
        3);
    bench::ReportRatio(state, read, parse, 2.5);
}

const bool kRegistered = bench::Register("ProjectFile/Read", Read);

} // namespace
