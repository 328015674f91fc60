/*
 * Packs seven weights and the token into the body of one request and hands it to DesignNumberAPI.
 */
#include "api/BRC_DesignNumber1API.h"

#include "api/RequestBody.h"

// Callers pass the weights by position, in this order; they go out as given, with no check of
// range or sum.
BRC_DesignNumber1API::BRC_DesignNumber1API(int love, int work, int money, int scholar, int health, int luck,
                                           int travel)
    : DesignNumberAPI("api/DesignNumber1", {{"token", body::token()},
                                            {"love", love},
                                            {"work", work},
                                            {"money", money},
                                            {"scholar", scholar},
                                            {"health", health},
                                            {"luck", luck},
                                            {"travel", travel}}) {}
