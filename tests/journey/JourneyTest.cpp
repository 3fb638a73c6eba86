// One user's day with the library, through its public interface as a host sees it: a project is made from a real room
// scan and saved as its first revision, opened, drawn in two views in the background, picked in, tested for
// collisions and given a note; the note is shared with a second copy of the project through Subversion; a lidar
// recording is replayed into a view; a second revision is saved and opened again by another process; the library is
// finalised. Each step checks its pixels and values against the scan, the recording and what a separate decoder found
// in it.
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManager.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/FrameData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "ovbase/shared/OvuSharedDataManager.h"
#include "ovbase/shared/OvuSvnConnector.h"
#include "ovbase/spatial/OvuDetectCollision.h"
#include "ovbase/spatial/OvuFind3DPoint.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Process.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"
#include "wql/WqmPointCloudWriter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <picojson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ovbase {
namespace {

using namespace testing_support;
using Sensor = OvmDynamicSensorInternal;

/// Where the scanner stood, in project coordinates (mm). The scan's own coordinates start there.
const OvbCoord3 kScanner{40000, 25000, 3000};
/// The lidar hangs this far above the scanner: over the room's ceiling, so that the top view sees it whole.
const OvbVector3 kLidarAboveScanner{0, 0, 4000};
constexpr std::uint16_t kLidarPort = 2368;
constexpr Rgba kBlack{0, 0, 0};
constexpr Rgba kLidarColour{255, 0, 255};

std::string Utf8(const std::wstring& text) {
    return OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(text);
}

/// The points of a text scan, "x y z" in metres a line, in millimetres.
std::vector<wql::Float3> ReadTextScan(const platform::SystemPath& path) {
    std::vector<wql::Float3> points;
    std::ifstream file(path.string());
    std::string line;
    while (std::getline(file, line)) {
        std::array<double, 3> metres{};
        const char* at = line.data();
        const char* end = line.data() + line.size();
        bool read = true;
        for (double& value : metres) {
            while (at < end && *at == ' ')
                ++at;
            const auto [next, error] = std::from_chars(at, end, value);
            read &= error == std::errc();
            at = next;
        }
        if (read)
            points.push_back({float(metres[0] * 1000), float(metres[1] * 1000), float(metres[2] * 1000)});
    }
    return points;
}

/// The scan in project coordinates.
std::vector<OvbCoord3> InProject(const std::vector<wql::Float3>& scan) {
    std::vector<OvbCoord3> points;
    points.reserve(scan.size());
    for (const wql::Float3& p : scan)
        points.push_back(kScanner + OvbVector3(p[0], p[1], p[2]));
    return points;
}

std::string ProjectXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>\n"
           "  <env><pt_schema_version>7</pt_schema_version><dr_schema_version>3</dr_schema_version></env>\n"
           "  <pocfiles><pocfile id=\"0\"><name>Room</name><filename>room.poc</filename></pocfile></pocfiles>\n"
           "</orvane_project>\n";
}

/// Writes the revision's two project files: the XML file as it was read, with the project's notes added, and the
/// host's own file, which here is a copy of it.
class NoteSaver : public OvuSaveProjectControllerBase {
public:
    NoteSaver(const OvmFiles& project, std::string xml) : m_project(project), m_xml(std::move(xml)) {}

    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        if (!platform::ReplaceFile(xmlFile, m_xml))
            return false;
        std::vector<OvmFiles::NoteInfo> notes;
        for (const OvmNote* note : m_project.GetNoteArray()) {
            if (!note)
                continue;
            OvmFiles::NoteInfo info;
            info.id = note->GetId();
            info.name = note->GetName();
            info.text = note->GetText();
            note->GetPosition().GetComponents(info.position);
            note->GetVectorU().GetComponents(info.vectorU);
            note->GetVectorV().GetComponents(info.vectorV);
            note->GetUVPosition().GetComponents(info.uvPosition);
            info.useCommon = note->IsUseCommon();
            info.textHeight = note->GetTextHeight();
            std::copy_n(note->GetFontColorRGBA(), 3, info.fontColor);
            info.uuid = note->GetUUID();
            notes.push_back(info);
        }
        if (!notes.empty() &&
            !OvuProjectFile::OverwriteFilesWithNewNotes(xmlFile, static_cast<long>(m_project.GetMaxNoteId()), notes))
            return false;
        const std::optional<std::string> written = platform::ReadIfReadable(xmlFile);
        return written && platform::ReplaceFile(nativeFile, *written);
    }

