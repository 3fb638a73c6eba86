/*
 * Checks reading and writing XML from two sides: through the wrapper objects a host works with,
 * and through the xml functions, which hand out documents of their own. The guard tests use no
 * fixture, since they look at the library while no guard lives; the tests of the Xml fixture hold
 * a guard throughout, and their parser and writer are made under it. Typically a test puts a small
 * file into the scratch folder, reads it by one or more readers and compares the content or the
 * exact error text. Limits are tried at the bound and just past it.
 */
#include "foundation/Xml.h"

#include "XmlStart.h"
#include "ovbase/foundation/OvxDOMImplementation.h"
#include "ovbase/foundation/OvxDovXercesString.h"
#include "platform/Text.h"
#include "support/basic/Sandbox.h"
#include "support/basic/TestHttpServer.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <memory>
#include <thread>
#include <typeinfo>

namespace ovbase {
namespace {

using testing::HasSubstr;
using testing_support::Contents;
using testing_support::Scratch;
using testing_support::TestHttpServer;
using testing_support::WriteFile;
using UseXML = OvxXMLPlatformUtils::UseXML;

// Asks the registry afresh at each call, so null or not null tells whether the library runs at
// that moment.
OvxDOMImplementation* Implementation() {
    return OvxDOMImplementationRegistry::getDOMImplementation(L"LS");
}

// The count is tested before it is lowered, so zero or a negative count gives an empty string.
std::string Repeated(std::string_view text, int count) {
    std::string result;
    while (count-- > 0)
        result += text;
    return result;
}

TEST(XmlGuard, KeepsTheLibraryUntilTheLastGuardEnds) {
    // Holds only if nothing earlier in the process left the library started.
    EXPECT_EQ(Implementation(), nullptr);
    {
        const UseXML outer;
        ASSERT_TRUE(outer.IsInitialized());
        EXPECT_EQ(OvxDOMImplementationRegistry::getDOMImplementation(L"Teleport"), nullptr);
        OvxDOMImplementation* implementation = Implementation();
        ASSERT_NE(implementation, nullptr);
        { const UseXML inner; }
        // The same pointer as before the inner guard: its end has neither stopped the library nor
        // replaced the implementation.
        EXPECT_EQ(Implementation(), implementation);
    }
    EXPECT_EQ(Implementation(), nullptr);

    // The registry can also start and stop the library without a guard. Terminate balances this
    // call, so that later tests find the library stopped again.
    OvxDOMImplementationRegistry::Initialize();
    EXPECT_NE(Implementation(), nullptr);
    OvxDOMImplementationRegistry::Terminate();
}

// A guard whose start failed counts for nothing, yet says whether the library runs, which a later guard may start.
TEST(XmlGuard, AGuardWhoseStartFailedAnswersForTheLibrary) {
    testing::internal::CaptureStderr();
    testing_support::g_failXmlStart = true;
    // On the heap, so that it can end in the middle of the later guard's life. The exception of
    // the start does not leave the constructor: the guard exists, and the reason goes to stderr.
    auto failed = std::make_unique<UseXML>();
    // The switch holds for the whole process; left on, it would make the start under the next
    // guard throw as well.
    testing_support::g_failXmlStart = false;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("ERROR: Failed to initialize Xerces-C++"));
    EXPECT_FALSE(failed->IsInitialized());
    EXPECT_EQ(Implementation(), nullptr);
    {
        const UseXML started;
        ASSERT_TRUE(started.IsInitialized());
        EXPECT_TRUE(failed->IsInitialized());
        // Its end lowers no count: the library runs on for the guard that started it.
        failed.reset();
        EXPECT_NE(Implementation(), nullptr);
        EXPECT_NE(xml::ParseBytes("<a/>"), nullptr);
    }
    EXPECT_EQ(Implementation(), nullptr);
}

// Four threads each make and end 20 guards, so one thread may end the last guard just as another
// makes the first. The parse shows that a living guard keeps the library usable whatever the other
// threads do. The jthreads join when the vector is destroyed, before the test returns.
TEST(XmlGuard, ComesAndGoesOnSeveralThreads) {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            for (int round = 0; round < 20; ++round) {
                const UseXML guard;
                EXPECT_NE(xml::ParseBytes("<a b='c'/>"), nullptr);
            }
        });
    }
}

