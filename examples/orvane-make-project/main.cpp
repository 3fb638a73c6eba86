// Makes a project folder and saves it as revision 1.
//
//   orvane-make-project DIR [--points N]            a synthetic scan of a plant room, with its fitted elements, notes
//                                                   and a box shape
//   orvane-make-project DIR --scan FILE [--unit m]  the user's own text scan alone: "x y z [r g b]" a line; the
//                                                   cloud is named after the file
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManager.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "wql/WqmPointCloudWriter.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ovbase;

/// The points of one batch of the writer, and the cloud's place in the world.
struct Scan {
    std::vector<wql::Float3> positions;
    std::vector<wql::Rgba> colors;
    std::array<double, 3> origin{}; ///< Added back by the cloud's matrix, so that survey coordinates stay exact.
};

void Progress(const char* what, double fraction) {
    static int s_shown = -1;
    const int percent = static_cast<int>(100 * fraction);
    if (percent == s_shown || (percent % 10 != 0 && fraction < 1))
        return; // every tenth
    s_shown = fraction >= 1 ? -1 : percent;
    std::cout << "\r" << what << " " << percent << " %" << std::flush;
    if (fraction >= 1)
        std::cout << "\n";
}

// The plant room: 12 x 8 x 4.5 m without its roof, with pipes along it, a duct up high and steel columns.
constexpr double kLength = 12000;
constexpr double kWidth = 8000;
constexpr double kHeight = 4500;

struct Pipe {
    double y, z, radius;
    wql::Rgba color;
};
constexpr Pipe kPipes[] = {{1500, 3200, 150, {40, 90, 200, 255}},
                           {2100, 3200, 100, {40, 160, 70, 255}},
                           {2600, 3300, 80, {210, 60, 40, 255}},
                           {5800, 2600, 200, {230, 200, 60, 255}},
                           {6400, 2600, 120, {240, 240, 240, 255}}};
constexpr double kColumnXs[] = {3000, 6000, 9000};
constexpr double kColumnHalf = 150;

Scan PlantRoom(std::uint64_t count) {
    Scan scan;
    scan.positions.reserve(count);
    scan.colors.reserve(count);
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, 1.5);
    const auto add = [&](double x, double y, double z, wql::Rgba color, double shade) {
        scan.positions.push_back({static_cast<float>(x + noise(random)), static_cast<float>(y + noise(random)),
                                  static_cast<float>(z + noise(random))});
        for (int c = 0; c < 3; ++c)
            color[c] = static_cast<std::uint8_t>(std::clamp(color[c] * shade, 0.0, 255.0));
        scan.colors.push_back(color);
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % (count / 100 + 1) == 0)
            Progress("scanning", static_cast<double>(i) / static_cast<double>(count));
        const double pick = unit(random);
        const double u = unit(random);
        const double v = unit(random);
        const double light = 0.85 + 0.15 * unit(random);
        if (pick < 0.30) { // floor, with painted walkways
            const double x = u * kLength;
            const double y = v * kWidth;
            const bool walkway = std::abs(y - 4000) < 600;
            add(x, y, 0, walkway ? wql::Rgba{70, 140, 80, 255} : wql::Rgba{150, 150, 145, 255}, light);
        } else if (pick < 0.55) { // walls
            const double along = u * 2 * (kLength + kWidth);
            const double z = v * kHeight;
            const wql::Rgba wall = z < 1200 ? wql::Rgba{120, 130, 140, 255} : wql::Rgba{215, 210, 195, 255};
            if (along < kLength)
                add(along, 0, z, wall, light);
            else if (along < kLength + kWidth)
                add(kLength, along - kLength, z, wall, light);
            else if (along < 2 * kLength + kWidth)
                add(along - kLength - kWidth, kWidth, z, wall, light);
            else
                add(0, along - 2 * kLength - kWidth, z, wall, light);
        } else if (pick < 0.85) { // pipes, lit from above
            const Pipe& pipe = kPipes[static_cast<std::size_t>(unit(random) * std::size(kPipes)) % std::size(kPipes)];
            const double angle = v * 2 * std::numbers::pi;
            add(500 + u * (kLength - 1000), pipe.y + pipe.radius * std::cos(angle),
                pipe.z + pipe.radius * std::sin(angle), pipe.color, 0.6 + 0.4 * (0.5 + 0.5 * std::sin(angle)));
        } else if (pick < 0.93) { // the duct: 800 x 500 mm under the ceiling
            const double x = 800 + u * (kLength - 1600);
            const double around = v * 2600;
            const double y0 = 3600;
            const double z0 = 3800;
            const wql::Rgba steel{185, 190, 195, 255};
            if (around < 800)
                add(x, y0 + around, z0, steel, 0.8);
            else if (around < 1300)
                add(x, y0 + 800, z0 + around - 800, steel, 1.0);
            else if (around < 2100)
                add(x, y0 + 2100 - around, z0 + 500, steel, 0.9);
            else
                add(x, y0, z0 + 2600 - around, steel, 0.7);
        } else { // steel columns in orange paint
            const double x = kColumnXs[static_cast<std::size_t>(unit(random) * 3) % 3];
            const double side = u * 8 * kColumnHalf - 4 * kColumnHalf;
            const double z = v * kHeight;
            const double dx = side < 0 ? side / 2 + kColumnHalf : kColumnHalf;
            const double dy = side < 0 ? -kColumnHalf : side / 2 - kColumnHalf;
            add(x + dx, 7200 + dy, z, {230, 120, 30, 255}, side < 0 ? 0.8 : 1.0);
        }
    }
    Progress("scanning", 1);
    return scan;
}

