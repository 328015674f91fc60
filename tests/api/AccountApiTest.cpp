// The account requests (VerifyAccount, RegisterStep1/2) and the member profile they fill and persist.

#include "ApiFixture.h"
#include "api/RegisterStep2API.h"
#include "api/RegisterStepAPI.h"
#include "api/VerifyAccountAPI.h"
#include "manager/DataManager.h"
#include "platform/desktop/SqliteKeyValueStores.h"

#include <gtest/gtest.h>

#include <variant>

namespace apitest {
namespace {

// Runs the three account requests against prepared answers and checks four results: the body sent,
// the token and version in DataManager, the profile in memory, and what reached the "memberdata"
// store. Each helper builds a request, passes it to the fixture's answer() with its path and
// reply, and returns the Outcome. The profile and DataManager's values carry over from one request
// to the next within a test, so the order of calls matters: a token from VerifyAccount is sent by
// the registration steps after it. restart() separates what was saved from what was only in
// memory.
constexpr const char* kVerify = "/api/VerifyAccount";
constexpr const char* kStep1 = "/api/RegisterStep1";
constexpr const char* kStep2 = "/api/RegisterStep2";

class AccountApiTest : public ApiFixture {
 protected:
  // Asked for anew on each call, so a check after restart() reads the profile that is current
  // then.
  CMemberData& profile() { return DataManager::core().MemberData; }
  // The desktop's identifier of this installation (its data folder).
  std::string imei() { return DataManager::core().IMEI; }
  // The device as the screens pass it.
  static RegisterStepAPI::Device device() {
    return {DataManager::core().IMEI, DataManager::core().MOBILE_MODEL};
  }

  // Building the request already changes an empty profile, before any answer: memberid becomes "0"
  // and udid the installation's identifier.
  Outcome verify(const std::string& answerJson) {
    VerifyAccountAPI api(profile(), DataManager::core().IMEI);
    return answer(api, kVerify, Reply::json(answerJson));
  }
  // Only the name varies. Both dates are the same day, as the Thai year is 543 ahead (1990 + 543 =
  // 2533); the profile keeps the Thai text.
  Outcome registerStep1(const std::string& answerJson, const std::string& name = "skip register") {
    RegisterStepAPI api(name, "1990-01-01T00:00:00", "1 มกราคม 2533", "07:00:00", device());
    return answer(api, kStep1, Reply::json(answerJson));
  }
  // The place is sent as "POB" but is not copied to the profile, whose placeofbirth stays empty.
  Outcome registerStep2(const std::string& answerJson) {
    RegisterStep2API api("กรุงเทพมหานคร");
    return answer(api, kStep2, Reply::json(answerJson));
  }
  // The stored text under key: nullopt when missing, "<none>" for a stored none.
  std::optional<std::string> stored(const std::string& key) {
    // The optional tells whether the key exists, the variant inside it whether the value is text.
    // Keeping the two apart lets a test tell a saved none from a key that was never written.
    std::optional<platform::StoreValue> v = openStore("memberdata")->get(key);
    if (!v) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*v)) return *text;
    return std::string("<none>");
  }
};

TEST_F(AccountApiTest, FirstStartHasAnEmptyProfile) {
  // A profile field can also hold none, which does not equal "", so this checks for empty text in
  // all eight fields.
  for (ProfileText* field :
       {&profile().memberid, &profile().udid, &profile().dateofbirth, &profile().timeofbirth,
        &profile().placeofbirth, &profile().zodiaca, &profile().zodiacb, &profile().name})
    EXPECT_EQ(*field, "");
  EXPECT_TRUE(openStore("memberdata")->keys().empty());
}