TEST(XmlStrings, ConvertWithoutLosingTheEndToALoneSurrogate) {
    // A, é, the pair D83D DE00 for U+1F600, then a high surrogate without its partner. The 0
    // behind it ends the string and must not be taken for the missing half: if it were, the x
    // would turn up in the result.
    const char16_t text[] = {u'A', 0xE9, 0xD83D, 0xDE00, 0xD83D, 0, u'x', 0};
    EXPECT_EQ(OvxDovXercesRaxString(text, wql::WquCharSetMode_UTF8).GetUTF8String(), "A\u00E9\U0001F600\uFFFD");
    // The other way round: four UTF-8 bytes become a surrogate pair, and FF, a byte that UTF-8
    // never uses, becomes one U+FFFD.
    EXPECT_EQ(std::u16string(OvxDovXercesXMLString("\U0001F600\xFF")), u"\U0001F600\uFFFD");
    EXPECT_EQ(std::string(OvxDovXercesCString(L"\u70B9")), "\u70B9");
}

// The order of the members matters: the guard is built first, because the parser and the writer
// are asked from an implementation that is null while the library is stopped. The fixture does not
// release the two pointers, so a test may end them itself.
class Xml : public testing::Test {
protected:
    OvxDOMDocument* NewDocument() { return Implementation()->createDocument(nullptr, L"root", nullptr, true); }

    UseXML m_guard;
    OvxDOMBuilder* m_builder = Implementation()->createDOMBuilder(OvxDOMImplementation::kModeSynchronous, nullptr);
    OvxDOMWriter* m_writer = Implementation()->createDOMWriter();
};

TEST_F(Xml, WrappersRoundTripAnyText) {
    // Holds what is easily lost: an outer space, markup characters, a quote, a tab, CR LF and a
    // character that takes two units in the library's 16-bit strings. An XML parser turns a raw CR
    // LF into LF, and tabs and line ends in attributes into spaces, so the text comes back whole
    // only if the writer uses character references for them.
    const wchar_t* text = L" <\u70B9\u7FA4 & \U00020BB7>\t\"\r\n";
    OvxDOMDocument* written = NewDocument();
    OvxDOMElement* note = written->createElement(L"note");
    note->setTextContent(text);
    note->setAttribute(L"title", text);
    EXPECT_EQ(written->getDocumentElement()->appendChild(note), note);
    // Placed before the root element, so that it is the first child of the document when read
    // back.
    written->insertBefore(written->createProcessingInstruction(L"view", L"top"), written->getFirstChild());

    // The target and the parser get this path in different forms, wide and UTF-8, and have to
    // reach the same file. The percent sign belongs to the name and starts no escape.
    const std::string path = Scratch().string() + "\\\u70B9 100%.xml";
    OvxLocalFileFormatTarget target(platform::ToWide(path).c_str());
    ASSERT_TRUE(m_writer->writeNode(&target, *written));
    EXPECT_THAT(Contents(path), HasSubstr(R"(encoding="UTF-8" standalone="yes")"));

    OvxDOMDocument* read = m_builder->parseURI(path.c_str());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(dynamic_cast<OvxDOMProcessingInstruction*>(read->getFirstChild()), nullptr);
    EXPECT_STREQ(read->getFirstChild()->getNodeValue(), L"top");
    // A cast to a reference throws std::bad_cast if the wrapper is of another class, which fails
    // the test here.
    auto& element = dynamic_cast<OvxDOMElement&>(*read->getDocumentElement()->getFirstChild());
    EXPECT_STREQ(element.getTagName(), L"note");
    EXPECT_STREQ(dynamic_cast<OvxDOMText&>(*element.getFirstChild()).getData(), text);
    EXPECT_STREQ(dynamic_cast<OvxDOMAttr&>(*element.getAttributes()->getNamedItem(L"title")).getValue(), text);
}

