#pragma once
// "api/AvailableClipList2": the day's clips of one reading (fid). On success AvailableClips of DataManager
// is replaced wholesale; on any failure it stays as it was.

#include "api/BaseAPI.h"

class AvailableClipListAPI : public BaseAPI {
 public:
  explicit AvailableClipListAPI(int fid);

 protected:
  void successHandler(const nlohmann::json& data) override;
};
