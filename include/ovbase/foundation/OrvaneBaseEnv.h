#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/ListenerSet.h"
#include "ovbase/foundation/OvResult.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace wql {
class WquString;
}

namespace ovbase {

class OvuOptionalLibManager;
class OvuUpdateNotice;

class OVBASE_API OrvaneBaseEnvEventListener {
public:
    virtual ~OrvaneBaseEnvEventListener() = default;

protected:
    OrvaneBaseEnvEventListener() = default;

    /// Called once, on the finalising thread, after the projects are gone. May remove any listener.
    virtual void OnFinalizeOrvaneBaseEnv() {}

    friend class OrvaneBaseEnv;
};

/// The library's entry point and its process-wide services.
///
/// The life cycle, the listeners and the setters of process-wide names belong to the host's main thread, which calls
/// them before other threads use the library. Everything else may be called from any thread.
/// Narrow text is UTF-8. In paths both `\` and `/` separate. A null text counts as empty unless stated.
class OVBASE_API OrvaneBaseEnv {
public:
    static constexpr int ExternalExeReturnCode_FailedReadingModelLibrary = 12;

    /// Buffer sizes in characters, terminator included.
    static constexpr int StringLengthMax = 1024;
    static constexpr int STRING_LENGTH_MAX = StringLengthMax;
    static constexpr int LanguageStringLengthMax = 10;
    static constexpr int ConfigValueLengthMax = 1024;
    static constexpr int CONFIG_VALUE_LENGTH_MAX = ConfigValueLengthMax;

    /// Limits for callers to keep; they are not checked.
    static constexpr int ConfigKeyLengthMax = 260;
    static constexpr int ConfigSectionLengthMax = 260;

    enum ShowMessageMode : int { ShowMessageMode_Stream = 0, ShowMessageMode_MessageBox = 1 };

    enum DisplayUnit : int {
        DisplayUnit_None = 0,
        DisplayUnit_Millimeter = 1,
        DisplayUnit_Inch = 2,
        DisplayUnit_Meter = 3,
        DisplayUnit_Feet = 4,
    };

    enum AutoUpdateCheckEnableState : int {
        AutoUpdateCheck_NotDecided = 0,
        AutoUpdateCheck_Disabled = 1,
        AutoUpdateCheck_Enabled = 2,
    };

    /// How the running version stands to the distributed one.
    enum CheckVersionResult : int {
        CheckVersion_Unknown = 0,
        CheckVersion_CheckNotEnabled = 1,
        CheckVersion_NoInformation = 2,
        CheckVersion_Older = 3,
        CheckVersion_Equal = 4,
        CheckVersion_Newer = 5,
    };

    /// One line of comma-separated text as fields. Double quotes group; a doubled one inside them is literal.
    class OVBASE_API CsvTextLineW {
    public:
        CsvTextLineW() = default;
        explicit CsvTextLineW(const std::wstring& line);
        CsvTextLineW(const CsvTextLineW&) = default;
        CsvTextLineW& operator=(const CsvTextLineW&) = default;
        virtual ~CsvTextLineW();

        /// Always true. An empty line has no fields.
        bool SetTextLine(const std::wstring& line);
        long NumOfFields() const { return static_cast<long>(m_fields.size()); }
        const std::wstring& Field(long index) const { return m_fields[static_cast<std::size_t>(index)]; }
        const std::vector<std::wstring>& Fields() const { return m_fields; }

        /// Quotes the field when it holds a comma, a double quote or a line break.
        static std::wstring ConvertToCsvFileString(std::wstring field);

    private:
        std::vector<std::wstring> m_fields;
    };

    /// While one lives, the C library and new streams use a period as decimal point, in the whole process.
    /// Guards may overlap on any threads in any order: the first saves the locales and the last one to end restores
    /// them, so that no thread meets the user's decimal point while another still needs the period. A copy counts as
    /// one more guard. The library's own number conversions never depend on the locale and do not need it.
    class OVBASE_API SetDecimalPointToPeriodAndAutoRestore {
    public:
        SetDecimalPointToPeriodAndAutoRestore();
        SetDecimalPointToPeriodAndAutoRestore(const SetDecimalPointToPeriodAndAutoRestore&);
        SetDecimalPointToPeriodAndAutoRestore& operator=(const SetDecimalPointToPeriodAndAutoRestore&) = default;
        ~SetDecimalPointToPeriodAndAutoRestore();
    };

    OrvaneBaseEnv(const OrvaneBaseEnv&) = delete;
    OrvaneBaseEnv& operator=(const OrvaneBaseEnv&) = delete;

    static OrvaneBaseEnv& GetInstance();

    /// Makes the work folder under `rootTempPath` (empty or unusable: under the system's temporary folder), sets the
    /// kernel up and loads the optional module. Does nothing while initialised.
    void Initialize(const std::wstring& rootTempPath, bool useOutOfCore);

    /// Erases the work folder, runs the registered functions, removes all projects and tells the listeners, in that
    /// order. Does nothing unless initialised; runs at unload when the host has not called it.
    void Finalize();