TEST_F(AccountApiTest, VerifyOnANewDeviceSendsGuestAndImeiWithoutSavingThem) {
  // Built by hand instead of through verify(), so that the profile can be checked between building
  // the request and answering it.
  VerifyAccountAPI api(profile(), DataManager::core().IMEI);
  EXPECT_EQ(profile().memberid, "0");
  EXPECT_EQ(profile().udid, DataManager::core().IMEI);
  EXPECT_EQ(imei().size(), 32u);
  EXPECT_TRUE(answer(api, kVerify, Reply::json(R"({"Token":"tk-1","version":"110"})")).completed());

  nlohmann::json body = lastBody(kVerify);
  // The whole body is compared, so this also shows that no "Secret" is sent while none is kept.
  EXPECT_EQ(body, (nlohmann::json{{"MemberId", "0"}, {"UDID", imei()}}));
  EXPECT_EQ(DataManager::TOKEN, "tk-1");
  EXPECT_EQ(DataManager::VERSION, "110");
  EXPECT_TRUE(openStore("memberdata")->keys().empty());

  // Not saved: the next start is a new device again.
  restart();
  EXPECT_EQ(profile().memberid, "");
  EXPECT_EQ(profile().udid, "");
}

TEST_F(AccountApiTest, VerifyReadsTokenAndVersionAsText) {
  struct Case {
    const char* answer;
    const char* token;
    std::optional<std::string> version;
  };
  // Numbers and booleans become text (1e3 gives "1000"), a missing token becomes "", and a missing
  // or null version becomes none. The order counts: the second row follows one that set "110", so
  // it also shows that an old version is cleared. The last four rows hold "error" values that do
  // not count as errors.
  const Case cases[] = {
      {R"({"Token":"abc","version":"110"})", "abc", "110"},
      {R"({"Token":"abc"})", "abc", std::nullopt},
      {R"({"Token":"abc","version":null})", "abc", std::nullopt},
      {R"({"Token":7,"version":110})", "7", "110"},
      {R"({"Token":7.5,"version":1e3})", "7.5", "1000"},
      {R"({"Token":true,"version":false})", "true", "false"},
      {R"({"version":"110"})", "", "110"},
      {R"({"error":false,"Token":"a","version":"110"})", "a", "110"},
      {R"({"error":0,"Token":"a","version":"110"})", "a", "110"},
      {R"({"error":"","Token":"a","version":"110"})", "a", "110"},
      {R"({"error":null,"Token":"a","version":"110"})", "a", "110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_TRUE(verify(c.answer).completed());
    EXPECT_EQ(DataManager::TOKEN, c.token);
    EXPECT_EQ(DataManager::VERSION, c.version);
  }
}

TEST_F(AccountApiTest, VerifyErrorsAreErrorInData) {
  // Any true-like "error" fails the request, and an empty array counts as one, unlike the empty
  // text accepted above. The last two answers have no "error" but a token or version that cannot
  // be read as text.
  const char* answers[] = {
      R"({"error":true,"Token":"a"})",  R"({"error":1,"Token":"a"})",
      R"({"error":"yes","Token":"a"})", R"({"error":0.5})",
      R"({"error":[],"Token":"a"})",    R"({"Token":["a"]})",
      R"({"Token":"a","version":{}})",
  };
  for (const char* a : answers) {
    SCOPED_TRACE(a);
    // Marker values show that a failed answer changes neither field. With
    // {"Token":"a","version":{}} the token is readable, yet "before" stays, so nothing is assigned
    // until both have been read.
    DataManager::TOKEN = "before";
    DataManager::VERSION = "109";
    Outcome out = verify(a);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.errorMessage, "Error in data.");
    EXPECT_EQ(out.code, 500);
    EXPECT_EQ(DataManager::TOKEN, "before");
    EXPECT_EQ(DataManager::VERSION, "109");
  }
}

TEST_F(AccountApiTest, RegisterStep1SendsTheTokenAndTheDevice) {
  DataManager::TOKEN = "tk-9";
  // The month and day have no leading zeros, and the body must carry the date exactly as given.
  RegisterStepAPI api("สมชาย", "1990-3-5T00:00:00", "5 มีนาคม 2533", "00:00", device());
  DataManager::TOKEN = "changed later";  // the token is taken when the request is built
  EXPECT_TRUE(answer(api, kStep1, Reply::json(R"({"memberid":"m1"})")).completed());
  // The Thai date and the time of birth are passed in but do not appear in the body.
  EXPECT_EQ(lastBody(kStep1), (nlohmann::json{{"token", "tk-9"},
                                              {"name", "สมชาย"},
                                              {"DOB", "1990-3-5T00:00:00"},
                                              {"udid", imei()},
                                              {"brand", ""}}));
}

