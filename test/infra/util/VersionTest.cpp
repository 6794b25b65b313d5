#include "infra/util/Version.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace versiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The lines of a text that ends with a line break
vector<string> splitLines(const string& text)
{
    vector<string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    EXPECT_EQ(begin, text.size()) << "the text does not end with a line break";
    return lines;
}
//---------------------------------------------------------------------------
bool isBuildIdentifier(const string& text)
{
    return text.size() == 9 && all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Version, PrintsTwoLines)
{
    StringOutputStream out;
    printVersion(out);
    auto lines = splitLines(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Talvo version " + string(buildIdentifier));
    EXPECT_TRUE(isBuildIdentifier(buildIdentifier)) << buildIdentifier;
    EXPECT_EQ(lines[1], "Copyright (c) 2026 The Talvo Authors");
}
//---------------------------------------------------------------------------
TEST(Version, LicenseBeginsWithVersionAndNotice)
{
    StringOutputStream version, out;
    printVersion(version);
    printLicense(out);
    const string& text = out.str();
    ASSERT_EQ(text.compare(0, version.str().size(), version.str()), 0);
    auto notice = text.substr(version.str().size());
    EXPECT_EQ(notice.rfind("\nTalvo is licensed under the Apache License, Version 2.0.", 0), 0u) << notice.substr(0, 100);
    // The notice's last line, then the block that begins with a line break and the first section
    EXPECT_NE(text.find("Their license texts follow.\n\nLLVM\n====\n\n"), string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');
}
//---------------------------------------------------------------------------
TEST(Version, LicenseListsEveryLibraryInOrder)
{
    StringOutputStream out;
    printLicense(out);
    const string& text = out.str();
    auto lines = splitLines(text);

    const vector<string> libraries = {"LLVM", "Boost", "OpenSSL", "jemalloc", "tsl hopscotch-map"};
    vector<size_t> headings;
    for (auto& library : libraries) {
        SCOPED_TRACE(library);
        auto heading = find(lines.begin(), lines.end(), library);
        ASSERT_NE(heading, lines.end());
        size_t index = heading - lines.begin();
        ASSERT_LT(index + 3, lines.size());
        // Separated from the previous section by an empty line; underlined; the owners' notices
        EXPECT_EQ(lines[index - 1], "");
        EXPECT_NE(lines[index - 2], "");
        EXPECT_EQ(lines[index + 1], string(library.size(), '='));
        EXPECT_EQ(lines[index + 2], "");
        EXPECT_EQ(lines[index + 3].rfind("Copyright ", 0), 0u) << lines[index + 3];
        if (!headings.empty()) {
            EXPECT_GT(index, headings.back());
        }
        headings.push_back(index);
    }

    // The section of LLVM holds its exceptions and the Apache licence it refers to, each framed
    string frame(78, '=');
    auto llvm = text.find("\nLLVM\n");
    auto boost = text.find("\nBoost\n");
    auto apache = text.find("\n" + frame + "\nApache-2.0\n" + frame + "\n");
    EXPECT_LT(llvm, apache);
    EXPECT_LT(apache, boost);
    auto terms = text.find("TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION");
    EXPECT_LT(apache, terms);
    EXPECT_LT(terms, boost);

    // Boost contributes only its own licence, not the licences of every file
    EXPECT_NE(text.find("Boost Software License - Version 1.0"), string::npos);
    EXPECT_EQ(text.find("Files:"), string::npos);
    EXPECT_EQ(text.find("\n ."), string::npos);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