/// Splits "x y z [r g b]" at blanks or commas. Nothing on a line that is not a number is accepted.
std::optional<std::vector<double>> Fields(const std::string& line) {
    std::vector<double> values;
    const char* at = line.data();
    const char* end = line.data() + line.size();
    while (at < end) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == ',' || *at == '\r'))
            ++at;
        if (at == end)
            break;
        double value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
        at = next;
    }
    if (values.size() != 3 && values.size() != 6)
        return std::nullopt;
    return values;
}

std::optional<Scan> ReadTextScan(const fs::path& path, double scale) {
    std::ifstream file(path);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
    }
    Scan scan;
    bool first = true;
    std::string line;
    for (std::uint64_t number = 1; std::getline(file, line); ++number) {
        if (line.find_first_not_of(" \t\r,") == std::string::npos)
            continue;
        const auto values = Fields(line);
        if (!values) {
            std::cerr << path.string() << ":" << number << ": expected \"x y z\" or \"x y z r g b\"\n";
            return std::nullopt;
        }
        const auto& v = *values;
        if (first) {
            for (int c = 0; c < 3; ++c)
                scan.origin[c] = std::floor(v[c] * scale / 1000) * 1000;
            first = false;
        }
        wql::Float3 p;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<float>(v[c] * scale - scan.origin[c]);
        scan.positions.push_back(p);
        const auto channel = [&](int c) { return static_cast<std::uint8_t>(std::clamp(v[c], 0.0, 255.0)); };
        scan.colors.push_back(v.size() == 6 ? wql::Rgba{channel(3), channel(4), channel(5), 255}
                                            : wql::Rgba{200, 200, 200, 255});
    }
    if (scan.positions.empty()) {
        std::cerr << path.string() << ": no points\n";
        return std::nullopt;
    }
    return scan;
}

/// The points of a scan in a k-d tree, which finds a point's nearest neighbour in about log n steps however the
/// points crowd: each range of the array is split at its middle point along the axis on which it is widest.
class NearestPoints {
public:
    /// Points at the very same place are kept once.
    explicit NearestPoints(const std::vector<wql::Float3>& points) : m_points(points) {
        std::sort(m_points.begin(), m_points.end());
        m_points.erase(std::unique(m_points.begin(), m_points.end()), m_points.end());
        m_axes.resize(m_points.size());
        Split(0, m_points.size());
    }

    const std::vector<wql::Float3>& Points() const { return m_points; }