TEST_F(AccountApiTest, RegistrationFillsAndPersistsTheProfile) {
  // Comes first because it supplies the token "tk" that step 2 is expected to send, and the udid
  // that is saved with the profile.
  EXPECT_TRUE(verify(R"({"Token":"tk","version":"110"})").completed());
  EXPECT_TRUE(registerStep1(R"({"memberid":1234,"zodiac":"5"})").completed());
  EXPECT_EQ(profile().memberid, "1234");
  EXPECT_EQ(profile().zodiaca, "5");
  EXPECT_EQ(profile().dateofbirth, "1 มกราคม 2533");
  EXPECT_EQ(profile().timeofbirth, "07:00:00");
  EXPECT_EQ(profile().name, "skip register");
  EXPECT_EQ(stored("memberid"), "1234");
  // Step 1 already writes the zodiac that step 2 fills later, as empty text and not as none.
  EXPECT_EQ(stored("zodiacb"), "");

  EXPECT_TRUE(registerStep2(R"({"zodiac":9})").completed());
  EXPECT_EQ(lastBody(kStep2), (nlohmann::json{{"token", "tk"}, {"POB", "กรุงเทพมหานคร"}}));
  EXPECT_EQ(profile().zodiacb, "9");

  // Every save writes all eight keys.
  std::vector<std::string> keys = openStore("memberdata")->keys();
  EXPECT_EQ(keys.size(), 8u);

  // Copied before the restart, so that the identifier read afterwards has something to be compared
  // with.
  const std::string installation = imei();
  restart();
  EXPECT_EQ(imei(), installation);  // the same installation after a restart
  EXPECT_EQ(profile().memberid, "1234");
  EXPECT_EQ(profile().udid, installation);
  EXPECT_EQ(profile().dateofbirth, "1 มกราคม 2533");
  EXPECT_EQ(profile().timeofbirth, "07:00:00");
  EXPECT_EQ(profile().name, "skip register");
  EXPECT_EQ(profile().zodiaca, "5");
  EXPECT_EQ(profile().zodiacb, "9");
  EXPECT_EQ(profile().placeofbirth, "");

  // A registered member introduces itself with the stored identity.
  EXPECT_TRUE(verify(R"({"Token":"tk2","version":"110"})").completed());
  EXPECT_EQ(lastBody(kVerify), (nlohmann::json{{"MemberId", "1234"}, {"UDID", installation}}));
}

// The service gives a device without a secret one; it is kept in a store of its own (the profile's
// store keeps its eight keys) and sent with every VerifyAccount after.
TEST_F(AccountApiTest, VerifyKeepsTheSecretItIsGivenAndSendsItFromThenOn) {
  // Gives nullopt both for a missing key and for a value that is not text.
  const auto keptSecret = [&]() -> std::optional<std::string> {
    std::optional<platform::StoreValue> v =
        openStore(VerifyAccountAPI::kSecretStore)->get(VerifyAccountAPI::kSecretKey);
    if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
    return std::get<std::string>(*v);
  };
  EXPECT_TRUE(verify(R"({"Token":"tk","version":"110","Secret":"s-1"})").completed());
  EXPECT_EQ(keptSecret(), "s-1");
  EXPECT_TRUE(openStore("memberdata")->keys().empty());

  // Sent from then on; an answer without one, or with one that is no text, leaves it as it is.
  for (const char* a : {R"({"Token":"tk2"})", R"({"Token":"tk3","Secret":[1]})"}) {
    EXPECT_TRUE(verify(a).completed()) << a;
    EXPECT_EQ(lastBody(kVerify)["Secret"], "s-1");
    EXPECT_EQ(keptSecret(), "s-1");
  }
  EXPECT_TRUE(registerStep1(R"({"memberid":"m1","zodiac":"3"})").completed());
  EXPECT_EQ(openStore("memberdata")->keys().size(), 8u);
  restart();
  EXPECT_TRUE(verify(R"({"Token":"tk4"})").completed());
  EXPECT_EQ(lastBody(kVerify), (nlohmann::json{{"MemberId", "m1"}, {"UDID", imei()}, {"Secret", "s-1"}}));

  // A store that refuses the write does not stop the start.
  platform::desktop::SqliteKeyValueStores::Options readOnly;
  // Reading still works on these stores, so the request can run normally until it tries to save
  // the new secret.
  readOnly.readOnly = true;
  platform::desktop::SqliteKeyValueStores lockedStores(dataDir_, readOnly);
  restart(&lockedStores);
  EXPECT_TRUE(verify(R"({"Token":"tk5","version":"110","Secret":"s-2"})").completed());
  EXPECT_EQ(DataManager::TOKEN, "tk5");
  // The new token is taken although "s-2" could not be saved; the earlier secret stays in the
  // store.
  EXPECT_EQ(keptSecret(), "s-1");
}

