#pragma once
// Command line of soravahoro-service.

#include <optional>
#include <string>
#include <vector>

#include "http/Server.h"

namespace service {

struct Options {
  ServerConfig server;
  std::string databasePath;  // empty: the default under the XDG data home
  bool help = false;
};

// Parses argv[1..]; on a bad flag returns nullopt and sets `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();

// A plain host[:port] (letters, digits, ".", "-", ":", "[", "]"): nothing that could leave the
// authority part of the banner's addresses.
bool isPublicAddress(const std::string& text);

// $XDG_DATA_HOME/soravahoro-service/service.db, else ~/.local/share/...; empty if neither is known.
std::string defaultDatabasePath();

}  // namespace service
