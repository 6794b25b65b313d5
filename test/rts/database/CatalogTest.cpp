#include "rts/database/Catalog.hpp"
#include "infra/osdep/InputStream.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The document of a catalog
string documentOf(const Catalog& catalog) {
    StringOutputStream out;
    JSONWriter writer(out);
    catalog.writeJson(writer);
    return out.take();
}
/// Reads a document into a new catalog
void readInto(Catalog& catalog, const string& text) {
    StringInputStream in(text);
    JSONDocument document;
    ASSERT_TRUE(document.parse(in)) << text;
    catalog.readJson(document.root());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Catalog, DocumentRoundTrips) {
    Catalog empty;
    empty.createDefaults();
    EXPECT_EQ(documentOf(empty), "{\"referenceBulkLoadEpoch\":18446744073709551615}");
    Catalog catalog;
    catalog.setReferenceEpoch(42);
    Catalog copy;
    readInto(copy, documentOf(catalog));
    EXPECT_EQ(copy.getReferenceEpoch(), 42u);
    copy.resetReference();
    EXPECT_EQ(copy.getReferenceEpoch(), Catalog::noReference);
}
//---------------------------------------------------------------------------
TEST(Catalog, MalformedDocumentsAreRejected) {
    struct Case {
        const char* document;
        const char* message;
    };
    const Case cases[] = {
        {"[]", "object expected"},
        {"{}", "unknown entry"},
        {"{\"referenceBulkLoadEpoch\": \"x\"}", "number expected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.document);
        Catalog catalog;
        try {
            readInto(catalog, c.document);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000");
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