TEST_F(Xml, AHostsDocumentReadAndWrittenAgainKeepsItsBytes) {
    // As a host saves a section anew: the file is read, one section emptied and filled again, and the file written.
    const platform::SystemPath path =
        WriteFile(Scratch("laid-out.xml"),
                  "<r>\n\n  <p>\n    <x/>\n  </p>\n\n  <n>\n    <e>\n      <f>1</f>\n    </e>\n  </n>\n\n</r>\n");
    m_writer->setFeature(L"format-pretty-print", true);
    std::string first;
    // The first save may change the layout the host's file came with; the second and third have to
    // repeat its bytes. White space added at each save would show in round two.
    for (int write = 1; write <= 3; ++write) {
        SCOPED_TRACE(write);
        OvxDOMDocument* document = m_builder->parseURI(path.c_str());
        ASSERT_NE(document, nullptr);
        // The white space before the p element, a text node of its own; the section to refill is
        // its next sibling.
        OvxDOMNode* layout = document->getDocumentElement()->getFirstChild();
        ASSERT_NE(dynamic_cast<OvxDOMText*>(layout), nullptr);
        auto& section = dynamic_cast<OvxDOMElement&>(*layout->getNextSibling());
        // Setting an empty text removes the children, layout included. The new x comes without
        // white space around it, so laying it out is left to the writer.
        section.setTextContent(L"");
        section.appendChild(document->createElement(L"x"));
        OvxLocalFileFormatTarget target(path.c_str());
        ASSERT_TRUE(m_writer->writeNode(&target, *document));
        // The host's own document keeps the text node it holds a wrapper of.
        EXPECT_EQ(document->getDocumentElement()->getFirstChild(), layout);
        document->release();
        if (write == 1)
            first = Contents(path);
        // Compares the file with itself in round one and counts from round two on.
        EXPECT_EQ(Contents(path), first);
    }
}

