/*
 * Fills one release record from the DOM of an update document, taking only the products of a
 * single application. Read finds the matching products, ReadProduct hands each child element to
 * the reader for its name, and those readers go one level deeper for versions and pages. Elements
 * with other names are passed over. The record is the only state, and Read does not clear it
 * first, so earlier content stays until an element replaces it.
 */
#include "online/ReleaseDocument.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDovXercesString.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

#include <functional>
#include <optional>

namespace ovbase::release_document {
namespace {

using Release = OvuUpdateNoticePrepareDialog::LC_ReleaseInformation;

// Visits direct children only. Text nodes, such as the line breaks between elements, and comments
// fail the type test, which is also what makes the downcast valid.
void ForEachElement(const xercesc::DOMNode& parent, const std::function<void(const xercesc::DOMElement&)>& visit) {
    for (const xercesc::DOMNode* node = parent.getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            visit(static_cast<const xercesc::DOMElement&>(*node));
    }
}

std::string NameOf(const xercesc::DOMElement& element) {
    return xml::ToUtf8(element.getTagName());
}

std::optional<std::wstring> Attribute(const xercesc::DOMElement& element, const char* name) {
    const OvxDovXercesXMLString key(name);
    // getAttribute gives an empty string for a missing attribute too; this test keeps "absent"
    // apart from "present but empty".
    if (!element.hasAttribute(key))
        return std::nullopt;
    return xml::ToWide(element.getAttribute(key));
}

/// The element's text, whether a text or a CDATA node holds it and whatever comments stand in it.
std::wstring ElementText(const xercesc::DOMElement& element) {
    return xml::TextOf(element).value_or(L"");
}

/// The "lang" attribute with ASCII letters upper-cased; empty when there is none.
std::wstring LanguageKey(const xercesc::DOMElement& element) {
    std::wstring key = Attribute(element, "lang").value_or(L"");
    for (wchar_t& c : key) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return key;
}

/// A "Version" element with "internal_version": the pair of internal and product version.
std::optional<Release::Versions::value_type> VersionOf(const xercesc::DOMElement& element) {
    if (NameOf(element) != "Version")
        return std::nullopt;
    std::optional<std::wstring> internal = Attribute(element, "internal_version");
    if (!internal)
        return std::nullopt;
    // The product version is optional: without it the pair is kept with an empty second part.
    return std::pair(std::move(*internal), Attribute(element, "product_version").value_or(L""));
}

void ReadVersions(const xercesc::DOMElement& parent, Release::Versions& versions) {
    ForEachElement(parent, [&](const xercesc::DOMElement& child) {
        // Appends without looking for duplicates, so a version named twice is listed twice.
        if (auto version = VersionOf(child))
            versions.push_back(std::move(*version));
    });
}

void ReadDistributed(const xercesc::DOMElement& parent, Release& release) {
    // Cleared even if no usable version follows, so a later element without one leaves both values
    // empty instead of keeping those of an earlier element.
    release.distributedInternalVersion.clear();
    release.distributedProductVersion.clear();
    bool found = false;
    ForEachElement(parent, [&](const xercesc::DOMElement& child) {
        // The walk cannot be stopped early, so the flag makes the first usable version win.
        // Versions 5 and 6 in one element give 5, but two successive elements holding 5 and then 6
        // give 6, since each call starts with a new flag.
        if (auto version = VersionOf(child); version && !found) {
            found = true;
            release.distributedInternalVersion = std::move(version->first);
            release.distributedProductVersion = std::move(version->second);
        }
    });
}

void ReadPages(const xercesc::DOMElement& parent, Release& release) {
    ForEachElement(parent, [&](const xercesc::DOMElement& child) {
        const std::string name = NameOf(child);
        if (name == "Data") {
            const std::optional<std::string> bytes = platform::DecodeBase64(platform::ToUtf8(ElementText(child)));
            // Data that cannot be decoded leaves the archive empty and still replaces earlier
            // bytes. Read reports no failure for it.
            release.archiveBytes = bytes.value_or(std::string());
        } else if (name == "ReleaseInfoPath") {
            // A path without a "lang" attribute goes under the empty key, and a later one for the
            // same language replaces it.
            release.releasePagePaths[LanguageKey(child)] = ElementText(child);
        } else if (name == "VersionInfoPath") {
            release.versionInfoPagePaths[LanguageKey(child)] = ElementText(child);
        }
    });
}

void ReadProduct(const xercesc::DOMElement& product, Release& release) {
    ForEachElement(product, [&](const xercesc::DOMElement& child) {
        const std::string name = NameOf(child);
        if (name == "DistributeVersion")
            ReadDistributed(child, release);
        else if (name == "AvailableVersion")
            ReadVersions(child, release.availableVersions);
        else if (name == "ProhibitedVersion")
            ReadVersions(child, release.prohibitedVersions);
        else if (name == "VersionInfoData")
            ReadPages(child, release);
        else if (name == "DownloadUrl")
            release.downloadUrls[LanguageKey(child)] = ElementText(child);
    });
}

} // namespace

bool Read(const xercesc::DOMDocument& document, const std::wstring& appId, Release& release) {
    bool matched = false;
    ForEachElement(document, [&](const xercesc::DOMElement& top) {
        if (NameOf(top) != "ProductUpdateInfo")
            return;
        ForEachElement(top, [&](const xercesc::DOMElement& product) {
            // The id must match exactly, including case. A missing attribute is an empty optional,
            // which equals no string, so such a product does not match even an empty appId.
            if (NameOf(product) == "Product" && Attribute(product, "target_app_id") == appId) {
                // Set before the content is read: a matching product with nothing usable in it
                // still makes the result true.
                matched = true;
                ReadProduct(product, release);
            }
        });
    });
    return matched;
}

} // namespace ovbase::release_document
