#pragma once
// The store's schema as numbered steps, each written for both back ends. Step i moves a database
// from version i to i + 1 inside one transaction; the version is kept in the database (SQLite's
// user_version, PostgreSQL's schema_version table). Append steps; never edit a released one.

namespace service {

struct SchemaStep {
  const char* sqlite;
  const char* postgresql;
};

inline constexpr SchemaStep kSchemaSteps[] = {
    {R"sql(
CREATE TABLE members (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  name        TEXT NOT NULL,
  birth       TEXT NOT NULL,
  udid        TEXT NOT NULL,
  brand       TEXT NOT NULL,
  birthplace  TEXT,
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
);
CREATE TABLE tokens (
  hash        BLOB PRIMARY KEY,
  member_id   INTEGER REFERENCES members(id),
  udid        TEXT NOT NULL,
  issued_at   INTEGER NOT NULL,
  expires_at  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX tokens_by_expiry ON tokens(expires_at);
)sql",
     R"sql(
CREATE TABLE members (
  id          BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name        TEXT NOT NULL,
  birth       TEXT NOT NULL,
  udid        TEXT NOT NULL,
  brand       TEXT NOT NULL,
  birthplace  TEXT,
  created_at  BIGINT NOT NULL,
  updated_at  BIGINT NOT NULL
);
CREATE TABLE tokens (
  hash        BYTEA PRIMARY KEY,
  member_id   BIGINT REFERENCES members(id),
  udid        TEXT NOT NULL,
  issued_at   BIGINT NOT NULL,
  expires_at  BIGINT NOT NULL
);
CREATE INDEX tokens_by_expiry ON tokens(expires_at);
)sql"},
    // Finding a device's unfinished registration.
    {"CREATE INDEX members_by_udid ON members(udid);", "CREATE INDEX members_by_udid ON members(udid);"},
    // Members bound to a secret the service gave their device (its digest); a device has at most one
    // unfinished member, found by its secret rather than by its device id, which is no secret.
    // Tokens keep the secret too: the device's share of live tokens is counted by it.
    {R"sql(
ALTER TABLE members ADD COLUMN secret BLOB;
ALTER TABLE tokens ADD COLUMN secret BLOB;
DROP INDEX members_by_udid;
CREATE UNIQUE INDEX members_unfinished ON members(secret) WHERE birthplace IS NULL;
CREATE INDEX tokens_by_secret ON tokens(secret, issued_at);
)sql",
     R"sql(
ALTER TABLE members ADD COLUMN secret BYTEA;
ALTER TABLE tokens ADD COLUMN secret BYTEA;
DROP INDEX members_by_udid;
CREATE UNIQUE INDEX members_unfinished ON members(secret) WHERE birthplace IS NULL;
CREATE INDEX tokens_by_secret ON tokens(secret, issued_at);
)sql"},
};

inline constexpr int kSchemaVersion = static_cast<int>(sizeof kSchemaSteps / sizeof kSchemaSteps[0]);

}  // namespace service