    /// The distance in mm from the point to the nearest other one; infinite when there is none.
    double DistanceToNearest(const wql::Float3& point) const {
        double best = std::numeric_limits<double>::infinity();
        Search(0, m_points.size(), point, best);
        return best;
    }

private:
    static constexpr std::size_t kLeaf = 16; ///< Points of a range that is searched one by one

    static double Distance(const wql::Float3& a, const wql::Float3& b) {
        return std::hypot(double{a[0]} - b[0], double{a[1]} - b[1], double{a[2]} - b[2]);
    }

    void Split(std::size_t begin, std::size_t end) {
        if (end - begin <= kLeaf)
            return;
        std::array<float, 3> low = m_points[begin], high = low;
        for (std::size_t i = begin; i < end; ++i) {
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], m_points[i][c]);
                high[c] = std::max(high[c], m_points[i][c]);
            }
        }
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            axis = high[c] - low[c] > high[axis] - low[axis] ? c : axis;
        const std::size_t middle = begin + (end - begin) / 2;
        const auto at = [&](std::size_t i) { return m_points.begin() + static_cast<std::ptrdiff_t>(i); };
        std::nth_element(at(begin), at(middle), at(end),
                         [axis](const wql::Float3& a, const wql::Float3& b) { return a[axis] < b[axis]; });
        m_axes[middle] = static_cast<std::uint8_t>(axis);
        Split(begin, middle);
        Split(middle + 1, end);
    }

    void Search(std::size_t begin, std::size_t end, const wql::Float3& point, double& best) const {
        const auto visit = [&](const wql::Float3& other) {
            if (const double d = Distance(point, other); d > 0 && d < best)
                best = d;
        };
        if (end - begin <= kLeaf) {
            for (std::size_t i = begin; i < end; ++i)
                visit(m_points[i]);
            return;
        }
        const std::size_t middle = begin + (end - begin) / 2;
        visit(m_points[middle]);
        const double across = double{point[m_axes[middle]]} - m_points[middle][m_axes[middle]];
        if (across < 0) {
            Search(begin, middle, point, best);
            if (-across < best)
                Search(middle + 1, end, point, best);
        } else {
            Search(middle + 1, end, point, best);
            if (across < best)
                Search(begin, middle, point, best);
        }
    }

    std::vector<wql::Float3> m_points;
    std::vector<std::uint8_t> m_axes; ///< Of each range's middle point: the axis its range is split on
};

/// The usual distance in mm from a point to its nearest neighbour: the median over a sample of up to 4,096 of the
/// scan's points. Points at the very same place count as one. Empty when there are not two places.
std::optional<double> PointSpacing(const std::vector<wql::Float3>& points) {
    constexpr std::size_t kSample = 4096;
    const NearestPoints nearest(points);
    const std::vector<wql::Float3>& distinct = nearest.Points();
    if (distinct.size() < 2)
        return std::nullopt;
    const std::size_t step = std::max<std::size_t>(distinct.size() / kSample, 1);
    std::vector<double> distances;
    for (std::size_t i = 0; i < distinct.size(); i += step)
        distances.push_back(nearest.DistanceToNearest(distinct[i]));
    auto middle = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2);
    std::nth_element(distances.begin(), middle, distances.end());
    return *middle;
}

/// A user's scan is drawn best with a density radius of its own point spacing: the nearest points are then drawn at
/// least that wide, so that seen from within, the ground and walls close up between them.
bool WriteCloud(const Scan& scan, const fs::path& path, bool userScan) {
    wql::WqmWriterOptions options{.useColor = true};
    if (userScan) {
        constexpr double kSmallestRadius = 0.001, kLargestRadius = 1e6; // mm, what the writer takes
        if (const std::optional<double> spacing = PointSpacing(scan.positions))
            options.densityRadius = static_cast<float>(std::clamp(*spacing, kSmallestRadius, kLargestRadius));
    }
    options.progress = [](double fraction) {
        Progress("writing the cloud", fraction);
        return true;
    };
    wql::WqmPointCloudWriter writer(path.string(), options);
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, scan.origin[0], scan.origin[1], scan.origin[2],
                                  1};
    writer.SetMatrix(matrix);
    if (!writer.Add({.positions = scan.positions, .colors = scan.colors}) || !writer.Finish()) {
        std::cerr << "cannot write the cloud: " << writer.GetError() << "\n";
        return false;
    }
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