TEST_F(Xml, EachNodeHasOneWrapperWhoseTextsLast) {
    const std::string url = "file://" + WriteFile(Scratch("a.xml"), "<r a='1'><!--c-->t</r>").string();
    OvxDOMDocument* document = m_builder->parseURI(url.c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(m_builder->GetDocument(document->GetDOMDocument()), document);
    // A second parse of the same location makes a new document and leaves the first one valid,
    // which is used from here on.
    EXPECT_NE(m_builder->parseURI(url.c_str()), document);

    OvxDOMElement* root = document->getDocumentElement();
    EXPECT_EQ(document->getFirstChild(), root);
    EXPECT_EQ(root->getAttributes()->item(0), root->getAttributes()->getNamedItem(L"a"));
    // The length is the first index out of range and gives null.
    EXPECT_EQ(root->getAttributes()->item(root->getAttributes()->getLength()), nullptr);
    const OvxDOMNode& comment = *root->getFirstChild();
    // Comments get the plain base class. The exact type is compared, because a cast to the base
    // would succeed for the derived wrappers too.
    EXPECT_EQ(typeid(comment), typeid(OvxDOMNode));
    EXPECT_EQ(comment.getNextSibling()->getAttributes(), nullptr);

    // Taken before the attribute changes and read after it: the old text stays readable at its old
    // address, so a caller may hold on to it.
    const wchar_t* before = root->getAttributes()->item(0)->getNodeValue();
    root->setAttribute(L"a", L"2");
    EXPECT_STREQ(root->getAttributes()->item(0)->getNodeValue(), L"2");
    EXPECT_STREQ(before, L"1");
}

// What goes wrong here shows under the address sanitizer.
TEST_F(Xml, WrappersMayEndInAnyOrder) {
    const platform::SystemPath path = WriteFile(Scratch("a.xml"), "<r/>");
    m_builder->parseURI(path.c_str())->release();
    ASSERT_NE(m_builder->parseURI(path.c_str()), nullptr);
    // This document belongs to the xml::Document. The builder below only wraps it, so the
    // builder's release has to leave it whole, which reading the tag name afterwards checks.
    const xml::Document borrowed = xml::ParseFile(path);
    m_builder->GetDocument(borrowed.get());
    m_builder->release();
    EXPECT_EQ(xml::ToUtf8(borrowed->getDocumentElement()->getTagName()), "r");

    delete m_writer;
    NewDocument()->release();
    OvxDOMDocument* emptied = NewDocument();
    // Empties the wrapper without destroying it: it then creates nothing more, and the delete that
    // follows finds its content already gone.
    emptied->OnDelete();
    EXPECT_EQ(emptied->createElement(L"a"), nullptr);
    delete emptied;
    // An element that never joins the tree, with its attributes wrapped too, is not released
    // before the fixture's guard ends.
    NewDocument()->createElement(L"left")->getAttributes();
}

TEST_F(Xml, WrappersAnswerMisuseWithNullOrFalse) {
    OvxDOMDocument* document = NewDocument();
    OvxDOMElement* root = document->getDocumentElement();
    EXPECT_EQ(Implementation()->createDocument(nullptr, L"r", document, false), nullptr);
    EXPECT_EQ(Implementation()->createDocument(nullptr, L"no name", nullptr, false), nullptr);
    EXPECT_EQ(document->createElement(nullptr), nullptr);
    EXPECT_EQ(document->insertBefore(nullptr, root), nullptr);
    EXPECT_EQ(root->appendChild(nullptr), nullptr);
    // The DOM accepts only nodes made by the same document; the refusal arrives as null and not as
    // an exception.
    EXPECT_EQ(root->appendChild(NewDocument()->createElement(L"stranger")), nullptr);
    // An XML name cannot begin with a digit.
    EXPECT_FALSE(root->setAttribute(L"1", L"x"));
    EXPECT_FALSE(m_writer->writeNode(nullptr, *document));
    // Nothing to compare: the test passes if the call returns, as an exception would fail it.
    m_writer->setFeature(L"no-such-feature", true);
}

TEST_F(Xml, AFailedWriteKeepsTheFile) {
    const platform::SystemPath path = WriteFile(Scratch("a.xml"), "<old/>");
    OvxDOMDocument* document = NewDocument();
    EXPECT_FALSE(xml::WriteFile(*xml::Unwrap(document), Scratch("missing/a.xml")));

    // XML 1.0 has no way to hold U+0007, not even as a character reference, so writing fails
    // inside the root, when the document has already been begun.
    document->getDocumentElement()->setTextContent(L"bell \a");
    // The target is made for a file that exists; neither making it nor the failed write may empty
    // that file.
    OvxLocalFileFormatTarget target(path.c_str());
    EXPECT_FALSE(m_writer->writeNode(&target, *document));
    EXPECT_FALSE(xml::WriteFile(*xml::Unwrap(document), path));
    EXPECT_EQ(Contents(path), "<old/>");
}

TEST_F(Xml, RewritingAPrettyPrintedFileChangesNothing) {
    const platform::SystemPath path = Scratch("a.xml");
    ASSERT_TRUE(xml::WriteFile(*xml::ParseBytes("<r><a><b> x </b><c/><d> </d></a><a/></r>"), path));
    const std::string first = Contents(path);
    // b lies two levels deep, at two spaces each. The spaces around x are text and stay.
    EXPECT_THAT(first, HasSubstr("\n    <b> x </b>\n"));
    // White space alone in an element without child elements counts as content, not as layout.
    EXPECT_THAT(first, HasSubstr("<d> </d>"));
    ASSERT_TRUE(xml::WriteFile(*xml::ParseFile(path), path));
    EXPECT_EQ(Contents(path), first);
}

TEST_F(Xml, RewritingAFileOfAnotherWriterLaysOutOnlyElementContent) {
    // Files as another program may write them: the white space between markup is layout, which the first rewrite
    // replaces and later ones keep; in mixed content it is text, and stays where it was.
    struct Case {
        const char* text;
        // Has to be in the file after each rewrite. In the mixed case it ends with the space
        // between b and i, a text of white space only, which a reader that drops such texts would
        // lose.
        const char* kept;
        // Whether later rewrites have to repeat the bytes of the first; if false, only the kept
        // piece is checked.
        bool sameBytesAgain;
    } cases[] = {
        {"<r><a>\n  <?view top?>\n</a></r>", "<?view top?>", true},
        {"<r><a>\n  <!-- note -->\n</a></r>", "<!-- note -->", true},
        {"<r><p>Say <b>A</b> <i>B</i>.</p></r>", "<b>A</b> ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::SystemPath path = WriteFile(Scratch("other.xml"), c.text);
        ASSERT_TRUE(xml::WriteFile(*xml::ParseFile(path), path));
        const std::string first = Contents(path);
        EXPECT_THAT(first, HasSubstr(c.kept));
        // Starts at 2, as the first rewrite is done above.
        for (int again = 2; again <= 3; ++again) {
            ASSERT_TRUE(xml::WriteFile(*xml::ParseFile(path), path));
            EXPECT_THAT(Contents(path), HasSubstr(c.kept)) << "rewrite " << again;
            if (c.sameBytesAgain) {
                EXPECT_EQ(Contents(path), first) << "rewrite " << again;
            }
        }
    }
}

TEST_F(Xml, EveryParserRefusesMalformedAndEntityLadenFiles) {
    // The file exists, so a parser that did follow the entity would succeed and fail the test; the
    // refusal cannot come from a missing file. The same goes for the DTD below.
    const std::string secret = WriteFile(Scratch("secret"), "hidden").string();
    const std::string dtd = WriteFile(Scratch("a.dtd"), "<!ENTITY e 'hidden'>").string();
    // In order: nothing, unclosed elements, crossed tags, two roots, a byte that is not UTF-8, an
    // undeclared entity, an unknown encoding, an external entity, an external DTD and nested
    // entities. In the last, b is two "ha" and c four, so the text would be eight: far too little
    // to be refused for its size.
    const std::string files[] = {
        "",
        "<r><a>1</a><b>",
        "<r><a></b></r>",
        "<r/><r/>",
        "<r>\xFF</r>",
        "<r>&e;</r>",
        "<?xml version='1.0' encoding='martian'?><r/>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM 'file://" + secret + "'>]><r>&e;</r>",
        "<!DOCTYPE r SYSTEM 'file://" + dtd + "'><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY a 'ha'><!ENTITY b '&a;&a;'><!ENTITY c '&b;&b;'>]><r>&c;&c;</r>",
    };
    xercesc::DefaultHandler handler;
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes);
        const platform::SystemPath path = WriteFile(Scratch("bad.xml"), bytes);
        std::string error;
        EXPECT_EQ(xml::ParseBytes(bytes, "bad", &error), nullptr);
        EXPECT_NE(error, "");
        EXPECT_EQ(m_builder->parseURI(path.c_str()), nullptr);
        EXPECT_FALSE(xml::ParseFileEvents(path, handler));
    }
    EXPECT_EQ(xml::ParseFile(Scratch("missing.xml")), nullptr);
    // The path is the scratch folder itself, which is there but is no file.
    EXPECT_FALSE(xml::ParseFileEvents(Scratch(), handler));
}

