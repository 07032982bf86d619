/*
 * Checks the growable arrays behind a proxy list, from the bare reservation up to whole entries. A
 * caller starts with a null array and capacity 0 and passes both by address to each call, because
 * growing can replace the block. Strings are stored as copies that the array owns until it is
 * freed. A ProxyList holds two such arrays, hosts and ports, where equal indexes belong to one
 * entry.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "Common/ProxyList.h"

TEST(StringList, ReserveDoublesFromOne)
{
    // Capacity doubles until inUse + toAdd fits: 2 in use plus 5 needs 7, so 2 goes to 4, then 8.
    // From 0 it starts at 1 and reaches 16 for 9.
    struct Case {
        uint32_t capacity, inUse, toAdd, newCapacity;
    } cases[] = {
        {0, 0, 1, 1},                /* empty list */
        {4, 4, 1, 8},                /* full list */
        {4, 2, 1, 4},                /* room left: unchanged */
        {4, 3, 1, 4},  {2, 2, 5, 8}, /* one doubling is not enough */
        {0, 0, 9, 16}, {1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        uint32_t capacity = c.capacity;
        int* array = capacity ? static_cast<int*>(calloc(capacity, sizeof(int))) : nullptr;
        for (uint32_t i = 0; i < c.inUse; i++)
            array[i] = static_cast<int>(100 + i);
        int* before = array;
        // An int** does not convert to void**, so the pointer goes through a void* and is read
        // back after the call, which may have moved the block.
        void* block = array;
        ASSERT_EQ(1, ReserveStringList(c.toAdd, c.inUse, sizeof(int), &block, &capacity));
        array = static_cast<int*>(block);
        EXPECT_EQ(c.newCapacity, capacity) << c.capacity << " " << c.inUse << " " << c.toAdd;
        if (c.newCapacity == c.capacity) {
            EXPECT_EQ(before, array);
        }
        for (uint32_t i = 0; i < c.inUse; i++)
            EXPECT_EQ((int)(100 + i), array[i]);
        for (uint32_t i = c.inUse; i < capacity && c.newCapacity != c.capacity; i++)
            EXPECT_EQ(0, array[i]) << "new room is zero-filled";
        free(array);
    }
}

// UINT32_MAX + 1 wraps to 0 in 32 bits and would seem to fit an empty array; the call must fail
// and leave both outputs as they were.
TEST(StringList, ReserveRefusesSizesBeyondThirtyTwoBits)
{
    uint32_t capacity = 0;
    void* array = nullptr;
    EXPECT_EQ(0, ReserveStringList(UINT32_MAX, 1, sizeof(char*), &array, &capacity));
    EXPECT_EQ(0u, capacity);
    EXPECT_EQ(nullptr, array);
}

TEST(StringList, SetCopiesAndAllowsNull)
{
    char** array = nullptr;
    uint32_t capacity = 0;
    char text[] = "proxy1";
    ASSERT_EQ(1, SetStringList(text, 0, &array, &capacity));
    text[0] = 'X';
    EXPECT_STREQ("proxy1", array[0]) << "the list keeps its own copy";
    ASSERT_EQ(1, SetStringList(nullptr, 1, &array, &capacity));
    EXPECT_EQ(nullptr, array[1]);
    ASSERT_EQ(1, SetStringList("p3", 2, &array, &capacity));
    EXPECT_EQ(4u, capacity);
    /* An index far beyond the end still gets its room. */
    ASSERT_EQ(1, SetStringList("far", 9, &array, &capacity));
    // Index 9 needs 10 slots, so 4 doubles to 8 and then to 16.
    EXPECT_EQ(16u, capacity);
    EXPECT_STREQ("p3", array[2]);
    // Skipped slots must be null, because FreeStringList is told below that 10 entries are in use.
    EXPECT_EQ(nullptr, array[5]);
    EXPECT_STREQ("far", array[9]);
    FreeStringList(10, array);
}

TEST(StringList, FreeTakesNullArraysAndEmptyLists)
{
    FreeStringList(0, nullptr);
    FreeStringList(5, nullptr);
    char** array = nullptr;
    uint32_t capacity = 0;
    ASSERT_EQ(1, SetStringList("only", 0, &array, &capacity));
    free(array[0]);
    /* inUse 0 releases the array alone (the entry was released above). */
    FreeStringList(0, array);
}

TEST(ProxyList, AppendsEntriesInOrder)
{
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    ASSERT_EQ(1, AppendProxyEntry(&list, "p1", "3128"));
    ASSERT_EQ(1, AppendProxyEntry(&list, nullptr, nullptr));
    // A port inside the host text is not split off: both strings are stored as given.
    ASSERT_EQ(1, AppendProxyEntry(&list, "p2:8080", "80"));
    ASSERT_EQ(3u, list.count);
    EXPECT_STREQ("p1", list.hosts[0]);
    EXPECT_STREQ("3128", list.ports[0]);
    EXPECT_EQ(nullptr, list.hosts[1]);
    EXPECT_EQ(nullptr, list.ports[1]);
    EXPECT_STREQ("p2:8080", list.hosts[2]);
    EXPECT_STREQ("80", list.ports[2]);
    EXPECT_GE(list.hostsCapacity, 3u);
    EXPECT_GE(list.portsCapacity, 3u);

    FreeProxyList(&list);
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.hosts);
    EXPECT_EQ(nullptr, list.ports);
    FreeProxyList(&list); /* an emptied list may be freed again */
}
