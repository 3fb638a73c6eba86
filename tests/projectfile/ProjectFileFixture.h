/*
 * Gives a test a scratch folder of its own and helpers that write files below it and read them
 * back. The constructor switches the read-only application setting off, and the destructor puts
 * back the value found before.
 */
#pragma once

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ovbase {

/// A project folder of the test's own, and a way to write project files into it.
class ProjectFileFixture : public testing::Test {
protected:
    ProjectFileFixture() {
        OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
        platform::MakeFolders(folder);
    }
    ~ProjectFileFixture() override { OrvaneBaseEnv::SetProjectReadOnlyApplication(m_wasReadOnly); }

    /// `sections` inside an "orvane_project" root.
    std::wstring WriteProject(std::string_view sections, std::string_view root = "orvane_project") const {
        // The file name is fixed, so a second call within one test writes to the same path.
        return WriteFile("Top.qvprojx", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(root) + ">" +
                                            std::string(sections) + "</" + std::string(root) + ">\n");
    }

    std::wstring WriteFile(const std::string& relative, std::string_view bytes) const {
        return testing_support::WriteFile(platform::SystemPath(folder) / relative, bytes).wstring();
    }

    static std::string Read(const std::wstring& path) { return testing_support::Contents(path); }

    const std::wstring folder = testing_support::Scratch("site/測量 A").wstring();

private:
    // Taken before the constructor body runs, as member initialisers come first. Read any later it
    // would hold false, and the destructor could not restore the setting.
    bool m_wasReadOnly = OrvaneBaseEnv::IsProjectReadOnlyApplication();
};

} // namespace ovbase