// Shows how far a streaming read came before it was refused. The counts are not reset between
// reads, so a test that compares them needs a fresh handler.
struct CountingHandler : xercesc::DefaultHandler {
    void startElement(const XMLCh*, const XMLCh*, const XMLCh*, const xercesc::Attributes&) override { ++starts; }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { ++ends; }
    int starts = 0;
    int ends = 0;
};

TEST_F(Xml, BothReadersRefuseTheSameDepth) {
    const auto nested = [](int depth) { return Repeated("<a>", depth) + Repeated("</a>", depth); };
    std::string error;
    for (const int depth : {xml::kMaxElementDepth, xml::kMaxElementDepth + 1}) {
        SCOPED_TRACE(depth);
        const bool allowed = depth <= xml::kMaxElementDepth;
        const std::string bytes = nested(depth);
        const platform::SystemPath path = WriteFile(Scratch("deep.xml"), bytes);
        error.clear();
        EXPECT_EQ(xml::ParseBytes(bytes, "deep", &error) != nullptr, allowed);
        EXPECT_EQ(error, allowed ? "" : "the elements are nested too deeply");
        CountingHandler handler;
        // Cleared so that the first reader's message cannot pass for the second one's.
        error.clear();
        EXPECT_EQ(xml::ParseFileEvents(path, handler, &error), allowed);
        EXPECT_EQ(error, allowed ? "" : "the elements are nested too deeply");
        // The element that goes too deep is refused before its start reaches the handler. With a
        // limit of 3, four nested elements give three starts, and no end, because none was closed
        // by then.
        EXPECT_EQ(handler.starts, xml::kMaxElementDepth);
        EXPECT_EQ(handler.ends, allowed ? depth : 0);
    }
}

