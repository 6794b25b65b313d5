#pragma once
//---------------------------------------------------------------------------
#include "infra/util/TimeZone.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo::timezonetables {
//---------------------------------------------------------------------------
/// The number of hash buckets of the zone-name index
constexpr unsigned bucketCount = 1024;
/// The zones, sorted by hash bucket (the top 10 bits of the name hash), then by name
extern const TimeZone zones[];
/// The zones of bucket b are zones[bucketStarts[b]] up to zones[bucketStarts[b + 1]]
extern const std::uint16_t bucketStarts[bucketCount + 1];
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