private:
    const OvmFiles& m_project;
    std::string m_xml;
};

/// The host's side of receiving notes: it finds them by UUID and makes the new ones.
class NoteReceiver : public OvuSharedDataManager::SharedElementManipulatorForUpdateInterface {
public:
    explicit NoteReceiver(OvmFiles& project) : m_project(project) {}

    std::wstring GetProjectID() override { return m_project.GetDataFolder().GetProjectUUIDW(); }
    OvmFiles* GetFiles() override { return &m_project; }
    bool IsTarget(const std::wstring&, int) override { return true; }
    bool FindOrCreate(const std::wstring& uuid, OvmSharedElement** element, bool create, bool* created) override {
        *created = false;
        if (OvmNote* note = Find(uuid))
            return *element = note, true;
        if (!create)
            return false;
        OvmNote* note = m_project.GetNoteArray()[static_cast<std::size_t>(m_project.CreateNote(-1))];
        note->SetUUID(uuid);
        *element = note;
        *created = true;
        return true;
    }
    bool Remove(const std::wstring&) override { return false; }

    OvmNote* Find(const std::wstring& uuid) const {
        for (OvmNote* note : m_project.GetNoteArray()) {
            if (note && note->GetUUID() == uuid)
                return note;
        }
        return nullptr;
    }

private:
    OvmFiles& m_project;
};

/// Pixels of a view, from the bottom left, onto which some of `points` fall.
struct Footprint {
    Footprint(const TestCamera& camera, const std::vector<OvbCoord3>& points, int viewWidth, int viewHeight)
        : width(viewWidth), height(viewHeight), hit(static_cast<std::size_t>(width * height), false) {
        for (const OvbCoord3& point : points) {
            const OvbCoord3 at = camera.Project(point, width, height);
            if (at.z() < camera.zNear || at.z() > camera.zFar || at.x() < 0 || at.y() < 0 || at.x() >= width ||
                at.y() >= height)
                continue;
            hit[static_cast<std::size_t>(int(at.y()) * width + int(at.x()))] = true;
        }
    }
    /// Whether a point falls within `margin` pixels of this one.
    bool Near(int x, int y, int margin) const {
        for (int dy = -margin; dy <= margin; ++dy)
            for (int dx = -margin; dx <= margin; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && hit[std::size_t(ny * width + nx)])
                    return true;
            }
        return false;
    }
    int Count() const { return static_cast<int>(std::count(hit.begin(), hit.end(), true)); }

    int width, height;
    std::vector<bool> hit;
};

/// How a drawn frame agrees with where the points fall: pixels of `colour` (any colour but black when unset) that no
/// point explains, and the share of the points' pixels that are drawn so.
struct Agreement {
    int unexplained = 0;
    int drawn = 0;
    double covered = 0;
};

Agreement Compare(const Frame& frame, const Footprint& footprint, std::optional<Rgba> colour, int tolerance = 2) {
    Agreement agreement;
    int hitAndDrawn = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const Rgba pixel = frame.Color(x, y);
            const bool drawn = colour ? pixel.IsNear(*colour, tolerance) : !pixel.IsNear(kBlack, 0);
            agreement.drawn += drawn;
            if (drawn && !footprint.Near(x, y, 1))
                ++agreement.unexplained;
            if (drawn && footprint.hit[std::size_t(y * frame.width + x)])
                ++hitAndDrawn;
        }
    agreement.covered = footprint.Count() ? double(hitAndDrawn) / footprint.Count() : 0;
    return agreement;
}

/// A body for the collision test: a lattice of 11³ points filling a cube of edge `edge` (mm) around `centre`.
std::vector<OvbCoord3> Cube(const OvbCoord3& centre, double edge) {
    constexpr int kSide = 11;
    std::vector<OvbCoord3> points;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            for (int k = 0; k < kSide; ++k)
                points.push_back(centre +
                                 (OvbVector3(i, j, k) * (edge / (kSide - 1)) - OvbVector3(edge, edge, edge) / 2));
    return points;
}

