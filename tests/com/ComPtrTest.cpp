/*
 * Follows one CountingObject through the ways a ComPtr can gain, share, move or give up a
 * reference, checking the object's own count along the way. The inner scope makes the remaining
 * owners release before the destroyed flag is read.
 */
#include <gtest/gtest.h>

#include <utility>

#include "CountingObject.h"
#include "notar2/com/Unknown.h"

namespace notar2::com {
namespace {

using test::CountingObject;

TEST(ComPtrTest, HoldsOneReferencePerOwner) {
    bool destroyed = false;
    auto* object = new CountingObject(&destroyed);
    {
        ComPtr<IDispatch> first;
        first.attach(object);  // adopts the creator's reference
        EXPECT_EQ(object->references(), 1u);

        ComPtr<IDispatch> second(first);
        EXPECT_EQ(object->references(), 2u);
        ComPtr<IDispatch> third(std::move(second));
        EXPECT_FALSE(second);
        EXPECT_EQ(object->references(), 2u);

        third = first;
        // Taking first's reference and dropping the one third held cancel out, so the count stays
        // 2.
        EXPECT_EQ(object->references(), 2u);
        third = third;
        EXPECT_EQ(object->references(), 2u);

        ComPtr<IUnknown> unknown;
        ASSERT_EQ(first.queryInterface(IID_IUnknown, unknown), S_OK);
        EXPECT_EQ(object->references(), 3u);
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(first.queryInterface(IID_IClassFactory, factory), E_NOINTERFACE);
        EXPECT_FALSE(factory);

        ComPtr<IDispatch> raw(object);  // shares: takes a reference of its own
        EXPECT_EQ(object->references(), 4u);
        unsigned int count = 1;
        EXPECT_EQ(raw->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 0u);

        IDispatch* detached = raw.detach();
        EXPECT_FALSE(raw);
        // Detaching empties raw without releasing, so its reference now belongs to the bare
        // pointer until put() hands it back.
        EXPECT_EQ(object->references(), 4u);
        *raw.put() = detached;  // an out-parameter filled by a callee
        EXPECT_EQ(object->references(), 4u);

        third = nullptr;
        // Left are first, unknown and raw.
        EXPECT_EQ(object->references(), 3u);
        EXPECT_FALSE(destroyed);
    }
    // The object is gone here, so only the flag may be read.
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace notar2::com
