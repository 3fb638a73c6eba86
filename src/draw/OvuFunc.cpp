#include "ovbase/draw/OvuFunc.h"

#include "draw/GlScopes.h"
#include "ovbase/model/OvmFiles.h"

#include <algorithm>

namespace ovbase {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

bool OvuFunc::BeginScreenMode() {
    const GlViewport viewport = GlViewport::Current();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, std::max(viewport.width, 1), std::max(viewport.height, 1), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    return true;
}

bool OvuFunc::EndScreenMode() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    return true;
}

bool OvuFunc::DeleteBasePath(std::wstring& path, const std::wstring& base) {
    const auto same = [](wchar_t a, wchar_t b) { return a == b || (IsSeparator(a) && IsSeparator(b)); };
    const auto [baseEnd, rest] = std::ranges::mismatch(base, path, same);
    if (baseEnd != base.end())
        return false;
    const bool endsAtSeparator = base.empty() || IsSeparator(base.back()) || rest == path.end() || IsSeparator(*rest);
    if (endsAtSeparator)
        path.erase(path.begin(), std::find_if_not(rest, path.end(), IsSeparator));
    return endsAtSeparator;
}

bool OvuFunc::ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, OvmFiles* project, unsigned options) {
    return OvmFiles::ShowOpenProjectRevisionDialog(path, revision, project, options);
}

} // namespace ovbase
