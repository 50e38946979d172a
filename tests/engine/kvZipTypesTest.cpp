/*
 * Checks that the option set stores each enumerator as the bit of its ordinal, and that include,
 * exclude and the raw-bit round trip agree.
 */
#include "kvZipTypes.h"

#include <gtest/gtest.h>

TEST(TSetTest, MemberNIsBitN) {
    AddOpts opts{AddOptsEnum::AddDirNames, AddOptsEnum::AddEncrypt};
    EXPECT_EQ(opts.Bits(), (1u << 0) | (1u << 10));
    EXPECT_TRUE(opts.Contains(AddOptsEnum::AddEncrypt));
    EXPECT_FALSE(opts.Contains(AddOptsEnum::AddMove));
    opts.Exclude(AddOptsEnum::AddEncrypt).Include(AddOptsEnum::AddDiskSpanErase);
    EXPECT_EQ(opts.Bits(), (1u << 0) | (1u << 17));
    EXPECT_EQ(AddOpts::FromBits(opts.Bits()), opts);
}