/// The record of a box shape around the pump skid.
std::string BoxShapeRecord() {
    OvmFiles scratch;
    OvmBoxShape& shape = *scratch.GetBoxShapeArray()[static_cast<std::size_t>(scratch.CreateBoxShape())];
    shape.SetBox({{-900, -600, 0}, {900, 600, 1400}});
    shape.SetMatrix(OvbMatrix4().Translate({7500, 5000, 0}));
    const float orange[4] = {1.0f, 0.55f, 0.1f, 0.35f};
    shape.SetColor(orange);
    std::string record;
    shape.OutputRecord(record);
    return record;
}

/// The project file with the cloud, and for the plant room its box shape; the plant room's notes and models are added
/// by the library's editors.
std::string ProjectXml(const std::string& cloudName, const std::string& cloudFile, bool plantRoom) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>\n"
        << "  <env><pt_schema_version>7</pt_schema_version><dr_schema_version>3</dr_schema_version></env>\n"
        << "  <pocfiles><pocfile id=\"0\"><name>" << Escaped(cloudName) << "</name><filename>" << Escaped(cloudFile)
        << "</filename></pocfile></pocfiles>\n";
    if (plantRoom)
        xml << "  <shapes><shape id=\"0\"><body_uuid>skid</body_uuid><shape_uuid>6a1f3c2e-0b7d-4c55-9e1a-2f4b8d9c0e11"
               "</shape_uuid><type>BoxShape</type><contents>"
            << Escaped(BoxShapeRecord()) << "</contents></shape></shapes>\n";
    xml << "  <primitivemodels exist_but_not_exported=\"yes\"/>\n</orvane_project>\n";
    return xml.str();
}

bool AddNotes(const fs::path& xml) {
    struct Note {
        const wchar_t* text;
        std::array<double, 3> at;
    };
    const Note notes[] = {{L"Pump skid: check the mounting bolts", {7500, 5000, 1500}},
                          {L"Insulation missing on the hot line", {6000, 2600, 3350}},
                          {L"Duct support every 3 m", {4000, 4000, 4400}}};
    std::vector<OvmFiles::NoteInfo> infos;
    for (const Note& note : notes) {
        OvmFiles::NoteInfo info;
        info.id = static_cast<int>(infos.size());
        info.name = L"Note " + std::to_wstring(info.id + 1);
        info.text = note.text;
        std::copy(note.at.begin(), note.at.end(), info.position);
        info.vectorU[0] = 1;
        info.vectorV[2] = 1;
        info.textHeight = 150;
        infos.push_back(info);
    }
    return OvuProjectFile::OverwriteFilesWithNewNotes(xml.wstring(), static_cast<long>(infos.size()), infos);
}

