/*
 * Checks how an instrument's key becomes a product object. Create chooses a class by code and, for
 * some codes, by firmware version, build or variant; it answers 0 with a product, 1 when no model
 * fits the code or variant, and 2 when the firmware is too old. SetProduct gives the same answers
 * but stores the outcome as the current product, which is shared state, and falls back to a
 * generic product on refusal. The version ranges and display products need the code alone.
 */
#include "Product/CProductFactory.h"

#include "FileStream/Convert.h"
#include "Product/CProductBase.h"
#include "Product/SPartition.h"

#include <gtest/gtest.h>

using namespace Ostrel::Product;

namespace
{
struct SCreateCase
{
    SProductKey key;
    int result;
    // Null marks a row that must be refused and yield no product.
    const char* name;    // display name of the chosen class
    // Three classes are called "Vokra Movar"; only 500, 400 or 312 shows which one was made. It is
    // no promise of a version test: code 5 with firmware 0 still gets its class with minimum 200.
    uint32_t minVersion; // tells the generations of one name apart
};
} // namespace

TEST(ProductFactory, ChoosesTheModelByCodeAndFirmware)
{
    // Versions are in hundredths, and each cascade is tried on both sides of its limits: 499 falls
    // through to the 400 class, 311 is below the last limit and gives 2. Development firmware is
    // version 1 with build 1; version 1 with build 2 counts as merely old. The variant is compared
    // in full: 0x10001 is refused although its low 16 bits equal the accepted variant 1.
    const SCreateCase cases[] = {
        // Movar cascade: 5.00, 4.00, 3.12; development firmware takes the newest.
        {{3, 500, 7, 5, 0}, 0, "Vokra Movar", 500},
        {{3, 499, 7, 5, 0}, 0, "Vokra Movar", 400},
        {{3, 400, 7, 5, 0}, 0, "Vokra Movar", 400},
        {{3, 399, 7, 5, 0}, 0, "Vokra Movar", 312},
        {{3, 312, 7, 5, 0}, 0, "Vokra Movar", 312},
        {{3, 311, 7, 5, 0}, 2, nullptr, 0},
        {{3, 1, 1, 5, 0}, 0, "Vokra Movar", 500},
        {{3, 1, 2, 5, 0}, 2, nullptr, 0},
        // Movar XT cascade: 5.50, 4.00.
        {{8, 550, 0, 5, 0}, 0, "Vokra Movar XT", 550},
        {{8, 549, 0, 5, 0}, 0, "Vokra Movar XT", 400},
        {{8, 400, 0, 5, 0}, 0, "Vokra Movar XT", 400},
        {{8, 399, 0, 5, 0}, 2, nullptr, 0},
        {{8, 1, 1, 5, 0}, 0, "Vokra Movar XT", 550},
        // Lumeo 3 cascade: 2.50, 1.00.
        {{7, 250, 0, 5, 0}, 0, "Vokra Lumeo 3", 250},
        {{7, 249, 0, 5, 0}, 0, "Vokra Lumeo 3", 100},
        {{7, 100, 0, 5, 0}, 0, "Vokra Lumeo 3", 100},
        {{7, 99, 0, 5, 0}, 2, nullptr, 0},
        {{7, 1, 1, 5, 0}, 0, "Vokra Lumeo 3", 250},
        // Tarsi 2: one version test.
        {{34, 100, 0, 7, 3}, 0, "Vokra Tarsi 2", 100},
        {{34, 99, 5, 7, 3}, 2, nullptr, 0},
        {{34, 1, 1, 7, 3}, 0, "Vokra Tarsi 2", 100},
        // Lumeo 4 by variant.
        {{35, 100, 0, 7, 0}, 1, nullptr, 0},
        {{35, 100, 0, 7, 1}, 0, "Vokra Lumeo 4", 100},
        {{35, 100, 0, 7, 3}, 0, "Vokra Lumeo 4", 100},
        {{35, 100, 0, 7, 4}, 1, nullptr, 0},
        {{35, 100, 0, 7, 0x10001}, 1, nullptr, 0},
        // No version test.
        {{5, 0, 0, 3, 0}, 0, "Vokra Brisca", 200},
        {{9, 0, 0, 3, 0}, 0, "Vokra Z7", 100},
        {{11, 0, 0, 3, 0}, 0, "Vokra Lumeo 3 RT", 100},
        {{12, 0, 0, 3, 0}, 0, "Vokra Z7D", 100},
        {{32, 0, 0, 3, 0}, 0, "Vokra Tarsi", 100},
        {{33, 7, 9, 6, 2}, 0, "Vokra Movar 2", 100},
        {{39, 0, 0, 3, 0}, 0, "Vokra Lumeo 5", 100},
        {{40, 0, 0, 3, 0}, 0, "Vokra Tarsi 3", 1},
        // Codes without a model.
        {{6, 500, 0, 5, 0}, 1, nullptr, 0},
        {{0, 500, 0, 5, 0}, 1, nullptr, 0},
    };
    for (const SCreateCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.key.code << " os " << c.key.osVersion << " build "
                                        << c.key.build << " variant " << c.key.variant);
        // A new pointer for each row, so that the null check after a refusal cannot be met or
        // spoilt by the row before.
        std::unique_ptr<CProductBase> product;
        ASSERT_EQ(c.result, CProductFactory::Create(c.key, product));
        if (!c.name)
        {
            EXPECT_EQ(nullptr, product);
            continue;
        }
        ASSERT_NE(nullptr, product);
        EXPECT_EQ(c.name, product->GetName());
        EXPECT_EQ(c.minVersion, product->GetMinVersion());
    }
}

