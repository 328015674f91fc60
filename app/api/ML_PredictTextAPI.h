#pragma once
// "api/ClipText2": the prediction text of one clip of a reading (fid) for one sign (seq, counted from 1).

#include "api/BaseAPI.h"

#include <string>

class ML_PredictTextAPI : public BaseAPI {
 public:
  // The text shown when the service has no prediction.
  static constexpr const char* kNoPrediction = "ไม\uF70Aมีคำทำนาย";

  // clipId: the clip's id as the clip list gave it, sent as a whole number (0 when it is none).
  ML_PredictTextAPI(int fid, const std::string& clipId, int seq);

  std::string perdicttext;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