/// 1 collision, 0 free, -1 undetermined.
long Collides(OvmFiles& project, const std::vector<OvbCoord3>& body) {
    OvuDetectCollision detection;
    std::vector<float> cells;
    detection.SetupEx(&project, &cells, &body, -1, -1);
    const long result = detection.DoDetectEx(OvbMatrix4());
    EXPECT_EQ(result == 1, !cells.empty());
    return result;
}

/// One frame of the expected replay, as a separate decoder found it.
struct ExpectedFrame {
    unsigned long long startUs = 0;
    std::size_t points = 0;
    OvbCoord3 min, max; ///< In the lidar's coordinates (mm).
};

std::vector<ExpectedFrame> ExpectedFrames(const platform::SystemPath& file, const std::string& capture) {
    picojson::value value;
    const std::optional<std::string> text = platform::ReadIfReadable(file);
    EXPECT_TRUE(text && picojson::parse(value, *text).empty());
    std::vector<ExpectedFrame> frames;
    const auto corner = [](const picojson::value& array) {
        const auto& a = array.get<picojson::array>();
        return OvbCoord3(a[0].get<double>(), a[1].get<double>(), a[2].get<double>());
    };
    for (const picojson::value& frame : value.get(capture).get("frames").get<picojson::array>())
        frames.push_back({static_cast<unsigned long long>(frame.get("start_us").get<double>()),
                          static_cast<std::size_t>(frame.get("points").get<double>()), corner(frame.get("min_mm")),
                          corner(frame.get("max_mm"))});
    return frames;
}

/// The lines of the reopening program's report, by their first word.
std::multimap<std::string, std::string> ParseReport(const std::string& output) {
    std::multimap<std::string, std::string> facts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            facts.emplace(line.substr(0, blank), line.substr(blank + 1));
    }
    return facts;
}

std::string Only(const std::multimap<std::string, std::string>& facts, const std::string& key) {
    EXPECT_EQ(facts.count(key), 1u) << key;
    const auto found = facts.find(key);
    return found == facts.end() ? "" : found->second;
}

/// The lidar's frame in project coordinates.
std::vector<OvbCoord3> Placed(const Sensor::FrameData& frame, const OvbMatrix4& matrix) {
    std::vector<OvbCoord3> points;
    const std::vector<float>& xyz = frame.GetPointsArray();
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        points.push_back(OvbCoord3(xyz[i], xyz[i + 1], xyz[i + 2]) * matrix);
    return points;
}

/// The host, its two views and the first user's project; each step of the day is one member, run in order.
class Journey : public testing::Test {
protected:
    static constexpr int kSize = 256; ///< Pixels of each view, square.
    static constexpr const wchar_t* kNoteText = L"Leak under the ceiling — übersehen?";

    void SetUp() override {
        scanFile = TestData("scans/room.xyz");
        captureFile = TestData("velodyne/vlp16.pcap");
        expectedFile = TestData("expected_frames.json");
        if (scanFile.empty() || captureFile.empty() || expectedFile.empty())
            GTEST_SKIP() << "set OVBASE_TEST_DATA to the folder of real recordings";
        OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
        OrvaneBaseEnv::GetInstance().Initialize(Scratch("temporary").wstring(), false);
    }
    void TearDown() override {
        CloseAll();
        OrvaneBaseEnv::GetInstance().Finalize();
    }

    void CloseAll() {
        project.reset();
        folder.ClearSession();
        view.reset();
    }