TEST(ProductFactory, RefusedInstrumentLeavesTheGenericProduct)
{
    // A real model goes in first, so the refusals below have something to replace.
    ASSERT_EQ(0, CProductFactory::SetProduct({33, 200, 0, 7, 1}));
    EXPECT_EQ(33u, CProductFactory::GetProductType());
    EXPECT_EQ("Vokra Movar 2", CProductFactory::GetProduct()->GetName());

    EXPECT_EQ(2, CProductFactory::SetProduct({3, 311, 7, 5, 0}));
    // The type keeps the refused code, so the instrument can still be told apart although its
    // product is the generic one.
    EXPECT_EQ(3u, CProductFactory::GetProductType());
    CProductBase* product = CProductFactory::GetProduct();
    ASSERT_NE(nullptr, product);
    EXPECT_EQ("Generic", product->GetName());
    EXPECT_TRUE(product->GetPartitions().empty());
    EXPECT_TRUE(product->GetCategories().empty());
    EXPECT_EQ(0, product->GetLowestKey());
    EXPECT_EQ(0, product->GetHighestKey());
    EXPECT_TRUE(product->GetBackupExtension().empty());
    // The partition list is empty, yet asking for a partition by name gives a hidden one rather
    // than null, so the result can be used without a test.
    EXPECT_TRUE(product->GetPartition("Piano")->m_hidden);
    int32_t bank = 0, location = 0;
    EXPECT_EQ(1, product->GetConverter()->Convert("vpno", 1, 6, 9, bank, location));

    EXPECT_EQ(1, CProductFactory::SetProduct({6, 100, 0, 5, 0}));
    EXPECT_EQ(6u, CProductFactory::GetProductType());
    EXPECT_EQ("Generic", CProductFactory::GetProduct()->GetName());
}

TEST(ProductFactory, VersionRangesForTheAboutBox)
{
    // The minimum is that of the oldest class of a code: 312 for code 3, not the 500 of its
    // newest.
    const struct
    {
        uint32_t code;
        int result;
        uint32_t min;
        uint32_t recommended;
    } cases[] = {
        {3, 0, 312, 504}, {7, 0, 100, 312}, {8, 0, 400, 604},  {35, 0, 100, 120}, {33, 0, 100, 210},
        {40, 0, 1, 100},  {5, 0, 200, 214}, {34, 0, 100, 120}, {6, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        uint32_t min = 0, recommended = 0;
        EXPECT_EQ(c.result, CProductFactory::GetVersionRange(c.code, min, recommended));
        // Both functions must agree: known is true exactly when the result is 0. For code 6 the
        // output values are left unchecked.
        EXPECT_EQ(c.result == 0, CProductFactory::IsVersionRangeKnown(c.code, min, recommended));
        if (c.result == 0)
        {
            EXPECT_EQ(c.min, min);
            EXPECT_EQ(c.recommended, recommended);
        }
    }
}

TEST(ProductFactory, DisplayProductsAreTheNewestClass)
{
    auto movar = CProductFactory::CreateForDisplay(3);
    ASSERT_NE(nullptr, movar);
    EXPECT_EQ(500u, movar->GetMinVersion());
    // No variant is given here, yet code 35 gets a product, while Create refuses it with variant
    // 0.
    auto lumeo4 = CProductFactory::CreateForDisplay(35);
    ASSERT_NE(nullptr, lumeo4);
    EXPECT_EQ("vl4db", lumeo4->GetBackupExtension());
    EXPECT_EQ(nullptr, CProductFactory::CreateForDisplay(6));
}