TEST_F(Xml, TheStreamingReaderCountsTheNamespaceDeclarationsInForce) {
    // declaring(3, 2) gives xmlns:p3='urn:3' xmlns:p4='urn:4'. The starting number keeps the
    // prefixes of an inner element apart from those of the outer one.
    const auto declaring = [](int from, int count) {
        std::string text;
        for (int i = from; i < from + count; ++i)
            text += fmt::format(" xmlns:p{}='urn:{}'", i, i);
        return text;
    };
    const int most = xml::kMaxNamespaceDeclarations;
    // The first file has most - 1 declarations on r and one on a, just the bound; the second has
    // one more. In the third, two siblings declare the full number each: what the first declared
    // ends with it, so the two never add up.
    const struct {
        std::string text;
        bool read;
    } declarations[] = {
        {"<r" + declaring(0, most - 1) + "><a" + declaring(most, 1) + "/></r>", true},
        {"<r" + declaring(0, most - 1) + "><a" + declaring(most, 2) + "/></r>", false},
        {"<r><a" + declaring(0, most) + "/><a" + declaring(0, most) + "/></r>", true},
    };
    for (const auto& c : declarations) {
        CountingHandler handler;
        std::string error;
        EXPECT_EQ(xml::ParseFileEvents(WriteFile(Scratch("ns.xml"), c.text), handler, &error), c.read) << c.text;
        EXPECT_EQ(error, c.read ? "" : "the file declares too many namespaces");
    }
}

TEST_F(Xml, BothReadersLimitDifferentNamesButNotLength) {
    // Element and attribute names count alike, each once however often it is used.
    const auto named = [](int names) {
        std::string text = "<r";
        // The total includes r itself. For 7 names: r, a1 to a3, and e1 to e3, as i stays below 7
        // - 3. The second e inside each element and the repeated a1 add nothing.
        const int attributes = names / 2;
        for (int i = 1; i <= attributes; ++i)
            text += fmt::format(" a{}='{}'", i, i);
        text += ">";
        for (int i = 1; i < names - attributes; ++i)
            text += fmt::format("<e{0} a1='x'><e{0}/></e{0}>", i);
        return text + "</r>";
    };
    std::string error;
    const xml::Document many = xml::ParseBytes(named(xml::kMaxDistinctNames), "names", &error);
    ASSERT_NE(many, nullptr) << error;
    EXPECT_EQ(many->getDocumentElement()->getAttributes()->getLength(), xml::kMaxDistinctNames / 2u);
    EXPECT_EQ(xml::ParseBytes(named(xml::kMaxDistinctNames + 1), "names", &error), nullptr);
    EXPECT_EQ(error, "the document has too many different names");
    EXPECT_EQ(m_builder->parseURI(WriteFile(Scratch("names.xml"), named(xml::kMaxDistinctNames + 1)).c_str()), nullptr);
    // The streaming reader keeps every name it meets too, whatever its handler keeps.
    CountingHandler counted;
    EXPECT_TRUE(xml::ParseBytesEvents(named(xml::kMaxDistinctNames), counted, "names", &error)) << error;
    EXPECT_FALSE(
        xml::ParseFileEvents(WriteFile(Scratch("names.xml"), named(xml::kMaxDistinctNames + 1)), counted, &error));
    EXPECT_EQ(error, "the document has too many different names");

    // Has 20000 children but only the names r, a and b, so size alone is no reason to refuse. The
    // DOCTYPE declares nothing and &lt; is built into XML, so both are accepted.
    const platform::SystemPath path =
        WriteFile(Scratch("wide.xml"), "<!DOCTYPE r><r>" + Repeated("<a/><b>&lt;</b>", 10000) + "</r>");
    const xml::Document wide = xml::ParseFile(path);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getDocumentElement()->getChildElementCount(), 20000u);
    xercesc::DefaultHandler handler;
    EXPECT_TRUE(xml::ParseFileEvents(path, handler));
}

TEST_F(Xml, TheDocumentReaderHoldsADocumentToItsNodeBound) {
    // Elements, attributes, texts, CDATA sections, comments and instructions count one each; a long text with
    // entities reaches the parser in pieces and is still one node.
    const std::string text =
        "<r a='1' b='2'>" + Repeated("text &amp; ", 20000) + Repeated("<![CDATA[x]]>t", 2) + "<!--c--><?p d?><e/></r>";
    // r and e, two attributes, the long text, two CDATA sections with a text after each, the
    // comment and the instruction: 2 + 2 + 1 + 4 + 1 + 1.
    constexpr std::size_t kNodes = 11;
    const platform::SystemPath path = WriteFile(Scratch("nodes.xml"), text);
    for (const std::size_t bound : {kNodes, kNodes - 1}) {
        SCOPED_TRACE(bound);
        std::string error;
        const xml::Document bytes = xml::ParseBytes(text, "nodes", &error, bound);
        EXPECT_EQ(bytes != nullptr, bound == kNodes);
        EXPECT_EQ(error, bound == kNodes ? "" : "the document has more nodes than it may");
        EXPECT_EQ(xml::ParseFile(path, nullptr, bound) != nullptr, bound == kNodes);
    }
    // 200001 nodes are still read when the caller names no bound.
    EXPECT_NE(xml::ParseBytes("<r>" + Repeated("<a/>", 200000) + "</r>"), nullptr);
}