    void AddListener(OrvaneBaseEnvEventListener* listener);
    bool RemoveListener(OrvaneBaseEnvEventListener* listener);

    /// Functions run once, in the order added; one added while they run is run too.
    static void AddFuncForFinalize(void (*function)());

    /// Null unless initialised.
    OvuOptionalLibManager* GetOvuOptionalLibManager() { return m_optionalLibManager.get(); }

    /// The host's replacement for the message box that reports a fatal OpenGL error.
    using ErrorDialogFunc = void (*)(const char*);
    static void SetErrorDialogFunc(ErrorDialogFunc function);
    static ErrorDialogFunc GetErrorDialogFunc();

    /// The root is set once per process: false when it already is, or when no work folder could be made.
    static bool SetRootTempPath(const wchar_t* root);
    /// This process's own temporary folder, made on first use. Empty when that fails.
    static std::wstring GetWorkFolderPath();
    /// Erases the work folders of processes that no longer run and, with `own`, this process's. A folder goes only when
    /// the locks that its owners hold on it while they run are all free, wherever those owners ran.
    static bool EraseUnusedTempFiles(bool own);

    static void PointCloud_SetMaxActiveOutOfCoreElement(int count);

    /// Milliseconds; wraps at 2^32.
    static unsigned long GetTickCount();

    static std::wstring ConvertStringAcpIntoUCS2(const std::string& text);
    static std::wstring ConvertStringUTF8IntoUCS2(const std::string& text);
    static std::string ConvertStringUCS2IntoString(const std::wstring& text);
    static std::string ConvertStringUCS2IntoUTF8(const std::wstring& text);
    static wql::WquString ConvertStringUCS2IntoWquString(const std::wstring& text);

    static void SetShowMessageMode(ShowMessageMode mode);
    /// Standard output at first; null drops the messages.
    static void SetShowMessageStream(std::wostream* stream);
    /// The initial mode is the message box, which falls back to the stream while no OvuUserInterface is installed.
    static void ShowMessage(const wchar_t* text, const wchar_t* caption);

    /// True for folders too.
    static bool IsFileExist(const wchar_t* path);
    /// Absolute paths only. True only when this call made the folder, so false when it already exists.
    static bool CreateDirectories(const wchar_t* path);

    /// Splits at the last `\`, `/` or `:`. Gives 0, or 1 and empty outputs for a path that is empty or longer than 260
    /// characters. A buffer may be null; otherwise it holds 261 characters.
    static long SplitFileName(const wchar_t* path, wchar_t* folder, wchar_t* name);
    static long SplitFileName(const wchar_t* path, std::wstring& folder, std::wstring& name);

    /// An extension is whatever follows the last dot, even one in a folder name; it is given without the dot and
    /// compared without case. A null path gives false and leaves the output alone.
    static bool GetExtention(const wchar_t* path, std::wstring& extension);
    static bool AddExtention(const wchar_t* path, const wchar_t* extension, std::wstring& result);
    /// True when an extension was cut; a null or empty `extension` matches any.
    static bool DelExtention(const wchar_t* path, const wchar_t* extension, std::wstring& result);

    static bool IsFullPath(const wchar_t* path);
    /// `path` resolved against the existing folder `base` (empty: the working directory), without a trailing
    /// separator. Empty on failure.
    static std::wstring MakeFullPath(const wchar_t* path, const wchar_t* base = nullptr);

    /// Folder of the host's executable.
    static std::wstring GetModulePath();
    /// Folder of this library's file.
    static const std::wstring& GetOrvaneSDKModuleFolderPath();
    static std::wstring GetCurrentPath();
    /// "Config/Symbol" in the parent of the executable's folder.
    static const std::wstring& GetModuleSymbolFolderPath();

    /// Cross product; `out` may be `a` or `b`. Gives 0, or -1 with an error entry when a pointer is null.
    static int BfVecPrd(const double a[3], const double b[3], double out[3]);
    /// Distance; 0 when a point is null.
    static double BfVecDst(const double a[3], const double b[3]);

    /// Names the host's own string pool: UTF-16LE INI text with keys of the form `identifier_language`.
    static bool SetStringPoolFullPath(const wchar_t* path);
    static const wchar_t* GetStringPoolFullPath();
    /// False for null and for more than 9 characters.
    static bool SetStringPoolLanguage(const wchar_t* language);
    static bool SetStringPoolDefaultLanguage(const wchar_t* language);
    static const wchar_t* GetStringPoolLanguage();
    static const wchar_t* GetStringPoolDefaultLanguage();

    /// The text in the current language, else in the default one, else empty. The calling thread's next lookup
    /// overwrites a wide result, so copy it at once. All but LoadStringFromOVBasePool read the host's pool.
    static const wchar_t* LoadStringW(const wchar_t* section, const wchar_t* identifier);
    static const wchar_t* LoadStringWChar(const wchar_t* section, const wchar_t* identifier);
    static std::string LoadStringAStr(const wchar_t* section, const wchar_t* identifier);
    static const wchar_t* LoadStringFromOVBasePool(const wchar_t* section, const wchar_t* identifier);