    /// Makes the project folder of the scan and saves it as revision 1, as a tool that prepares projects does. The
    /// second user's copy of the project is taken from it.
    void MakeProject() {
        scan = ReadTextScan(scanFile);
        ASSERT_EQ(scan.size(), 112586u);
        room = InProject(scan);
        platform::MakeFolders(site / "PointCloud");
        wql::WqmPointCloudWriter writer((site / "PointCloud/room.poc").string(), wql::WqmWriterOptions{});
        const std::array<double, 16> placement{
            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kScanner.x(), kScanner.y(), kScanner.z(), 1};
        writer.SetMatrix(placement);
        writer.SetScanStructure(1, 1024, 2048); // scanned from one position, so that its depth map can be made
        ASSERT_TRUE(writer.Add({.positions = scan}) && writer.Finish()) << writer.GetError();
        const platform::SystemPath xml = site / "Top.qvprojx";
        ASSERT_TRUE(platform::ReplaceFile(xml, ProjectXml()));

        OvuDataFolder dataFolder;
        OvmFiles made(dataFolder);
        ASSERT_TRUE(made.ReadProject(xml.wstring()));
        // Reading made the folder the session, but without the project lock; a save takes the folder for itself.
        ASSERT_TRUE(dataFolder.ClearSession());
        ASSERT_TRUE(dataFolder.ChangeSession(site.wstring()));
        OvuProjectRevisionManager revisions(&made);
        NoteSaver saver(made, ProjectXml());
        ASSERT_EQ(revisions.SaveProjectRevision(L"Scanned", saver), 1);
        dataFolder.ClearSession();

        platform::MakeFolders(copy.Folder());
        std::error_code copied;
        std::filesystem::copy(site.string(), copy.string(), std::filesystem::copy_options::recursive, copied);
        ASSERT_FALSE(copied) << copied.message();
    }

    /// Opens revision 1 and draws it in two views, both in the background: one looks down on the room, the other
    /// stands at the scanner and looks along the room's length. The pixels are drawn where the scan's points fall.
    void OpenAndDraw() {
        view = std::make_unique<TestView>(kSize, kSize);
        project = std::make_unique<OvmFiles>(folder);
        ASSERT_TRUE(project->ReadProject(site.wstring(), 1));
        EXPECT_EQ(project->GetCurrentProjectRevisionNumber(), 1);
        EXPECT_EQ(project->GetAllPointNum(0), scan.size());

        TestView& host = *view;
        inside = host.AddView();
        TestCamera& top = host.Camera(0);
        top.eye = kScanner + OvbVector3(0, 0, 30000);
        top.target = kScanner;
        top.halfHeight = 16000;
        TestCamera& along = host.Camera(inside);
        along.projection = TestCamera::Projection::Perspective;
        along.eye = kScanner;
        along.target = kScanner + OvbVector3(1000, 0, 0);
        along.up = {0, 0, 1};
        along.halfHeight = 800;
        host->SetEnabledAsyncDraw(true);
        for (const int viewId : {0, inside}) {
            host->SetEnabledAdaptivePointSize(viewId, false);
            host->SetPointSize(viewId, 1);
            host->SetEnabledEDLshader(viewId, false);
        }
        topFrame = host.DrawSettled(0);
        const Frame alongFrame = host.DrawSettled(inside);
        EXPECT_TRUE(host->IsEnabledAsyncDraw()) << "background drawing was given up";
        EXPECT_EQ(OvvAsyncDrawPointCloud::GetThreadNum(), 2);
        for (const auto& [viewId, frame] : {std::pair<int, const Frame*>{0, &topFrame}, {inside, &alongFrame}}) {
            SCOPED_TRACE(viewId);
            const Footprint footprint(host.Camera(viewId), room, kSize, kSize);
            const Agreement agreement = Compare(*frame, footprint, std::nullopt);
            EXPECT_GT(footprint.Count(), 2000);
            EXPECT_EQ(agreement.unexplained, 0);
            EXPECT_GT(agreement.covered, 0.9);
        }
    }

