/*
 * Packs two codes and the token into the request body handed to DesignNumberAPI.
 */
#include "api/BRC_DesignNumber2API.h"

#include "api/RequestBody.h"

BRC_DesignNumber2API::BRC_DesignNumber2API(int category, int occupation)
    : DesignNumberAPI("api/DesignNumber2",
                      {{"token", body::token()}, {"category", category}, {"occupation", occupation}}) {}
