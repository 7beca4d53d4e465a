// Arrays of timestamp and interval descriptors.
#include "vxlTestSupport.h"

#include <vector>

using VxlDateTimeArrayCalls = VxlEnvTest;

// Takes each type through allocation, use and release of an array of three. Setting a value in
// every member shows that each is a working descriptor and not merely a pointer that was filled
// in.
TEST_F(VxlDateTimeArrayCalls, AllocatesUsableDescriptorsAndFreesThemTogether)
{
    for (uint32_t type : {VXL_DTYPE_TIMESTAMP, VXL_DTYPE_TIMESTAMP_TZ, VXL_DTYPE_TIMESTAMP_LTZ,
                          VXL_DTYPE_INTERVAL_DS, VXL_DTYPE_INTERVAL_YM}) {
        SCOPED_TRACE(type);
        std::vector<void *> descriptors(3);
        ASSERT_EQ(VXLArrayDescriptorAlloc(env, descriptors.data(), type, 3), VXL_SUCCESS);
        for (void *descriptor : descriptors) {
            // The comparison relies on the numbering of the types: the timestamp types start at
            // VXL_DTYPE_TIMESTAMP and both interval types lie below it. 29 February is a valid
            // date here because 2024 is a leap year.
            const int status =
                type >= VXL_DTYPE_TIMESTAMP
                    ? VXLDateTimeConstruct(env, error, static_cast<VXLDateTime *>(descriptor), 2024, 2, 29, 0,
                                           0, 0, 0, "+01:00", 6)
                : type == VXL_DTYPE_INTERVAL_DS
                    ? VXLIntervalSetDaySecond(error, static_cast<VXLInterval *>(descriptor), 1, 2, 3, 4, 5)
                    : VXLIntervalSetYearMonth(error, static_cast<VXLInterval *>(descriptor), 1, 2);
            EXPECT_EQ(status, VXL_SUCCESS);
        }
        // Members go only with their array.
        EXPECT_EQ(VXLDescriptorFree(descriptors[1], type), VXL_INVALID_HANDLE);
        // Only the pointer to the first member stands for the array, so starting at the second is
        // refused and frees nothing.
        EXPECT_EQ(VXLArrayDescriptorFree(descriptors.data() + 1, type), VXL_INVALID_HANDLE);
        ASSERT_EQ(VXLArrayDescriptorFree(descriptors.data(), type), VXL_SUCCESS);
        // The vector still holds the old pointers, so this is a second free of the same array,
        // which must be recognised.
        EXPECT_EQ(VXLArrayDescriptorFree(descriptors.data(), type), VXL_INVALID_HANDLE);
    }

    // An array left allocated is freed with its environment.
    std::vector<void *> kept(1000);
    // The vector owns just the pointers; its end releases no descriptor.
    ASSERT_EQ(VXLArrayDescriptorAlloc(env, kept.data(), VXL_DTYPE_TIMESTAMP, 1000), VXL_SUCCESS);
}

TEST_F(VxlDateTimeArrayCalls, RefusesOtherTypesAndCounts)
{
    void *descriptors[2] = {};
    EXPECT_EQ(VXLArrayDescriptorAlloc(env, descriptors, VXL_DTYPE_ROWID, 2), VXL_ERROR);
    // The allocation takes no error handle, so its error is read from the environment.
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).code, 21502);
    EXPECT_EQ(VXLArrayDescriptorAlloc(env, descriptors, VXL_DTYPE_TIMESTAMP, 0), VXL_ERROR);
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).code, 21514);
    EXPECT_EQ(VXLArrayDescriptorAlloc(env, nullptr, VXL_DTYPE_TIMESTAMP, 2), VXL_ERROR);
    // An error handle in place of the environment is a handle of the wrong type.
    EXPECT_EQ(VXLArrayDescriptorAlloc(error, descriptors, VXL_DTYPE_TIMESTAMP, 2), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLArrayDescriptorFree(nullptr, VXL_DTYPE_TIMESTAMP), VXL_INVALID_HANDLE);

    ASSERT_EQ(VXLArrayDescriptorAlloc(env, descriptors, VXL_DTYPE_INTERVAL_DS, 2), VXL_SUCCESS);
    // A free with the wrong type must leave the array whole, as the next call still has to
    // succeed.
    EXPECT_EQ(VXLArrayDescriptorFree(descriptors, VXL_DTYPE_INTERVAL_YM), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLArrayDescriptorFree(descriptors, VXL_DTYPE_INTERVAL_DS), VXL_SUCCESS);
}
