/*
 * Builds a delete over a table scan for three storage kinds and checks that asking
 * makeOperatorTranslator for its translator raises FeatureNotSupported with the exact message
 * expected. No code is run: the refusal has to come while the translator is being made.
 */
#include "cts/codegen/algebra/DeleteTranslator.hpp"
#include "TableTestSupport.hpp"
#include "TranslatorTestSupport.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/Delete.hpp"
#include "cts/codegen/algebra/TranslatorFactory.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace deletetranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
using talvo::translatortest::caught;
//---------------------------------------------------------------------------
TEST(DeleteTranslator, AFormatWithoutDeletesIsRefusedNamingItsStorage) {
    struct Case {
        uint32_t storageKind;
        const char* message;
    };
    // Kind 0 is refused with wording about deletes, while kinds 2 and 4 are refused as storages
    // altogether, so the message shows which refusal was hit.
    const Case cases[] = {{0, "deletes not implemented for storage mapped"}, {2, "storage stream not supported"}, {4, "storage paged not supported"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TableDatabase database;
        uint32_t slot = database.createTableOfKind("t", c.storageKind);
        // The delete takes over the scan, hence the release into an OperatorPtr; the constant
        // bigint 0 is its only expression.
        Delete target(OperatorPtr(database.scanOf(slot).release()), make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 0)), TableDatabase::idOf(slot));
        CodeGen codegen;
        CompilationContext context(codegen, nullptr, false);
        Pipeline pipeline(nullptr, 0, nullptr);
        EXPECT_EQ(caught([&] { makeOperatorTranslator(context, &target, &pipeline, IUSet()); }), make_pair(sqlstate::FeatureNotSupported, string(c.message)));
        // A refused translator must not stay registered as under construction after the exception
        // has left makeOperatorTranslator.
        EXPECT_TRUE(context.translatorsUnderConstruction.empty());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