    static void SetDisplayUnit(DisplayUnit unit);
    static DisplayUnit GetDisplayUnit();
    static bool IsUseDisplayUnit();
    static double ConvDisplayUnit(double millimeters);
    /// Back to millimetres.
    static double ConvInternalLengthUnit(double displayLength);
    static const wchar_t* GetDisplayUnitString();

    /// Random; 36 lower-case characters without braces. Empty on failure.
    static std::wstring CreateNewUUID();

    /// The user's choice, kept in OvuUserRegistry.
    static AutoUpdateCheckEnableState GetAutoUpdateCheckEnableState();
    static void SetAutoUpdateCheckEnableState(AutoUpdateCheckEnableState state);

    /// These four reach the update notice, and do nothing unless initialised.
    void DoModalUpdateNoticeDialog(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                   const std::wstring& currentVersion, const std::wstring& productName,
                                   void* parentWindow);
    void ShowUpdateNoticeDialogIfNeed(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                      const std::wstring& currentVersion, const std::wstring& productName,
                                      void* parentWindow);
    CheckVersionResult CheckVersion(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                    const std::wstring& currentVersion, const std::wstring& productName);
    void SetUpdateNoticeReleaseInformationURI(const std::wstring& uri);

    /// The per-user file is `<settings folder>/<company>/<application>/<configuration file>`. An empty company name
    /// keeps the earlier one; the other two default to the executable's name.
    static void SetCompanyName(const wchar_t* name);
    static void SetApplicationName(const wchar_t* name);
    static bool SetApplicationConfigFileName(const wchar_t* name);
    /// The per-user folder is fixed at its first use; this works it out again from the environment and the names.
    /// The argument takes no part.
    static bool SetUserConfigPath(const wchar_t* path);
    /// Whether all three names have been given.
    static bool IsSetUserConfigPath();

    /// True at first.
    static void SetProjectReadOnlyApplication(bool readOnly);
    static bool IsProjectReadOnlyApplication();

    /// Without the dot; null changes nothing.
    static void SetNativeProjectFileExtension(const wchar_t* extension);
    static void SetXmlProjectFileExtension(const wchar_t* extension);
    static const std::wstring& GetNativeProjectFileExtension();
    static const std::wstring& GetXmlProjectFileExtension();

    /// True, with empty text, even when the file lacks the key.
    static bool ReadConfig(const wchar_t* section, const wchar_t* key, std::wstring& value, const wchar_t* file);
    /// The value is 0 on failure. An integer may also be written as a boolean word.
    static bool ReadConfig(const wchar_t* section, const wchar_t* key, double& value, const wchar_t* file);
    static bool ReadConfig(const wchar_t* section, const wchar_t* key, int& value, const wchar_t* file);

    /// Each call replaces the file; OvuIniFile::Update sets many keys at once.
    static bool WriteConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file);
    static bool WriteConfig(const wchar_t* section, const wchar_t* key, bool value, const wchar_t* file);
    static bool WriteConfig(const wchar_t* section, const wchar_t* key, double value, const wchar_t* file);
    static bool WriteConfig(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file);

    /// `file` is a name in the per-user folder; null means the configuration file. With `fallBack`, an absent or empty
    /// value is looked for in the folder "Config" beside the executable. On failure the value is left alone.
    /// A text buffer holds ConfigValueLengthMax characters; a `long` is stored in 32 bits.
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, wchar_t* value,
                               const wchar_t* file = nullptr, bool fallBack = false);
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, bool& value, const wchar_t* file = nullptr,
                               bool fallBack = false);
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, double& value, const wchar_t* file = nullptr,
                               bool fallBack = false);
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, float& value, const wchar_t* file = nullptr,
                               bool fallBack = false);
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, int& value, const wchar_t* file = nullptr,
                               bool fallBack = false);
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, long& value, const wchar_t* file = nullptr,
                               bool fallBack = false);
    static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, unsigned long long& value,
                               const wchar_t* file = nullptr, bool fallBack = false);

    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* file = nullptr);
    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, bool value, const wchar_t* file = nullptr);
    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, double value,
                                const wchar_t* file = nullptr);
    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, float value, const wchar_t* file = nullptr);
    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file = nullptr);
    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, long value, const wchar_t* file = nullptr);
    static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, unsigned long long value,
                                const wchar_t* file = nullptr);

private:
    OrvaneBaseEnv();
    virtual ~OrvaneBaseEnv();

    void NotifyFinalize();

    bool m_initialized = false;
    ListenerSet<OrvaneBaseEnvEventListener> m_listeners;
    std::unique_ptr<OvuOptionalLibManager> m_optionalLibManager;
    std::unique_ptr<OvuUpdateNotice> m_updateNotice;
};

/// OrvaneBaseEnv::GetModulePath as narrow text.
OVBASE_API const char* GetModulePathA();

} // namespace ovbase