    /// The user picks a point of the top view. The host reads the depth under the cursor, and the library finds the
    /// scanned point there; brute force over the scan tells which point that must be.
    void Pick() {
        const TestCamera& top = view->Camera(0);
        int pickX = -1, pickY = -1;
        for (int r = 0; r < 40 && pickX < 0; ++r) // the drawn pixel nearest to a spot off the centre
            for (int y = 150 - r; y <= 150 + r && pickX < 0; ++y)
                for (int x = 90 - r; x <= 90 + r && pickX < 0; ++x)
                    if (topFrame.Depth(x, y) < 1)
                        pickX = x, pickY = y;
        ASSERT_GE(pickX, 0);
        const double mmPerPixel = 2 * top.halfHeight / kSize;
        const double distance = top.zNear + topFrame.Depth(pickX, pickY) * (top.zFar - top.zNear);
        const double input[3] = {top.target.x() + (pickX + 0.5 - kSize / 2) * mmPerPixel,
                                 top.target.y() + (pickY + 0.5 - kSize / 2) * mmPerPixel, top.eye.z() - distance};
        const ScreenPoint cursor{pickX, kSize - 1 - pickY}; // rows from the top
        double picked[3];
        ASSERT_TRUE(OvuFind3DPoint::DoFind(project.get(), 0, &view->GetManager(), input, cursor, picked));
        pick = OvbCoord3(picked[0], picked[1], picked[2]);

        double best = std::numeric_limits<double>::max();
        OvbCoord3 expected;
        for (const OvbCoord3& point : room) {
            const OvbCoord3 at = top.Project(point, kSize, kSize);
            if (std::abs(int(at.x()) - cursor.x) > 1 || std::abs(int(kSize - at.y()) - cursor.y) > 1)
                continue;
            const double difference = std::abs(at.z() - distance) / (top.zFar - top.zNear);
            if (difference <= 1e-4 && difference < best)
                best = difference, expected = point;
        }
        ASSERT_LT(best, 1e-4) << "no scanned point lies under the cursor";
        EXPECT_NEAR((pick - expected).Length(), 0, 0.05) << "the pick is not the point nearest to the depth";
    }

    /// Collisions, judged from the depth map that the project makes of its scan. The scan is sparse, so that most
    /// directions saw nothing; along the line of sight to the picked point it saw that point. A rod on that line short
    /// of the surface is free, one through it collides, and so does a box around it.
    void TestCollisions() {
        ASSERT_TRUE(project->GenerateDepthMap());
        const auto rod = [&](double from, double to) {
            std::vector<OvbCoord3> points;
            for (int i = 0; i <= 40; ++i)
                points.push_back(kScanner + (pick - kScanner) * (from + (to - from) * i / 40));
            return points;
        };
        EXPECT_EQ(Collides(*project, rod(0.3, 0.7)), 0);
        EXPECT_EQ(Collides(*project, rod(0.8, 1.2)), 1);
        EXPECT_EQ(Collides(*project, Cube(pick, 300)), 1);
    }