TEST_F(Xml, ALocationIsReadWithinItsBoundsWhereverItLies) {
    const std::string text = "<r>" + Repeated("<a/>", 99) + "</r>"; // 100 nodes
    TestHttpServer server;
    server.Serve("/doc.xml", {200, text, {}, 0});
    server.Serve("/moved.xml", {302, "", server.Url("/doc.xml"), 0});
    // The body would parse; the status alone decides.
    server.Serve("/missing.xml", {404, text, {}, 0});
    server.Serve("/huge.xml", {200, text, {}, 0});
    // Announces 2^40 bytes for a body that would fit, so the refusal below comes from the
    // announced length.
    server.AnnounceLength("/huge.xml", std::uint64_t{1} << 40);
    const std::string file = WriteFile(Scratch("doc with space.xml"), text).string();
    // The text is 3 + 99 * 4 + 4 = 403 bytes. The first bounds are met exactly; the others are one
    // short in a single measure, so the message tells which bound was hit.
    const xml::Bounds fits{text.size(), 100}, fewerNodes{text.size(), 99}, fewerBytes{text.size() - 1, 100};
    // The plain path keeps its space, while the file location has it as %20. That the latter is
    // refused for its nodes shows that the file was found.
    const struct {
        std::string uri;
        xml::Bounds bounds;
        std::string refusal; ///< Empty: read.
    } cases[] = {
        {server.Url("/doc.xml"), fits, ""},
        {server.Url("/moved.xml"), fits, ""},
        {server.Url("/doc.xml"), fewerNodes, "the document has more nodes than it may"},
        {server.Url("/doc.xml"), fewerBytes, fmt::format("the answer is larger than {} bytes", text.size() - 1)},
        {server.Url("/huge.xml"), fits, fmt::format("the answer is larger than {} bytes", text.size())},
        {server.Url("/missing.xml"), fits, "the server answered 404"},
        {file, fits, ""},
        {file, fewerBytes, fmt::format("the file has more than {} bytes", text.size() - 1)},
        {"file://" + platform::ReplaceAll(file, " ", "%20"), fewerNodes, "the document has more nodes than it may"},
        {"ftp://127.0.0.1/doc.xml", fits, "only files and http or https locations are read"},
    };
    for (const auto& c : cases) {
        std::string error;
        const xml::Document document = xml::ParseUri(c.uri, &error, c.bounds);
        EXPECT_EQ(document != nullptr, c.refusal.empty()) << c.uri;
        EXPECT_EQ(error, c.refusal) << c.uri;
    }
    // The host's parser takes what a project file may hold.
    EXPECT_NE(m_builder->parseURI(server.Url("/moved.xml").c_str()), nullptr);
    EXPECT_EQ(m_builder->parseURI(server.Url("/huge.xml").c_str()), nullptr);
}

TEST_F(Xml, AnEventHandlerCanStopBeforeTheFileGoesWrong) {
    // Even as a SAXException it has to reach the caller, although the reader answers malformed
    // files with false.
    struct Enough : xercesc::SAXException {};
    struct : xercesc::DefaultHandler {
        void endElement(const XMLCh*, const XMLCh* localName, const XMLCh*) override {
            if (xml::ToUtf8(localName) == "env")
                throw Enough();
        }
    } handler;
    // The file breaks off inside a tag after env. Reading on would end in false, so the throw
    // shows that parsing stopped at env.
    EXPECT_THROW(xml::ParseFileEvents(WriteFile(Scratch("a.xml"), "<r><env/><cut"), handler), Enough);
    EXPECT_TRUE(xml::ParseFileEvents(WriteFile(Scratch("a.xml"), "<r><other/></r>"), handler));
}

} // namespace
} // namespace ovbase
