// The element tree, its reference trace and the XML writer; xmllint reads back what it writes.
#include "LMSmartPtr.h"
#include "OXmlStream.h"
#include "XmlElement.h"

#include <AdDiagnostic.h>

#include "testing/file_size_limit.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <lumarc/text.h>

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using lumarc::testing::MakeScratchDir;
using lumarc::testing::ReadFile;
using lumarc::testing::RunProcess;
using lumarc::testing::WriteFile;

namespace {

// Every name in a folder, hidden ones too, sorted.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *listing = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Wide(const std::string &s) { return lumarc::text::FromUtf8(s); }

TEST(XmlElementTest, TreeKeepsOrderAndReplacesAttributesInPlace) {
    LMSmartPtr<XmlElement> root(new XmlElement(L"Database"));
    root->SetAttribute(L"name", L"SAMPL", 1);
    root->SetAttribute(L"format", L"1", 1);
    root->SetAttribute(L"name", L"OTHER", 1);
    XmlElement *a = root->AddSubElement(L"Table");
    XmlElement *b = root->AddSubElement(L"Table");
    root->AddSubElement(L"Other");
    b->SetAttribute(L"name", L"B", 1);

    EXPECT_EQ(root->GetNumberofAttributes(), 2);
    EXPECT_EQ(root->GetAttribute(0).first, CString(L"name"));
    EXPECT_EQ(root->GetAttributeByName(L"name"), CString(L"OTHER"));
    EXPECT_EQ(root->GetAttributeByName(L"missing"), CString(L""));
    EXPECT_EQ(root->GetNumberofSubElements(), 3);
    EXPECT_EQ(root->GetSubElement(0), a);
    EXPECT_EQ(root->GetSubElement(L"Table"), a);
    EXPECT_EQ(root->GetSubElement(L"Other"), root->GetSubElement(2));
    EXPECT_EQ(root->GetSubElement(3), nullptr);
    EXPECT_EQ(root->GetSubElement(-1), nullptr);
    EXPECT_EQ(root->GetSubElement(L"None"), nullptr);
}

TEST(LMSmartPtrTest, TracesEveryReferenceUnderCategory36) {
    std::vector<CString> lines;
    AdDiagnostic::SetRecorder([&](const CString &line) { lines.push_back(line); });
    int saved = AdDiagnostic::m_DiagnosticFlags[36];
    AdDiagnostic::m_DiagnosticFlags[36] = 1;
    {
        LMSmartPtr<XmlElement> first(new XmlElement(L"x"));
        LMSmartPtr<XmlElement> second = first;
        second = nullptr;
    }
    AdDiagnostic::m_DiagnosticFlags[36] = saved;
    AdDiagnostic::SetRecorder({});
    ASSERT_EQ(lines.size(), 4u);
    std::wstring added = static_cast<const wchar_t *>(lines[1]);
    std::wstring dropped = static_cast<const wchar_t *>(lines[3]);
    EXPECT_NE(added.find(L"Refs"), std::wstring::npos);
    EXPECT_NE(added.find(L"XmlElement@0x"), std::wstring::npos) << added;
    EXPECT_EQ(added.substr(added.size() - 2), L"+2");
    EXPECT_EQ(dropped.substr(dropped.size() - 2), L"-0");
}

// Writes the tree to a file and has xmllint read it back in canonical form.
std::string WriteAndCanonicalise(XmlElement &root, int safe, std::string *raw = nullptr) {
    std::string path = MakeScratchDir("xml") + "/out.xml";
    {
        OXmlStream stream(Wide(path).c_str(), -1, 1);
        EXPECT_TRUE(stream.is_open());
        stream.DoXmlSafeCC(safe);
        stream << root;
    }
    if (raw)
        *raw = ReadFile(path);
    auto result = RunProcess({"xmllint", "--c14n", path});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

TEST(OXmlStreamTest, DocumentIsWellFormedWithEveryHardCharacterEscaped) {
    LMSmartPtr<XmlElement> root(new XmlElement(L"Database"));
    root->SetAttribute(L"name", L"a<b>&\"c\"", 1);
    XmlElement *c = root->AddSubElement(L"char");
    c->SetAttribute(L"symbol", L"\u00e9\U0001F600\u20ac", 1);
    c->SetAttribute(L"ctl", std::wstring(L"t\tn\nb\x01z\xFFFE").c_str(), 1);

    std::string raw;
    std::string canonical = WriteAndCanonicalise(*root, 0, &raw);
    EXPECT_EQ(raw.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(canonical.find("name=\"a&lt;b>&amp;&quot;c&quot;\""), std::string::npos) << canonical;
    EXPECT_NE(canonical.find("symbol=\"\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac\""), std::string::npos)
        << canonical;
    // Tab and line feed survive in the attribute; the controls XML cannot hold became U+FFFD.
    EXPECT_NE(canonical.find("ctl=\"t&#x9;n&#xA;b\xef\xbf\xbdz\xef\xbf\xbd\""), std::string::npos)
        << canonical;
}

TEST(OXmlStreamTest, CreateNewRefusesAnExistingFileOrLink) {
    std::string dir = MakeScratchDir("excl");
    std::string existing = dir + "/exists.xml";
    WriteFile(existing, "keep");
    std::string link = dir + "/link.xml";
    ASSERT_EQ(::symlink((dir + "/nowhere.xml").c_str(), link.c_str()), 0);

    OXmlStream refused(Wide(existing).c_str(), -1, 1, OXmlStream::kCreateNew);
    EXPECT_FALSE(refused.is_open());
    OXmlStream viaLink(Wide(link).c_str(), -1, 1, OXmlStream::kCreateNew);
    EXPECT_FALSE(viaLink.is_open());
    EXPECT_EQ(ReadFile(existing), "keep");
    EXPECT_NE(::access((dir + "/nowhere.xml").c_str(), F_OK), 0);

    OXmlStream fresh(Wide(dir + "/new.xml").c_str(), -1, 1, OXmlStream::kCreateNew);
    EXPECT_TRUE(fresh.is_open());
    OXmlStream overwrite(Wide(existing).c_str());
    EXPECT_TRUE(overwrite.is_open());
    overwrite << CString(L"<x/>");
    overwrite.Close();
    EXPECT_EQ(ReadFile(existing), "<x/>");
    EXPECT_EQ(overwrite.error(), 0);
    EXPECT_EQ(refused.error(), EEXIST);
}

TEST(OXmlStreamTest, TheFirstFailureOfOpeningWritingOrClosingIsKept) {
    std::string dir = MakeScratchDir("failing");
    OXmlStream missing(Wide(dir + "/no/such/folder.xml").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.error(), ENOENT);
    // Only a file is written: a device in its place is refused before anything is.
    OXmlStream device(L"/dev/full");
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(device.error(), EPERM);

    // A disk with no more room: the buffered text fails at the latest when it is closed, the
    // failure is still there afterwards, and the file before it stays as it was, with nothing
    // beside it.
    const std::string report = dir + "/report.xml";
    WriteFile(report, "<old/>");
    OXmlStream full(Wide(report).c_str());
    ASSERT_TRUE(full.is_open());
    EXPECT_EQ(full.error(), 0);
    {
        lumarc::testing::FileSizeLimit limit(4);
        full << CString(L"<report>a report longer than the disk has room for</report>");
        full.Close();
    }
    EXPECT_EQ(full.error(), EFBIG);
    EXPECT_EQ(ReadFile(report), "<old/>");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"report.xml"});
}

// Written through the one writer: while the stream is open the name holds the file before it,
// whole; the new one takes its place when the stream is closed.
TEST(OXmlStreamTest, TheFileTakesItsPlaceWholeWhenTheStreamIsClosed) {
    const std::string dir = MakeScratchDir("replacing");
    const std::string report = dir + "/report.xml";
    WriteFile(report, "<old/>");
    OXmlStream stream(Wide(report).c_str());
    ASSERT_TRUE(stream.is_open());
    stream << CString(L"<new>");
    EXPECT_EQ(ReadFile(report), "<old/>");
    stream << CString(L"</new>");
    stream.Close();
    EXPECT_EQ(stream.error(), 0);
    EXPECT_EQ(ReadFile(report), "<new></new>");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"report.xml"});
}

} // namespace