    /// A note at the picked point, drawn with its label beside it, and shared through a repository with the second
    /// user, whose copy of the project receives it.
    void AddAndShareNote() {
        note = project->GetNoteArray()[static_cast<std::size_t>(project->CreateNote(-1))];
        note->SetName(L"Note 1");
        note->SetText(kNoteText);
        note->SetPosition(pick);
        note->SetVectorU({1, 0, 0});
        note->SetVectorV({0, 1, 0});
        note->SetUVPosition({1000, 1000, 0});
        note->SetUseCommon(false);
        note->SetTextHeight(16);
        const unsigned char green[4] = {0, 255, 0, 255};
        note->SetFontColorRGBA(green);
        (*view)->SetShowNote(true);
        const Frame labelled = view->DrawSettled(0);
        const ScreenPoint label = view->PixelOf(pick + OvbVector3(1000, 1000, 0));
        int ink = 0, misplaced = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (labelled.Color(x, y) == Rgba{0, 255, 0}) {
                    ++ink;
                    misplaced += x < label.x - 1 || y < label.y - 1 || y > label.y + 17;
                }
        EXPECT_GT(ink, 20) << "the note's text is not drawn";
        EXPECT_EQ(misplaced, 0) << "the text does not start at the label's place";

        const platform::SystemPath repository = Scratch("倉庫/repo");
        platform::MakeFolders(repository.Folder());
        // The repository's path is not ASCII: Subversion's tools read it by the locale, so they get the one that the
        // library's own Subversion calls use, whatever the caller's is.
        const auto created = platform::RunCommand({.arguments = {"svnadmin", "create", repository.string()},
                                                   .environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}}});
        ASSERT_TRUE(created && created->exitCode == 0) << (created ? created->errors : "svnadmin cannot be run");
        const std::wstring url = OrvaneBaseEnv::ConvertStringUTF8IntoUCS2("file://" + repository.string());
        OvuSvnConnector mine(L"svn", url, Scratch("working A").wstring());
        OvuSvnConnector theirs(L"svn", url, Scratch("working B").wstring());
        OvuSharedDataManager& sharing = OvuSharedDataManager::GetInstance();

        ASSERT_TRUE(note->AddAsSharedElement());
        sharing.RegisterDatasourceConnector(&mine);
        const OvuSharedDataManager::CommitResult committed = sharing.CommitNote(project.get(), {});
        sharing.RegisterDatasourceConnector(nullptr);
        ASSERT_TRUE(committed.IsSuccess()) << Utf8(committed.GetErrorMessage());
        EXPECT_EQ(note->GetShareStatus(), OvmSharedElement::Synchronized);

        OvuDataFolder otherFolder;
        OvmFiles other(otherFolder);
        ASSERT_TRUE(other.ReadProject(copy.wstring(), 1));
        EXPECT_FALSE(folder.GetProjectUUIDW().empty());
        EXPECT_EQ(otherFolder.GetProjectUUIDW(), folder.GetProjectUUIDW());
        NoteReceiver receiver(other);
        sharing.RegisterDatasourceConnector(&theirs);
        EXPECT_TRUE(sharing.Update(receiver, OvuSharedDataManager::Note));
        sharing.RegisterDatasourceConnector(nullptr);
        const OvmNote* received = receiver.Find(note->GetUUID());
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(received->GetText(), kNoteText);
        EXPECT_NEAR((received->GetPosition() - pick).Length(), 0, 1e-6);
        EXPECT_EQ(received->GetShareStatus(), OvmSharedElement::Synchronized);
    }

    /// A lidar recording replayed into the top view with the clock of the drawing: the frame that plays is drawn
    /// where the lidar hangs, inside the box in which a separate decoder found its points. Played, the recording runs
    /// on with the clock and stops at its end.
    void ReplayRecording() {
        const std::vector<ExpectedFrame> frames = ExpectedFrames(expectedFile, "velodyne/vlp16.pcap");
        ASSERT_EQ(frames.size(), 5u);
        const platform::SystemPath capture = site / "DynamicSensor/vlp16.pcap";
        platform::MakeFolders(capture.Folder());
        ASSERT_TRUE(platform::CopyFile(captureFile, capture));
        Sensor lidar;
        lidar.AddPcapFile(capture.wstring(), L"", Sensor::kVelodyneByPacket, kLidarPort);
        lidar.SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
        lidar.SetMatrix(OvbMatrix4().Translate(kScanner + kLidarAboveScanner - OvbCoord3()));
        const int index = project->RegisterDynamicSensor(&lidar);
        ASSERT_GE(index, 0);
        TestView& host = *view;
        const unsigned char magenta[4] = {kLidarColour.r, kLidarColour.g, kLidarColour.b, 255};
        host->SetShowDynamicSensor(true);
        host->SetDynamicSensorColoringMethod(DynamicSensorColoringMethod::Solid);
        host->SetDynamicSensorSolidColor(magenta);
        host->SetDynamicSensorPointSize(1);
        host->SetDynamicSensorBaseTime(frames[2].startUs);
        const Frame replayed = host.DrawSettled(0);

        const Sensor::DynamicSensorCapturedData& source = *lidar.GetCapturedDataArray()[0];
        EXPECT_EQ(source.GetCurrentFrameTime(), 2u);
        EXPECT_EQ(source.GetCurrentFrame().GetPointCount(), frames[2].points);
        const TestCamera& top = host.Camera(0);
        const std::vector<OvbCoord3> points = Placed(source.GetCurrentFrame(), lidar.GetTotalMatrix());
        const Agreement agreement = Compare(replayed, Footprint(top, points, kSize, kSize), kLidarColour, 3);
        EXPECT_GT(agreement.drawn, 100);
        EXPECT_EQ(agreement.unexplained, 0);
        EXPECT_GT(agreement.covered, 0.9);
        const OvbCoord3 low = top.Project(frames[2].min * lidar.GetTotalMatrix(), kSize, kSize);
        const OvbCoord3 high = top.Project(frames[2].max * lidar.GetTotalMatrix(), kSize, kSize);
        int outside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                outside += replayed.Color(x, y).IsNear(kLidarColour, 3) &&
                           (x < low.x() - 1 || x > high.x() + 1 || y < low.y() - 1 || y > high.y() + 1);
        EXPECT_EQ(outside, 0) << "pixels outside the separate decoder's box of the frame";

        host->SetPlayDynamicSensor(true);
        EXPECT_TRUE(WaitUntil(
            [&] {
                host.Draw(0);
                return !host->IsPlayingDynamicSensor();
            },
            std::chrono::seconds(20)))
            << "the recording never ended";
        EXPECT_EQ(source.GetCurrentFrameTime(), frames.size() - 1);
        project->RemoveDynamicSensor(index);
    }

    /// Saves revision 2 with the note, closes the project, and has another process open the project afresh.
    void SaveAndReopen() {
        NoteSaver saver(*project, *platform::ReadIfReadable(project->GetLastReadProjectFilePath()));
        ASSERT_TRUE(project->CreateNewProjectRevision(L"With the first note", saver));
        EXPECT_EQ(project->GetCurrentProjectRevisionNumber(), 2);
        const std::wstring uuid = note->GetUUID();
        note = nullptr;
        CloseAll();

        const auto reopened = platform::RunCommand(
            {.arguments = {OVBASE_JOURNEY_REOPEN, site.string()}, .timeLimit = std::chrono::minutes(2)});
        ASSERT_TRUE(reopened && reopened->exitCode == 0) << (reopened ? reopened->errors : "not started");
        const auto facts = ParseReport(reopened->output);
        EXPECT_EQ(Only(facts, "revision"), "2");
        EXPECT_EQ(Only(facts, "parent"), "1");
        EXPECT_EQ(Only(facts, "comment"), "With the first note");
        EXPECT_EQ(Only(facts, "clouds"), "1");
        EXPECT_EQ(Only(facts, "points"), std::to_string(scan.size()));
        EXPECT_EQ(Only(facts, "depth-map"), "yes");
        EXPECT_EQ(Only(facts, "note"),
                  fmt::format("{} {:.3f} {:.3f} {:.3f} {}", Utf8(uuid), pick.x(), pick.y(), pick.z(), Utf8(kNoteText)));
    }

    /// The end of the host: the work folder goes, and no project is left.
    void Finalise() {
        const std::wstring workFolder = OrvaneBaseEnv::GetWorkFolderPath();
        ASSERT_FALSE(workFolder.empty());
        EXPECT_TRUE(platform::FoundThere(workFolder));
        OrvaneBaseEnv::GetInstance().Finalize();
        EXPECT_FALSE(platform::FoundThere(workFolder));
        EXPECT_EQ(OvmFilesManager::GetInstance().GetAllFilesNum(), 0u);
    }

    platform::SystemPath scanFile, captureFile, expectedFile;
    const platform::SystemPath site = Scratch("site A/部屋");
    const platform::SystemPath copy = Scratch("site B/部屋");
    std::vector<wql::Float3> scan;
    std::vector<OvbCoord3> room;

    std::unique_ptr<TestView> view;
    int inside = -1; ///< The view from within the room.
    OvuDataFolder folder;
    std::unique_ptr<OvmFiles> project;
    Frame topFrame;
    OvbCoord3 pick;
    OvmNote* note = nullptr;
};

TEST_F(Journey, FromAScanToARevisionThatAnotherProcessOpens) {
    ASSERT_NO_FATAL_FAILURE(MakeProject());
    ASSERT_NO_FATAL_FAILURE(OpenAndDraw());
    ASSERT_NO_FATAL_FAILURE(Pick());
    ASSERT_NO_FATAL_FAILURE(TestCollisions());
    ASSERT_NO_FATAL_FAILURE(AddAndShareNote());
    ASSERT_NO_FATAL_FAILURE(ReplayRecording());
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    Finalise();
}

} // namespace
} // namespace ovbase