TEST_F(AccountApiTest, MemberIdMustBeTrueLike) {
  // The number 0, 0.0, false, null and "" are refused just like a missing member. The last two
  // answers contain the word "memberid" but are not objects, so they have no such member.
  const char* answers[] = {R"({"zodiac":"5"})",  R"({"memberid":null})",  R"({"memberid":0})",
                           R"({"memberid":""})", R"({"memberid":false})", R"({"memberid":0.0})",
                           R"(["memberid"])",    R"("memberid")"};
  for (const char* a : answers) {
    SCOPED_TRACE(a);
    Outcome out = registerStep1(a);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.errorMessage, "No memberid.");
    EXPECT_EQ(out.code, 500);
    // No verify() ran here, so the profile began empty; a refused answer must leave it so, in
    // memory and in the store.
    EXPECT_EQ(profile().memberid, "");
    EXPECT_EQ(profile().name, "");
    EXPECT_TRUE(openStore("memberdata")->keys().empty());
  }
}

TEST_F(AccountApiTest, MemberIdTextZeroIsAcceptedAndStored) {
  // Text "0" is not empty and so passes the check that refuses the number 0.
  EXPECT_TRUE(registerStep1(R"({"memberid":"0","zodiac":"1"})").completed());
  EXPECT_EQ(stored("memberid"), "0");
  restart();
  EXPECT_EQ(profile().memberid, "0");  // a guest, not a new device
}

TEST_F(AccountApiTest, MemberIdOfTheWrongTypeEndsInOneErrorWithTheReadersNumber) {
  // The arrays and the object are true-like, so they pass the "No memberid." check and fail only
  // when read as text. In the last answer memberid is valid, but the bad zodiac still keeps it out
  // of the profile.
  for (const char* a :
       {R"({"memberid":[1,2]})", R"({"memberid":{"id":1}})", R"({"memberid":"m","zodiac":[5]})"}) {
    SCOPED_TRACE(a);
    Outcome out = registerStep1(a);
    EXPECT_TRUE(out.failed());
    // 302 is the JSON library's id for a value of the wrong type; it is passed on as the outcome's
    // code.
    EXPECT_EQ(out.code, 302);
    EXPECT_NE(out.errorMessage.find("type_error"), std::string::npos) << out.errorMessage;
    EXPECT_EQ(profile().memberid, "");
    EXPECT_TRUE(openStore("memberdata")->keys().empty());
  }
}

TEST_F(AccountApiTest, ZodiacLeftOutIsSavedAsNoneAndLoadsAsEmpty) {
  EXPECT_TRUE(registerStep1(R"({"memberid":"m7"})").completed());
  // None and "" differ in memory and in the store, but after a restart both read as "".
  EXPECT_EQ(profile().zodiaca, std::nullopt);
  EXPECT_EQ(stored("zodiaca"), "<none>");
  EXPECT_TRUE(registerStep2(R"({})").completed());
  EXPECT_EQ(profile().zodiacb, std::nullopt);
  restart();
  EXPECT_EQ(profile().zodiaca, "");
  EXPECT_EQ(profile().zodiacb, "");
  EXPECT_EQ(profile().memberid, "m7");
}

