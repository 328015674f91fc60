#pragma once
// The daily horoscope: one clip per reading (fid) and day, and a prediction per clip and sign.
// fid 1 reads by the Chinese zodiac year (twelve animals, Rat first); fid 2 (tarot) and fid 3
// (Uranian astrology, in a formal voice) read by the weekday of birth (seven days, Sunday first).
// On one day no two signs share a line, also across readings, and a sign meets a line again only
// after every other line of its bank; fid 3's sections all follow the day's dominant planet.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Dates.h"

namespace service {

struct Clip {
  std::int64_t id = 0;
  std::string name;
};

// Days in a clip list, today included.
constexpr int kClipListDays = 14;

// Number of signs of a reading: 12 for fid 1, 7 for fid 2 and 3, 0 for an unknown fid.
int signCount(int fid);
// "ชาวปีชวด", "ผู้ที่เกิดวันอาทิตย์"; `seq` from 1.
std::string signLabel(int fid, int seq);

// fid * 100000 + days since 2000-01-01: stable per (fid, date) and below 2^31 until about 2270.
std::int64_t clipIdOf(int fid, const CivilDate& date);
// Today's clip and the previous days', newest first, named by their day: "วันอังคารที่ 22 ธันวาคม 2569".
std::vector<Clip> clipList(int fid, const CivilDate& today);
// The date of a clip of this fid from the service's first day up to today; nullopt otherwise.
std::optional<CivilDate> clipDate(int fid, std::int64_t clipId, const CivilDate& today);

// Three traits of a sign ("หัวไวและช่างสังเกต", ...); every prediction names one of them.
std::array<std::string_view, 3> signTraits(int fid, int seq);

// The prediction for one sign of one clip: the same text for the same (fid, clip, seq).
std::string clipText(int fid, std::int64_t clipId, const CivilDate& date, int seq);

// Colour of a weekday (0 = Sunday), "แดง" .. "ม่วง".
std::string_view weekdayColour(int weekday);

}  // namespace service
