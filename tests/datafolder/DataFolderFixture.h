#pragma once

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovbase {

/// Keeps its messages instead of showing them.
struct QuietDataFolder : OvuDataFolder {
    void ShowMessage(const wchar_t* text, const wchar_t*) override { messages.emplace_back(text); }
    std::vector<std::wstring> messages;
};

/// A host that keeps the project lock out of its sessions.
struct UnlockedDataFolder : QuietDataFolder {
    bool IsUseProjectLock() const override { return false; }
};

/// An application that may write, and the path of a project folder that does not exist yet.
class DataFolderFixture : public testing::Test {
protected:
    DataFolderFixture() { OrvaneBaseEnv::SetProjectReadOnlyApplication(false); }
    ~DataFolderFixture() override { OrvaneBaseEnv::SetProjectReadOnlyApplication(m_wasReadOnly); }

    static std::wstring Write(const std::wstring& path, std::string_view bytes = "x") {
        return testing_support::WriteFile(path, bytes).wstring();
    }

    static std::vector<std::wstring> Names(const std::wstring& folder) {
        std::vector<std::wstring> names;
        for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(folder, platform::Links::Refuse))
            names.push_back(entry.name);
        return names;
    }

    const std::wstring project = testing_support::Scratch("site/橋 1").wstring();
    const std::wstring elsewhere = testing_support::Scratch("elsewhere").wstring();
    QuietDataFolder folder;

private:
    bool m_wasReadOnly = OrvaneBaseEnv::IsProjectReadOnlyApplication();
};

} // namespace ovbase
