#pragma once
// The design stage and the screen ids, for every screen and component. The root (SoravaHoroMain) takes these
// names over as its own, so components never need to include the root.

#include <string>

struct SoravaHoroStage {
  static inline const std::string DB_OZONE_X_FONT = "DB Ozone X";
  static inline const std::string DB_OZONE_XBold_FONT = "DB Ozone X BD";
  // The design stage every screen is laid out on; the engine fits it into the screen.
  static constexpr int STAGE_WIDTH = 720;
  static constexpr int STAGE_HEIGHT = 1280;
  static constexpr int CENTER_X = STAGE_WIDTH / 2;

  static inline const std::string SCREEN_INITIAL = "initial";
  static inline const std::string SCREEN_CHOOSE_ASTRO = "chooseastro";
  static inline const std::string SCREEN_REGISTER = "register";
  static inline const std::string SCREEN_ML_MAIN = "ml_main";
  static inline const std::string SCREEN_ML_HISTORY = "ml_history";
  static inline const std::string SCREEN_BRC_MAIN = "brc_main";
  static inline const std::string SCREEN_BRC_PREDICT = "brc_predict";
  static inline const std::string SCREEN_BRC_WANGBER = "brc_wangber";
  static inline const std::string SCREEN_CP_MAIN = "cp_main";
  static inline const std::string SCREEN_CP_PREDICT = "cp_predict";
};