std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// Fitted pipes, the duct and the steel columns, where the scan has them.
bool AddPiping(const fs::path& xml, const fs::path& exported) {
    OvmFiles models;
    // One model for each system: piping, ducts and steel.
    const auto makeModel =
        [&](OvmPrimitiveModel::SystemType system) -> std::pair<OvmPrimitiveModel*, OvmPrimitiveGroup*> {
        OvmPrimitiveModel* model =
            models.GetPrimitiveModelArray()[static_cast<std::size_t>(models.CreatePrimitiveModel())];
        model->SetSystemType(system);
        OvmPrimitiveGroup* group =
            model->GetPrimitiveGroupArray()[static_cast<std::size_t>(model->CreatePrimitiveGroup())];
        // A group is found again by its id when the file is read: one below 0 would leave its elements in no group,
        // and the next save would leave them out.
        group->SetGroupID(0);
        model->AddChildPrimitiveGroup(group);
        return {model, group};
    };
    const auto [piping, pipes] = makeModel(OvmPrimitiveModel::SYSTEM_PIPE);
    for (const Pipe& pipe : kPipes) {
        const int index = piping->CreatePrimitiveElement(OvmPrimitiveElementData::PRIMITIVE_CYLINDER);
        auto* cylinder = dynamic_cast<OvmPrimitiveElementCylinder*>(
            piping->GetPrimitiveElementArray()[static_cast<std::size_t>(index)]);
        if (!cylinder)
            return false;
        cylinder->SetRefPoint({500, pipe.y, pipe.z});
        cylinder->SetAxis({kLength - 1000, 0, 0});
        cylinder->SetRadius(static_cast<float>(pipe.radius));
        pipes->AddChildPrimitiveElement(cylinder);
    }
    const auto [ducting, ducts] = makeModel(OvmPrimitiveModel::SYSTEM_DUCT);
    const int ductIndex = ducting->CreatePrimitiveElement(OvmPrimitiveElementData::PRIMITIVE_DUCT_STRAIGHT);
    auto* duct = dynamic_cast<OvmPrimitiveElementDuctStraight*>(
        ducting->GetPrimitiveElementArray()[static_cast<std::size_t>(ductIndex)]);
    if (!duct)
        return false;
    duct->SetRectangular(true);
    duct->SetRefPoint({800, 4000, 4050});
    duct->SetAxis({kLength - 1600, 0, 0});
    // Half the width and half the height of the scanned 800 x 500 mm section, from its centre.
    duct->SetVecW({0, 400, 0});
    duct->SetVecH({0, 0, 250});
    ducts->AddChildPrimitiveElement(duct);
    const auto [steel, members] = makeModel(OvmPrimitiveModel::SYSTEM_STEEL);
    for (const double x : kColumnXs) {
        const int index = steel->CreatePrimitiveElementSteel(OvmPrimitiveElementData::PRIMITIVE_STEEL_H);
        OvmPrimitiveElementSteel* column = steel->GetPrimitiveElementSteelArray()[static_cast<std::size_t>(index)];
        if (!column)
            return false;
        column->SetRefPoint({x, 7200, 0});
        // The member's axis is u x v: upright.
        column->SetDirU({1, 0, 0});
        column->SetDirV({0, 1, 0});
        column->SetLength(static_cast<float>(kHeight));
        column->ModifyOvmPrimitiveElementData().SetSectionWidth(static_cast<float>(2 * kColumnHalf));
        column->ModifyOvmPrimitiveElementData().SetSectionHeight(static_cast<float>(2 * kColumnHalf));
        members->AddChildPrimitiveElement(column);
    }
    OvuProjectFile::WriteXmlOptionInfo options;
    options.writePiping = options.writeMember = options.writePlane = options.writeDuct = true;
    if (!OvuProjectFile::WritePrimitiveXmlFile(models, exported.string(), options))
        return false;
    // The merge takes its section from a project file: the models file becomes that section of one.
    std::string section = Contents(exported);
    const std::size_t begin = section.find("<Models");
    const std::size_t end = section.rfind("</Models>");
    if (begin == std::string::npos || end == std::string::npos)
        return false;
    section = "<primitivemodels" + section.substr(begin + 7, end - begin - 7) + "</primitivemodels>";
    {
        std::ofstream file(exported, std::ios::binary);
        if (!(file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>" << section
                   << "</orvane_project>\n"))
            return false;
    }
    return OvuProjectFile::MergeFileFromPrimitiveModelXml(xml.wstring(), exported.wstring());
}

/// Writes the prepared project file as both of the revision's files.
class CopyController : public OvuSaveProjectControllerBase {
public:
    explicit CopyController(std::string xml) : m_xml(std::move(xml)) {}
    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        return Write(nativeFile) && Write(xmlFile);
    }

private:
    bool Write(const fs::path& path) const {
        std::ofstream file(path, std::ios::binary);
        return static_cast<bool>(file << m_xml);
    }
    std::string m_xml;
};

