#pragma once

#include "projectfile/ProjectXml.h"

#include <functional>
#include <string>

namespace ovbase::projectfile {

/// The root element of a project file, "orvane_project" or "orvane_viewer_project"; null for anything else.
xercesc::DOMElement* FindProjectRoot(const xercesc::DOMDocument& document, bool viewerToo);

/// Parses a project file for an in-place edit. Null, with an ERROR entry, when it does not parse to its end.
xml::Document ParseProjectFile(const std::wstring& path);

/// Loads the file, lets `edit` change the "orvane_project" root (it answers whether it changed anything) and, when it
/// did, replaces the file with the pretty-printed document. A viewer project is left alone. False, with the file as
/// it was, when the file does not parse or cannot be written whole.
bool EditProjectFile(const std::wstring& path, const std::function<bool(xercesc::DOMElement& root)>& edit);

} // namespace ovbase::projectfile