TEST_F(AccountApiTest, StoredGuestLoadsAsGuestAndPlaceOfBirthStaysAsStored) {
  // setAll() returns an error that is false on success. Only two of the eight keys are written, so
  // the others are missing at the next start and load as empty text.
  ASSERT_FALSE(
      openStore("memberdata")->setAll({{"memberid", std::string("0")}, {"udid", std::string("U1")}}));
  restart();
  EXPECT_EQ(profile().memberid, "0");
  EXPECT_EQ(profile().udid, "U1");
  EXPECT_EQ(profile().placeofbirth, "");

  // The installation's identifier is passed in, but it only fills an empty profile; the stored
  // "U1" wins.
  VerifyAccountAPI api(profile(), DataManager::core().IMEI);  // a guest keeps its stored identity
  EXPECT_EQ(profile().udid, "U1");
  EXPECT_TRUE(answer(api, kVerify, Reply::json(R"({"Token":"t"})")).completed());
  EXPECT_EQ(lastBody(kVerify), (nlohmann::json{{"MemberId", "0"}, {"UDID", "U1"}}));

  // Each round saves all the keys again, which shows that the empty place of birth does not change
  // from save to save.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(registerStep1(R"({"memberid":"m","zodiac":"2"})").completed());
  EXPECT_EQ(stored("placeofbirth"), "");
  restart();
  EXPECT_EQ(profile().placeofbirth, "");
}

TEST_F(AccountApiTest, RefusedWriteEndsRegistrationInItsErrorAndKeepsTheStoredRecord) {
  // Saved while the store can still grow, so there is an old record to compare with after the
  // refused write.
  EXPECT_TRUE(registerStep1(R"({"memberid":"m1","zodiac":"3"})").completed());

  // A full disk: the database may not grow, and a long name needs new pages.
  platform::desktop::SqliteKeyValueStores::Options full;
  full.maxPageCount = 1;
  platform::desktop::SqliteKeyValueStores fullStores(dataDir_, full);
  restart(&fullStores);
  ASSERT_EQ(profile().memberid, "m1");

  // A short name might fit into space left in the existing pages. With pages of 4096 bytes this
  // one needs about 49, so the write cannot succeed.
  const std::string longName(200'000, 'n');
  Outcome out = registerStep1(R"({"memberid":"m2","zodiac":"4"})", longName);
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.errorMessage.empty());
  EXPECT_EQ(out.code, 13);  // the storage engine's "database or disk is full"
  // The values set in memory stay.
  EXPECT_EQ(profile().memberid, "m2");
  EXPECT_EQ(profile().name, longName);

  restart();
  // The whole old record is back, with no mix of old and new fields: the refused save wrote none
  // of its keys.
  EXPECT_EQ(profile().memberid, "m1");
  EXPECT_EQ(profile().zodiaca, "3");
  EXPECT_EQ(profile().name, "skip register");
}

TEST_F(AccountApiTest, RefusedWriteEndsRegisterStep2InItsError) {
  platform::desktop::SqliteKeyValueStores::Options readOnly;
  readOnly.readOnly = true;
  // Must run before the switch to the read-only stores, as step 1 saves too.
  EXPECT_TRUE(registerStep1(R"({"memberid":"m1","zodiac":"3"})").completed());
  platform::desktop::SqliteKeyValueStores lockedStores(dataDir_, readOnly);
  restart(&lockedStores);
  Outcome out = registerStep2(R"({"zodiac":"8"})");
  EXPECT_TRUE(out.failed());
  EXPECT_NE(out.code, 0);
  EXPECT_EQ(profile().zodiacb, "8");
  restart();
  // Step 1 had saved this field as empty text; the "8" existed only in memory.
  EXPECT_EQ(profile().zodiacb, "");
}

}  // namespace
}  // namespace apitest