bool SaveFirstRevision(const fs::path& folder, const fs::path& xml) {
    OvuDataFolder dataFolder;
    OvmFiles project(dataFolder);
    if (!project.ReadProject(xml.wstring())) {
        std::cerr << "the new project cannot be read back\n";
        return false;
    }
    // Reading the file alone leaves the folder without a session of its own; saving needs one.
    dataFolder.ClearSession();
    if (!dataFolder.ChangeSession(folder.wstring())) {
        std::cerr << "the new project cannot be locked\n";
        return false;
    }
    OvuProjectRevisionManager revisions(&project);
    CopyController controller(Contents(xml));
    const int revision = revisions.SaveProjectRevision(L"Made by orvane-make-project", controller);
    dataFolder.ClearSession();
    if (revision != 1) {
        std::cerr << "revision 1 could not be saved\n";
        return false;
    }
    return true;
}

int Make(const fs::path& folder, std::uint64_t points, const std::string& scanFile, double scale) {
    std::error_code error;
    if (fs::exists(folder) && !fs::is_empty(folder, error)) {
        std::cerr << folder << " is not empty\n";
        return 1;
    }
    std::optional<Scan> scan = scanFile.empty() ? std::optional(PlantRoom(points)) : ReadTextScan(scanFile, scale);
    if (!scan)
        return 1;
    // Made aside and renamed at the end, so that a failure leaves no half-made project.
    const fs::path partial = folder.string() + ".partial";
    fs::remove_all(partial, error);
    const auto fail = [&] {
        fs::remove_all(partial, error);
        return 1;
    };
    fs::create_directories(partial / "PointCloud", error);
    const fs::path xml = partial / "Top.qvprojx";
    // The user's scan is the whole project: the plant room's elements and notes would lie far from it.
    const bool plantRoom = scanFile.empty();
    if (!WriteCloud(*scan, partial / "PointCloud" / "scan.poc", !plantRoom))
        return fail();
    {
        const std::string name = plantRoom ? "Plant room" : fs::path(scanFile).stem().string();
        std::ofstream file(xml, std::ios::binary);
        if (!(file << ProjectXml(name, "scan.poc", plantRoom)))
            return fail();
    }
    if (plantRoom) {
        if (!AddNotes(xml) || !AddPiping(xml, partial / "Piping.xml")) {
            std::cerr << "the notes and models cannot be added\n";
            return fail();
        }
        fs::remove(partial / "Piping.xml", error);
    }
    fs::remove(folder, error); // an empty folder
    fs::rename(partial, folder, error);
    if (error) {
        std::cerr << "cannot move the project to " << folder << ": " << error.message() << "\n";
        return fail();
    }
    if (!SaveFirstRevision(folder, folder / "Top.qvprojx")) {
        fs::remove_all(folder, error);
        return 1;
    }
    std::cout << "made " << folder.string() << " with " << scan->positions.size() << " points\n";
    return 0;
}

int Run(int argc, char** argv) {
    CLI::App app("Makes a project folder with a scan and saves it as revision 1.");
    std::string folder;
    std::uint64_t points = 5'000'000;
    std::string scanFile;
    std::string unit = "mm";
    app.add_option("DIR", folder, "the new project folder")->required();
    app.add_option("--points", points, "points of the synthetic plant room")->check(CLI::Range(1000, 500'000'000));
    app.add_option("--scan", scanFile, "a text scan: x y z [r g b] a line, blanks or commas")->check(CLI::ExistingFile);
    app.add_option("--unit", unit, "the unit of the text scan")->check(CLI::IsMember({"m", "mm"}));
    CLI11_PARSE(app, argc, argv);

    OrvaneBaseEnv::SetProjectReadOnlyApplication(false); // this tool writes projects
    OrvaneBaseEnv::GetInstance().Initialize(L"", false);
    const int result = Make(folder, points, scanFile, unit == "m" ? 1000.0 : 1.0);
    OrvaneBaseEnv::GetInstance().Finalize();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) { // such as a scan too large for the memory
        std::cerr << "orvane-make-project: " << error.what() << "\n";
        return 1;
    }
}
