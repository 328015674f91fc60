#pragma once
// "api/ClipText2": the prediction text of the current clip (AvailableClips[CurrentAvailableClipIndex])
// for the selected sign (CurrentZodiacIndex + 1), both read from DataManager when the object is built.

#include "api/BaseAPI.h"

#include <string>

class ML_PredictTextAPI : public BaseAPI {
 public:
  // The text shown when the service has no prediction.
  static constexpr const char* kNoPrediction = "ไม\uF70Aมีคำทำนาย";

  // Callers build it only while the current clip exists; without one the request asks for clip 0.
  ML_PredictTextAPI();

  std::string perdicttext;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
