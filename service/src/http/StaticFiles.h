#pragma once
// The browser app's files, served beside the API from one folder (`--web DIR`). Everything is read
// into memory at start-up, compressed once, and looked up by its exact name: a request can name only
// a file that was found inside the folder then, so no path, encoded or not, reaches anything outside
// it (a symbolic link that points outside is left out). A new build of the app needs a restart.
//
// Answers GET and HEAD with the file's content type, gzip or br when the client accepts it (a
// precompressed NAME.gz or NAME.br beside the file if it is as new as the file, else gzip made
// here), an ETag with If-None-Match (304), a year's max-age for names with a content hash in them
// or a ?v= version, no-cache for the rest (index.html among them), and single byte ranges (206,
// which phones' video players ask for).

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "http/HttpServer.h"

namespace service {

class StaticFiles {
 public:
  // Throws std::runtime_error with the reason when `root` is no folder, cannot be read, or holds more
  // than the limits (10,000 files, 512 MiB).
  explicit StaticFiles(const std::string& root);
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // Answers a request for one of the files (or refuses a path that could be no file: 400); false if
  // the path names none of them.
  bool serve(const HttpRequest& request, HttpResponse& response) const;

  std::size_t fileCount() const { return files_.size(); }

  struct File;

 private:
  std::map<std::string, std::shared_ptr<const File>, std::less<>> files_;
};

// The content type of a file name, by its extension.
std::string contentTypeOf(const std::string& name);

}  // namespace service
